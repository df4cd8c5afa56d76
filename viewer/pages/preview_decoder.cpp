/*
 * Turns a file chosen on an insertion page into a preview image. CreateHBITMAPfromFile reads the
 * whole file up to kMaxPreviewFileBytes, PreviewFormatOfMode maps the page's mode number to a
 * format, and DecodePreviewBytes lets detected content override that format. TIFF goes to Qt
 * first, other detected content goes to the image dispatcher, and only undetected data uses the
 * chosen raw, Group 4 or Qt-readable path. Each failure shows a side-page message and returns a
 * null image.
 */
#include "preview_decoder.h"

#include <QFile>

#include "editor_operations.h"
#include "imaging/image_content.h"
#include "imaging/image_dispatcher.h"
#include "nist_engine.h"

namespace {

// A preview decodes with a state of its own, so that it never changes what
// the record passes decode. The "label" here is the page's choice, not a
// record's: only failures are reported.
QImage Dispatch(int code, const QByteArray& data, int width, int height, int recordType) {
  ImageInput in;
  in.recordType = recordType;
  in.data = reinterpret_cast<const unsigned char*>(data.constData());
  in.length = static_cast<size_t>(data.size());
  in.labelCode = code;
  // The label text is the code's number as a decimal string.
  in.labelText = std::to_string(code);
  in.width = width;
  in.height = height;
  // A fresh state for each call.
  RecordDecodeState state = NewImageDecodeState();
  RecordImageResult r = DecodeImageInput(in, state);
  // Only errors are reported; other messages are dropped.
  for (const NistMessage& m : r.messages)
    if (m.kind == NistMessage::kError) NISTErrorHandler(m.text);
  return r.image;
}

bool SizeGiven(int width, int height) {
  // Both must be positive, e.g. 500 by 0 fails with the message below.
  if (width > 0 && height > 0) return true;
  ShowSidePageMessage("Error: Image width and height are needed to preview uncompressed or Group 4 data.\n"
                      "Unable to preview the file");
  return false;
}

}  // namespace

PreviewFormat PreviewFormatOfMode(int mode, PreviewCaller caller) {
  switch (mode) {
    // Modes 0 and 1 swap between callers: on the fingerprint record page 0 means raw gray and 1
    // means by content, elsewhere the reverse; any mode other than 0 to 3 falls back to by
    // content.
    case 0:
      return caller == PreviewCaller::FingerprintRecordPage ? PreviewFormat::RawGray : PreviewFormat::ByContent;
    case 1:
      return caller == PreviewCaller::FingerprintRecordPage ? PreviewFormat::ByContent : PreviewFormat::RawGray;
    case 2:
      return PreviewFormat::RawBinary;
    case 3:
      return PreviewFormat::Group4;
    default:
      return PreviewFormat::ByContent;
  }
}

QImage DecodePreviewBytes(const QByteArray& data, int width, int height, PreviewFormat format, int recordType) {
  if (data.isEmpty()) {
    ShowSidePageMessage("Error: File for preview is empty.\nUnable to preview the file");
    return {};
  }
  const ImageContent content =
      DetectImageContent(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()));
  if (content == ImageContent::kTiff) {
    // In colour when a TIFF codec is installed; otherwise libtiff's gray.
    QImage image;
    // When Qt cannot read the TIFF, the data goes on to the dispatcher with the TIFF code.
    if (image.loadFromData(data)) return image.convertToFormat(QImage::Format_RGB32);
  }
  // Detected content takes precedence over the chosen format, so a raw or Group 4 choice is used
  // only for data nothing recognised.
  if (content != ImageContent::kNone) return Dispatch(CompressionCodeOfContent(content), data, width, height, recordType);
  switch (format) {
    case PreviewFormat::RawGray:
      if (!SizeGiven(width, height)) return {};
      return Dispatch(kImageGray, data, width, height, recordType);
    case PreviewFormat::RawBinary:
      if (!SizeGiven(width, height)) return {};
      return Dispatch(kImageBinary, data, width, height, recordType);
    case PreviewFormat::Group4:
      if (!SizeGiven(width, height)) return {};
      return Dispatch(kImageGroup4, data, width, height, recordType);
    case PreviewFormat::ByContent: {
      QImage image;
      // Qt's own loaders, with the result converted to RGB32 like the TIFF path.
      if (image.loadFromData(data)) return image.convertToFormat(QImage::Format_RGB32);
      ShowSidePageMessage(
          "Error: File for preview is not in a known image format (WSQ, JPEG, JPEG 2000, PNG, TIFF).\n"
          "Unable to preview the file");
      return {};
    }
  }
  return {};
}

QImage CreateHBITMAPfromFile(const QString& fileName, int width, int height, int mode, PreviewCaller caller,
                             int recordType) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    ShowSidePageMessage("Error: File for preview could not be read.\nUnable to preview the file");
    return {};
  }
  // The size is checked before anything is read.
  if (file.size() > kMaxPreviewFileBytes) {
    ShowSidePageMessage("Error: File for preview is too large.\nUnable to preview the file");
    return {};
  }
  const QByteArray data = file.read(file.size());
  // A short read counts as a read failure rather than a preview of part of the file.
  if (data.size() != file.size()) {
    ShowSidePageMessage("Error: File for preview could not be read.\nUnable to preview the file");
    return {};
  }
  return DecodePreviewBytes(data, width, height, PreviewFormatOfMode(mode, caller), recordType);
}
