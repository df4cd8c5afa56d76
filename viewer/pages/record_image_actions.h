// The actions on one record's picture, offered on every image page and every
// finger slot: zoom, copy, save the picture (PNG or BMP, with the record's
// resolution), save the record's image data as stored under the extension of
// what it is, and, only when the data is WSQ, save it as a WSQ file.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

#include "nist_model.h"

class QAction;
class QMenu;
class QWidget;

inline constexpr const char* kSavePictureFilter = "PNG image (*.png)|*.png|Windows bitmaps (*.bmp)|*.bmp";

// The save dialog of these actions: the chosen path, or "" when cancelled.
// `suggested` is a full path with the extension of the first filter entry.
using ImageSaveDialog = std::function<QString(QWidget* parent, const QString& suggested, const QString& filter)>;

class RecordImageActions : public QObject {
  Q_OBJECT
 public:
  explicit RecordImageActions(QWidget* dialogParent);

  // The dialog every instance uses; replaceable so that tests need none.
  static ImageSaveDialog save_dialog_hook;
  // The folder the dialogs start in (the open file's).
  static QString save_folder;

  // The record the actions work on: record `index` of `type` in the open
  // transaction (-1: none).
  void SetRecord(int type, int index);
  int RecordType() const { return type_; }
  int RecordIndex() const { return index_; }
  // nullptr when the record is gone or there is none.
  const NistRecord* Record() const;

  QMenu* Menu() const { return menu_; }
  QAction* ZoomAction() const { return zoom_; }
  QAction* CopyAction() const { return copy_; }
  QAction* SavePictureAction() const { return savePicture_; }
  QAction* SaveOriginalAction() const { return saveOriginal_; }
  QAction* SaveWsqAction() const { return saveWsq_; }
  // Enables what the record allows ("Save as WSQ..." only for WSQ data).
  void PrepareMenu();
  void ShowMenu(const QPoint& globalPos);

  void Zoom();
  bool Copy();
  bool SavePicture();
  bool SaveOriginalData();
  bool SaveAsWsq();

 private:
  QImage Picture() const;
  QString Suggested(const QString& extension) const;

  QWidget* dialogParent_;
  int type_ = 0;
  int index_ = -1;
  QMenu* menu_ = nullptr;
  QAction* zoom_ = nullptr;
  QAction* copy_ = nullptr;
  QAction* savePicture_ = nullptr;
  QAction* saveOriginal_ = nullptr;
  QAction* saveWsq_ = nullptr;
};

// The default dialog (Qt's save dialog; the extension of the chosen filter
// is added to a name without one).
ImageSaveDialog DefaultImageSaveDialog();

// The file a save writes: "Save picture..." keeps .png or .bmp and makes any
// other name .png; the data keeps the extension of what it is.
QString PictureFileName(const QString& chosen);

// Writes through a temporary file that replaces `path` only when every byte
// was written; reports why not through the engine's messages.
bool WriteWholeFile(const QString& path, const QByteArray& bytes);

// Whether the data is WSQ by its first bytes.
bool RecordDataIsWsq(const NistRecord& record);
