#include "xml/nist_xml.h"

#include <array>
#include <climits>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nist_engine.h"
#include "engine/nist_model.h"
#include "xml/xml_labels.h"

namespace {

// ---------------------------------------------------------------------------
// Element lookup

// Prefixed steps are matched by full name; bare steps by local name, so the
// 2008 (ansi-nist:) and the later (biom:) encodings both read.
bool StepMatches(std::string_view step, std::string_view nodeName) {
  if (step.find(':') != std::string_view::npos) return nodeName == step;
  const size_t colon = nodeName.find(':');
  if (colon != std::string_view::npos) nodeName.remove_prefix(colon + 1);
  return nodeName == step;
}

pugi::xml_node FindChild(pugi::xml_node parent, std::string_view step) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && StepMatches(step, c.name())) return c;
  }
  return {};
}

// Follows "a/b/c" from node; an empty node when a step is missing.
pugi::xml_node FindPath(pugi::xml_node node, std::string_view path) {
  while (node && !path.empty()) {
    const size_t slash = path.find('/');
    node = FindChild(node, path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return node;
}

// Text of a text element (text and no child elements). An empty element is a
// text element whose text is empty.
bool TextOf(pugi::xml_node node, std::string& text) {
  if (!node || node.type() != pugi::node_element) return false;
  text.clear();
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    switch (c.type()) {
      case pugi::node_element:
        return false;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        text += c.value();
        break;
      default:
        break;
    }
  }
  return true;
}

bool PathText(pugi::xml_node from, std::string_view path, std::string& text) {
  return TextOf(FindPath(from, path), text);
}

// ---------------------------------------------------------------------------
// Per-type reading tables

using Member = std::string NistRecord::*;

struct FieldPath {
  const char* path;
  int row;        // Value cell written; 0 for none
  Member member;  // nullptr for none
};

struct ContainerSpec {
  const char* name;
  std::vector<FieldPath> fields;  // relative to the container
};

struct XmlTypeSpec {
  int type;
  const char* packageName;
  const GridLabels* labels;             // also fixes the row count; nullptr: own reader
  bool geometryDefaults;                // HLL and VLL start as "0"
  std::vector<FieldPath> direct;        // relative to the package element, read first
  std::vector<ContainerSpec> containers;  // in reading order; a later one replaces
  bool fingerPositions = false;         // FGP1 to FGP6 from FingerprintImagePosition
};

const std::vector<FieldPath> kIdcOnly{{"ImageReferenceIdentification/IdentificationID", 2, &NistRecord::IDC}};

const std::vector<FieldPath> kLatentFields{
    {"ImageHorizontalLineLengthPixelQuantity", 6, &NistRecord::HLL},
    {"ImageVerticalLineLengthPixelQuantity", 7, &NistRecord::VLL},
    {"ImageCompressionAlgorithmText", 11, &NistRecord::CGA},
};

// Tenprint, palm, testing and iris images read like a latent, below the
// type's image container, and show in the traditional type's grid.
XmlTypeSpec PrintRecord(int type, const char* packageName, const char* container, bool fingerPosition) {
  std::vector<FieldPath> fields = kLatentFields;
  if (fingerPosition) fields.push_back({"FingerprintImagePosition/FingerPositionCode", 13, &NistRecord::FGP});
  return {type, packageName, NistGridLabels(type), true, kIdcOnly, {{container, std::move(fields)}}};
}

// Records known only by their grid: the latent's labels, nothing read.
XmlTypeSpec Placeholder(int type, const char* packageName) {
  return {type, packageName, &XmlType13Labels(), true, {}, {}};
}

// Every package element, in the order the driver compares them. Types 1, 2
// and 9 have readers of their own; their rows here only name the element.
const std::vector<XmlTypeSpec>& TypeSpecs() {
  static const std::vector<XmlTypeSpec> specs = [] {
    std::vector<XmlTypeSpec> s;
    s.push_back({1, "itl:PackageInformationRecord", nullptr, false, {}, {}});
    s.push_back({2, "itl:PackageDescriptiveTextRecord", nullptr, false, {}, {}});
    s.push_back({4,
                 "itl:PackageHighResolutionGrayscaleImageRecord",
                 NistGridLabels(4),
                 true,
                 kIdcOnly,
                 {{"FingerprintImage",
                   {{"FingerprintImageImpressionCaptureCategoryCode", 3, &NistRecord::IMP},
                    {"FingerprintImagePosition/FingerPositionCode", 4, &NistRecord::FGP},
                    {"ImageCaptureDetail/CaptureResolutionCode", 5, &NistRecord::ISR},
                    {"ImageHorizontalLineLengthPixelQuantity", 6, &NistRecord::HLL},
                    {"ImageVerticalLineLengthPixelQuantity", 7, &NistRecord::VLL},
                    {"ImageCompressionAlgorithmCode", 8, &NistRecord::GCA}}}},
                 true});
    s.push_back({7,
                 "itl:PackageUserDefinedImageRecord",
                 &XmlType7Labels(),
                 true,
                 kIdcOnly,
                 {{"FingerprintImage", {{"ImageCompressionAlgorithmCode", 8, &NistRecord::GCA}}}}});
    s.push_back({8,
                 "itl:PackageSignatureImageRecord",
                 NistGridLabels(8),
                 true,
                 kIdcOnly,
                 {{"SignatureImage",
                   {{"SignatureCategoryCode", 3, &NistRecord::SIG},
                    {"SignatureRepresentationCode", 4, &NistRecord::SRT},
                    {"ImageCaptureDetail/CaptureResolutionCode", 5, &NistRecord::ISR},
                    {"ImageHorizontalLineLengthPixelQuantity", 6, &NistRecord::HLL},
                    {"ImageVerticalLineLengthPixelQuantity", 7, &NistRecord::VLL}}}}});
    s.push_back({9, "itl:PackageMinutiaeRecord", nullptr, false, {}, {}});
    s.push_back({10,
                 "itl:PackageFacialAndSMTImageRecord",
                 &XmlType10Labels(),
                 true,
                 {{"ImageReferenceIdentification/IdentificationID", 2, &NistRecord::IDC},
                  {"ProcessAnnotation/ProcessUTCDate/DateTime", 902, nullptr}},
                 {{"FaceImage", {{"ImageCompressionAlgorithmText", 11, &NistRecord::CGA}}},
                  {"PhysicalFeatureImage", {{"ImageCompressionAlgorithmText", 11, &NistRecord::CGA}}}}});
    // The annotation date is shown where Type-10 shows its own (ANN).
    s.push_back({11,
                 "itl:PackageVoiceDataRecord",
                 NistGridLabels(11),
                 false,
                 kIdcOnly,
                 {{"ProcessAnnotation", {{"ProcessUTCDate", 902, nullptr}}}}});
    s.push_back({12, "itl:PackageForensicDentalDataRecord", NistGridLabels(12), false, {}, {}});
    s.push_back({13,
                 "itl:PackageLatentImageRecord",
                 &XmlType13Labels(),
                 true,
                 kIdcOnly,
                 {{"FingerImpressionImage", kLatentFields},
                  {"PalmprintImage", kLatentFields},
                  {"PlantarImage", kLatentFields},
                  {"FrictionRidgeImage", kLatentFields}}});
    s.push_back(PrintRecord(14, "itl:PackageFingerprintImageRecord", "FingerprintImage", true));
    s.push_back(PrintRecord(15, "itl:PackagePalmprintImageRecord", "PalmprintImage", false));
    s.push_back(PrintRecord(16, "itl:PackageUserDefinedTestingImageRecord", "TestImage", false));
    s.push_back(PrintRecord(17, "itl:PackageIrisImageRecord", "IrisImage", false));
    s.push_back(Placeholder(18, "itl:PackageDNARecord"));
    s.push_back(Placeholder(19, "itl:PackagePlantarImageRecord"));
    s.push_back(Placeholder(20, "itl:PackageSourceRepresentationRecord"));
    s.push_back(Placeholder(21, "itl:PackageAssociatedContextRecord"));
    s.push_back(Placeholder(22, "itl:PackageNonPhotographicImageryRecord"));
    s.push_back(Placeholder(98, "itl:PackageInformationAssuranceRecord"));
    s.push_back(Placeholder(99, "itl:PackageCBEFFBiometricDataRecord"));
    return s;
  }();
  return specs;
}

const XmlTypeSpec* SpecOf(int type) {
  for (const XmlTypeSpec& s : TypeSpecs()) {
    if (s.type == type) return &s;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Record readers

void StoreValue(NistRecord& rec, const FieldPath& f, const std::string& utf8) {
  std::string value = XmlUtf8ToLatin1(utf8);
  if (f.row > 0) rec.fieldGrid.SetValue(f.row, value);
  if (f.member) rec.*f.member = std::move(value);
}

void ReadFields(NistRecord& rec, pugi::xml_node from, const std::vector<FieldPath>& fields) {
  std::string text;
  for (const FieldPath& f : fields) {
    if (PathText(from, f.path, text)) StoreValue(rec, f, text);
  }
}

// The image of a container: its BinaryBase64Object, decoded. Text that is not
// valid Base64 leaves the record without image data.
void ReadImage(NistTransaction& tx, NistRecord& rec, pugi::xml_node container) {
  std::string text;
  if (!TextOf(FindChild(container, "BinaryBase64Object"), text)) return;
  const RecordTypeState* state = tx.Type(rec.recordType);
  if (!state || state->binaryHasChanged != 1) return;
  auto bytes = std::make_unique<std::string>();
  if (XmlBase64Decode(text, *bytes) && bytes->size() <= static_cast<size_t>(INT_MAX)) {
    rec.imageDataLength = static_cast<int>(bytes->size());
    rec.imageStream = std::move(bytes);
  } else {
    rec.imageStream.reset();
    rec.imageDataLength = 0;
  }
}

// FGP1 to FGP6 for the hand views: the first six finger positions of the
// container, whether written as one FingerprintImagePosition with several
// codes (2008) or several positions of one code each (later encodings).
// Unused positions read 255, as in a traditional Type-4 header.
void ReadFingerPositions(NistRecord& rec, pugi::xml_node container) {
  std::array<std::string*, 6> slots{&rec.FGP1, &rec.FGP2, &rec.FGP3, &rec.FGP4, &rec.FGP5, &rec.FGP6};
  size_t used = 0;
  std::string text;
  for (pugi::xml_node pos = container.first_child(); pos && used < slots.size(); pos = pos.next_sibling()) {
    if (pos.type() != pugi::node_element || !StepMatches("FingerprintImagePosition", pos.name())) continue;
    for (pugi::xml_node code = pos.first_child(); code && used < slots.size(); code = code.next_sibling()) {
      if (code.type() != pugi::node_element || !StepMatches("FingerPositionCode", code.name())) continue;
      if (TextOf(code, text)) *slots[used++] = XmlUtf8ToLatin1(text);
    }
  }
  if (used == 0) return;
  for (size_t i = used; i < slots.size(); ++i) *slots[i] = "255";
}

void ReadImageRecord(NistTransaction& tx, const XmlTypeSpec& info, pugi::xml_node package) {
  std::unique_ptr<NistRecord> owned = NewRecordOfType(info.type);
  if (!tx.Type(info.type) || !owned) return;
  NistRecord& rec = *owned;

  rec.fieldGrid = FieldGrid(info.labels->rows(), info.labels);
  rec.LEN = 0;
  if (info.geometryDefaults) {
    rec.HLL = "0";
    rec.VLL = "0";
  }
  rec.imageData = nullptr;
  rec.imageStream.reset();
  rec.imageDataLength = 0;

  ReadFields(rec, package, info.direct);
  for (const ContainerSpec& c : info.containers) {
    const pugi::xml_node container = FindChild(package, c.name);
    if (!container) continue;
    ReadFields(rec, container, c.fields);
    if (info.fingerPositions) ReadFingerPositions(rec, container);
    ReadImage(tx, rec, container);
  }
  tx.Append(std::move(owned));
}

struct Type1Path {
  int row;
  const char* path;
};

// Reading order matters: where several paths share a row the last one found wins.
constexpr Type1Path kType1Paths[] = {
    {2, "Transaction/TransactionMajorVersionValue"},
    {2, "Transaction/TransactionMinorVersionValue"},
    {3, "Transaction/TransactionContentSummary/ContentFirstRecordCategoryCode"},
    {3, "Transaction/TransactionContentSummary/ContentRecordQuantity"},
    {3, "Transaction/TransactionContentSummary/ContentRecordSummary/ImageReferenceIdentification/IdentificationID"},
    {4, "Transaction/TransactionCategoryCode"},
    {5, "Transaction/TransactionDate/Date"},
    {6, "Transaction/TransactionPriorityValue"},
    {7, "Transaction/TransactionDestinationOrganization/OrganizationIdentification/IdentificationID"},
    {8, "Transaction/TransactionOriginatingOrganization/OrganizationIdentification/IdentificationID"},
    {9, "Transaction/TransactionControlIdentification/IdentificationID"},
    {10, "Transaction/TransactionControlReferenceIdentification/IdentificationID"},
    {11, "Transaction/TransactionImageResolutionDetails/NativeScanningResolutionValue"},
    {12, "Transaction/TransactionImageResolutionDetails/NominalTransmittingResolutionValue"},
    {13, "Transaction/TransactionDomain/DomainVersionNumberIdentification/IdentificationID"},
    {13, "Transaction/TransactionDomain/TransactionDomainName"},
    {14, "Transaction/TransactionUTCDate/DateTime"},
    {15, "Transaction/TransactionCharacterSetDirectory/CharacterSetCommonNameCode"},
    {15, "Transaction/TransactionCharacterSetDirectory/CharacterSetIndexCode"},
    {15, "Transaction/TransactionCharacterSetDirectory/CharacterSetVersionIdentification/nc:IdentificationID"},
    {16, "Transaction/TransactionApplicationProfile/ApplicationProfileOrganizationName"},
    {16, "Transaction/TransactionApplicationProfile/ApplicationProfileName"},
    {16, "Transaction/TransactionApplicationProfile/ApplicationProfileVersionIdentification/IdentificationID"},
    {17, "Transaction/TransactionDestinationOrganization/OrganizationName"},
    {17, "Transaction/TransactionOriginatingOrganization/OrganizationName"},
    {18, "Transaction/TransactionGeographicNameSetCode"},
};

std::string FormatParseError(const pugi::xml_parse_result& result, const char* data, size_t size) {
  const ptrdiff_t offset = result.offset < 0 ? 0 : result.offset;
  const size_t end = static_cast<size_t>(offset) < size ? static_cast<size_t>(offset) : size;
  long line = 1, column = 1;
  for (size_t i = 0; i < end; ++i) {
    if (data[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "Error: XML parse error at offset " + std::to_string(offset) + " (line " + std::to_string(line) +
         ", column " + std::to_string(column) + "): " + result.description() + "\nUnable to Read XML file";
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

bool XmlBase64Decode(std::string_view text, std::string& bytes) {
  enum : signed char { kBad = -1, kSpace = -2, kPad = -3 };
  static const std::array<signed char, 256> table = [] {
    std::array<signed char, 256> t{};
    t.fill(kBad);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    for (unsigned char c : {' ', '\t', '\n', '\r'}) t[c] = kSpace;
    t['='] = kPad;
    return t;
  }();

  // Written through a pointer into a buffer of the largest possible size:
  // images run to tens of megabytes.
  bytes.assign(text.size() / 4 * 3 + 3, '\0');
  char* out = bytes.data();
  uint32_t acc = 0;
  int inQuad = 0, pad = 0;
  bool ended = false;  // a padded quad closes the text
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    // Whole quads between line breaks take the short way.
    if (inQuad == 0 && !ended && i + 4 <= n) {
      const int a = table[static_cast<unsigned char>(text[i])], b = table[static_cast<unsigned char>(text[i + 1])],
                c = table[static_cast<unsigned char>(text[i + 2])], d = table[static_cast<unsigned char>(text[i + 3])];
      if ((a | b | c | d) >= 0) {
        const uint32_t q = static_cast<uint32_t>(a) << 18 | static_cast<uint32_t>(b) << 12 |
                           static_cast<uint32_t>(c) << 6 | static_cast<uint32_t>(d);
        *out++ = static_cast<char>(q >> 16 & 0xFF);
        *out++ = static_cast<char>(q >> 8 & 0xFF);
        *out++ = static_cast<char>(q & 0xFF);
        i += 3;
        continue;
      }
    }
    const int v = table[static_cast<unsigned char>(text[i])];
    if (v == kSpace) continue;
    if (ended || v == kBad) {
      bytes.clear();
      return false;
    }
    if (v == kPad) {
      if (inQuad < 2) {
        bytes.clear();
        return false;
      }
      ++pad;
      acc <<= 6;
    } else {
      if (pad) {
        bytes.clear();
        return false;
      }
      acc = acc << 6 | static_cast<uint32_t>(v);
    }
    if (++inQuad == 4) {
      *out++ = static_cast<char>(acc >> 16 & 0xFF);
      if (pad < 2) *out++ = static_cast<char>(acc >> 8 & 0xFF);
      if (pad < 1) *out++ = static_cast<char>(acc & 0xFF);
      ended = pad > 0;
      inQuad = 0;
      acc = 0;
    }
  }
  bytes.resize(static_cast<size_t>(out - bytes.data()));
  if (inQuad != 0) {
    bytes.clear();
    return false;
  }
  return true;
}

std::string XmlUtf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  auto cont = [&](size_t i) { return i < n && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  for (size_t i = 0; i < n;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
      const unsigned cp = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
      out.push_back('?');
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      out.push_back('?');
      i += 4;
    } else {
      out.push_back('?');
      ++i;
    }
  }
  return out;
}

const char* XmlPackageElementName(int type) {
  const XmlTypeSpec* info = SpecOf(type);
  return info ? info->packageName : nullptr;
}

// ---------------------------------------------------------------------------
// Readers

namespace {

void ReadType1(NistTransaction& tx, pugi::xml_node package) {
  std::string text;
  for (const Type1Path& p : kType1Paths) {
    if (PathText(package, p.path, text)) tx.type1Grid.SetValue(p.row, XmlUtf8ToLatin1(text));
  }
}

void ReadType2(NistTransaction& tx, pugi::xml_node package) {
  std::unique_ptr<NistRecord> owned = NewRecordOfType(2);
  if (!owned) return;
  // Codes and descriptions come from the template, as for traditional Type-2 records.
  owned->fieldGrid = FieldGrid(NistGridRows(2), nullptr);
  owned->LEN = 0;
  ReadFields(*owned, package, kIdcOnly);
  tx.Append(std::move(owned));
}

// Minutiae packages are recognised but make no record.
void ReadType9(NistTransaction&, pugi::xml_node) {}

void ReadRecordOfType(NistTransaction& tx, int type, pugi::xml_node package) {
  if (!package) return;
  switch (type) {
    case 1:
      ReadType1(tx, package);
      return;
    case 2:
      ReadType2(tx, package);
      return;
    case 9:
      ReadType9(tx, package);
      return;
    default:
      break;
  }
  if (const XmlTypeSpec* info = SpecOf(type); info && info->labels) ReadImageRecord(tx, *info, package);
}

}  // namespace

void ReadXMLrecordOfType(int type, pugi::xml_node package) { ReadRecordOfType(nist_current, type, package); }
void ReadXMLrecord1(pugi::xml_node package) { ReadXMLrecordOfType(1, package); }
void ReadXMLrecord2(pugi::xml_node package) { ReadXMLrecordOfType(2, package); }
void ReadXMLrecord9(pugi::xml_node package) { ReadXMLrecordOfType(9, package); }
void ReadXMLrecord4(pugi::xml_node package) { ReadXMLrecordOfType(4, package); }
void ReadXMLrecord7(pugi::xml_node package) { ReadXMLrecordOfType(7, package); }
void ReadXMLrecord8(pugi::xml_node package) { ReadXMLrecordOfType(8, package); }
void ReadXMLrecord10(pugi::xml_node package) { ReadXMLrecordOfType(10, package); }
void ReadXMLrecord11(pugi::xml_node package) { ReadXMLrecordOfType(11, package); }
void ReadXMLrecord12(pugi::xml_node package) { ReadXMLrecordOfType(12, package); }
void ReadXMLrecord13(pugi::xml_node package) { ReadXMLrecordOfType(13, package); }
void ReadXMLrecord14(pugi::xml_node package) { ReadXMLrecordOfType(14, package); }
void ReadXMLrecord15(pugi::xml_node package) { ReadXMLrecordOfType(15, package); }
void ReadXMLrecord16(pugi::xml_node package) { ReadXMLrecordOfType(16, package); }
void ReadXMLrecord17(pugi::xml_node package) { ReadXMLrecordOfType(17, package); }
void ReadXMLrecord18(pugi::xml_node package) { ReadXMLrecordOfType(18, package); }
void ReadXMLrecord19(pugi::xml_node package) { ReadXMLrecordOfType(19, package); }
void ReadXMLrecord20(pugi::xml_node package) { ReadXMLrecordOfType(20, package); }
void ReadXMLrecord21(pugi::xml_node package) { ReadXMLrecordOfType(21, package); }
void ReadXMLrecord22(pugi::xml_node package) { ReadXMLrecordOfType(22, package); }
void ReadXMLrecord98(pugi::xml_node package) { ReadXMLrecordOfType(98, package); }
void ReadXMLrecord99(pugi::xml_node package) { ReadXMLrecordOfType(99, package); }

// ---------------------------------------------------------------------------
// Driver

NistTransaction NistReadXml(pugi::xml_node root, const NistLimits& limits) {
  NistTransaction tx = NistEmptyTransaction(limits);
  if (root) {
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;  // comments, text, instructions
      const std::string_view name = child.name();
      for (const XmlTypeSpec& info : TypeSpecs()) {
        if (name != info.packageName) continue;
        ReadRecordOfType(tx, info.type, child);
        if (RecordTypeState* state = tx.Type(info.type)) state->present = 1;
        break;
      }
    }
    tx.Notice("ReadXMLnistFile END");
  }
  for (RecordTypeState& s : tx.types) s.binaryHasChanged = 0;
  tx.loaded = root ? 1 : 0;
  return tx;
}

bool NistReadXmlDocument(const void* data, std::size_t size, const NistLimits& limits, NistTransaction& out,
                         std::string& parseError) {
  static const char kEmpty[1] = {0};
  const char* bytes = data ? static_cast<const char*>(data) : kEmpty;
  if (!data) size = 0;
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer(bytes, size, pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
  if (!result) {
    parseError = FormatParseError(result, bytes, size);
    return false;
  }
  parseError.clear();
  out = NistReadXml(doc.document_element(), limits);
  return true;
}

void ReadXMLnistFile(pugi::xml_node root, int /*mode*/) {
  if (!nist_initialized) {
    NIST_Engine_Create();
    nist_initialized = true;
  }
  AllNistHasChanged(1);
  clearNist();
  // The queries answer for this transaction; buffer and buffer_length belong
  // to the traditional reader and stay as they are.
  NistCommitTransaction(NistReadXml(root, NIST_Engine_Limits()));
}

int ReadXMLnistFileFromMemory(const void* data, std::size_t size, std::string& parseError) {
  NistTransaction tx;
  if (!NistReadXmlDocument(data, size, NIST_Engine_Limits(), tx, parseError)) return 0;
  if (!nist_initialized) NIST_Engine_Create();
  AllNistHasChanged(1);
  clearNist();
  NistCommitTransaction(std::move(tx));
  return 1;
}

int ReadXMLnistFileFromPath(const std::string& path, std::string& parseError) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    parseError = "Error: unable to open file " + path + "\nUnable to Read XML file";
    return 0;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0 || length > INT_MAX) {
    parseError = "Error: unable to read file " + path + "\nUnable to Read XML file";
    return 0;
  }
  in.seekg(0, std::ios::beg);
  std::string content(static_cast<size_t>(length), '\0');
  if (length > 0 && !in.read(content.data(), length)) {
    parseError = "Error: unable to read file " + path + "\nUnable to Read XML file";
    return 0;
  }
  return ReadXMLnistFileFromMemory(content.data(), content.size(), parseError);
}
