// Loading a transaction and listing its records.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "check/nist_check.h"
#include "cli_commands.h"
#include "minutiae.h"
#include "nist_engine.h"
#if VAZI_HAVE_XML
#include "xml/nist_xml.h"
#endif

namespace cli {
namespace {

// As the viewer decides: a name ending in ".xml" (case-sensitive) is XML.
bool EndsWithXml(const std::string& path) {
  // The length test keeps the suffix comparison from starting before the beginning of the string.
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".xml") == 0;
}

// Only '/' separates folders; a name without one is returned whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Byte strings are Latin-1: each byte is the code point of the same value.
void AppendLatin1AsUtf8(std::string& out, unsigned char c) {
  // Two bytes for 0x80 to 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Separators shown as <FS>, <GS>, <RS>, <US>; other control bytes as \xHH.
std::string Visible(const std::string& bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case 0x1C: out += "<FS>"; break;
      case 0x1D: out += "<GS>"; break;
      case 0x1E: out += "<RS>"; break;
      case 0x1F: out += "<US>"; break;
      default:
        // Remaining C0 controls and DEL become four-character escapes, so a line feed inside a
        // value prints as \x0A and cannot break the listing's one line per field.
        if (c < 0x20 || c == 0x7F) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\x%02X", c);
          out += esc;
        } else {
          AppendLatin1AsUtf8(out, c);
        }
    }
  }
  return out;
}

// The field number is padded to three digits: type 14, field 13 gives "14.013".
std::string FieldTag(int type, int field) {
  char tag[32];
  std::snprintf(tag, sizeof tag, "%d.%03d", type, field);
  return tag;
}

// Code of a row: the record's own labels, or the Type-2 template.
std::string CodeOf(const NistRecord& rec, int row) {
  // Type-2 rows take their labels from the shared Type-2 template; row 0 and rows past the
  // template's end get no label.
  if (rec.recordType == 2) {
    if (row > 0 && row < StringGridInternal2_template.rows())
      return StringGridInternal2_template.code[static_cast<size_t>(row)];
    return {};
  }
  return std::string(rec.fieldGrid.Code(row));
}

// Shortest decimal text with at most two decimals ("26.0" prints as 26).
std::string Number(double v) {
  // Rounded to two decimals first, then trailing zeros and a bare point are dropped: 26.0 gives
  // "26.00" and then "26", 3.10 gives "3.1", and -0.001 gives "-0.00", "-0" and finally "0".
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", v);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

std::string JsonSingular(const std::vector<minutiae::SingularPoint>& points) {
  std::string out = "[";
  for (size_t i = 0; i < points.size(); ++i) {
    const minutiae::SingularPoint& p = points[i];
    out += (i ? ", " : "") + std::string("{\"x\": ") + Number(p.x) + ", \"y\": " + Number(p.y);
    if (p.hasTheta) out += ", \"theta\": " + Number(p.theta);
    out += "}";
  }
  return out + "]";
}

// The "XML" view of a record as a JSON array.
std::string JsonXmlTree(const std::vector<XmlTreeRow>& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    out += (i ? ", " : "") + std::string("{\"depth\": ") + std::to_string(rows[i].depth) +
           ", \"name\": " + JsonString(rows[i].name) + ", \"text\": " + JsonString(rows[i].text) + "}";
  }
  return out + "]";
}

// The "minutiae" object of a Type-9 record.
std::string JsonMinutiae(const NistRecord& rec) {
  // Chosen() may be null when no coding was recognised; every use of c below allows for that.
  const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(nist_current, rec);
  const minutiae::CodingData* c = m.Chosen();
  std::string out = "{\"format\": ";
  out += c ? "\"" + std::string(minutiae::CodingName(c->coding)) + "\"" : "null";
  out += ", \"codings\": [";
  for (size_t i = 0; i < m.codings.size(); ++i)
    out += (i ? ", \"" : "\"") + std::string(minutiae::CodingName(m.codings[i].coding)) + "\"";
  out += "], \"image\": ";
  if (m.image)
    out += "{\"type\": " + std::to_string(m.image->type) + ", \"idc\": " + JsonString(m.image->idc) + "}";
  else
    out += "null";
  // Coordinates are in pixels when no coding was chosen, when the points are placed, or for INCITS
  // 378 data; otherwise they are in hundredths of a millimetre.
  out += ", \"units\": \"";
  if (!c || c->placed || c->coding == minutiae::Coding::kIncits378)
    out += "pixels";
  else
    out += "0.01 mm";
  out += "\", \"points\": [";
  if (c) {
    for (size_t i = 0; i < c->points.size(); ++i) {
      const minutiae::Minutia& p = c->points[i];
      out += (i ? ", " : "") + std::string("{\"index\": ") + std::to_string(p.index) + ", \"x\": " + Number(p.x) +
             ", \"y\": " + Number(p.y) + ", \"theta\": " + Number(p.theta) + ", \"kind\": \"" +
             minutiae::KindName(p.kind) + "\", \"quality\": " + (p.quality < 0 ? "null" : std::to_string(p.quality));
      if (!p.ridgeCounts.empty()) {
        out += ", \"ridge_counts\": [";
        for (size_t k = 0; k < p.ridgeCounts.size(); ++k)
          out += (k ? ", [" : "[") + std::to_string(p.ridgeCounts[k].neighbour) + ", " +
                 std::to_string(p.ridgeCounts[k].count) + "]";
        out += "]";
      }
      out += "}";
    }
  }
  out += "], \"cores\": " + (c ? JsonSingular(c->cores) : "[]");
  out += ", \"deltas\": " + (c ? JsonSingular(c->deltas) : "[]");
  out += ", \"notices\": [";
  for (size_t i = 0; i < m.notices.size(); ++i) out += (i ? ", " : "") + JsonString(m.notices[i]);
  return out + "]}";
}

// One line for the readable listing.
std::string MinutiaeSummary(const NistRecord& rec) {
  const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(nist_current, rec);
  const minutiae::CodingData* c = m.Chosen();
  if (!c) return "  minutiae: none in a known coding\n";
  std::string out = "  minutiae: " + std::string(minutiae::CodingName(c->coding)) + " (field " +
                    FieldTag(9, c->field) + "), " + std::to_string(c->points.size()) + " points, " +
                    std::to_string(c->cores.size()) + " cores, " + std::to_string(c->deltas.size()) + " deltas, ";
  if (m.image)
    out += "on Type-" + std::to_string(m.image->type) + " #" + std::to_string(m.image->index) + " IDC " +
           Visible(m.image->idc);
  else
    out += Visible(minutiae::NoImageText(rec));
  out += "\n";
  for (const std::string& n : m.notices) out += "    " + Visible(n) + "\n";
  return out;
}

// The same as indented lines: "name" or "name = text", two blanks a level.
void PlainXmlTree(std::ostream& out, const std::vector<XmlTreeRow>& rows) {
  out << "  XML:\n";
  for (const XmlTreeRow& r : rows) {
    // Depth is clamped to 0..64, so a negative depth cannot turn into a huge size_t and the indent
    // never exceeds 128 blanks.
    out << "    " << std::string(static_cast<size_t>(std::clamp(r.depth, 0, 64)) * 2, ' ') << Visible(r.name);
    if (!r.text.empty()) out << " = " << Visible(r.text);
    out << "\n";
  }
}

}  // namespace

std::string JsonString(const std::string& bytes) { return nist_check::JsonQuoted(bytes); }

// Function-local statics shared by Load, Dump, Extract and the JSON document; nothing here clears
// them, so messages from every load in one process accumulate.
std::vector<std::string>& Messages() {
  static std::vector<std::string> messages;
  return messages;
}

std::vector<std::string>& Notices() {
  static std::vector<std::string> notices;
  return notices;
}

LoadResult Load(const std::string& path) {
  LoadResult result;
  nist_error_handler = 1;
  // Notices go into both lists, so Messages() keeps messages and notices interleaved in the order
  // they arrived.
  SetNISTMessagePresenter([](const std::string& m) { Messages().push_back(m); });
  SetNISTNoticeSink([](const std::string& m) {
    Messages().push_back(m);
    Notices().push_back(m);
  });
  // The engine is created once per process and reused by later loads.
  if (!nist_initialized) NIST_Engine_Create();
  if (EndsWithXml(path)) {
    result.encoding = "xml";
#if VAZI_HAVE_XML
    std::string parseError;
    result.read = ReadXMLnistFileFromPath(path, parseError) != 0;
    if (!result.read) {
      Messages().push_back(parseError);
      // A file that opened but is not well-formed is not a usage error.
      result.status = std::ifstream(path).good() ? 1 : 2;
    }
#else
    Messages().push_back("Error: this build cannot read XML transactions");
#endif
  } else {
    result.encoding = "traditional";
    // The engine's previous transaction is cleared before a traditional read.
    clearNist();
    result.read = ReadBinaryNistFile(path) != 0;
    if (!result.read) result.status = 2;
  }
  return result;
}

std::vector<RecordRef> AllRecords() {
  std::vector<RecordRef> refs;
  // Type-1 is left out because it is listed separately from StringGridInternal1; index is the
  // record's position within its own type's list.
  for (int type : kNistRecordTypes) {
    if (type == 1) continue;
    const RecordList& list = NistType(type)->list;
    for (size_t i = 0; i < list.size(); ++i) refs.push_back({type, static_cast<int>(i), list[i].get()});
  }
  return refs;
}

std::string DumpJsonDocument(const std::string& path, const std::string& encoding,
                             const BitmapSizeFunction& bitmapSize) {
  std::ostringstream out;
  out << "{\n  \"file\": " << JsonString(BaseName(path)) << ",\n  \"encoding\": \"" << encoding
      << "\",\n  \"types\": [";
  bool first = true;
  for (int type : kNistRecordTypes) {
    // Only types whose present flag is exactly 1 are listed.
    if (NistType(type)->present != 1) continue;
    out << (first ? "" : ", ") << type;
    first = false;
  }
  out << "],\n  \"type1\": {";
  first = true;
  // Keys are row numbers written as JSON strings, since JSON object keys must be strings.
  for (const auto& [row, value] : StringGridInternal1.Values()) {
    out << (first ? "" : ", ") << "\"" << row << "\": " << JsonString(value);
    first = false;
  }
  out << "}";
  if (!nist_current.type1XmlTree.empty()) out << ",\n  \"type1_xml\": " << JsonXmlTree(nist_current.type1XmlTree);
  out << ",\n  \"records\": [";
  first = true;
  for (const RecordRef& r : AllRecords()) {
    const NistRecord& rec = *r.record;
    out << (first ? "\n" : ",\n") << "    {\"type\": " << r.type << ", \"index\": " << r.index
        << ", \"idc\": " << JsonString(rec.IDC) << ", \"fields\": {";
    bool firstField = true;
    for (const auto& [row, value] : rec.fieldGrid.Values()) {
      out << (firstField ? "" : ", ") << "\"" << row << "\": " << JsonString(value);
      firstField = false;
    }
    // image_bytes is always written, even as 0; the bitmap object appears only when a callback is
    // given and it finds a size for the record.
    out << "}, \"image_bytes\": " << rec.ImageBytes().size();
    int w = 0, h = 0;
    if (bitmapSize && bitmapSize(rec, w, h)) out << ", \"bitmap\": {\"width\": " << w << ", \"height\": " << h << "}";
    if (r.type == 9) out << ", \"minutiae\": " << JsonMinutiae(rec);
    if (!rec.fieldGrid.Notes().empty()) {
      out << ", \"notes\": {";
      bool firstNote = true;
      for (const auto& [row, note] : rec.fieldGrid.Notes()) {
        out << (firstNote ? "" : ", ") << "\"" << row << "\": " << JsonString(note);
        firstNote = false;
      }
      out << "}";
    }
    if (!rec.xmlTree.empty()) out << ", \"xml\": " << JsonXmlTree(rec.xmlTree);
    out << "}";
    first = false;
  }
  // An empty records list closes as "[]" with no blank line inside it.
  out << (first ? "" : "\n  ") << "],\n  \"messages\": [";
  first = true;
  for (const std::string& m : Messages()) {
    out << (first ? "" : ", ") << JsonString(m);
    first = false;
  }
  out << "],\n  \"notices\": [";
  first = true;
  for (const std::string& m : Notices()) {
    out << (first ? "" : ", ") << JsonString(m);
    first = false;
  }
  out << "]\n}\n";
  return out.str();
}

int Dump(const std::string& path, bool json) {
  // On failure every collected message goes to standard error and the loader's status becomes the
  // exit status.
  LoadResult loaded = Load(path);
  if (!loaded.read) {
    for (const std::string& m : Messages()) std::cerr << m << "\n";
    return loaded.status;
  }
  // Only the sizes are shown: the pictures are not kept.
  ImageSizes sizes;
  // Decoding runs even for the listing so that decode messages end up in Messages() and bitmap
  // sizes can be shown.
  const bool images = DecodedImageSizes(DefaultWorkers(), sizes);
  // Sizes are keyed by the record's address, so the lookup only works for records of the currently
  // loaded transaction.
  const auto sizeOf = [&sizes](const NistRecord& rec, int& w, int& h) {
    const auto it = sizes.find(&rec);
    if (it == sizes.end()) return false;
    w = it->second.first;
    h = it->second.second;
    return true;
  };
  if (json) {
    // Without image support no callback is passed, so no record gets a "bitmap" key.
    std::cout << DumpJsonDocument(path, loaded.encoding, images ? BitmapSizeFunction(sizeOf) : nullptr);
    return 0;
  }
  // The whole listing is built in memory and written in one go.
  std::ostringstream out;
  out << "File: " << BaseName(path) << " (" << loaded.encoding << ")\n";
  out << "Type-1\n";
  for (const auto& [row, value] : StringGridInternal1.Values())
    out << "  " << FieldTag(1, row) << " " << StringGridInternal1.Code(row) << " = " << Visible(value) << "\n";
  if (!nist_current.type1XmlTree.empty()) PlainXmlTree(out, nist_current.type1XmlTree);
  for (const RecordRef& r : AllRecords()) {
    const NistRecord& rec = *r.record;
    out << "Type-" << r.type << " #" << r.index << " IDC " << Visible(rec.IDC);
    if (!rec.ImageBytes().empty()) out << ", " << rec.ImageBytes().size() << " image bytes";
    int w = 0, h = 0;
    if (images && sizeOf(rec, w, h)) out << ", bitmap " << w << "x" << h;
    out << "\n";
    for (const auto& [row, value] : rec.fieldGrid.Values())
      out << "  " << FieldTag(r.type, row) << " " << CodeOf(rec, row) << " = " << Visible(value) << "\n";
    if (r.type == 9) out << MinutiaeSummary(rec);
    if (!rec.xmlTree.empty()) PlainXmlTree(out, rec.xmlTree);
  }
  // Messages() already contains the notices, so they are listed here as well.
  if (!Messages().empty()) {
    out << "Messages\n";
    for (const std::string& m : Messages()) out << "  " << Visible(m) << "\n";
  }
  std::cout << out.str();
  return 0;
}

}  // namespace cli
