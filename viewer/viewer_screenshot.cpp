#include "viewer_screenshot.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>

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
  QCoreApplication::processEvents();
  const bool read = form.OpenNISTFile(file);
  if (page > 0) {
    RecordPage* p = form.RecordPageOf(page);
    if (p && form.IsPageVisible(p))
      form.SetActivePage(p);
    else
      Complain(QStringLiteral("vazizidiru: the transaction has no page %1; showing the active page").arg(page));
  }
  form.resize(kScreenshotSize);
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
