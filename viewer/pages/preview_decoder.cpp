#include "preview_decoder.h"

#include <QFile>

#include "editor_operations.h"
#include "imaging/group4/group4.h"
#include "imaging/image_dispatcher.h"
#include "imaging/jpegl/jpegl.h"

namespace {

enum class Signature { None, Wsq, Jpeg, JpegLossless, Jpeg2000, Png, Tiff };

bool StartsWith(const QByteArray& data, std::initializer_list<unsigned char> bytes) {
  if (data.size() < static_cast<qsizetype>(bytes.size())) return false;
  qsizetype i = 0;
  for (unsigned char b : bytes)
    if (static_cast<unsigned char>(data[i++]) != b) return false;
  return true;
}

Signature SignatureOf(const QByteArray& data) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
  const size_t n = static_cast<size_t>(data.size());
  // WSQ: SOI, then one of the markers that may follow it (SOF to COM).
  if (n >= 4 && bytes[0] == 0xFF && bytes[1] == 0xA0 && bytes[2] == 0xFF && bytes[3] >= 0xA2 && bytes[3] <= 0xA8)
    return Signature::Wsq;
  if (StartsWith(data, {0xFF, 0xD8, 0xFF}))
    return IsLosslessJpeg(bytes, n) ? Signature::JpegLossless : Signature::Jpeg;
  if (StartsWith(data, {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}) ||
      StartsWith(data, {0xFF, 0x4F, 0xFF, 0x51}))
    return Signature::Jpeg2000;
  if (StartsWith(data, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return Signature::Png;
  if (IsTiffData(bytes, n)) return Signature::Tiff;
  return Signature::None;
}

QImage Dispatch(int code, const QByteArray& data, int width, int height, int recordType) {
  image_compression_code = code;
  return GenerateTBitmapFromBinaryField(recordType, code, nullptr,
                                        reinterpret_cast<const unsigned char*>(data.constData()),
                                        static_cast<int>(data.size()), width, height);
}

bool SizeGiven(int width, int height) {
  if (width > 0 && height > 0) return true;
  ShowSidePageMessage("Error: Image width and height are needed to preview uncompressed or Group 4 data.\n"
                      "Unable to preview the file");
  return false;
}

}  // namespace

PreviewFormat PreviewFormatOfMode(int mode, PreviewCaller caller) {
  switch (mode) {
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
  switch (SignatureOf(data)) {
    case Signature::Wsq:
      return Dispatch(kImageWsq, data, width, height, recordType);
    case Signature::Jpeg:
      return Dispatch(kImageJpeg, data, width, height, recordType);
    case Signature::JpegLossless:
      return Dispatch(kImageJpegLossless, data, width, height, recordType);
    case Signature::Jpeg2000:
      return Dispatch(kImageJpeg2000, data, width, height, recordType);
    case Signature::Png:
      return Dispatch(kImagePng, data, width, height, recordType);
    case Signature::Tiff: {
      // In colour when a TIFF codec is installed; otherwise libtiff's gray.
      QImage image;
      if (image.loadFromData(data)) return image.convertToFormat(QImage::Format_RGB32);
      return Dispatch(kImageGroup4, data, width, height, recordType);
    }
    case Signature::None:
      break;
  }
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
  if (file.size() > kMaxPreviewFileBytes) {
    ShowSidePageMessage("Error: File for preview is too large.\nUnable to preview the file");
    return {};
  }
  const QByteArray data = file.read(file.size());
  if (data.size() != file.size()) {
    ShowSidePageMessage("Error: File for preview could not be read.\nUnable to preview the file");
    return {};
  }
  return DecodePreviewBytes(data, width, height, PreviewFormatOfMode(mode, caller), recordType);
}
