/*
 * Reads an XML-encoded transaction into the engine's model. NistReadXml walks the root element's
 * children and matches each name against the TypeSpecs table. ReadRecordOfType then hands the
 * element to the Type-1, Type-2 or Type-9 reader, or to a table-driven image-record reader that
 * copies element text into grid rows and record members. All text goes through XmlUtf8ToLatin1,
 * image data through XmlBase64Decode, and each record also gets an XML tree of its package.
 * NistReadXmlDocument parses bytes with pugixml, and the ReadXMLnistFile entry points clear the
 * engine's current state before committing the new transaction.
 */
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
#include "xml/xml_dom.h"
#include "xml/xml_labels.h"
#include "xml/xml_readers.h"
#include "xml/xml_tree.h"

namespace xml_detail {

// Trailing empty items are dropped, but never the first one: {"1","",""} gives "1", {"a","","b"}
// keeps both separators, and an empty vector gives "". Inner empty items stay, so every later item
// keeps its position.
std::string JoinItems(const std::vector<std::string>& items) {
  size_t n = items.size();
  while (n > 1 && items[n - 1].empty()) --n;
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += kUS;
    out += items[i];
  }
  return out;
}

// Unlike JoinItems, empty subfields are kept, including trailing ones, so the subfield count
// matches the element count.
std::string JoinSubfields(const std::vector<std::string>& subfields) {
  std::string out;
  for (size_t i = 0; i < subfields.size(); ++i) {
    if (i) out += kRS;
    out += subfields[i];
  }
  return out;
}

// A missing path and an element with empty text both give "", so callers cannot tell them apart.
std::string ValueAt(pugi::xml_node from, const char* path) {
  std::string text;
  return PathText(from, path, text) ? XmlUtf8ToLatin1(text) : std::string();
}

}  // namespace xml_detail

namespace {

using namespace xml_detail;

// ---------------------------------------------------------------------------
// Per-type reading tables

using Member = std::string NistRecord::*;

// Either target is optional; StoreValue writes the grid row when row is positive and the member
// when it is not nullptr.
struct FieldPath {
  const char* path;
  int row;        // Value cell written; 0 for none
  Member member;  // nullptr for none
};

// A named child of the package element whose fields are read relative to it; the optional rows
// switch on the composed readers in ReadImageRecord.
struct ContainerSpec {
  const char* name;
  std::vector<FieldPath> fields;  // relative to the container
  // Rows composed from repeated elements; 0 for none.
  int positionRow = 0;    // finger and palm positions (FGP, PLP)
  int descriptorRow = 0;  // print position descriptors (PPD, SPD)
  int coordinateRow = 0;  // print position coordinates (PPC)
};

// Entries with labels nullptr never reach ReadImageRecord: the default branch of ReadRecordOfType
// requires labels. Types 1, 2 and 9 go to their own readers.
struct XmlTypeSpec {
  int type;
  const char* packageName;
  const GridLabels* labels;             // also fixes the row count; nullptr: own reader
  bool geometryDefaults;                // HLL and VLL start as "0"
  std::vector<FieldPath> direct;        // relative to the package element, read first
  std::vector<ContainerSpec> containers;  // in reading order; a later one replaces
  bool fingerPositions = false;         // FGP1 to FGP6 from FingerprintImagePosition
};

// IDC goes both to grid row 2 and to the IDC member.
const std::vector<FieldPath> kIdcOnly{{"ImageReferenceIdentification/IdentificationID", 2, &NistRecord::IDC}};

// The fields every variable-resolution image container shares, into the rows
// the type gives them in the traditional encoding (0: the type has no such
// field). The later of two paths into one row wins.
struct CommonRows {
  // Grid row per shared element, one per record type; 0 drops that element from the type's field
  // list.
  int imp, src, date, bpx, csp, shps, svps, com, dmm;
};

// Rows 6 to 11 are fixed for every type; the other rows come from r. Date and DateTime both target
// r.date, and Date comes later, so when both are present ReadFields leaves Date's value in the
// row.
std::vector<FieldPath> ImageFields(const CommonRows& r) {
  std::vector<FieldPath> all{
      {"FingerprintImageImpressionCaptureCategoryCode", r.imp, &NistRecord::IMP},
      {"ImageCaptureDetail/CaptureOrganization/OrganizationIdentification/IdentificationID", r.src, nullptr},
      {"ImageCaptureDetail/CaptureDate/DateTime", r.date, nullptr},
      {"ImageCaptureDetail/CaptureDate/Date", r.date, nullptr},
      {"ImageHorizontalLineLengthPixelQuantity", 6, &NistRecord::HLL},
      {"ImageVerticalLineLengthPixelQuantity", 7, &NistRecord::VLL},
      {"ImageScaleUnitsCode", 8, &NistRecord::SLC},
      {"ImageHorizontalPixelDensityValue", 9, &NistRecord::HPS},
      {"ImageVerticalPixelDensityValue", 10, &NistRecord::VPS},
      {"ImageCompressionAlgorithmText", 11, &NistRecord::CGA},
      {"ImageBitsPerPixelQuantity", r.bpx, nullptr},
      {"ImageColorSpaceCode", r.csp, nullptr},
      {"ImageCaptureDetail/CaptureHorizontalPixelDensityValue", r.shps, nullptr},
      {"ImageCaptureDetail/CaptureVerticalPixelDensityValue", r.svps, nullptr},
      {"ImageCommentText", r.com, nullptr},
      {"ImageCaptureDetail/CaptureDeviceMonitoringModeCode", r.dmm, nullptr},
  };
  // Keeps only the entries with a row, so a type whose CommonRows has 0 for a field never reads
  // that element.
  std::vector<FieldPath> fields;
  for (const FieldPath& f : all)
    if (f.row > 0) fields.push_back(f);
  return fields;
}

//                                 imp src date bpx csp shps svps com dmm
constexpr CommonRows kLatentRows{3, 4, 5, 12, 0, 16, 17, 20, 0};
// Tenprint and palm use the same rows as latent, plus the monitoring mode in row 30; latent reads
// no monitoring mode.
constexpr CommonRows kTenprintRows{3, 4, 5, 12, 0, 16, 17, 20, 30};
constexpr CommonRows kPalmRows{3, 4, 5, 12, 0, 16, 17, 20, 30};
constexpr CommonRows kTestingRows{0, 4, 5, 12, 13, 16, 17, 20, 30};
// Iris puts the comment in row 21 and the capture densities in rows 22 and 23, unlike the other
// image types.
constexpr CommonRows kIrisRows{0, 4, 5, 12, 13, 22, 23, 21, 30};
constexpr CommonRows kFaceRows{0, 4, 5, 0, 12, 16, 17, 38, 30};

// Face rows start from the shared image fields, with the color space in row 12, and add the
// face-only fields. Row 3 feeds the IMT member.
std::vector<FieldPath> FaceFields() {
  std::vector<FieldPath> fields = ImageFields(kFaceRows);
  fields.insert(fields.end(), {{"ImageCategoryCode", 3, &NistRecord::IMT},
                               {"FaceImageAcquisitionProfileCode", 13, nullptr},
                               {"FaceImageSubjectPoseCode", 20, nullptr},
                               {"FaceImagePoseOffsetAngleMeasure", 21, nullptr}});
  return fields;
}

// Latent containers compose positions into row 13, print position descriptors into row 14 and
// coordinates into row 15.
ContainerSpec LatentContainer(const char* name) { return {name, ImageFields(kLatentRows), 13, 14, 15}; }

// Fixed-resolution fingerprints (Types 3 to 6) share Type-4's package shape.
XmlTypeSpec FingerprintRecord(int type, const char* packageName) {
  // The first FingerPositionCode also fills row 4 and FGP; fingerPositions then fills FGP1 to FGP6
  // from the same container. geometryDefaults makes HLL and VLL "0" when the package gives no
  // size.
  return {type,
          packageName,
          NistGridLabels(type),
          true,
          kIdcOnly,
          {{"FingerprintImage",
            {{"FingerprintImageImpressionCaptureCategoryCode", 3, &NistRecord::IMP},
             {"FingerprintImagePosition/FingerPositionCode", 4, &NistRecord::FGP},
             {"ImageCaptureDetail/CaptureResolutionCode", 5, &NistRecord::ISR},
             {"ImageHorizontalLineLengthPixelQuantity", 6, &NistRecord::HLL},
             {"ImageVerticalLineLengthPixelQuantity", 7, &NistRecord::VLL},
             {"ImageCompressionAlgorithmCode", 8, &NistRecord::GCA}}}},
          true};
}

// Tenprint, palm, testing and iris images below the type's image container,
// shown in the traditional type's grid.
XmlTypeSpec PrintRecord(int type, const char* packageName, ContainerSpec container) {
  // fingerPositions stays false here, so these types get FGP only through positionRow, when their
  // container sets one.
  return {type, packageName, NistGridLabels(type), true, kIdcOnly, {std::move(container)}};
}

// Records known only by their grid: the latent's labels, nothing read.
XmlTypeSpec Placeholder(int type, const char* packageName) {
  // No direct fields and no containers: the record gets an empty grid with Type-13 labels, the HLL
  // and VLL defaults, and its XML tree.
  return {type, packageName, &XmlType13Labels(), true, {}, {}};
}

// Every package element, in the order the driver compares them. Types 1, 2
// and 9 have readers of their own; their rows here only name the element.
const std::vector<XmlTypeSpec>& TypeSpecs() {
  // Built once on first use; function-local static initialisation is thread-safe in C++11 and
  // later. NistReadXml takes the first entry whose name matches, so each package name should
  // appear once.
  static const std::vector<XmlTypeSpec> specs = [] {
    std::vector<XmlTypeSpec> s;
    // The element names of types 1, 2 and 9 are still needed here so that the driver recognises
    // those packages.
    s.push_back({1, "itl:PackageInformationRecord", nullptr, false, {}, {}});
    s.push_back({2, "itl:PackageDescriptiveTextRecord", nullptr, false, {}, {}});
    s.push_back(FingerprintRecord(3, "itl:PackageLowResolutionGrayscaleImageRecord"));
    s.push_back(FingerprintRecord(4, "itl:PackageHighResolutionGrayscaleImageRecord"));
    s.push_back(FingerprintRecord(5, "itl:PackageLowResolutionBinaryImageRecord"));
    s.push_back(FingerprintRecord(6, "itl:PackageHighResolutionBinaryImageRecord"));
    // Type-7 reads only the compression code from its container, in row 8.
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
    // Both containers use the face fields. When a package has both, PhysicalFeatureImage is read
    // second, so its values and image replace FaceImage's.
    s.push_back({10,
                 "itl:PackageFacialAndSMTImageRecord",
                 &XmlType10Labels(),
                 true,
                 {{"ImageReferenceIdentification/IdentificationID", 2, &NistRecord::IDC},
                  {"ProcessAnnotation/ProcessUTCDate/DateTime", 902, nullptr}},
                 {{"FaceImage", FaceFields()}, {"PhysicalFeatureImage", FaceFields()}}});
    // The annotation date is shown where Type-10 shows its own (ANN).
    s.push_back({11,
                 "itl:PackageVoiceDataRecord",
                 NistGridLabels(11),
                 false,
                 kIdcOnly,
                 {{"ProcessAnnotation", {{"ProcessUTCDate", 902, nullptr}}}}});
    // No fields are read, not even IDC; only the grid shape and the XML tree come from this entry.
    s.push_back({12, "itl:PackageForensicDentalDataRecord", NistGridLabels(12), false, {}, {}});
    // The 2008 encoding names a latent's finger image FingerprintImage.
    s.push_back({13,
                 "itl:PackageLatentImageRecord",
                 NistGridLabels(13),
                 true,
                 kIdcOnly,
                 {LatentContainer("FingerprintImage"), LatentContainer("FingerImpressionImage"),
                  LatentContainer("PalmprintImage"), LatentContainer("PlantarImage"),
                  LatentContainer("FrictionRidgeImage")}});
    // Tenprint uses the same position, descriptor and coordinate rows as the latent containers.
    s.push_back(PrintRecord(14, "itl:PackageFingerprintImageRecord",
                            {"FingerprintImage", ImageFields(kTenprintRows), 13, 14, 15}));
    // Palm composes positions into row 13 but has no major case prints.
    s.push_back(PrintRecord(15, "itl:PackagePalmprintImageRecord", {"PalmprintImage", ImageFields(kPalmRows), 13}));
    // Testing and iris images compose no positions.
    s.push_back(PrintRecord(16, "itl:PackageUserDefinedTestingImageRecord", {"TestImage", ImageFields(kTestingRows)}));
    s.push_back(PrintRecord(17, "itl:PackageIrisImageRecord", {"IrisImage", ImageFields(kIrisRows)}));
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

// Linear search of the table; nullptr for a type it does not list.
const XmlTypeSpec* SpecOf(int type) {
  for (const XmlTypeSpec& s : TypeSpecs()) {
    if (s.type == type) return &s;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Record readers

void StoreValue(NistRecord& rec, int row, Member member, std::string value) {
  // The grid gets its copy before the member takes the string by move; in the other order the grid
  // would receive a moved-from value.
  if (row > 0) rec.fieldGrid.SetValue(row, value);
  if (member) rec.*member = std::move(value);
}

// An element that is absent leaves the row and member as they were, so defaults and values from
// earlier containers survive.
void ReadFields(NistRecord& rec, pugi::xml_node from, const std::vector<FieldPath>& fields) {
  std::string text;
  for (const FieldPath& f : fields) {
    if (PathText(from, f.path, text)) StoreValue(rec, f.row, f.member, XmlUtf8ToLatin1(text));
  }
}

// The image of a container: its BinaryBase64Object, decoded. Text that is not
// valid Base64 leaves the record without image data.
void ReadImage(NistTransaction& tx, NistRecord& rec, pugi::xml_node container) {
  // A container without BinaryBase64Object leaves any image an earlier container set.
  std::string text;
  if (!TextOf(FindChild(container, "BinaryBase64Object"), text)) return;
  const RecordTypeState* state = tx.Type(rec.recordType);
  // Images are decoded only while the type's binaryHasChanged is 1; NistReadXml sets it to 0 for
  // every type once reading ends.
  if (!state || state->binaryHasChanged != 1) return;
  auto bytes = std::make_unique<std::string>();
  // imageDataLength is an int, so decoded data longer than INT_MAX is treated like invalid Base64.
  if (XmlBase64Decode(text, *bytes) && bytes->size() <= static_cast<size_t>(INT_MAX)) {
    rec.imageDataLength = static_cast<int>(bytes->size());
    rec.imageStream = std::move(bytes);
  } else {
    // A failed decode also drops an image an earlier container had stored, so the record never
    // keeps data that does not match its last container.
    rec.imageStream.reset();
    rec.imageDataLength = 0;
  }
}

// FGP1 to FGP6 for the hand views: the first six finger positions of the
// container, whether written as one FingerprintImagePosition with several
// codes (2008) or several positions of one code each (later encodings).
// Unused positions read 255, as in a traditional Type-4 header.
void ReadFingerPositions(NistRecord& rec, pugi::xml_node container) {
  // Example: one position holding codes 2 and 3 gives FGP1 "2", FGP2 "3" and FGP3 to FGP6 "255".
  std::array<std::string*, 6> slots{&rec.FGP1, &rec.FGP2, &rec.FGP3, &rec.FGP4, &rec.FGP5, &rec.FGP6};
  size_t used = 0;
  std::string text;
  // used counts across all position elements, so reading stops after six codes in total.
  for (pugi::xml_node pos = container.first_child(); pos && used < slots.size(); pos = pos.next_sibling()) {
    if (!IsElement(pos, "FingerprintImagePosition")) continue;
    for (pugi::xml_node code = pos.first_child(); code && used < slots.size(); code = code.next_sibling()) {
      if (!IsElement(code, "FingerPositionCode")) continue;
      // A code with no text takes no slot.
      if (TextOf(code, text)) *slots[used++] = XmlUtf8ToLatin1(text);
    }
  }
  // With no codes, the six members keep their previous values instead of becoming "255".
  if (used == 0) return;
  for (size_t i = used; i < slots.size(); ++i) *slots[i] = "255";
}

bool IsPositionCode(pugi::xml_node n) { return IsElement(n, "FingerPositionCode") || IsElement(n, "PalmPositionCode"); }

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Finger and palm positions as subfields: written directly below the image
// (2008) or in its ...ImagePosition elements (later encodings). Positions in
// quality or segment blocks belong to those blocks and are not the record's.
void ReadPositions(NistRecord& rec, pugi::xml_node container, int row) {
  // Only direct children and children of ...ImagePosition elements are searched, never deeper
  // levels. Example: two PalmPositionCode children give their two values joined by JoinSubfields,
  // written to the row and to FGP.
  std::vector<std::string> codes;
  for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling()) {
    if (IsPositionCode(c)) {
      codes.push_back(ValueAt(c, ""));
    } else if (c.type() == pugi::node_element && EndsWith(LocalName(c.name()), "ImagePosition")) {
      for (pugi::xml_node code = c.first_child(); code; code = code.next_sibling())
        if (IsPositionCode(code)) codes.push_back(ValueAt(code, ""));
    }
  }
  if (!codes.empty()) StoreValue(rec, row, &NistRecord::FGP, JoinSubfields(codes));
}

// Major case prints: position US image code per print (PPD, SPD), and the
// segment offsets of all of them (PPC).
void ReadMajorCasePrints(NistRecord& rec, pugi::xml_node container, int descriptorRow, int coordinateRow) {
  // One descriptor per MajorCasePrint element: position and print code joined by JoinItems, so a
  // missing print code leaves just the position. The coordinates of all prints go into one list,
  // one subfield per segment offset.
  std::vector<std::string> descriptors, coordinates;
  for (pugi::xml_node p = container.first_child(); p; p = p.next_sibling()) {
    if (p.type() != pugi::node_element || !EndsWith(LocalName(p.name()), "MajorCasePrint")) continue;
    descriptors.push_back(JoinItems({ValueAt(p, "FingerPositionCode"), ValueAt(p, "MajorCasePrintCode")}));
    for (pugi::xml_node s = p.first_child(); s; s = s.next_sibling()) {
      if (!IsElement(s, "MajorCasePrintSegmentOffset")) continue;
      coordinates.push_back(JoinItems(
          {ValueAt(s, "SegmentFingerViewCode"), ValueAt(s, "SegmentLocationCode"),
           ValueAt(s, "SegmentLeftHorizontalCoordinateValue"), ValueAt(s, "SegmentRightHorizontalCoordinateValue"),
           ValueAt(s, "SegmentTopVerticalCoordinateValue"), ValueAt(s, "SegmentBottomVerticalCoordinateValue")}));
    }
  }
  // Rows are written only when something was found, so a container without major case prints keeps
  // earlier values.
  if (descriptorRow && !descriptors.empty()) rec.fieldGrid.SetValue(descriptorRow, JoinSubfields(descriptors));
  if (coordinateRow && !coordinates.empty()) rec.fieldGrid.SetValue(coordinateRow, JoinSubfields(coordinates));
}

// info.labels must not be nullptr; ReadRecordOfType only calls this when it is set. Nothing is
// appended when the transaction has no state for the type or NewRecordOfType gives nullptr.
void ReadImageRecord(NistTransaction& tx, const XmlTypeSpec& info, pugi::xml_node package) {
  std::unique_ptr<NistRecord> owned = NewRecordOfType(info.type);
  if (!tx.Type(info.type) || !owned) return;
  NistRecord& rec = *owned;

  // The grid gets one row per label, so the row numbers in the tables must lie within the labels'
  // range.
  rec.fieldGrid = FieldGrid(info.labels->rows(), info.labels);
  rec.LEN = 0;
  if (info.geometryDefaults) {
    rec.HLL = "0";
    rec.VLL = "0";
  }
  // Starts with no image data, so a package without BinaryBase64Object yields imageDataLength 0.
  rec.imageData = nullptr;
  rec.imageStream.reset();
  rec.imageDataLength = 0;

  // Direct fields come first, so a container that reads the same row overwrites them.
  ReadFields(rec, package, info.direct);
  for (const ContainerSpec& c : info.containers) {
    const pugi::xml_node container = FindChild(package, c.name);
    if (!container) continue;
    ReadFields(rec, container, c.fields);
    if (c.positionRow) ReadPositions(rec, container, c.positionRow);
    if (c.descriptorRow || c.coordinateRow) ReadMajorCasePrints(rec, container, c.descriptorRow, c.coordinateRow);
    if (info.fingerPositions) ReadFingerPositions(rec, container);
    ReadImage(tx, rec, container);
  }
  // Ownership passes to the transaction; rec must not be used after this.
  tx.Append(std::move(owned));
}

// Type-1 fields of one element each, below Transaction.
struct Type1Path {
  // Row of tx.type1Grid and the path below Transaction that fills it.
  int row;
  const char* path;
};

// Rows holding a single element each. Rows 2, 3, 13 and 15 to 17 are composed from several
// elements in ReadType1.
constexpr Type1Path kType1Paths[] = {
    {4, "TransactionCategoryCode"},
    {5, "TransactionDate/Date"},
    {6, "TransactionPriorityValue"},
    {7, "TransactionDestinationOrganization/OrganizationIdentification/IdentificationID"},
    {8, "TransactionOriginatingOrganization/OrganizationIdentification/IdentificationID"},
    {9, "TransactionControlIdentification/IdentificationID"},
    {10, "TransactionControlReferenceIdentification/IdentificationID"},
    {11, "TransactionImageResolutionDetails/NativeScanningResolutionValue"},
    {12, "TransactionImageResolutionDetails/NominalTransmittingResolutionValue"},
    {14, "TransactionUTCDate/DateTime"},
    {18, "TransactionGeographicNameSetCode"},
};

// One subfield of the items at `paths` below `from`; false when none is there.
bool ComposeItems(pugi::xml_node from, std::initializer_list<const char*> paths, std::string& value) {
  // Missing paths become empty items, so later items keep their place. Example: first path
  // missing, second "X": items {"", "X"}, a leading separator then X. When no path is found, value
  // is left unchanged and the result is false.
  std::vector<std::string> items;
  std::string text;
  bool any = false;
  for (const char* path : paths) {
    const bool found = PathText(from, path, text);
    any = any || found;
    items.push_back(found ? XmlUtf8ToLatin1(text) : std::string());
  }
  if (any) value = JoinItems(items);
  return any;
}

// One subfield per element named `name` below `from`.
bool ComposeSubfields(pugi::xml_node from, const char* name, std::initializer_list<const char*> paths,
                      std::string& value) {
  // Elements with none of the paths add no subfield at all, rather than an empty one.
  std::vector<std::string> subfields;
  std::string subfield;
  for (pugi::xml_node c = from.first_child(); c; c = c.next_sibling()) {
    if (IsElement(c, name) && ComposeItems(c, paths, subfield)) subfields.push_back(subfield);
  }
  if (!subfields.empty()) value = JoinSubfields(subfields);
  return !subfields.empty();
}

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
  // Standard Base64 with spaces, tabs and line breaks skipped. It fails, clearing bytes, on any
  // other character, on padding before two data characters, on data after padding in a quad, on
  // anything but whitespace after a padded quad, and on a final quad left incomplete.
  enum : signed char { kBad = -1, kSpace = -2, kPad = -3 };
  // Built once; the three sentinels are negative, so any non-alphabet character reads below 0.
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
      // All four values are 0 to 63 exactly when their OR is not negative, since every sentinel
      // has the sign bit set.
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
    // Slow path, one character at a time: whitespace, padding, and quads split by line breaks.
    const int v = table[static_cast<unsigned char>(text[i])];
    if (v == kSpace) continue;
    if (ended || v == kBad) {
      bytes.clear();
      return false;
    }
    if (v == kPad) {
      // "=" as the first or second character of a quad can never close valid data.
      if (inQuad < 2) {
        bytes.clear();
        return false;
      }
      // Padding shifts in zero bits so the data bits stay aligned. Example: "QQ==" gives acc
      // 16<<18 | 16<<12, one output byte 0x41, and the two pads suppress the other bytes.
      ++pad;
      acc <<= 6;
    } else {
      // A data character after "=" in the same quad, as in "QQ=Q", is refused.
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
  // Leftover characters of an unpadded partial quad, as in "QQ", make the whole text invalid.
  if (inQuad != 0) {
    bytes.clear();
    return false;
  }
  return true;
}

// Two-byte sequences keep their code point when it is at most 0xFF (lead bytes C2 and C3; "é" as
// C3 A9 gives E9). Larger code points, three- and four-byte sequences each give one "?". A stray
// byte, or a lead byte lacking its continuation bytes, gives one "?" per byte. The output is never
// longer than the input.
std::string XmlUtf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  // Bounds-checked, so a sequence cut short at the end of the text falls to the one-"?"-per-byte
  // branch.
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

// nullptr for a type the spec table does not list.
const char* XmlPackageElementName(int type) {
  const XmlTypeSpec* info = SpecOf(type);
  return info ? info->packageName : nullptr;
}

// ---------------------------------------------------------------------------
// Readers

namespace {

// Fills the transaction's Type-1 grid directly; no record object is created.
void ReadType1(NistTransaction& tx, pugi::xml_node package) {
  FieldGrid& grid = tx.type1Grid;
  const pugi::xml_node t = FindChild(package, "Transaction");
  std::string text, value;
  for (const Type1Path& p : kType1Paths) {
    if (PathText(t, p.path, text)) grid.SetValue(p.row, XmlUtf8ToLatin1(text));
  }
  // Each row below holds several elements, composed as the traditional field
  // holds them.
  std::string major, minor;
  const bool hasMajor = PathText(t, "TransactionMajorVersionValue", major);
  const bool hasMinor = PathText(t, "TransactionMinorVersionValue", minor);
  // Row 2 is the major and minor version texts concatenated without a separator; either one alone
  // is kept as it is.
  if (hasMajor || hasMinor) grid.SetValue(2, XmlUtf8ToLatin1((hasMajor ? major : "") + (hasMinor ? minor : "")));

  if (const pugi::xml_node summary = FindChild(t, "TransactionContentSummary")) {
    // first defaults to "1". A missing count joins as {"1", ""}, which JoinItems reduces to "1".
    std::string first = "1", count;
    if (PathText(summary, "ContentFirstRecordCategoryCode", text)) first = XmlUtf8ToLatin1(text);
    // 2011 and later say Quantity, 2008 says Count.
    if (PathText(summary, "ContentRecordQuantity", text) || PathText(summary, "ContentRecordCount", text))
      count = XmlUtf8ToLatin1(text);
    // First subfield, then one per ContentRecordSummary holding type and IDC. These are
    // concatenated directly, so an empty IDC still leaves the separator.
    std::vector<std::string> subfields{JoinItems({first, count})};
    for (pugi::xml_node c = summary.first_child(); c; c = c.next_sibling()) {
      if (!IsElement(c, "ContentRecordSummary")) continue;
      subfields.push_back(ValueAt(c, "RecordCategoryCode") + kUS +
                          ValueAt(c, "ImageReferenceIdentification/IdentificationID"));
    }
    grid.SetValue(3, JoinSubfields(subfields));
  }

  if (const pugi::xml_node domain = FindChild(t, "TransactionDomain")) {
    // When there is no TransactionDomainName the domain's OrganizationName is used in its place.
    const char* name = FindChild(domain, "TransactionDomainName") ? "TransactionDomainName" : "OrganizationName";
    if (ComposeItems(domain, {name, "DomainVersionNumberIdentification/IdentificationID"}, value))
      grid.SetValue(13, value);
  }
  // The version's identifier is looked up with its prefix, as it always was.
  if (ComposeSubfields(t, "TransactionCharacterSetDirectory",
                       {"CharacterSetIndexCode", "CharacterSetCommonNameCode",
                        "CharacterSetVersionIdentification/nc:IdentificationID"},
                       value))
    grid.SetValue(15, value);
  // Row 16 has one subfield per application profile element.
  if (ComposeSubfields(t, "TransactionApplicationProfile",
                       {"ApplicationProfileOrganizationName", "ApplicationProfileName",
                        "ApplicationProfileVersionIdentification/IdentificationID"},
                       value))
    grid.SetValue(16, value);
  // Row 17 holds the destination name then the originating name as two items of one subfield.
  if (ComposeItems(t,
                   {"TransactionDestinationOrganization/OrganizationName",
                    "TransactionOriginatingOrganization/OrganizationName"},
                   value))
    grid.SetValue(17, value);
}

// A name that ends in its Type-2 field number ("...2.018", "..._2_018").
int FieldNumberInName(std::string_view name) {
  // Accepts one to five trailing digits, preceded by "." or "_", preceded by a "2" that is not
  // itself after a digit. Example: "Field2.018" gives NistTextToIntDef("018", 0); "X12_018" and
  // "2018" give 0, as do six or more digits.
  size_t digits = 0;
  while (digits < name.size() && digits < 6 && name[name.size() - 1 - digits] >= '0' &&
         name[name.size() - 1 - digits] <= '9')
    ++digits;
  // The size check guarantees that name[sep - 1] exists.
  if (digits == 0 || digits > 5 || name.size() < digits + 2) return 0;
  const size_t sep = name.size() - digits - 1;
  if ((name[sep] != '.' && name[sep] != '_') || name[sep - 1] != '2') return 0;
  if (sep >= 2 && name[sep - 2] >= '0' && name[sep - 2] <= '9') return 0;
  return NistTextToIntDef(name.substr(name.size() - digits), 0);
}

// The user-defined elements of a Type-2 package are shown, not interpreted:
// each element without children becomes a row after IDC, in document order
// (or the row its name numbers), with its path as the row's note.
void ReadType2(NistTransaction& tx, pugi::xml_node package) {
  // Leaves whose names carry a field number claim that row first; the rest fill free rows from 3
  // upward in document order. Example with 10 rows: leaves A (named "..._2_005"), B and C go to
  // rows 5, 3 and 4.
  std::unique_ptr<NistRecord> owned = NewRecordOfType(2);
  RecordTypeState* state = tx.Type(2);
  if (!owned || !state) return;
  NistRecord& rec = *owned;
  // Codes and descriptions come from the template, as for traditional Type-2 records.
  rec.fieldGrid = FieldGrid(NistGridRows(2), nullptr);
  rec.LEN = 0;
  ReadFields(rec, package, kIdcOnly);

  FieldGrid& grid = rec.fieldGrid;
  const int rows = grid.RowCount();
  // IDC and RecordCategoryCode are already interpreted, so CollectLeaves skips them.
  std::vector<pugi::xml_node> known{FindPath(package, "ImageReferenceIdentification/IdentificationID")};
  if (const pugi::xml_node category = FindChild(package, "RecordCategoryCode")) known.push_back(category);
  std::vector<XmlLeaf> leaves;
  size_t total = 0;
  // Rows 3 to rows-1 are the only free ones, hence at most rows-3 leaves.
  CollectLeaves(package, known, rows > 3 ? static_cast<size_t>(rows - 3) : 0, leaves, total);

  // At least three entries, so used[1] and used[2] exist even for a small grid; marking them keeps
  // IDC's rows from being claimed.
  std::vector<char> used(static_cast<size_t>(std::max(rows, 3)), 0);
  used[1] = used[2] = 1;
  std::vector<int> rowOf(leaves.size(), 0);
  for (size_t i = 0; i < leaves.size(); ++i) {
    const int n = FieldNumberInName(LocalName(leaves[i].node.name()));
    // Among leaves that name the same row, the first wins; later ones fall back to the next free
    // row.
    if (n >= 3 && n < rows && !used[static_cast<size_t>(n)]) {
      rowOf[i] = n;
      used[static_cast<size_t>(n)] = 1;
    }
  }
  int next = 3;
  size_t shown = 0;
  std::string text;
  for (size_t i = 0; i < leaves.size(); ++i) {
    if (!rowOf[i]) {
      while (next < rows && used[static_cast<size_t>(next)]) ++next;
      // No free row is left; the remaining leaves are counted as not shown.
      if (next >= rows) break;
      rowOf[i] = next;
      used[static_cast<size_t>(next)] = 1;
    }
    TextOf(leaves[i].node, text);
    grid.SetValue(rowOf[i], XmlUtf8ToLatin1(text));
    grid.SetNote(rowOf[i], leaves[i].path);
    ++shown;
  }
  // The record number is the list size before Append, which is the index the record is given.
  if (shown < total)
    tx.Error("Error: Type-2 record #" + std::to_string(state->list.size()) + " (XML) has " + std::to_string(total) +
             " user-defined elements; " + std::to_string(shown) +
             " fit its grid, the others are shown in its XML view only");
  tx.Append(std::move(owned));
}

// A null package or a type without state in the transaction is ignored.
void ReadRecordOfType(NistTransaction& tx, int type, pugi::xml_node package) {
  if (!package) return;
  RecordTypeState* state = tx.Type(type);
  if (!state) return;
  // Comparing list sizes afterwards shows whether the reader appended a record, and the XML tree
  // is attached only then.
  const size_t before = state->list.size();
  switch (type) {
    case 1:
      ReadType1(tx, package);
      break;
    case 2:
      ReadType2(tx, package);
      break;
    case 9:
      ReadMinutiaeRecord(tx, package);
      break;
    default:
      // Only table entries with labels go to the generic image reader; the others add no record.
      if (const XmlTypeSpec* info = SpecOf(type); info && info->labels) ReadImageRecord(tx, *info, package);
      break;
  }
  // Whatever of the package has no row is still there to see.
  std::vector<XmlTreeRow>* rows = nullptr;
  if (type == 1)
    rows = &tx.type1XmlTree;
  else if (state->list.size() > before)
    rows = &state->list.back()->xmlTree;
  // A false result means the tree stopped at kMaxTreeRows; the rows already built are kept.
  if (rows && !BuildXmlTree(package, *rows)) {
    tx.Error("Error: Type-" + std::to_string(type) + " record" +
             (type == 1 ? std::string() : " #" + std::to_string(before)) + " (XML) has more elements than its XML " +
             "view lists (" + std::to_string(kMaxTreeRows) + "); the rest are not listed");
  }
}

}  // namespace

// Each wrapper reads into the global nist_current.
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

NistTransaction NistReadXml(pugi::xml_node root, const NistLimits& limits, const NistReadControl& control) {
  // Starts from an empty transaction. A null root gives an empty transaction with loaded 0 and no
  // notice.
  NistTransaction tx = NistEmptyTransaction(limits);
  if (root) {
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;  // comments, text, instructions
      // Checked before each element, so a cancelled read keeps the records already appended and is
      // marked partial.
      if (control.Cancelled()) {
        tx.partial = true;
        break;
      }
      const std::string_view name = child.name();
      for (const XmlTypeSpec& info : TypeSpecs()) {
        // Elements that match no package name are skipped and not counted.
        if (name != info.packageName) continue;
        ReadRecordOfType(tx, info.type, child);
        // present is set even when the reader appended no record for the element.
        if (RecordTypeState* state = tx.Type(info.type)) state->present = 1;
        control.CountRecord();
        break;
      }
    }
    tx.Notice("ReadXMLnistFile END");
  }
  // Cleared only after all packages are read, since ReadImage decodes images only while the flag
  // is 1.
  for (RecordTypeState& s : tx.types) s.binaryHasChanged = 0;
  tx.loaded = root ? 1 : 0;
  return tx;
}

bool NistReadXmlDocument(const void* data, std::size_t size, const NistLimits& limits, NistTransaction& out,
                         std::string& parseError, const NistReadControl& control) {
  // A null pointer is parsed as an empty buffer, which pugixml refuses as having no document
  // element, so parseError is set.
  static const char kEmpty[1] = {0};
  const char* bytes = data ? static_cast<const char*>(data) : kEmpty;
  if (!data) size = 0;
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer(bytes, size, pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
  if (!result) {
    // out is left untouched on failure.
    parseError = FormatParseError(result, bytes, size);
    return false;
  }
  parseError.clear();
  // doc is destroyed on return, so the transaction must keep only what the readers copied, never
  // pugixml nodes.
  out = NistReadXml(doc.document_element(), limits, control);
  return true;
}

// The mode argument is not used. The engine is created on the first call, and the current state is
// cleared before the new transaction is committed.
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

// The document is parsed before any engine state changes, so a parse failure leaves the current
// transaction as it was.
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
  // The same plain words as the traditional reader for a missing, empty or
  // unreadable file, or a folder.
  std::string content;
  // NistLoadFile puts its own message into parseError when the file cannot be loaded.
  if (!NistLoadFile(path, content, parseError)) return 0;
  return ReadXMLnistFileFromMemory(content.data(), content.size(), parseError);
}
