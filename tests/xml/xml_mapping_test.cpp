// What the XML reader maps beyond IDC and the image: minutiae, the common
// image fields, Type-2 user-defined elements, and the tree of every package
// for the XML view. Minutiae are checked against the traditional encoding of
// the same records.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/nist_engine.h"
#include "xml/nist_xml.h"
#include "xml_test_support.h"

namespace {

using xml_test::Doc;
using xml_test::kCorpus;

// ASCII unit separator, which joins the items inside one traditional subfield. For example, it
// separates a minutia's index, position, quality and type within MRC, or a reading system's name
// and method within OFR.
constexpr char US = 0x1F;
// ASCII record separator, which joins repeated subfields. It splits one minutia from the next in
// MRC, one core from the next in CRP, and one finger position from the next in FGP.
constexpr char RS = 0x1E;

// Fixture for every test below. Its helpers read XML into a transaction local to the test. The
// first minutiae test also uses ReadBinaryNistFile, which fills the engine's global record lists
// instead.
class XmlMapping : public ::testing::Test {
 protected:
  // The engine is created once per test process. The flag is shared with the other XML tests, so
  // whichever test runs first creates the engine and later tests reuse it.
  void SetUp() override {
    if (!nist_initialized) {
      NIST_Engine_Create();
      nist_initialized = true;
    }
  }

  // Reads a document into a transaction of its own.
  static NistTransaction Read(const std::string& xml) {
    NistTransaction tx;
    std::string error;
    // This uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function. A
    // failed read is therefore reported, and the partly filled transaction is still returned so
    // the caller's checks run on it.
    EXPECT_TRUE(NistReadXmlDocument(xml.data(), xml.size(), NIST_Engine_Limits(), tx, error)) << error;
    return tx;
  }

  // Returns the single record of a type. Any other count is recorded as a failure; with several
  // records it still returns the first. With none it returns a placeholder, so callers can
  // dereference the result without crashing.
  static const NistRecord& Only(const NistTransaction& tx, int type) {
    const RecordList& list = tx.Type(type)->list;
    EXPECT_EQ(list.size(), 1u) << "Type-" << type;
    // A function-local static keeps the placeholder's reference valid after return. It is a
    // default-constructed T_T2 seen through its NistRecord base, so its fields are empty.
    static const T_T2 kNone;
    if (list.empty()) return kNone;
    return *list.front();
  }

  // Keeps only messages of kind kError, in the order the reader produced them. Other kinds are
  // dropped, so tests that expect an empty list still allow notices.
  static std::vector<std::string> Errors(const NistTransaction& tx) {
    std::vector<std::string> errors;
    for (const NistMessage& m : tx.messages)
      if (m.kind == NistMessage::kError) errors.push_back(m.text);
    return errors;
  }
};

// Starts with one empty part, so splitting an empty string yields one empty part rather than none.
// A trailing separator also yields an empty last part. For example, "1" US "a" US splits into "1",
// "a" and "".
std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : s) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// Wraps the body in an ansi-nist element without escaping it, so the body may itself hold nested
// elements. For example, E("X", "1") gives <ansi-nist:X>1</ansi-nist:X>.
std::string E(const std::string& name, const std::string& body) {
  return "<ansi-nist:" + name + ">" + body + "</ansi-nist:" + name + ">";
}
// Same as E but with the itl prefix, which the package and block elements use.
std::string Itl(const std::string& name, const std::string& body) {
  return "<itl:" + name + ">" + body + "</itl:" + name + ">";
}
// An element whose only child is nc:IdentificationID, the shape every identification takes in
// these documents.
std::string Id(const std::string& name, const std::string& id) {
  return E(name, "<nc:IdentificationID>" + id + "</nc:IdentificationID>");
}

// ---------------------------------------------------------------------------
// Minutiae

// The record written as the 2008 encoding writes a standard-format minutiae
// record, element by element from its traditional fields.
std::string MinutiaePackageOf(const NistRecord& t9) {
  // An MRC position item is 4 digits of X, then 4 of Y, then 3 of theta. This lambda takes the
  // first two. For "04862839048" it writes X "0486" and Y "2839"; the caller takes theta "048"
  // from offset 8. Core and delta subfields hold just the 8 position digits.
  auto xy = [](const std::string& item) {
    return E("PositionHorizontalCoordinateValue", item.substr(0, 4)) +
           E("PositionVerticalCoordinateValue", item.substr(4, 4));
  };
  std::string standard;
  // Within each minutia, item 0 is the index, item 1 the position and theta, item 2 the quality
  // and item 3 the type. Every item from 4 on is a ridge count written as neighbour,count.
  for (const std::string& minutia : Split(t9.MRC, RS)) {
    const std::vector<std::string> items = Split(minutia, US);
    std::string detail = xy(items[1]) + Id("MinutiaIdentification", items[0]) +
                         E("PositionThetaAngleMeasure", items[1].substr(8, 3)) + E("MinutiaQualityValue", items[2]) +
                         E("MinutiaCategoryCode", items[3]);
    // Each ridge count item becomes one MinutiaRidgeCount element. The at(1) call throws if the
    // comma is missing, which ends the test with an exception instead of reading past the parts.
    for (size_t k = 4; k < items.size(); ++k) {
      const std::vector<std::string> count = Split(items[k], ',');
      detail += E("MinutiaRidgeCount", Id("RidgeCountReferenceIdentification", count[0]) +
                                           E("RidgeCountValue", count.at(1)));
    }
    standard += Itl("MinutiaDetail", detail);
  }
  // OFR is name US method, optionally followed by US subsystem. The subsystem element is written
  // only when a third item exists. The method element is written before the name here, yet the
  // reader must still put the name first.
  const std::vector<std::string> ofr = Split(t9.OFR, US);
  standard += E("MinutiaeQuantity", t9.MIN) +
              E("MinutiaeReadingSystem", E("ReadingSystemCodingMethodCode", ofr.at(1)) +
                                             E("ReadingSystemName", ofr[0]) +
                                             (ofr.size() > 2 ? Id("ReadingSystemSubsystemIdentification", ofr[2]) : "")) +
              E("MinutiaeRidgeCountIndicator", t9.RDG == "1" ? "true" : "false");
  std::string minutiae = Itl("MinutiaeNISTStandard", standard);
  // CRP and DLT are tested for emptiness first because Split on an empty string yields one empty
  // part. Without the check, a record with no cores would gain an empty core position.
  if (!t9.CRP.empty())
    for (const std::string& core : Split(t9.CRP, RS)) minutiae += E("MinutiaeFingerCorePosition", xy(core));
  if (!t9.DLT.empty())
    for (const std::string& delta : Split(t9.DLT, RS)) minutiae += E("MinutiaeFingerDeltaPosition", xy(delta));
  // FPC is the pattern-code source item, then the pattern code. at(1) fails the test if the second
  // item is absent.
  const std::vector<std::string> fpc = Split(t9.FPC, US);
  minutiae += Itl("MinutiaeFingerPatternDetail",
                  Itl("FingerPatternCodeSourceCode", fpc[0]) + E("FingerPatternCode", fpc.at(1)));
  for (const std::string& position : Split(t9.FGP, RS)) minutiae += E("MinutiaeFingerPositionCode", position);
  // The format indicator is true only for FMT "S", and this builder writes only the standard
  // block. That is why the calling test asserts FMT is "S" first.
  return Itl("PackageMinutiaeRecord",
             E("RecordCategoryCode", "09") + Id("ImageReferenceIdentification", t9.IDC) +
                 E("MinutiaeImpressionCaptureCategoryCode", t9.IMP) +
                 E("MinutiaeFormatNISTStandardIndicator", t9.FMT == "S" ? "true" : "false") +
                 Itl("Minutiae", minutiae));
}

// Each corpus file is read in its traditional encoding. Its single Type-9 record is rebuilt as an
// XML package and read back, and the two records must agree field for field.
TEST_F(XmlMapping, MinutiaeReadAsTheTraditionalEncodingHoldsThem) {
  for (const char* file : {"type9.an2k", "valid1.14.an2"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(ReadBinaryNistFile(kCorpus + "/" + file), 1);
    ASSERT_EQ(list_type9_minutiae_data.size(), 1u);
    const NistRecord& traditional = *list_type9_minutiae_data[0];
    ASSERT_EQ(traditional.FMT, "S");
    const NistTransaction tx = Read(Doc(MinutiaePackageOf(traditional)));
    EXPECT_TRUE(Errors(tx).empty());
    const NistRecord& xml = Only(tx, 9);

    // Rows 2 to 12 must hold equal values. Row 1 is skipped because the XML record has no length
    // field, which is also why the total count below is one smaller.
    for (int row = 2; row <= 12; ++row)
      EXPECT_EQ(xml.fieldGrid.Value(row), traditional.fieldGrid.Value(row)) << "row " << row;
    EXPECT_EQ(xml.fieldGrid.Values().size(), traditional.fieldGrid.Values().size() - 1);  // no LEN
    // The array of pointers to members lets one loop compare all eleven named string fields of the
    // two records.
    const std::string NistRecord::*members[] = {&NistRecord::IDC, &NistRecord::IMP, &NistRecord::FMT,
                                                 &NistRecord::OFR, &NistRecord::FGP, &NistRecord::FPC,
                                                 &NistRecord::CRP, &NistRecord::DLT, &NistRecord::MIN,
                                                 &NistRecord::RDG, &NistRecord::MRC};
    for (auto member : members) EXPECT_EQ(xml.*member, traditional.*member);
    // Field presence must agree as well as field values, for every field from 2 to 12.
    for (int field = 2; field <= 12; ++field)
      EXPECT_EQ(xml.headerFieldPresent[field], traditional.headerFieldPresent[field]) << field;
    EXPECT_EQ(xml.fieldGrid.Labels(), NistGridLabels(9));
    // The transaction holds exactly one record whose minutiae were decoded into a table.
    EXPECT_EQ(tx.minutiaeDecoded, 1);
    // ASSERT is used here because both tables are dereferenced on the next two lines.
    ASSERT_TRUE(xml.minutiaeGrid && traditional.minutiaeGrid);
    EXPECT_EQ(xml.minutiaeGrid->headers, traditional.minutiaeGrid->headers);
    EXPECT_EQ(xml.minutiaeGrid->rows, traditional.minutiaeGrid->rows);
  }
}

TEST_F(XmlMapping, MinutiaeValueForms) {
  struct Case {
    const char* name;
    std::string package;  // children of PackageMinutiaeRecord
    int row;
    std::string expected;
    bool error;
  };
  // Builds one minutia with only position, index and theta. With no quality or type, items 3 and 4
  // come out empty, which is why each expected MRC value ends in two unit separators.
  auto detail = [](const std::string& x, const std::string& y, const std::string& theta) {
    return Itl("Minutiae", Itl("MinutiaeNISTStandard",
                               Itl("MinutiaDetail", E("PositionHorizontalCoordinateValue", x) +
                                                        E("PositionVerticalCoordinateValue", y) +
                                                        Id("MinutiaIdentification", "1") +
                                                        E("PositionThetaAngleMeasure", theta))));
  };
  // The width rules traced from the expected values. X and Y are cut or padded to 4 digits and
  // theta to 3: "00486", "02839", "48" gives "0486" "2839" "048", and "7", "12", "5" gives "0007"
  // "0012" "005". A value wider than its slot, or one that is not a number, is kept as written
  // while the other parts are still padded, and one error is raised. An indicator of "false" gives
  // format "U", and any other text is copied unchanged.
  const Case cases[] = {
      {"five-digit coordinates", detail("00486", "02839", "48"), 12, std::string("1\x1F" "04862839048\x1F\x1F"), false},
      {"short numbers padded", detail("7", "12", "5"), 12, std::string("1\x1F" "00070012005\x1F\x1F"), false},
      {"too wide kept as written", detail("12345", "1", "1"), 12, std::string("1\x1F" "123450001001\x1F\x1F"), true},
      {"not a number kept", detail("x1", "1", "1"), 12, std::string("1\x1F" "x10001001\x1F\x1F"), true},
      {"format indicator false", E("MinutiaeFormatNISTStandardIndicator", "false"), 4, "U", false},
      {"format indicator other", E("MinutiaeFormatNISTStandardIndicator", "maybe"), 4, "maybe", false},
      {"ridge count indicator 0",
       Itl("Minutiae", Itl("MinutiaeNISTStandard", E("MinutiaeRidgeCountIndicator", "0"))), 11, "0", false},
      {"palm position", Itl("Minutiae", E("MinutiaePalmPositionCode", "22")), 6, "22", false},
      {"fields written in Minutiae itself", Itl("Minutiae", E("MinutiaeQuantity", "3")), 10, "3", false},
      {"reading system without equipment",
       Itl("Minutiae", Itl("MinutiaeNISTStandard", E("MinutiaeReadingSystem", E("ReadingSystemName", "N") +
                                                                                  E("ReadingSystemCodingMethodCode", "A")))),
       5, "N\x1F" "A", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NistTransaction tx = Read(Doc(Itl("PackageMinutiaeRecord", c.package)));
    const NistRecord& r = Only(tx, 9);
    EXPECT_EQ(r.fieldGrid.Value(c.row), c.expected);
    const std::vector<std::string> errors = Errors(tx);
    // Flagged cases must produce exactly one error and the others none. The message text is
    // pinned, including the record number 0 and the minutia's index 1.
    EXPECT_EQ(errors.size(), c.error ? 1u : 0u);
    if (c.error && !errors.empty()) {
      EXPECT_EQ(errors[0], "Error: Type-9 record #0 (XML): minutia 1 does not fit the fixed-width form of the "
                           "traditional encoding; it is shown as written");
    }
  }
  // Without the standard block there is no field 9.012, so no minutiae table.
  const NistTransaction bare = Read(Doc(Itl("PackageMinutiaeRecord", Id("ImageReferenceIdentification", "3"))));
  // The package without a standard block still yields its record, with its IDC read from the
  // identification.
  EXPECT_EQ(Only(bare, 9).IDC, "3");
  EXPECT_FALSE(Only(bare, 9).minutiaeGrid);
  EXPECT_EQ(bare.minutiaeDecoded, 0);
}

// The INCITS 378 block goes into fields 9.126 to 9.150; the grid names its
// owner in row 4, as it does for a traditional record.
TEST_F(XmlMapping, IncitsBlockIntoItsFields) {
  // A core or delta point made of X, Y and theta. The delta below is given an empty theta.
  auto point = [](const char* name, const char* x, const char* y, const char* theta) {
    return E(name, E("PositionHorizontalCoordinateValue", x) + E("PositionVerticalCoordinateValue", y) +
                       E("PositionThetaAngleMeasure", theta));
  };
  // One INCITS minutia, with its children written in the order index, X, Y, theta, type and
  // quality.
  auto minutia = [](const char* index, const char* x, const char* y, const char* theta, const char* type,
                    const char* quality) {
    return E("INCITSMinutia", Id("MinutiaIdentification", index) + E("PositionHorizontalCoordinateValue", x) +
                                  E("PositionVerticalCoordinateValue", y) + E("PositionThetaAngleMeasure", theta) +
                                  E("MinutiaCategoryCode", type) + E("MinutiaQualityValue", quality));
  };
  // The first minutia sits directly in INCITSMinutiae and the second inside INCITSMinutiaList. Row
  // 137 must hold both in document order, joined by RS.
  const std::string block =
      E("INCITSMinutiae", E("ImageHorizontalLineLengthPixelQuantity", "500") +
                              E("ImageVerticalLineLengthPixelQuantity", "600") + E("ImageScaleUnitsCode", "1") +
                              E("ImageHorizontalPixelDensityValue", "197") +
                              E("ImageVerticalPixelDensityValue", "197") + E("FingerPositionCode", "2") +
                              E("MinutiaeQuantity", "2") + minutia("1", "100", "120", "45", "1", "60") +
                              E("INCITSMinutiaList", minutia("2", "130", "140", "90", "2", "70")) +
                              point("INCITSCore", "200", "210", "10") + point("INCITSDelta", "300", "310", ""));
  const NistTransaction tx = Read(Doc(Itl("PackageMinutiaeRecord",
                                          E("MinutiaeFormatNISTStandardIndicator", "true") + block)));
  const NistRecord& r = Only(tx, 9);
  // The whole map is compared, so no other row may hold a value. Row 4 shows "U (M1-378)" in the
  // grid while the FMT member stays "S". The delta in row 140 drops its empty theta and holds only
  // "300" US "310".
  const std::map<int, std::string> expected{
      {4, "U (M1-378)"},
      {128, "500"},
      {129, "600"},
      {130, "1"},
      {131, "197"},
      {132, "197"},
      {134, "2"},
      {136, "2"},
      {137, "1\x1F" "100\x1F" "120\x1F" "45\x1F" "1\x1F" "60\x1E" "2\x1F" "130\x1F" "140\x1F" "90\x1F" "2\x1F" "70"},
      {139, "200\x1F" "210\x1F" "10"},
      {140, "300\x1F" "310"},
  };
  EXPECT_EQ(r.fieldGrid.Values(), expected);
  EXPECT_EQ(r.FMT, "S");
  EXPECT_TRUE(Errors(tx).empty());
}

TEST_F(XmlMapping, MinutiaeBeyondTheCapAreCut) {
  // Builds 10000 minutiae, each with only X, Y and theta, and declares the same quantity.
  std::string details;
  for (int i = 0; i < 10000; ++i)
    details += Itl("MinutiaDetail", E("PositionHorizontalCoordinateValue", "1") +
                                        E("PositionVerticalCoordinateValue", "2") +
                                        E("PositionThetaAngleMeasure", "3"));
  const NistTransaction tx = Read(Doc(Itl(
      "PackageMinutiaeRecord", E("MinutiaeFormatNISTStandardIndicator", "true") +
                                   Itl("Minutiae", Itl("MinutiaeNISTStandard", details + E("MinutiaeQuantity", "10000"))))));
  const NistRecord& r = Only(tx, 9);
  // MRC keeps only the first 9999 minutiae, and the single error reports both the count found and
  // the count read.
  EXPECT_EQ(Split(r.MRC, RS).size(), 9999u);
  EXPECT_EQ(Errors(tx), std::vector<std::string>{
                            "Error: Type-9 record #0 (XML) holds 10000 minutiae; the first 9999 are read"});
  ASSERT_TRUE(r.minutiaeGrid);
  // The table still reports 10000 rows. Column 1 of its row at index 9999 holds "0001", the X
  // value 1 padded to four digits.
  EXPECT_EQ(r.minutiaeGrid->RowCount(), 10000);
  EXPECT_EQ(r.minutiaeGrid->rows[9999][1], "0001");
}

// ---------------------------------------------------------------------------
// Variable-resolution image records

// The same container content in each type: every common field lands in the
// row its type gives it, and nowhere else.
TEST_F(XmlMapping, CommonImageFieldsInTheirTypesRows) {
  // Wraps with the biom prefix, which the image containers and their children use here instead of
  // ansi-nist.
  auto b = [](const std::string& name, const std::string& body) {
    return "<biom:" + name + ">" + body + "</biom:" + name + ">";
  };
  // One body carrying every common element, placed unchanged into each type's container. Each type
  // must pick only the elements it has a row for, and must ignore the rest.
  const std::string common =
      b("ImageBitsPerPixelQuantity", "8") +
      b("ImageCaptureDetail", b("CaptureDate", "<nc:Date>2020-02-02</nc:Date>") +
                                  b("CaptureHorizontalPixelDensityValue", "501") +
                                  b("CaptureOrganization", "<nc:OrganizationIdentification><nc:IdentificationID>ORI"
                                                           "</nc:IdentificationID></nc:OrganizationIdentification>") +
                                  b("CaptureVerticalPixelDensityValue", "502") +
                                  b("CaptureDeviceMonitoringModeCode", "ASSISTED")) +
      b("ImageColorSpaceCode", "RGB") + b("ImageCommentText", "note") + b("ImageCompressionAlgorithmText", "PNG") +
      b("ImageHorizontalLineLengthPixelQuantity", "10") + b("ImageHorizontalPixelDensityValue", "503") +
      b("ImageScaleUnitsCode", "1") + b("ImageVerticalLineLengthPixelQuantity", "20") +
      b("ImageVerticalPixelDensityValue", "504") + b("FingerprintImageImpressionCaptureCategoryCode", "4") +
      b("ImageCategoryCode", "FACE") + b("FaceImageAcquisitionProfileCode", "20") +
      b("FaceImageSubjectPoseCode", "F") + b("FaceImagePoseOffsetAngleMeasure", "30");
  struct Type {
    int type;
    const char* package;
    const char* container;
    std::map<int, std::string> rows;  // beyond IDC, HLL, VLL, SLC, HPS, VPS, CGA
  };
  // Rows that differ by type. Row 3 is the image category "FACE" in Type-10 but the impression
  // code "4" in Types 13 to 15, and Types 16 and 17 have no row 3. Row 12 is the colour space for
  // Type-10 but bits per pixel elsewhere. The comment text lands in row 38, 20 or 21 depending on
  // the type.
  const Type types[] = {
      {10, "itl:PackageFacialAndSMTImageRecord", "FaceImage",
       {{3, "FACE"}, {4, "ORI"}, {5, "2020-02-02"}, {12, "RGB"}, {13, "20"}, {16, "501"}, {17, "502"}, {20, "F"},
        {21, "30"}, {30, "ASSISTED"}, {38, "note"}}},
      {13, "itl:PackageLatentImageRecord", "FrictionRidgeImage",
       {{3, "4"}, {4, "ORI"}, {5, "2020-02-02"}, {12, "8"}, {16, "501"}, {17, "502"}, {20, "note"}}},
      {14, "itl:PackageFingerprintImageRecord", "FingerprintImage",
       {{3, "4"}, {4, "ORI"}, {5, "2020-02-02"}, {12, "8"}, {16, "501"}, {17, "502"}, {20, "note"}, {30, "ASSISTED"}}},
      {15, "itl:PackagePalmprintImageRecord", "PalmprintImage",
       {{3, "4"}, {4, "ORI"}, {5, "2020-02-02"}, {12, "8"}, {16, "501"}, {17, "502"}, {20, "note"}, {30, "ASSISTED"}}},
      {16, "itl:PackageUserDefinedTestingImageRecord", "TestImage",
       {{4, "ORI"}, {5, "2020-02-02"}, {12, "8"}, {13, "RGB"}, {16, "501"}, {17, "502"}, {20, "note"},
        {30, "ASSISTED"}}},
      {17, "itl:PackageIrisImageRecord", "IrisImage",
       {{4, "ORI"}, {5, "2020-02-02"}, {12, "8"}, {13, "RGB"}, {21, "note"}, {22, "501"}, {23, "502"},
        {30, "ASSISTED"}}},
  };
  // All six packages go into one document, and each uses its own type number as its IDC. One read
  // is therefore checked against every type.
  std::string packages;
  for (const Type& t : types)
    packages += std::string("<") + t.package + ">" + b("ImageReferenceIdentification", "<nc:IdentificationID>" +
                                                                                         std::to_string(t.type) +
                                                                                         "</nc:IdentificationID>") +
                b(t.container, common) + "</" + t.package + ">";
  const NistTransaction tx = Read(Doc(packages));
  for (const Type& t : types) {
    SCOPED_TRACE("Type-" + std::to_string(t.type));
    const NistRecord& r = Only(tx, t.type);
    std::map<int, std::string> expected = t.rows;
    // The seven rows shared by every type are added here. insert leaves existing keys alone, and
    // no key in a type's own list collides with them.
    expected.insert({{2, std::to_string(t.type)}, {6, "10"}, {7, "20"}, {8, "1"}, {9, "503"}, {10, "504"},
                     {11, "PNG"}});
    // Comparing the whole map fails if any element of the common body lands in a row not listed
    // for that type.
    EXPECT_EQ(r.fieldGrid.Values(), expected);
    EXPECT_EQ(r.HLL, "10");
    EXPECT_EQ(r.SLC, "1");
    EXPECT_EQ(r.HPS, "503");
    EXPECT_EQ(r.VPS, "504");
    EXPECT_EQ(r.CGA, "PNG");
    // The grid's labels are the traditional type's, which name these rows.
    for (const auto& [row, value] : expected) EXPECT_FALSE(r.fieldGrid.Code(row).empty()) << row;
  }
}

TEST_F(XmlMapping, PositionsAndPrintDescriptors) {
  struct Case {
    const char* name;
    const char* package;
    const char* container;
    std::string body;
    std::map<int, std::string> rows;  // of 13, 14, 15
  };
  // The offset's children are written in the order bottom, location, view, left, right, top. Row
  // 15 must list them in the order view, location, left, right, top, bottom, so the field order
  // does not follow the XML order.
  const std::string offset = E("MajorCasePrintSegmentOffset",
                               E("SegmentBottomVerticalCoordinateValue", "85") + E("SegmentLocationCode", "DST") +
                                   E("SegmentFingerViewCode", "FV1") +
                                   E("SegmentLeftHorizontalCoordinateValue", "115") +
                                   E("SegmentRightHorizontalCoordinateValue", "188") +
                                   E("SegmentTopVerticalCoordinateValue", "55"));
  // Row 13 collects position codes, row 14 major case code pairs and row 15 segment offsets, with
  // repeats joined by RS. Position codes inside the quality and segment blocks must not reach row
  // 13.
  const Case cases[] = {
      {"2008: codes below the image", "itl:PackageFingerprintImageRecord", "FingerprintImage",
       E("FingerPositionCode", "4") + E("FingerPositionCode", "5"), {{13, "4\x1E" "5"}}},
      {"later: one code per position", "itl:PackageFingerprintImageRecord", "FingerprintImage",
       E("FingerprintImagePosition", E("FingerPositionCode", "4")) +
           E("FingerprintImagePosition", E("FingerPositionCode", "5")),
       {{13, "4\x1E" "5"}}},
      {"positions of other blocks are theirs", "itl:PackageFingerprintImageRecord", "FingerprintImage",
       E("FingerprintImageNISTQuality", E("FingerPositionCode", "8")) +
           Itl("FingerprintImageSegmentPositionSquare", E("FingerPositionCode", "7")),
       {}},
      {"palm print", "itl:PackagePalmprintImageRecord", "PalmprintImage", E("PalmPositionCode", "28"), {{13, "28"}}},
      {"palm latent", "itl:PackageLatentImageRecord", "PalmprintImage",
       E("PalmPositionCode", "29") + E("PalmPositionCode", "23"), {{13, "29\x1E" "23"}}},
      {"major case tenprint", "itl:PackageFingerprintImageRecord", "FingerprintImage",
       E("FingerPositionCode", "19") +
           E("FingerprintImageMajorCasePrint",
             E("FingerPositionCode", "8") + E("MajorCasePrintCode", "EJI") + offset + offset),
       {{13, "19"},
        {14, "8\x1F" "EJI"},
        {15, "FV1\x1F" "DST\x1F" "115\x1F" "188\x1F" "55\x1F" "85\x1E" "FV1\x1F" "DST\x1F" "115\x1F" "188\x1F" "55\x1F"
             "85"}}},
      {"major case latent", "itl:PackageLatentImageRecord", "FingerprintImage",
       E("FingerprintImageMajorCasePrint", E("FingerPositionCode", "2") + E("MajorCasePrintCode", "TIP")) +
           E("FingerprintImageMajorCasePrint", E("FingerPositionCode", "3") + E("MajorCasePrintCode", "EJI")),
       {{14, "2\x1F" "TIP\x1E" "3\x1F" "EJI"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NistTransaction tx =
        Read(Doc(std::string("<") + c.package + ">" + Itl(c.container, c.body) + "</" + c.package + ">"));
    // The record type comes from the package name: a name containing Latent gives 13, Palm gives
    // 15, and anything else gives 14. So "palm latent" is a Type-13 record even though its
    // container is PalmprintImage.
    const int type = std::string(c.package).find("Latent") != std::string::npos ? 13
                     : std::string(c.package).find("Palm") != std::string::npos ? 15
                                                                                  : 14;
    const NistRecord& r = Only(tx, type);
    for (int row : {13, 14, 15}) {
      const auto it = c.rows.find(row);
      EXPECT_EQ(r.fieldGrid.Value(row), it == c.rows.end() ? "" : it->second) << row;
    }
    // The FGP member must mirror row 13 exactly, and is empty when the case expects no row 13.
    EXPECT_EQ(r.FGP, c.rows.count(13) ? c.rows.at(13) : "");
  }
}

// ---------------------------------------------------------------------------
// Type-2 user-defined elements

TEST_F(XmlMapping, Type2ElementsBecomeRowsAfterIdc) {
  const NistTransaction tx = Read(Doc(Itl(
      "PackageDescriptiveTextRecord",
      E("RecordCategoryCode", "02") + Id("ImageReferenceIdentification", "00") +
          Itl("UserDefinedDescriptiveText",
              "<ebts:PersonName><nc:PersonGivenName>Ann</nc:PersonGivenName><nc:PersonSurName>Lee"
              "</nc:PersonSurName></ebts:PersonName><ebts:Field2_018>18 by name</ebts:Field2_018>"
              "<ebts:Empty/><ebts:Latin>caf\xC3\xA9</ebts:Latin><ebts:F12.5>not a Type-2 number</ebts:F12.5>"
              "<ebts:Field2.003>3 by name</ebts:Field2.003>"))));
  // Elements named Field2.003 or Field2_018 take the row of their number. The other leaves fill
  // rows from 4 in document order: given name 4, surname 5, the empty element 6, Latin 7 and F12.5
  // 8. F12.5 is not a Type-2 number, so it takes the next free row. UTF-8 "é" arrives as the
  // single byte 0xE9.
  const NistRecord& r = Only(tx, 2);
  EXPECT_EQ(r.IDC, "00");
  const std::map<int, std::string> values{{2, "00"},           {3, "3 by name"}, {4, "Ann"},
                                          {5, "Lee"},          {7, "caf\xE9"},   {8, "not a Type-2 number"},
                                          {18, "18 by name"}};
  EXPECT_EQ(r.fieldGrid.Values(), values);
  // Notes give each row its element path below the package. The empty element has a note in row 6
  // even though its empty value leaves it out of Values().
  const std::map<int, std::string> notes{
      {3, "itl:UserDefinedDescriptiveText/ebts:Field2.003"},
      {4, "itl:UserDefinedDescriptiveText/ebts:PersonName/nc:PersonGivenName"},
      {5, "itl:UserDefinedDescriptiveText/ebts:PersonName/nc:PersonSurName"},
      {6, "itl:UserDefinedDescriptiveText/ebts:Empty"},
      {7, "itl:UserDefinedDescriptiveText/ebts:Latin"},
      {8, "itl:UserDefinedDescriptiveText/ebts:F12.5"},
      {18, "itl:UserDefinedDescriptiveText/ebts:Field2_018"},
  };
  EXPECT_EQ(r.fieldGrid.Notes(), notes);
  EXPECT_TRUE(Errors(tx).empty());
}

TEST_F(XmlMapping, Type2ElementsBeyondTheGridAreReported) {
  // One element more than rows 3 to rows-1 can hold. Elements 0 to rows-4 fill those rows, so
  // rows-3 of them fit and 3 spill over. For a grid of 10 rows, rows 3 to 9 would hold "0" to "6".
  const int rows = NistGridRows(2);
  std::string many;
  for (int i = 0; i < rows; ++i) many += "<a>" + std::to_string(i) + "</a>";
  const NistTransaction tx = Read(Doc(Itl("PackageDescriptiveTextRecord", many)));
  const NistRecord& r = Only(tx, 2);
  EXPECT_EQ(r.fieldGrid.Value(3), "0");
  EXPECT_EQ(r.fieldGrid.Value(rows - 1), std::to_string(rows - 4));
  EXPECT_EQ(Errors(tx), std::vector<std::string>{"Error: Type-2 record #0 (XML) has " + std::to_string(rows) +
                                                 " user-defined elements; " + std::to_string(rows - 3) +
                                                 " fit its grid, the others are shown in its XML view only"});
  // The view still lists every element: one row for the package plus one for each of the rows
  // elements.
  EXPECT_EQ(r.xmlTree.size(), static_cast<size_t>(rows) + 1);
}

// ---------------------------------------------------------------------------
// The XML view

TEST_F(XmlMapping, PackageTreeForTheXmlView) {
  // The first package carries attributes, a namespace declaration, Base64 broken by whitespace, a
  // comment, a child element inside text, an empty element, an entity and CDATA. The second
  // carries Base64 with a stray character.
  const NistTransaction tx = Read(Doc(
      "<itl:PackageSignatureImageRecord s:id=\"r1\" xmlns:s=\"urn:s\">" + Id("ImageReferenceIdentification", "6") +
      E("SignatureImage", "<nc:BinaryBase64Object>Zm9v\n  YmE=</nc:BinaryBase64Object>" +
                              E("Note", "before <!-- c --><x:b>in</x:b> after") + E("Empty", "") +
                              E("Text", "caf\xC3\xA9 &amp; <![CDATA[<c>]]>")) +
      "</itl:PackageSignatureImageRecord><itl:PackageSignatureImageRecord><nc:BinaryBase64Object>Zm9v*"
      "</nc:BinaryBase64Object></itl:PackageSignatureImageRecord>"));
  const RecordList& list = tx.Type(8)->list;
  ASSERT_EQ(list.size(), 2u);
  struct Row {
    int depth;
    std::string name, text;
    bool operator==(const XmlTreeRow& r) const { return depth == r.depth && name == r.name && text == r.text; }
  };
  // Attributes come before child elements, named with "@" one level below their element. Base64
  // content is replaced by a summary, with whitespace ignored, so "Zm9v YmE=" counts 5 bytes. A
  // parent's text excludes comments and child text, which leaves two spaces in "before  after".
  // Entities and CDATA are decoded, and UTF-8 is reduced to single bytes.
  const std::vector<Row> expected{
      {0, "itl:PackageSignatureImageRecord", ""},
      {1, "@s:id", "r1"},
      {1, "@xmlns:s", "urn:s"},
      {1, "ansi-nist:ImageReferenceIdentification", ""},
      {2, "nc:IdentificationID", "6"},
      {1, "ansi-nist:SignatureImage", ""},
      {2, "nc:BinaryBase64Object", "(5 bytes of Base64 data)"},
      {2, "ansi-nist:Note", "before  after"},
      {3, "x:b", "in"},
      {2, "ansi-nist:Empty", ""},
      {2, "ansi-nist:Text", "caf\xE9 & <c>"},
  };
  const std::vector<XmlTreeRow>& rows = list[0]->xmlTree;
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_TRUE(expected[i] == rows[i]) << i << ": " << rows[i].depth << " " << rows[i].name << " " << rows[i].text;
  // The second package lists only its root and the Base64 element. The stray character makes the
  // summary count characters instead of bytes.
  ASSERT_EQ(list[1]->xmlTree.size(), 2u);
  EXPECT_EQ(list[1]->xmlTree[1].text, "(5 characters of text that is not valid Base64)");
}

// Padding reduces the byte count ("Zg==" is 1 byte) and spaces are skipped. A length that is not a
// multiple of 4, data after padding, or three padding characters each make the text count as not
// valid.
TEST_F(XmlMapping, Base64Summaries) {
  // Through a package, as the view sees them.
  const std::pair<const char*, const char*> cases[] = {
      {"", "(0 bytes of Base64 data)"},
      {"Zg==", "(1 bytes of Base64 data)"},
      {" Zm9v YmFy ", "(6 bytes of Base64 data)"},
      {"Zm9vY", "(5 characters of text that is not valid Base64)"},
      {"Zg=a", "(4 characters of text that is not valid Base64)"},
      {"Z===", "(4 characters of text that is not valid Base64)"},
  };
  for (const auto& [text, summary] : cases) {
    // The CBEFF package becomes a Type-99 record, whose tree holds its root plus the one Base64
    // element.
    const NistTransaction tx = Read(Doc(std::string("<itl:PackageCBEFFBiometricDataRecord><nc:BinaryBase64Object>") +
                                        text + "</nc:BinaryBase64Object></itl:PackageCBEFFBiometricDataRecord>"));
    ASSERT_EQ(Only(tx, 99).xmlTree.size(), 2u) << text;
    EXPECT_EQ(Only(tx, 99).xmlTree[1].text, summary) << text;
  }
}

TEST_F(XmlMapping, Type1TreeAndTraditionalRecordsHaveNone) {
  const NistTransaction tx = Read(Doc(
      "<itl:PackageInformationRecord>" + E("Transaction", E("TransactionCategoryCode", "CAR")) +
      "</itl:PackageInformationRecord><itl:PackageInformationRecord>" + E("RecordCategoryCode", "01") +
      "</itl:PackageInformationRecord>"));
  // Type-1 packages build one tree on the transaction rather than on a record. The first package
  // adds three rows and the second two, so row 3 is the second root at depth 0.
  ASSERT_EQ(tx.type1XmlTree.size(), 5u);  // both packages, one after the other
  EXPECT_EQ(tx.type1XmlTree[2].name, "ansi-nist:TransactionCategoryCode");
  EXPECT_EQ(tx.type1XmlTree[3].depth, 0);
  EXPECT_EQ(tx.type1XmlTree[4].text, "01");

  // After a traditional read, both the Type-1 tree of the global transaction and the image
  // record's tree stay empty.
  ASSERT_EQ(ReadBinaryNistFile(kCorpus + "/valid1.1.an2"), 1);
  EXPECT_TRUE(nist_current.type1XmlTree.empty());
  EXPECT_TRUE(list_type4_high_resolution_grayscale_fingerprint_image.at(0)->xmlTree.empty());
}

TEST_F(XmlMapping, TreeOfAHugePackageIsCut) {
  std::string many;
  many.reserve(1200000);
  // 100005 empty elements, more than the view lists. The reserve call avoids repeated reallocation
  // of the 400020 characters.
  for (int i = 0; i < 100005; ++i) many += "<a/>";
  const NistTransaction tx = Read(Doc("<itl:PackageDNARecord>" + many + "</itl:PackageDNARecord>"));
  const NistRecord& r = Only(tx, 18);
  // The tree keeps its 100000 listed rows and adds one "..." row in place of everything after
  // them. A single error reports the cut.
  ASSERT_EQ(r.xmlTree.size(), 100001u);
  EXPECT_EQ(r.xmlTree.back().name, "...");
  EXPECT_EQ(r.xmlTree.back().text, "the rest of this package is not listed");
  EXPECT_EQ(Errors(tx), std::vector<std::string>{"Error: Type-18 record #0 (XML) has more elements than its XML view "
                                                 "lists (100000); the rest are not listed"});
}

// The sample's records carry their packages; the Type-3, 5 and 6 packages
// read like Type-4's.
TEST_F(XmlMapping, SampleFingerprintPackagesAndTrees) {
  std::string error;
  const std::string bytes = xml_test::ReadFileBytes(kCorpus + "/All-Supported-Records-test-comp.xml");
  ASSERT_FALSE(bytes.empty());
  NistTransaction tx;
  // The sample is read directly rather than through Read, so a failed read stops the test here.
  ASSERT_TRUE(NistReadXmlDocument(bytes.data(), bytes.size(), NIST_Engine_Limits(), tx, error)) << error;
  for (int type : {3, 4, 5, 6}) {
    SCOPED_TRACE(type);
    const NistRecord& r = Only(tx, type);
    // IDCs run 01 to 04 for Types 3 to 6, and Type-3 alone has compression value "0". Each image
    // holds 114 decoded bytes, which the Type-4 Base64 summary row repeats.
    EXPECT_EQ(r.IDC, "0" + std::to_string(type - 2));
    EXPECT_EQ(r.HLL, "80");
    EXPECT_EQ(r.GCA, type == 3 ? "0" : "1");
    EXPECT_EQ(r.FGP1, "2");
    EXPECT_EQ(r.FGP2, "3");
    EXPECT_EQ(r.imageDataLength, 114);
    EXPECT_EQ(r.fieldGrid.Labels(), NistGridLabels(type));
    ASSERT_FALSE(r.xmlTree.empty());
    EXPECT_EQ(r.xmlTree[0].name, XmlPackageElementName(type));
  }
  EXPECT_EQ(Only(tx, 4).xmlTree[4].name, "ansi-nist:FingerprintImage");
  EXPECT_EQ(Only(tx, 4).xmlTree[5].text, "(114 bytes of Base64 data)");
  // The sample holds two Type-9 records, and the second has a palm position code in row 6.
  ASSERT_EQ(tx.Type(9)->list.size(), 2u);
  EXPECT_EQ(tx.Type(9)->list[1]->fieldGrid.Value(6), "22");  // a palm position
  EXPECT_EQ(tx.type1XmlTree.front().name, "itl:PackageInformationRecord");
  EXPECT_TRUE(Errors(tx).empty());
}

}  // namespace
