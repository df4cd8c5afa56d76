/*
 * Offers zoom, copy and three saves for one record, addressed by type and index, through a popup
 * menu. Each action looks the record up again through Record(), because the transaction may have
 * changed since SetRecord. PrepareMenu runs before every showing and enables only what the record
 * allows. The saves ask for a path through save_dialog_hook or the default Qt dialog, then fetch
 * the record again and write through WriteWholeFile. Each failure is reported through
 * NISTErrorHandler.
 */
#include "record_image_actions.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QSaveFile>

#include "editor_operations.h"
#include "image_content.h"
#include "image_actions.h"
#include "image_dispatcher.h"
#include "nist_engine.h"
#include "picture_file.h"
#include "zoom_window.h"

// Shared by every instance: an empty hook means the default dialog, an empty folder the home
// directory.
ImageSaveDialog RecordImageActions::save_dialog_hook;
QString RecordImageActions::save_folder;

namespace {

void Report(const QString& text) { NISTErrorHandler(text.toStdString()); }

// The suffix in lower case with its dot, or empty: "scan.PNG" gives ".png".
QString Extension(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

}  // namespace

// Judged by the bytes' content, not by any field or label.
bool RecordDataIsWsq(const NistRecord& record) {
  return DetectImageContent(record.ImageBytes()) == ImageContent::kWsq;
}

// "a.jpg" gives "a.png", "a" gives "a.png", and "a.BMP" is kept, since the comparison is on the
// lowered extension.
QString PictureFileName(const QString& chosen) {
  const QString ext = Extension(chosen);
  if (ext == QLatin1String(".png") || ext == QLatin1String(".bmp")) return chosen;
  return QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".png")
                                              : chosen.left(chosen.size() - ext.size()) + QStringLiteral(".png");
}

// QSaveFile writes to a temporary file that commit() moves over the target, so a failure leaves
// any old file intact.
bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
  const QString name = QDir::toNativeSeparators(path);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    Report(QStringLiteral("Error: unable to create the file ") + name + QStringLiteral(": ") + file.errorString());
    return false;
  }
  // A short write must not replace the old file with part of the data.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    file.cancelWriting();
    Report(QStringLiteral("Error: unable to write the file ") + name + QStringLiteral(": ") + file.errorString());
    return false;
  }
  return true;
}

ImageSaveDialog DefaultImageSaveDialog() {
  return [](QWidget* parent, const QString& suggested, const QString& pipeFilter) {
    QString selected;
    QString path = QFileDialog::getSaveFileName(parent, QString(), suggested, QtFileDialogFilter(pipeFilter), &selected);
    // A cancelled dialog or a name with an extension comes back unchanged.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    // The chosen filter's pattern gives a name without one its extension.
    const qsizetype star = selected.indexOf(QLatin1String("*."));
    if (star >= 0) {
      // For "PNG image (*.png)" the pattern runs from "*." to ")", so ext is ".png". The all-files
      // pattern ".*" adds nothing.
      const qsizetype end = selected.indexOf(QRegularExpression(QStringLiteral("[ )]")), star);
      const QString ext = selected.mid(star + 1, end < 0 ? -1 : end - star - 1);
      if (ext != QLatin1String(".*")) path += ext;
    }
    return path;
  };
}

// The actions and the menu live as long as the widget they were made for.
RecordImageActions::RecordImageActions(QWidget* dialogParent) : QObject(dialogParent), dialogParent_(dialogParent) {
  menu_ = new QMenu(dialogParent);
  menu_->setObjectName(QStringLiteral("RecordImageMenu"));
  zoom_ = menu_->addAction(QStringLiteral("Zoom"), this, &RecordImageActions::Zoom);
  copy_ = menu_->addAction(QStringLiteral("Copy"), this, [this] { Copy(); });
  menu_->addSeparator();
  savePicture_ = menu_->addAction(QStringLiteral("Save picture..."), this, [this] { SavePicture(); });
  saveOriginal_ = menu_->addAction(QStringLiteral("Save original data..."), this, [this] { SaveOriginalData(); });
  saveWsq_ = menu_->addAction(QStringLiteral("Save as WSQ..."), this, [this] { SaveAsWsq(); });
  // Also covers a menu opened through Menu() rather than ShowMenu.
  connect(menu_, &QMenu::aboutToShow, this, &RecordImageActions::PrepareMenu);
}

// Stored unchecked; Record() validates on each use.
void RecordImageActions::SetRecord(int type, int index) {
  type_ = type;
  index_ = index;
}

const NistRecord* RecordImageActions::Record() const {
  const RecordTypeState* s = NistType(type_);
  // An unknown type, a negative index or one past the list gives nullptr.
  if (!s || index_ < 0 || static_cast<size_t>(index_) >= s->list.size()) return nullptr;
  return s->list[static_cast<size_t>(index_)].get();
}

QImage RecordImageActions::Picture() const {
  const NistRecord* r = Record();
  return r ? RecordImage(*r, PictureCache::Request::kDecodeNow) : QImage();
}

void RecordImageActions::PrepareMenu() {
  const NistRecord* r = Record();
  // The data saves only need bytes; the picture actions need a record that holds a picture.
  const bool data = r && !r->ImageBytes().empty();
  const bool picture = r && RecordHasPicture(*r);
  zoom_->setEnabled(picture);
  copy_->setEnabled(picture);
  savePicture_->setEnabled(picture);
  saveOriginal_->setEnabled(data);
  // Offered only when the data is what the name promises.
  saveWsq_->setVisible(data && RecordDataIsWsq(*r));
}

void RecordImageActions::ShowMenu(const QPoint& globalPos) {
  PrepareMenu();
  menu_->popup(globalPos);
}

void RecordImageActions::Zoom() {
  const QImage picture = Picture();
  // An empty picture makes this a silent no-op; the zoom window is parented to the top-level
  // window.
  if (!picture.isNull()) ShowInZoomWindow(picture, type_, index_, QString(), dialogParent_ ? dialogParent_->window() : nullptr);
}

bool RecordImageActions::Copy() {
  const QImage picture = Picture();
  if (picture.isNull()) {
    Report(QStringLiteral("Error: the record has no decoded image; nothing was copied to the clipboard"));
    return false;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  // No clipboard returns false without a message.
  if (!clipboard) return false;
  clipboard->setImage(picture);
  return true;
}

QString RecordImageActions::Suggested(const QString& extension) const {
  const NistRecord* r = Record();
  // Type 14, index 0, IDC "3" gives "type14-0-idc3"; every character outside letters, digits, dot,
  // underscore and hyphen becomes "_".
  QString name = QStringLiteral("type%1-%2").arg(type_).arg(index_);
  if (r && !r->IDC.empty()) name += QStringLiteral("-idc") + QString::fromLatin1(r->IDC).trimmed();
  name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
  return QDir(save_folder.isEmpty() ? QDir::homePath() : save_folder).filePath(name + extension);
}

bool RecordImageActions::SavePicture() {
  if (!Record()) return false;
  const ImageSaveDialog dialog = save_dialog_hook ? save_dialog_hook : DefaultImageSaveDialog();
  const QString chosen = dialog(dialogParent_, Suggested(QStringLiteral(".png")), QString::fromLatin1(kSavePictureFilter));
  if (chosen.isEmpty()) return false;
  // The busy cursor lasts until the function returns.
  WaitCursor busy;
  // The dialog may have run the event loop; take the record again.
  const NistRecord* r = Record();
  const QImage picture = Picture();
  if (!r || picture.isNull()) {
    Report(QStringLiteral("Error: the record has no decoded image; nothing was saved"));
    return false;
  }
  // The extension is normalised first; only ".bmp" selects BMP, everything else PNG.
  const QString path = PictureFileName(chosen);
  const PictureFileFormat format =
      Extension(path) == QLatin1String(".bmp") ? PictureFileFormat::kBmp : PictureFileFormat::kPng;
  // The file carries the record's resolution; empty bytes mean encoding failed.
  const QByteArray bytes = EncodePictureFile(picture, PictureDotsPerMetre(nist_current, *r, picture), format);
  if (bytes.isEmpty()) {
    Report(QStringLiteral("Error: the picture could not be encoded; nothing was saved to ") + QDir::toNativeSeparators(path));
    return false;
  }
  return WriteWholeFile(path, bytes);
}

bool RecordImageActions::SaveOriginalData() {
  const NistRecord* r = Record();
  // Without a record or data, no dialog is shown and nothing is reported.
  if (!r || r->ImageBytes().empty()) return false;
  const ImageContent content = DetectImageContent(r->ImageBytes());
  const QString ext = QString::fromLatin1(ImageContentExtension(content));
  const QString what = content == ImageContent::kNone ? QStringLiteral("Record data") : QString::fromLatin1(ImageContentName(content));
  // A pipe-separated filter such as "Record data (*.ext)|*.ext"; content that is not recognised is
  // called "Record data".
  const QString filter = QStringLiteral("%1 (*%2)|*%2").arg(what, ext);
  const ImageSaveDialog dialog = save_dialog_hook ? save_dialog_hook : DefaultImageSaveDialog();
  const QString chosen = dialog(dialogParent_, Suggested(ext), filter);
  if (chosen.isEmpty()) return false;
  WaitCursor busy;
  // The record is fetched again because the dialog may have run the event loop.
  r = Record();
  if (!r) return false;
  // Named by what the bytes are, whatever the label says.
  const QString path = ChangeFileExtension(chosen, ext);
  const std::string_view bytes = r->ImageBytes();
  return WriteWholeFile(path, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool RecordImageActions::SaveAsWsq() {
  const NistRecord* r = Record();
  // Only data whose content is WSQ is offered.
  if (!r || !RecordDataIsWsq(*r)) return false;
  const ImageSaveDialog dialog = save_dialog_hook ? save_dialog_hook : DefaultImageSaveDialog();
  const QString chosen = dialog(dialogParent_, Suggested(QStringLiteral(".wsq")),
                                QStringLiteral("FBI Wavelet Scalar Quantization (*.wsq)|*.wsq"));
  if (chosen.isEmpty()) return false;
  WaitCursor busy;
  r = Record();
  if (!r) return false;
  const std::string_view bytes = r->ImageBytes();
  // The name always ends in .wsq, whatever was typed.
  return WriteWholeFile(ChangeFileExtension(chosen, QStringLiteral(".wsq")),
                        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
