/*
 * Converts field values between the engine's bytes and Qt text, and between stored text and a
 * one-line form with visible separator marks. One process-wide flag picks the decoding.
 * CharacterSetsNameUtf8 reads a DCS value so a caller can set that flag, and FieldTextFromBytes
 * and FieldTextToBytes both read it. Text read in one mode therefore keeps its bytes only when it
 * is written back in the same mode.
 */
#include "field_text.h"

#include <QStringDecoder>
#include <atomic>

#include "nist_engine.h"

namespace {

std::atomic<bool> field_text_utf8{false};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Hyphens, underscores and spaces are dropped and ASCII letters upper-cased, so "utf-8", "UTF_8"
// and "Utf 8" all become "UTF8".
bool NamesUtf8(std::string_view name) {
  std::string letters;
  for (const char c : Trim(name)) {
    if (c == '-' || c == '_' || c == ' ') continue;
    letters.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  }
  return letters == "UTF8";
}

bool IsIndex3(std::string_view index) {
  index = Trim(index);
  // One to three digits whose value, once leading zeros are dropped, is 3: "3", "03" and "003"
  // match, but "0003" and "3a" do not.
  if (index.empty() || index.size() > 3) return false;
  for (const char c : index)
    if (c < '0' || c > '9') return false;
  while (index.size() > 1 && index.front() == '0') index.remove_prefix(1);
  return index == "3";
}

}  // namespace

bool CharacterSetsNameUtf8(std::string_view dcs) {
  size_t start = 0;
  // The <= lets an empty value, or one ending in kRS, still have its last (empty) subfield
  // checked; start then steps past each separator.
  while (start <= dcs.size()) {
    size_t end = dcs.find(kRS, start);
    if (end == std::string_view::npos) end = dcs.size();
    const std::string_view subfield = dcs.substr(start, end - start);
    const size_t us = subfield.find(kUS);
    const std::string_view index = subfield.substr(0, us);
    std::string_view name;
    if (us != std::string_view::npos) {
      name = subfield.substr(us + 1);
      // Only the text up to a second kUS is the name; the version after it is not looked at.
      name = name.substr(0, name.find(kUS));
    }
    if (IsIndex3(index) || NamesUtf8(name)) return true;
    start = end + 1;
  }
  return false;
}

void SetFieldTextUtf8(bool utf8) { field_text_utf8 = utf8; }
bool FieldTextIsUtf8() { return field_text_utf8; }

QString FieldTextFromBytes(std::string_view bytes) {
  if (field_text_utf8) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Any invalid sequence sends the whole value to Latin-1, so the bytes E9 41 read as "éA".
    if (!utf8.hasError()) return text;
  }
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string FieldTextToBytes(const QString& text) {
  if (field_text_utf8) return text.toStdString();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  // Only the low byte is kept: U+00E9 becomes byte E9, and U+20AC becomes byte AC.
  for (const QChar c : text) bytes.push_back(static_cast<char>(c.unicode() & 0xFF));
  return bytes;
}

QString OneLineFieldText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    switch (u) {
      case 0x1C: out += QLatin1String("<FS>"); break;
      case 0x1D: out += QLatin1String("<GS>"); break;
      case 0x1E: out += QLatin1String("<RS>"); break;
      case 0x1F: out += QLatin1String("<US>"); break;
      default:
        if (u < 0x20 || u == 0x7F)
          out += QLatin1String("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
          out += c;
    }
  }
  return out;
}

QString FieldTextFromOneLine(const QString& text) {
  // Without a '<' no mark can be present, so the text comes back unchanged.
  if (!text.contains(QLatin1Char('<'))) return text;
  QString out = text;
  out.replace(QLatin1String("<FS>"), QChar(0x1C));
  out.replace(QLatin1String("<GS>"), QChar(0x1D));
  out.replace(QLatin1String("<RS>"), QChar(0x1E));
  out.replace(QLatin1String("<US>"), QChar(0x1F));
  return out;
}
