/*
 * Gathers what the info strip says about one image record and turns it into one line of text.
 * FactsOf prefers the decoded picture's size and format, and falls back to the record's HLL, VLL,
 * type and compression label. InfoStripText joins the parts with commas and leaves out the size
 * and bit depth when they are unknown.
 */
#include "picture_facts.h"

#include <cmath>

#include "image_content.h"
#include "image_dispatcher.h"
#include "nist_engine.h"

namespace {
QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

PictureFacts FactsOf(const NistTransaction& tx, const NistRecord& record, const QImage& picture) {
  PictureFacts f;
  // Unreadable HLL or VLL gives 0, and InfoStripText then leaves the size out.
  f.size = picture.isNull() ? QSize(NistTextToIntDef(record.HLL, 0), NistTextToIntDef(record.VLL, 0)) : picture.size();
  f.ppi = PicturePpi(tx, record, picture);
  const CompressionLabelCheck check = CheckCompressionLabel(record);
  f.label = Latin1(check.labelText).trimmed();
  f.labelName = Latin1(check.labelName);
  // content is filled only when the label and the data disagree; the raw layout's name is used
  // when no content name is given.
  if (check.mismatch) {
    f.content = Latin1(check.contentName);
    if (f.content.isEmpty() && check.rawLayout != RawLayout::kNone)
      f.content = QString::fromLatin1(RawLayoutName(check.rawLayout));
  }
  f.bitsPerPixel = BitsPerPixelOf(record);
  // Fallback order: binary types or labels give 1, then Grayscale8 gives 8 and RGB888 gives 24,
  // then Type 3 or 4 gives 8; anything else stays 0, shown as unknown.
  if (f.bitsPerPixel <= 0) {
    const bool binary = record.recordType == 5 || record.recordType == 6 || check.labelCode == kImageBinary ||
                        check.labelCode == kImageGroup4 || check.labelCode == kImageVectorSignature;
    if (binary)
      f.bitsPerPixel = 1;
    else if (picture.format() == QImage::Format_Grayscale8)
      f.bitsPerPixel = 8;
    else if (picture.format() == QImage::Format_RGB888)
      f.bitsPerPixel = 24;
    else if (record.recordType == 3 || record.recordType == 4)
      f.bitsPerPixel = 8;
  }
  f.bytes = static_cast<qint64>(record.ImageBytes().size());
  return f;
}

QString InfoStripText(const PictureFacts& f) {
  QStringList parts;
  if (f.size.width() > 0 && f.size.height() > 0)
    parts << QStringLiteral("%1 x %2 pixels").arg(f.size.width()).arg(f.size.height());
  parts << (f.ppi > 0 ? QStringLiteral("%1 ppi").arg(f.ppi) : QStringLiteral("resolution unknown"));
  QString compression = f.label.isEmpty() ? QStringLiteral("no compression field") : f.label;
  // The name is added only when it says more, e.g. "WSQ20 (WSQ)"; a name equal to the label, or
  // "unknown", is dropped.
  if (!f.labelName.isEmpty() && f.labelName != f.label && f.labelName != QLatin1String("unknown"))
    compression += QStringLiteral(" (%1)").arg(f.labelName);
  if (!f.content.isEmpty()) compression = QStringLiteral("labelled %1, the data is %2").arg(compression, f.content);
  parts << compression;
  if (f.bitsPerPixel > 0)
    parts << (f.bitsPerPixel == 1 ? QStringLiteral("1 bit per pixel") : QStringLiteral("%1 bits per pixel").arg(f.bitsPerPixel));
  parts << (f.bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(f.bytes));
  return parts.join(QStringLiteral(", "));
}
