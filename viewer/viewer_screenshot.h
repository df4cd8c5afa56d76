// The screenshot mode: open a file, show one page, render the window at a
// fixed size into a PNG.
#pragma once

#include <QSize>
#include <QString>

class TMainNISTForm;

inline constexpr QSize kScreenshotSize{1280, 800};

// Opens `file` in `form`, activates the page of record type `page` (0: the
// page the open ends on), renders the window at kScreenshotSize and writes it
// to `out`. Returns 0, or 1 when the file could not be read or the picture not
// written (with a line on standard error).
int RunScreenshot(TMainNISTForm& form, const QString& file, const QString& out, int page);
