// vazizidiru: the viewer's entry point.
//   vazizidiru [FILE]                                 open FILE at start
//   vazizidiru --demo                                 open the built-in demo transaction
//   vazizidiru --screenshot OUT.png [--page N] [FILE] render offscreen to OUT.png and exit
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <exception>

#include "main_nist_form.h"
#include "vazi_version.h"
#include "viewer_application.h"
#include "viewer_messages.h"
#include "viewer_screenshot.h"

namespace {

// Scans the raw argv because the platform has to be chosen before the application object and the
// parser exist. It matches both "--screenshot OUT" and "--screenshot=OUT".
bool WantsScreenshot(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--screenshot") == 0 || std::strncmp(argv[i], "--screenshot=", 13) == 0) return true;
  return false;
}

// --help and --version print and exit: they must work without a display too.
bool OnlyPrints(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    for (const char* o : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
      if (std::strcmp(argv[i], o) == 0) return true;
  return false;
}

// The demo transaction built with the program, written where the reader can open it.
QString ExtractDemo(const QTemporaryDir& dir) {
  // Copies the demo from the program's Qt resources into dir. Any older copy is removed first
  // because QFile::copy does not overwrite. Returns an empty string when dir is invalid or the
  // copy fails.
  const QString path = dir.filePath(QStringLiteral("vazi-demo.an2"));
  QFile::remove(path);
  if (!dir.isValid() || !QFile::copy(QStringLiteral(":/demo/vazi-demo.an2"), path)) return {};
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const bool screenshot = WantsScreenshot(argc, argv);
  // The screenshot mode needs no display.
  if ((screenshot || OnlyPrints(argc, argv)) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Constructed only after the platform variable has been settled above; a QT_QPA_PLATFORM that
  // the user already set is kept.
  ViewerApplication app(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral(VAZI_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Viewer for ANSI/NIST-ITL transaction files"));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption shotOption(QStringLiteral("screenshot"),
                                      QStringLiteral("Render the window offscreen at 1280x800 into OUT and exit."),
                                      QStringLiteral("OUT"));
  const QCommandLineOption pageOption(QStringLiteral("page"),
                                      QStringLiteral("With --screenshot: show the page of record type N."),
                                      QStringLiteral("N"));
  const QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Open the built-in demo transaction."));
  parser.addOption(shotOption);
  parser.addOption(pageOption);
  parser.addOption(demoOption);
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Transaction file to open."), "[FILE]");
  parser.process(app);

  // 0 means no page was asked for. A given --page must be a whole number of at least 1, or the
  // program exits with status 2.
  int page = 0;
  if (parser.isSet(pageOption)) {
    bool ok = false;
    page = parser.value(pageOption).toInt(&ok);
    if (!ok || page < 1) {
      std::fprintf(stderr, "vazizidiru: --page takes a record type number\n");
      return 2;
    }
  }
  // Lives until main returns, so the extracted demo stays on disk while it is opened and is
  // deleted at exit.
  QTemporaryDir demoDir;
  QString file = parser.positionalArguments().value(0);
  // A FILE argument wins over --demo; a missing demo only prints a warning and the viewer starts
  // empty.
  if (file.isEmpty() && parser.isSet(demoOption)) {
    file = ExtractDemo(demoDir);
    if (file.isEmpty()) std::fprintf(stderr, "vazizidiru: the demo transaction is not available\n");
  }

  try {
    // Set before the form is built, so messages raised while it is being constructed also reach
    // stderr.
    if (screenshot) SetViewerMessageHook(StandardErrorMessageHook());
    TMainNISTForm form;
    if (screenshot) return RunScreenshot(form, file, parser.value(shotOption), page);
    form.show();
    // Deferred until the event loop runs, after the window is shown; file is captured by copy, and
    // form outlives the loop.
    if (!file.isEmpty()) QTimer::singleShot(0, &form, [&form, file] { form.BeginOpenNISTFile(file); });
    return app.exec();
  } catch (const std::exception& e) {
    // In screenshot mode there may be no display for a dialog, so the text goes to stderr.
    if (screenshot)
      std::fprintf(stderr, "%s\n", e.what());
    else
      QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromLocal8Bit(e.what()));
    return ViewerApplication::kExceptionExitStatus;
  } catch (...) {
    std::fprintf(stderr, "vazizidiru: unknown exception\n");
    return ViewerApplication::kExceptionExitStatus;
  }
}
