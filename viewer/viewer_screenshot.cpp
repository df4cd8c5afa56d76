#include "viewer_screenshot.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "image_dispatcher.h"
#include "main_nist_form.h"
#include "record_page.h"

namespace {
void Complain(const QString& text) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
}  // namespace

int RunScreenshot(TMainNISTForm& form, const QString& file, const QString& out, int page) {
  form.resize(kScreenshotSize);
  form.show();
  // The picture is taken as soon as the page shows its pictures; the
  // background pass for the check would only delay the program's end.
  form.SetBackgroundImageCheck(false);
  QCoreApplication::processEvents();
  // Without a file: the window as it starts.
  const bool read = file.isEmpty() || form.OpenNISTFile(file);
  if (page > 0) {
    RecordPage* p = form.RecordPageOf(page);
    if (p && form.IsPageVisible(p))
      form.SetActivePage(p);
    else
      Complain(QStringLiteral("vazizidiru: the transaction has no page %1; showing the active page").arg(page));
  }
  form.resize(kScreenshotSize);
  // The pictures of the page shown now, decoded on the workers.
  form.WaitForPictures();
  QCoreApplication::processEvents();
  const QImage picture = form.grab().toImage();
  if (picture.isNull() || !picture.save(out, "PNG")) {
    Complain(QStringLiteral("vazizidiru: unable to write %1").arg(out));
    return 1;
  }
  if (!read) {
    Complain(QStringLiteral("vazizidiru: unable to read %1").arg(file));
    return 1;
  }
  return 0;
}
