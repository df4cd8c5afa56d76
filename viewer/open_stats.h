// Figures of one open, for the status bar.
#pragma once

#include <QString>
#include <QtGlobal>

struct OpenStats {
  QString file;            // name without folder
  bool read = false;       // the file could be read
  bool cancelled = false;  // the open was stopped (Esc, Cancel, another open)
  int records = 0;         // logical records read, the Type-1 record included
  int images = 0;          // records with a picture
  qint64 readMs = 0;       // loading and reading the file, on the worker
  qint64 shownMs = 0;      // from the command until the shown page's pictures were there
};
