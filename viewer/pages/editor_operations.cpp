#include "editor_operations.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include "engine/nist_engine.h"

int EditorInsertRecordTxtField(int, int, int, const std::string&) { return 1; }

int EditorInsertRecordBinaryFieldFromFile(int, int, const std::string&, int, int, int) { return 1; }

int EditorUpdateType4Record(int, int, int, int, int, int, int, int, int, int, int, int, int) { return 1; }

int EditorReadRecordTxtField(int recordType, int idc, int fieldNumber, const std::string& fieldName,
                             std::string& editFieldText) {
  std::string value;
  if (!ReadRecordTxtField(recordType, idc, fieldNumber, std::string_view(fieldName), value)) {
    editFieldText.clear();
    return 0;
  }
  editFieldText = std::move(value);
  return 1;
}

void EditorStartBatchConversion() {}

QString FromNistBytes(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToNistBytes(const QString& text) {
  // Low 8 bits of each character, as the engine's byte strings hold them.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) bytes.push_back(static_cast<char>(c.unicode() & 0xFF));
  return bytes;
}

QString QtFileDialogFilter(const QString& pipeFilter) {
  // "Description (a;b)|a;b|…" becomes Qt's "Description (a b);;…". "*.*" is
  // written "*" so that names without a period are listed too.
  const QStringList parts = pipeFilter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    const qsizetype paren = description.lastIndexOf(QLatin1String(" ("));
    if (paren >= 0) description.truncate(paren);
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns)
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    filters.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
  }
  return filters.join(QStringLiteral(";;"));
}

OpenFileDialogFunction DefaultOpenFileDialog() {
  return [](QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), QtFileDialogFilter(filter));
  };
}

FolderDialogFunction DefaultFolderDialog() {
  return [](QWidget* parent, const QString& caption, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, caption, startFolder);
  };
}

void ShowSidePageMessage(const QString& message) { NISTErrorHandler(ToNistBytes(message)); }

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { Restore(); }

void WaitCursor::Restore() {
  if (active_) QApplication::restoreOverrideCursor();
  active_ = false;
}
