// XML transaction reader: the public sample transaction (2008 encoding), a
// transaction written here in the later encoding with real images embedded,
// and the edge cases of the reader rules.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/nist_engine.h"
#include "xml/nist_xml.h"
#include "xml_test_support.h"

namespace {

using xml_test::Base64Wrapped;
using xml_test::Doc;
using xml_test::kCorpus;
using xml_test::ReadFileBytes;

// Turns each byte into two lowercase hex digits, high nibble first, so the byte 0xAB becomes "ab"
// and the result is always twice the input's length; image bytes are compared in this form so a
// mismatch prints readably.
std::string Hex(std::string_view bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // Iterating as unsigned char keeps bytes above 0x7F from sign-extending, so c >> 4 and c & 15
  // both stay in 0..15 and index the digit table.
  for (unsigned char c : bytes) out += {d[c >> 4], d[c & 15]};
  return out;
}

// Shorthand for the engine's record list of one type; the pointer from NistType is used unchecked,
// so the type must be one the engine holds.
const RecordList& List(int type) { return NistType(type)->list; }

// Every test starts from a created engine whose messages and notices are
// collected instead of shown.
class XmlReader : public ::testing::Test {
 protected:
  // The engine is created only once per process, guarded by nist_initialized; after that each test
  // clears both vectors and points the presenter and notice sink at this fixture, so a test sees
  // only what its own reads emitted.
  void SetUp() override {
    if (!nist_initialized) {
      NIST_Engine_Create();
      nist_initialized = true;
    }
    messages_.clear();
    notices_.clear();
    // The lambdas capture this, which is why TearDown sets both sinks back to nullptr before the
    // fixture is destroyed.
    SetNISTMessagePresenter([this](const std::string& m) { messages_.push_back(m); });
    SetNISTNoticeSink([this](const std::string& m) { notices_.push_back(m); });
  }
  // Removing the sinks here keeps a later test, or a read outside any fixture, from writing into
  // vectors that no longer exist.
  void TearDown() override {
    SetNISTMessagePresenter(nullptr);
    SetNISTNoticeSink(nullptr);
  }

  // Reads a document given as text; fails the test on a parse error.
  void ReadText(const std::string& xml) {
    std::string error;
    // A return of 1 is a successful parse and read; the malformed-document test shows 0 on
    // failure, with the reason in error.
    ASSERT_EQ(ReadXMLnistFileFromMemory(xml.data(), xml.size(), error), 1) << error;
  }

  // Text the engine would present as messages; the sample read must leave this empty.
  std::vector<std::string> messages_;
  // Notices posted by the reader; a completed read posts exactly "ReadXMLnistFile END", and a
  // failed parse or an empty root posts none.
  std::vector<std::string> notices_;
};

// ---------------------------------------------------------------------------
// The public sample transaction

constexpr const char* kSampleImageHex =
    "9ab1db3ddae4a37bb5b3b6a1b603c18ed98ed6cf39b5f1b653b6e9a1f63de02ceed926d8eddef017d7d0ed9a6d806aed90ed9ad9db09ef065b"
    "7bc065cef02643bc6af98f781a81de12c4778a459de032068739a9de4e367780d19b3b3de032af7834c1de1ab0e8f7812ebb693dea741fffa1";

// Reads the public sample from the corpus before every test, so each test below inspects the same
// freshly read transaction.
class SampleTransaction : public XmlReader {
 protected:
  void SetUp() override {
    XmlReader::SetUp();
    // QueriesAnswerAfterTheXmlRead depends on this call when it expects buffer_length to be 0
    // after an earlier test's traditional read.
    NIST_Engine_Create();  // no traditional transaction in the engine
    std::string error;
    ASSERT_EQ(ReadXMLnistFileFromPath(kCorpus + "/All-Supported-Records-test-comp.xml", error), 1) << error;
  }
};

// Type 1 is present yet has 0 list entries because its values live in StringGridInternal1; Types
// 11, 12 and 18 are absent from the sample, and fileCount must match the list size for every type.
TEST_F(SampleTransaction, RecordCountsAndFlagsPerType) {
  struct Expect {
    int type, present;
    size_t records;
  };
  // The counts add to 22 records over Types 2 to 99, which matches the "22" that the Type-1
  // content summary in row 3 carries.
  const Expect table[] = {{1, 1, 0},  {2, 1, 1},  {3, 1, 1},  {4, 1, 1},  {5, 1, 1},  {6, 1, 1},
                          {7, 1, 1},  {8, 1, 2},  {9, 1, 2},  {10, 1, 2}, {11, 0, 0}, {12, 0, 0},
                          {13, 1, 3}, {14, 1, 3}, {15, 1, 1}, {16, 1, 1}, {17, 1, 1}, {18, 0, 0},
                          {99, 1, 1}};
  for (const Expect& e : table) {
    SCOPED_TRACE("Type-" + std::to_string(e.type));
    EXPECT_EQ(NistType(e.type)->present, e.present);
    EXPECT_EQ(List(e.type).size(), e.records);
    // fileCount is an int and the list size a size_t, so the expected count is cast before the
    // comparison.
    EXPECT_EQ(NistType(e.type)->fileCount, static_cast<int>(e.records));
  }
}

TEST_F(SampleTransaction, Type1Values) {
  // Row 3 joins items with 0x1F and subfields with 0x1E: a leading "1" and "22", then one
  // category/IDC pair per record, e.g. "13" with "09" three times for the three Type-13 records.
  const std::pair<int, const char*> rows[] = {
      {1, ""},
      {2, "0400"},  // major and minor version together
      {3, "1\x1F" "22\x1E" "02\x1F" "00\x1E" "03\x1F" "01\x1E" "04\x1F" "02\x1E" "05\x1F" "03\x1E" "06\x1F" "04\x1E"
          "07\x1F" "05\x1E" "08\x1F" "06\x1E" "08\x1F" "06\x1E" "09\x1F" "07\x1E" "09\x1F" "07\x1E" "10\x1F" "08\x1E"
          "10\x1F" "08\x1E" "13\x1F" "09\x1E" "13\x1F" "09\x1E" "13\x1F" "09\x1E" "14\x1F" "10\x1E" "14\x1F" "11\x1E"
          "14\x1F" "12\x1E" "15\x1F" "13\x1E" "16\x1F" "14\x1E" "17\x1F" "15\x1E" "99\x1F" "16"},
      {4, "CAR"},
      {5, "2007-07-06"},
      {6, "5"},
      {7, "WI013415Y"},
      {8, "WI013415Y"},
      {9, "56839"},
      {10, "29385"},
      {11, "19.69"},
      {12, "19.69"},
      {13, "NORAM\x1F" "7.02"},
      {14, "2005-11-05T05:25:00Z"},
      {15, "000\x1F" "ASCII 7-bit English\x1F" "000"},
      {16, ""},
      {17, ""},
      {18, ""},
  };
  // Rows 1, 16, 17 and 18 must stay empty; anything the reader puts there fails the matching row.
  for (const auto& [row, value] : rows) EXPECT_EQ(StringGridInternal1.Value(row), value) << "row " << row;
  // Reading fills only values, so the label in column Code of row 9 is still the template's "TCN".
  EXPECT_EQ(StringGridInternal1.Code(9), "TCN");  // labels survive the read
}

TEST_F(SampleTransaction, Type4FieldsAndImage) {
  // ASSERT rather than EXPECT, because indexing [0] below would be out of range on an empty list.
  ASSERT_EQ(List(4).size(), 1u);
  const NistRecord& r = *List(4)[0];
  EXPECT_EQ(r.IDC, "02");
  EXPECT_EQ(r.IMP, "3");
  EXPECT_EQ(r.FGP, "2");
  EXPECT_EQ(r.ISR, "1");
  EXPECT_EQ(r.HLL, "80");
  EXPECT_EQ(r.VLL, "65");
  EXPECT_EQ(r.GCA, "1");
  // FGP1 and FGP2 carry the two positions the sample gives, and every unused slot holds 255.
  const std::string fgp[] = {r.FGP1, r.FGP2, r.FGP3, r.FGP4, r.FGP5, r.FGP6};
  EXPECT_EQ(std::vector<std::string>(std::begin(fgp), std::end(fgp)),
            (std::vector<std::string>{"2", "3", "255", "255", "255", "255"}));
  // Grid rows 2 to 8 mirror the members checked above; row 4 holds the same "2" as FGP.
  for (int row = 2; row <= 8; ++row) EXPECT_FALSE(r.fieldGrid.Value(row).empty()) << row;
  EXPECT_EQ(r.fieldGrid.Value(4), "2");
  EXPECT_EQ(r.fieldGrid.RowCount(), 9);
  EXPECT_EQ(r.fieldGrid.Code(8), "GCA");
  // The XML reader keeps decoded bytes only in imageStream: imageData stays null and no bitmap is
  // built.
  EXPECT_EQ(r.imageData, nullptr);
  ASSERT_TRUE(r.imageStream);
  // 114 decoded bytes, so kSampleImageHex is 228 hex digits long.
  EXPECT_EQ(r.imageDataLength, 114);
  EXPECT_EQ(Hex(*r.imageStream), kSampleImageHex);
  EXPECT_EQ(r.bitmap, nullptr);
}

// Each row names a record by type and list position and gives its IDC, line lengths, compression
// value and whether an image was decoded; every decoded image is the same sample bytes.
TEST_F(SampleTransaction, OtherImageRecords) {
  struct Expect {
    int type;
    size_t index;
    const char* idc;
    const char* hll;
    const char* vll;
    const char* compression;  // GCA, SRT or CGA as the type has it
    bool image;
  };
  const Expect table[] = {
      {7, 0, "05", "0", "0", "", false},        // no FingerprintImage container
      {8, 0, "06", "80", "65", "1", true},      //
      {8, 1, "06", "00", "00", "2", false},     // vector signature, no Base64
      {10, 0, "08", "80", "65", "JPEGB", true},  // FaceImage
      {10, 1, "08", "80", "65", "JPEGB", true},  // PhysicalFeatureImage
      {13, 0, "09", "80", "65", "JPEGB", true},  // FingerprintImage, as 2008 names a latent's
      {13, 1, "09", "80", "65", "JPEGB", true},  // PalmprintImage
      {13, 2, "09", "80", "65", "JPEGB", true},
      {14, 0, "10", "80", "65", "JPEGB", true},  // prints read like latents
      {14, 1, "11", "80", "65", "JPEGB", true},
      {14, 2, "12", "80", "65", "JPEGB", true},
      {15, 0, "13", "80", "65", "JPEGB", true},
      {16, 0, "14", "80", "65", "JPEGB", true},
      {17, 0, "15", "80", "65", "JPEGB", true},
      {99, 0, "", "0", "0", "", false},  // placeholders read nothing
  };
  for (const Expect& e : table) {
    SCOPED_TRACE("Type-" + std::to_string(e.type) + " #" + std::to_string(e.index));
    ASSERT_LT(e.index, List(e.type).size());
    const NistRecord& r = *List(e.type)[e.index];
    EXPECT_EQ(r.IDC, e.idc);
    // The IDC also appears in grid row 2 for every type in the table, Type 99 included, where both
    // are empty.
    EXPECT_EQ(r.fieldGrid.Value(2), e.idc);
    EXPECT_EQ(r.HLL, e.hll);
    EXPECT_EQ(r.VLL, e.vll);
    // The compression column reads a different member per type: GCA for Type 7, SRT (the
    // representation type) for Type 8, CGA for the rest; Type-8 record 0 therefore expects "1" and
    // record 1 expects "2".
    const std::string& compression = e.type == 7 ? r.GCA : e.type == 8 ? r.SRT : r.CGA;
    EXPECT_EQ(compression, e.compression);
    // Whether or not an image was decoded, the read leaves imageData null.
    EXPECT_EQ(r.imageData, nullptr);
    if (e.image) {
      ASSERT_TRUE(r.imageStream);
      EXPECT_EQ(Hex(*r.imageStream), kSampleImageHex);
      EXPECT_EQ(r.imageDataLength, 114);
    } else {
      EXPECT_FALSE(r.imageStream);
      EXPECT_EQ(r.imageDataLength, 0);
    }
  }
  EXPECT_EQ(List(8)[0]->SIG, "0");
  EXPECT_EQ(List(8)[0]->ISR, "1");
  // Row 11 of the Type-10 grid holds the same compression text as CGA.
  EXPECT_EQ(List(10)[0]->fieldGrid.Value(11), "JPEGB");
  // This encoding writes a tenprint's position directly below the image;
  // the positions of its quality and segment blocks are not the record's.
  const char* positions[] = {"8", "14", "19"};
  // Records 0, 1 and 2 of Type 14 must report positions 8, 14 and 19 both in FGP and in row 13,
  // while HLL in row 6 and the compression in row 11 are the same for all three.
  for (size_t i = 0; i < 3; ++i) {
    const NistRecord& r = *List(14)[i];
    EXPECT_EQ(r.FGP, positions[i]);
    EXPECT_EQ(r.fieldGrid.Value(13), positions[i]);
    EXPECT_EQ(r.fieldGrid.Value(6), "80");
    EXPECT_EQ(r.fieldGrid.Value(11), "JPEGB");
  }
}

// The iris record used to end the read; the Type-99 record after it must be
// there, and the read must finish normally.
TEST_F(SampleTransaction, IrisRecordDoesNotStopTheRead) {
  EXPECT_EQ(List(17).size(), 1u);
  EXPECT_EQ(List(99).size(), 1u);
  // type99record becomes 1 once the Type-99 package has been read.
  EXPECT_EQ(type99record, 1);
  // A single end notice shows that the read ran through every package to its end.
  EXPECT_EQ(notices_, std::vector<std::string>{"ReadXMLnistFile END"});
  EXPECT_TRUE(messages_.empty());
  // An XML read leaves binaryHasChanged at 0 for every record type.
  for (int type : kNistRecordTypes) EXPECT_EQ(NistType(type)->binaryHasChanged, 0) << type;
}

TEST_F(SampleTransaction, QueriesAnswerAfterTheXmlRead) {
  // Only the XML read loaded a transaction.
  EXPECT_EQ(buffer_length, 0);
  // transaction_loaded is 1 even though no binary buffer exists.
  EXPECT_EQ(transaction_loaded, 1);

  EXPECT_EQ(CheckIfRecordTypeExists(4), 1);
  EXPECT_EQ(CheckIfRecordTypeExists(3), 1);
  EXPECT_EQ(CheckIfRecordTypeExists(11), 0);
  std::string value;
  // In these calls the second argument matches the record's IDC (2 for the Type-4 record whose IDC
  // is "02", 8 for Type 10) and the third is a grid row, or -1 to look the field up by its code
  // instead.
  ASSERT_TRUE(ReadRecordTxtField(1, 0, -1, "TCN", value)) << nist_last_error_message;
  EXPECT_EQ(value, "56839");
  // Row 6 of the Type-4 grid is HLL, "80" in the sample.
  ASSERT_TRUE(ReadRecordTxtField(4, 2, 6, "", value)) << nist_last_error_message;
  EXPECT_EQ(value, "80");
  ASSERT_TRUE(ReadRecordTxtField(4, 2, -1, "FGP2", value)) << nist_last_error_message;
  EXPECT_EQ(value, "3");
  ASSERT_TRUE(ReadRecordTxtField(10, 8, 11, "", value)) << nist_last_error_message;
  EXPECT_EQ(value, "JPEGB");
  // After successful queries the last error message holds the engine's no-error text.
  EXPECT_EQ(nist_last_error_message, "OK. No error");
}

TEST_F(SampleTransaction, ASecondReadReplacesTheFirst) {
  std::string error;
  // Reading the same file a second time must replace the records, not append: Type 14 still has 3
  // records and t14FileCount is 3, not 6.
  ASSERT_EQ(ReadXMLnistFileFromPath(kCorpus + "/All-Supported-Records-test-comp.xml", error), 1) << error;
  EXPECT_EQ(List(14).size(), 3u);
  EXPECT_EQ(t14FileCount, 3);
  // A document with no packages still counts as a read, so every type ends absent with an empty
  // list and the Type-1 grid loses its TCN.
  ReadText(Doc(""));
  for (int type : kNistRecordTypes) {
    EXPECT_EQ(NistType(type)->present, 0) << type;
    EXPECT_TRUE(List(type).empty()) << type;
  }
  EXPECT_EQ(StringGridInternal1.Value(9), "");
}

// The XML read replaces the records of a traditional read but leaves its
// buffer to the traditional reader.
TEST_F(XmlReader, XmlReadAfterTraditionalRead) {
  // The traditional read fills the engine's buffer and gives its Type-4 record raw imageData,
  // unlike the XML reader.
  ASSERT_EQ(ReadBinaryNistFile(kCorpus + "/valid1.1.an2"), 1);
  ASSERT_EQ(List(4).size(), 1u);
  ASSERT_NE(List(4)[0]->imageData, nullptr);
  // Saved so the buffer's length can be compared after the XML read.
  const int length = buffer_length;
  ASSERT_GT(length, 0);
  std::string error;
  ASSERT_EQ(ReadXMLnistFileFromPath(kCorpus + "/All-Supported-Records-test-comp.xml", error), 1) << error;
  // Both buffer_length and the buffer's actual size must equal the saved length.
  EXPECT_EQ(buffer_length, length);
  EXPECT_EQ(static_cast<int>(buffer.size()), length);
  ASSERT_EQ(List(4).size(), 1u);
  // The Type-4 record is now the sample's (IDC "02") with no imageData, and row 9 holds the
  // sample's TCN.
  EXPECT_EQ(List(4)[0]->IDC, "02");
  EXPECT_EQ(List(4)[0]->imageData, nullptr);
  EXPECT_EQ(StringGridInternal1.Value(9), "56839");
}

// ---------------------------------------------------------------------------
// Both encodings, with real images

// One transaction written with the given prefix on every child element (the
// package elements keep "itl:"). Images are real sample files.
std::string Transaction(const std::string& p, const std::string& wsq, const std::string& jpeg, const std::string& jp2,
                        const std::string& png) {
  // Every element built through e gets the prefix with a colon, e.g. e("X", "1") with p "v" yields
  // "<v:X>1</v:X>"; nc always uses "nc:", and idc wraps a value in ImageReferenceIdentification
  // and IdentificationID.
  const std::string P = p + ":";
  auto e = [&](const std::string& name, const std::string& body) { return "<" + P + name + ">" + body + "</" + P + name + ">"; };
  auto nc = [&](const std::string& name, const std::string& body) { return "<nc:" + name + ">" + body + "</nc:" + name + ">"; };
  auto idc = [&](const std::string& v) { return e("ImageReferenceIdentification", nc("IdentificationID", v)); };
  std::string x;
  // Fills Type-1 rows 2 to 17 from one Transaction element; the single ContentRecordSummary gives
  // row 3 its one pair, category 2 with IDC 0, after first category 1 and quantity 4.
  x += "<itl:PackageInformationRecord>" + e("RecordCategoryCode", "1") +
       e("Transaction",
         e("TransactionDate", nc("Date", "2015-03-04")) +
             e("TransactionDestinationOrganization",
               e("OrganizationIdentification", nc("IdentificationID", "DEST01")) + nc("OrganizationName", "Dest")) +
             e("TransactionOriginatingOrganization",
               e("OrganizationIdentification", nc("IdentificationID", "ORIG01")) + nc("OrganizationName", "Orig")) +
             e("TransactionUTCDate", nc("DateTime", "2015-03-04T10:00:00Z")) +
             e("TransactionControlIdentification", nc("IdentificationID", "TCN-1")) +
             e("TransactionDomain", e("TransactionDomainName", "NORAM")) +
             e("TransactionImageResolutionDetails",
               e("NativeScanningResolutionValue", "19.69") + e("NominalTransmittingResolutionValue", "19.68")) +
             e("TransactionMajorVersionValue", "05") + e("TransactionMinorVersionValue", "01") +
             e("TransactionCategoryCode", "CAR") +
             e("TransactionContentSummary",
               e("ContentFirstRecordCategoryCode", "1") + e("ContentRecordQuantity", "4") +
                   e("ContentRecordSummary", idc("0") + e("RecordCategoryCode", "2"))) +
             e("TransactionCharacterSetDirectory",
               e("CharacterSetCommonNameCode", "UTF-8") + e("CharacterSetIndexCode", "003") +
                   e("CharacterSetVersionIdentification", nc("IdentificationID", "2.0"))) +
             e("TransactionApplicationProfile",
               e("ApplicationProfileOrganizationName", "Org") + e("ApplicationProfileName", "Profile") +
                   e("ApplicationProfileVersionIdentification", nc("IdentificationID", "1.2")))) +
       "</itl:PackageInformationRecord>\n";
  // A Type-2 package with only an IDC of 0.
  x += "<itl:PackageDescriptiveTextRecord>" + idc("0") + "</itl:PackageDescriptiveTextRecord>\n";
  // The two FingerprintImagePosition elements become FGP1 and FGP2 (7 and 8) and FGP3 is filled
  // with 255; CaptureResolutionCode 0 becomes ISR and the impression category 1 becomes IMP.
  x += "<itl:PackageHighResolutionGrayscaleImageRecord>" + idc("1") +
       e("FingerprintImage", nc("BinaryBase64Object", Base64Wrapped(wsq)) +
                                 e("ImageCaptureDetail", e("CaptureResolutionCode", "0")) +
                                 e("ImageCompressionAlgorithmCode", "1") +
                                 e("ImageHorizontalLineLengthPixelQuantity", "545") +
                                 e("ImageVerticalLineLengthPixelQuantity", "622") +
                                 e("FingerprintImagePosition", e("FingerPositionCode", "7")) +
                                 e("FingerprintImagePosition", e("FingerPositionCode", "8")) +
                                 e("FingerprintImageImpressionCaptureCategoryCode", "1")) +
       "</itl:PackageHighResolutionGrayscaleImageRecord>\n";
  // Type-10 package: its ProcessUTCDate lands in grid row 902 and the JPEG goes into the FaceImage
  // container.
  x += "<itl:PackageFacialAndSMTImageRecord>" + idc("2") +
       e("ProcessAnnotation", e("ProcessUTCDate", nc("DateTime", "2015-03-04T10:05:00Z"))) +
       e("FaceImage", nc("BinaryBase64Object", Base64Wrapped(jpeg)) + e("ImageCompressionAlgorithmText", "JPEGB")) +
       "</itl:PackageFacialAndSMTImageRecord>\n";
  // Latent package with the JP2 image under FrictionRidgeImage, so HLL is "908" and the
  // compression text "JP2".
  x += "<itl:PackageLatentImageRecord>" + idc("3") +
       e("FrictionRidgeImage", nc("BinaryBase64Object", Base64Wrapped(jp2)) +
                                   e("ImageHorizontalLineLengthPixelQuantity", "908") +
                                   e("ImageVerticalLineLengthPixelQuantity", "1007") +
                                   e("ImageCompressionAlgorithmText", "JP2")) +
       "</itl:PackageLatentImageRecord>\n";
  // The user-defined image package becomes a Type-7 record whose compression code "PNG" lands in
  // grid row 8.
  x += "<itl:PackageUserDefinedImageRecord>" + idc("4") +
       e("FingerprintImage", nc("BinaryBase64Object", Base64Wrapped(png)) + e("ImageCompressionAlgorithmCode", "PNG")) +
       "</itl:PackageUserDefinedImageRecord>\n";
  return x;
}

// Runs the same transaction once per element prefix supplied below.
class BothEncodings : public XmlReader, public ::testing::WithParamInterface<const char*> {};

TEST_P(BothEncodings, ReadTheSame) {
  const std::string wsq = ReadFileBytes(kCorpus + "/sample.wsq");
  const std::string jpeg = ReadFileBytes(kCorpus + "/sample.jpg");
  const std::string jp2 = ReadFileBytes(kCorpus + "/img.jp2");
  const std::string png = ReadFileBytes(kCorpus + "/sample-decoded.png");
  // Any missing or empty sample file stops the test before the transaction is built.
  ASSERT_FALSE(wsq.empty() || jpeg.empty() || jp2.empty() || png.empty());
  ReadText(Doc(Transaction(GetParam(), wsq, jpeg, jp2, png)));

  // Row 10 has no element in the built transaction and stays empty; row 15 puts the index code
  // before the name, although the name is written first; row 17 joins destination and originating
  // names with 0x1F.
  const std::pair<int, const char*> type1[] = {
      {2, "0501"},
      {3, "1\x1F" "4\x1E" "2\x1F" "0"},
      {4, "CAR"},
      {5, "2015-03-04"},
      {7, "DEST01"},
      {8, "ORIG01"},
      {9, "TCN-1"},
      {10, ""},
      {11, "19.69"},
      {12, "19.68"},
      {13, "NORAM"},
      {14, "2015-03-04T10:00:00Z"},
      {15, "003\x1F" "UTF-8\x1F" "2.0"},
      {16, "Org\x1F" "Profile\x1F" "1.2"},
      {17, "Dest\x1F" "Orig"},
  };
  // Each row must hold exactly the joined value, separators included.
  for (const auto& [row, value] : type1) EXPECT_EQ(StringGridInternal1.Value(row), value) << "row " << row;

  ASSERT_EQ(List(2).size(), 1u);
  EXPECT_EQ(List(2)[0]->IDC, "0");
  EXPECT_EQ(List(2)[0]->fieldGrid.Value(2), "0");

  ASSERT_EQ(List(4).size(), 1u);
  const NistRecord& t4 = *List(4)[0];
  EXPECT_EQ(t4.IDC, "1");
  EXPECT_EQ(t4.IMP, "1");
  EXPECT_EQ(t4.FGP, "7");
  EXPECT_EQ(t4.FGP1, "7");
  EXPECT_EQ(t4.FGP2, "8");
  EXPECT_EQ(t4.FGP3, "255");
  // CaptureResolutionCode "0" reaches ISR unchanged.
  EXPECT_EQ(t4.ISR, "0");
  EXPECT_EQ(t4.HLL, "545");
  EXPECT_EQ(t4.VLL, "622");
  EXPECT_EQ(t4.GCA, "1");

  ASSERT_EQ(List(10).size(), 1u);
  EXPECT_EQ(List(10)[0]->CGA, "JPEGB");
  EXPECT_EQ(List(10)[0]->fieldGrid.Value(902), "2015-03-04T10:05:00Z");
  ASSERT_EQ(List(13).size(), 1u);
  EXPECT_EQ(List(13)[0]->HLL, "908");
  EXPECT_EQ(List(13)[0]->fieldGrid.Value(11), "JP2");
  ASSERT_EQ(List(7).size(), 1u);
  EXPECT_EQ(List(7)[0]->fieldGrid.Value(8), "PNG");

  // The decoded images are the sample files, byte for byte.
  struct Image {
    int type;
    const std::string& file;
    std::string magic;
  };
  // Each image must begin with the signature bytes given for its format and then equal its sample
  // file byte for byte.
  const Image images[] = {
      {4, wsq, std::string("\xFF\xA0", 2)},
      {10, jpeg, std::string("\xFF\xD8", 2)},
      {13, jp2, std::string("\x00\x00\x00\x0C\x6A\x50\x20\x20", 8)},
      {7, png, std::string("\x89\x50\x4E\x47", 4)},
  };
  for (const Image& im : images) {
    SCOPED_TRACE("Type-" + std::to_string(im.type));
    const NistRecord& r = *List(im.type)[0];
    ASSERT_TRUE(r.imageStream);
    // The length, the leading bytes, the full content and the size ImageBytes reports must all
    // agree with the file.
    EXPECT_EQ(r.imageDataLength, static_cast<int>(im.file.size()));
    EXPECT_EQ(r.imageStream->substr(0, im.magic.size()), im.magic);
    EXPECT_TRUE(*r.imageStream == im.file);
    EXPECT_EQ(r.ImageBytes().size(), im.file.size());
  }
}

// Three unrelated prefixes: child elements are matched the same whatever prefix they carry.
INSTANTIATE_TEST_SUITE_P(Prefixes, BothEncodings, ::testing::Values("ansi-nist", "biom", "x"));

// Tenprint, palm, testing and iris records of the later encoding carry real
// images; they read like latents into the traditional types' grids.
TEST_F(XmlReader, PrintsOfTheLaterEncoding) {
  // PrintsTransaction and kPrintSamples come from the test support header; each sample type must
  // yield exactly one present record.
  ReadText(xml_test::PrintsTransaction());
  for (const xml_test::PrintSample& s : xml_test::kPrintSamples) {
    SCOPED_TRACE("Type-" + std::to_string(s.type));
    ASSERT_EQ(List(s.type).size(), 1u);
    EXPECT_EQ(NistType(s.type)->present, 1);
    const NistRecord& r = *List(s.type)[0];
    EXPECT_EQ(r.IDC, s.idc);
    EXPECT_EQ(r.HLL, s.hll);
    EXPECT_EQ(r.VLL, s.vll);
    EXPECT_EQ(r.CGA, s.cga);
    const std::pair<int, const char*> rows[] = {{2, s.idc}, {6, s.hll}, {7, s.vll}, {11, s.cga}};
    for (const auto& [row, value] : rows) EXPECT_EQ(r.fieldGrid.Value(row), value) << "row " << row;
    const std::pair<int, const char*> codes[] = {{2, "IDC"}, {6, "HLL"}, {7, "VLL"}, {11, "CGA"}};
    for (const auto& [row, code] : codes) EXPECT_EQ(r.fieldGrid.Code(row), code) << "row " << row;
    // These grids have 999 rows even though only a few are filled.
    EXPECT_EQ(r.fieldGrid.RowCount(), 999);
    // The common fields in the rows the type gives them; the quality
    // block's position is not the record's.
    std::map<int, std::string> expected{{2, s.idc}, {6, s.hll},  {7, s.vll},  {8, "1"},
                                        {9, "500"}, {10, "500"}, {11, s.cga}, {12, "8"}};
    // The density value sits in row 22 for Type 17 and in row 16 for each other sample type.
    expected[s.type == 17 ? 22 : 16] = "500";
    if (s.type == 14) {
      expected[3] = "0";
      expected[13] = xml_test::kPrintFingerPosition;
    }
    // Whole maps are compared, so a value in any row not listed here fails the test.
    EXPECT_EQ(r.fieldGrid.Values(), expected);
    const std::string file = ReadFileBytes(kCorpus + "/" + s.file);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(r.imageData, nullptr);
    ASSERT_TRUE(r.imageStream);
    EXPECT_TRUE(*r.imageStream == file);
    EXPECT_EQ(r.imageDataLength, static_cast<int>(file.size()));
  }
  const NistRecord& t14 = *List(14)[0];
  EXPECT_EQ(t14.FGP, xml_test::kPrintFingerPosition);  // not the quality block's position
  EXPECT_EQ(t14.fieldGrid.Value(13), xml_test::kPrintFingerPosition);
  EXPECT_EQ(t14.fieldGrid.Description(13), "Finger position");
  EXPECT_EQ(t14.FGP1, "");  // the hand views are for Types 3 to 6
  // The Type-15 record gets no position, neither in FGP nor in row 13.
  EXPECT_EQ(List(15)[0]->FGP, "");
  EXPECT_EQ(List(15)[0]->fieldGrid.Value(13), "");

  // Queries answer from the same rows.
  std::string value;
  // Queries by row read the same grid: row 13 of Type 14 and row 11 of Type 17.
  ASSERT_TRUE(ReadRecordTxtField(14, 1, 13, "", value)) << nist_last_error_message;
  EXPECT_EQ(value, xml_test::kPrintFingerPosition);
  ASSERT_TRUE(ReadRecordTxtField(17, 4, 11, "", value)) << nist_last_error_message;
  EXPECT_EQ(value, "PNG");
}

// A print package without its image container keeps the defaults; a
// container of another type's name is not read.
TEST_F(XmlReader, PrintsWithoutTheirContainer) {
  // The iris package carries a FingerprintImage container with an image and an HLL of 9; neither
  // is read, because that container does not belong to the iris package.
  ReadText(Doc("<itl:PackageFingerprintImageRecord><biom:ImageReferenceIdentification><nc:IdentificationID>7"
               "</nc:IdentificationID></biom:ImageReferenceIdentification></itl:PackageFingerprintImageRecord>"
               "<itl:PackageIrisImageRecord><biom:FingerprintImage><nc:BinaryBase64Object>QUFB</nc:BinaryBase64Object>"
               "<biom:ImageHorizontalLineLengthPixelQuantity>9</biom:ImageHorizontalLineLengthPixelQuantity>"
               "</biom:FingerprintImage></itl:PackageIrisImageRecord>"));
  for (int type : {14, 17}) {
    SCOPED_TRACE(type);
    const NistRecord& r = *List(type).at(0);
    // HLL and VLL keep the "0" defaults and CGA stays empty, while grid row 6 is empty: the
    // defaults are set in the members, not in the grid.
    EXPECT_EQ(r.HLL, "0");
    EXPECT_EQ(r.VLL, "0");
    EXPECT_EQ(r.CGA, "");
    EXPECT_FALSE(r.imageStream);
    EXPECT_EQ(r.imageDataLength, 0);
    EXPECT_EQ(r.fieldGrid.Value(6), "");
  }
  EXPECT_EQ(List(14)[0]->IDC, "7");
}

// ---------------------------------------------------------------------------
// Reader rules

TEST_F(XmlReader, CommentsAndUnknownElementsArePassedOver) {
  // A comment, a processing instruction, stray text and an unknown element between packages are
  // skipped; the self-closing package still yields a second Type-2 record whose IDC is empty.
  ReadText(Doc("<itl:PackageDescriptiveTextRecord><biom:ImageReferenceIdentification><nc:IdentificationID>1"
               "</nc:IdentificationID></biom:ImageReferenceIdentification></itl:PackageDescriptiveTextRecord>"
               "<!-- between packages --><?pi x?>text<itl:Unknown/>"
               "<itl:PackageDescriptiveTextRecord/>"));
  ASSERT_EQ(List(2).size(), 2u);
  EXPECT_EQ(List(2)[0]->IDC, "1");
  EXPECT_EQ(List(2)[1]->IDC, "");
}

TEST_F(XmlReader, PackageElementsNeedTheirPrefix) {
  // A package under another prefix, under none, or with its name in lower case is not recognised,
  // so no Type-1 or Type-4 record appears and only the end notice is posted.
  ReadText(Doc("<xyz:PackageInformationRecord><biom:Transaction><biom:TransactionCategoryCode>CAR"
               "</biom:TransactionCategoryCode></biom:Transaction></xyz:PackageInformationRecord>"
               "<PackageHighResolutionGrayscaleImageRecord/><itl:packagehighresolutiongrayscaleimagerecord/>"));
  EXPECT_EQ(type1record, 0);
  EXPECT_EQ(StringGridInternal1.Value(4), "");
  EXPECT_EQ(type4record, 0);
  EXPECT_TRUE(List(4).empty());
  EXPECT_EQ(notices_, std::vector<std::string>{"ReadXMLnistFile END"});
}

// Only the character-set step is looked up with its prefix.
TEST_F(XmlReader, PrefixedStepIsMatchedByFullName) {
  // The children use the prefixes "a:" and "b:", yet the index code still reaches row 15.
  ReadText(Doc("<itl:PackageInformationRecord><a:Transaction><a:TransactionCharacterSetDirectory>"
               "<a:CharacterSetIndexCode>003</a:CharacterSetIndexCode>"
               "<a:CharacterSetVersionIdentification><b:IdentificationID>9</b:IdentificationID>"
               "</a:CharacterSetVersionIdentification></a:TransactionCharacterSetDirectory>"
               "</a:Transaction></itl:PackageInformationRecord>"));
  EXPECT_EQ(StringGridInternal1.Value(15), "003");
}

// Rows the traditional encoding holds as several items or subfields.
TEST_F(XmlReader, Type1RowsOfSeveralElements) {
  struct Case {
    const char* name;
    const char* transaction;
    int row;
    const char* expected;
  };
  // Each case is read on its own; the expected values show that major and minor version join in
  // that order whatever their document order, that a missing item leaves an empty slot before its
  // 0x1F, and that text is kept as written.
  const Case cases[] = {
      {"major and minor", "<v:TransactionMajorVersionValue>05</v:TransactionMajorVersionValue>"
                          "<v:TransactionMinorVersionValue>00</v:TransactionMinorVersionValue>", 2, "0500"},
      {"minor first in the file", "<v:TransactionMinorVersionValue>00</v:TransactionMinorVersionValue>"
                                  "<v:TransactionMajorVersionValue>05</v:TransactionMajorVersionValue>", 2, "0500"},
      {"major only", "<v:TransactionMajorVersionValue>05</v:TransactionMajorVersionValue>", 2, "05"},
      {"every summary, type missing",
       "<v:TransactionContentSummary><v:ContentFirstRecordCategoryCode>1</v:ContentFirstRecordCategoryCode>"
       "<v:ContentRecordQuantity>3</v:ContentRecordQuantity>"
       "<v:ContentRecordSummary><v:ImageReferenceIdentification><nc:IdentificationID>07</nc:IdentificationID>"
       "</v:ImageReferenceIdentification></v:ContentRecordSummary>"
       "<v:ContentRecordSummary><v:ImageReferenceIdentification><nc:IdentificationID>08</nc:IdentificationID>"
       "</v:ImageReferenceIdentification></v:ContentRecordSummary></v:TransactionContentSummary>", 3,
       "1\x1F" "3\x1E\x1F" "07\x1E\x1F" "08"},
      {"quantity without summary",
       "<v:TransactionContentSummary><v:ContentFirstRecordCategoryCode>1</v:ContentFirstRecordCategoryCode>"
       "<v:ContentRecordQuantity>3</v:ContentRecordQuantity></v:TransactionContentSummary>", 3, "1\x1F" "3"},
      {"2008 count, first category missing",
       "<v:TransactionContentSummary><v:ContentRecordCount>1</v:ContentRecordCount><v:ContentRecordSummary>"
       "<v:RecordCategoryCode>14</v:RecordCategoryCode></v:ContentRecordSummary></v:TransactionContentSummary>", 3,
       "1\x1F" "1\x1E" "14\x1F"},
      {"agency names", "<v:TransactionDestinationOrganization><nc:OrganizationName>A</nc:OrganizationName>"
                       "</v:TransactionDestinationOrganization><v:TransactionOriginatingOrganization>"
                       "<nc:OrganizationName>B</nc:OrganizationName></v:TransactionOriginatingOrganization>", 17,
       "A\x1F" "B"},
      {"originating agency name only", "<v:TransactionOriginatingOrganization><nc:OrganizationName>B"
                                       "</nc:OrganizationName></v:TransactionOriginatingOrganization>", 17, "\x1F" "B"},
      {"domain without version", "<v:TransactionDomain><v:TransactionDomainName>NORAM</v:TransactionDomainName>"
                                 "</v:TransactionDomain>", 13, "NORAM"},
      {"domain version only", "<v:TransactionDomain><v:DomainVersionNumberIdentification><nc:IdentificationID>7.02"
                              "</nc:IdentificationID></v:DomainVersionNumberIdentification></v:TransactionDomain>", 13,
       "\x1F" "7.02"},
      {"two character sets",
       "<v:TransactionCharacterSetDirectory><v:CharacterSetCommonNameCode>ASCII</v:CharacterSetCommonNameCode>"
       "<v:CharacterSetIndexCode>000</v:CharacterSetIndexCode></v:TransactionCharacterSetDirectory>"
       "<v:TransactionCharacterSetDirectory><v:CharacterSetIndexCode>003</v:CharacterSetIndexCode>"
       "<v:CharacterSetCommonNameCode>UTF-8</v:CharacterSetCommonNameCode></v:TransactionCharacterSetDirectory>", 15,
       "000\x1F" "ASCII\x1E" "003\x1F" "UTF-8"},
      {"two application profiles",
       "<v:TransactionApplicationProfile><v:ApplicationProfileName>P</v:ApplicationProfileName>"
       "</v:TransactionApplicationProfile><v:TransactionApplicationProfile>"
       "<v:ApplicationProfileOrganizationName>O</v:ApplicationProfileOrganizationName>"
       "<v:ApplicationProfileVersionIdentification><nc:IdentificationID>2</nc:IdentificationID>"
       "</v:ApplicationProfileVersionIdentification></v:TransactionApplicationProfile>", 16,
       "\x1F" "P\x1E" "O\x1F\x1F" "2"},
      {"empty date", "<v:TransactionDate><nc:Date/></v:TransactionDate>", 5, ""},
      {"date with children", "<v:TransactionDate><nc:Date><x>1</x></nc:Date></v:TransactionDate>", 5, ""},
      {"blank text kept", "<v:TransactionPriorityValue> </v:TransactionPriorityValue>", 6, " "},
      {"entities", "<v:TransactionCategoryCode>A&amp;B</v:TransactionCategoryCode>", 4, "A&B"},
      {"cdata", "<v:TransactionCategoryCode><![CDATA[<C>]]></v:TransactionCategoryCode>", 4, "<C>"},
      {"latin-1", "<v:TransactionCategoryCode>caf\xC3\xA9 \xE2\x82\xAC</v:TransactionCategoryCode>", 4,
       "caf\xE9 ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is a new document, so each read replaces the previous one's Type-1 row.
    ReadText(Doc(std::string("<itl:PackageInformationRecord><v:Transaction>") + c.transaction +
                 "</v:Transaction></itl:PackageInformationRecord>"));
    EXPECT_EQ(type1record, 1);
    EXPECT_EQ(StringGridInternal1.Value(c.row), c.expected);
  }
}

TEST_F(XmlReader, LaterType1PackageWinsWhereItHasAValue) {
  // The second package sets only the category, so row 4 becomes "B" while row 6 keeps the first
  // package's priority "1".
  ReadText(Doc("<itl:PackageInformationRecord><v:Transaction><v:TransactionCategoryCode>A</v:TransactionCategoryCode>"
               "<v:TransactionPriorityValue>1</v:TransactionPriorityValue></v:Transaction></itl:PackageInformationRecord>"
               "<itl:PackageInformationRecord><v:Transaction><v:TransactionCategoryCode>B</v:TransactionCategoryCode>"
               "</v:Transaction></itl:PackageInformationRecord>"));
  EXPECT_EQ(StringGridInternal1.Value(4), "B");
  EXPECT_EQ(StringGridInternal1.Value(6), "1");
}

// An empty element is a value: it replaces the default.
TEST_F(XmlReader, EmptyElementReplacesDefault) {
  // In the first record an empty HLL element and an empty VLL element each replace the "0" default
  // with ""; the second record has no image container at all.
  ReadText(Doc("<itl:PackageHighResolutionGrayscaleImageRecord><v:FingerprintImage>"
               "<v:ImageHorizontalLineLengthPixelQuantity/><v:ImageVerticalLineLengthPixelQuantity></v:ImageVerticalLineLengthPixelQuantity>"
               "<v:ImageCompressionAlgorithmCode>WSQ</v:ImageCompressionAlgorithmCode>"
               "</v:FingerprintImage></itl:PackageHighResolutionGrayscaleImageRecord>"
               "<itl:PackageHighResolutionGrayscaleImageRecord><v:ImageReferenceIdentification><nc:IdentificationID>3"
               "</nc:IdentificationID></v:ImageReferenceIdentification></itl:PackageHighResolutionGrayscaleImageRecord>"));
  ASSERT_EQ(List(4).size(), 2u);
  // Two Type-4 packages give two records and a file count of 2.
  EXPECT_EQ(t4FileCount, 2);
  const NistRecord& a = *List(4)[0];
  EXPECT_EQ(a.HLL, "");
  EXPECT_EQ(a.VLL, "");
  EXPECT_EQ(a.GCA, "WSQ");  // a name where a number belongs stays as written
  // Without position elements no 255 filling takes place and FGP1 stays empty.
  EXPECT_TRUE(a.FGP1.empty());
  // Without the image container: defaults only.
  const NistRecord& b = *List(4)[1];
  EXPECT_EQ(b.IDC, "3");
  EXPECT_EQ(b.HLL, "0");
  EXPECT_EQ(b.VLL, "0");
  // Grid rows 3 to 8 stay empty even though HLL and VLL hold "0".
  for (int row = 3; row <= 8; ++row) EXPECT_EQ(b.fieldGrid.Value(row), "") << row;
  EXPECT_FALSE(b.imageStream);
}

TEST_F(XmlReader, Base64TextOfAnImage) {
  struct Case {
    const char* name;
    const char* text;
    bool decoded;
    const char* bytes;
  };
  // Whitespace is ignored anywhere, even inside a group of four; padding must be present and at
  // the end, and only the standard alphabet is accepted, so "-", "_" and "*" fail the decode.
  const Case cases[] = {
      {"plain", "Zm9vYmFy", true, "foobar"},
      {"wrapped lines", "\n  Zm9v\r\n\tYmFy\n  ", true, "foobar"},
      {"split inside a quad", "Zm9 vYm Fy", true, "foobar"},
      {"padding", "Zm9vYg==", true, "foob"},
      {"empty", "", true, ""},
      {"bad character", "Zm9v*mFy", false, ""},
      {"url alphabet", "Zm9v-_Fy", false, ""},
      {"missing padding", "Zm9vYg", false, ""},
      {"data after padding", "Zg==Zm9v", false, ""},
      {"padding inside", "Zm=v", false, ""},
      {"too much padding", "Z===", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadText(Doc(std::string("<itl:PackageSignatureImageRecord><v:SignatureImage><nc:BinaryBase64Object>") + c.text +
                 "</nc:BinaryBase64Object></v:SignatureImage></itl:PackageSignatureImageRecord>"));
    // A failed decode leaves no stream and a length of 0 instead of partial bytes.
    ASSERT_EQ(List(8).size(), 1u);  // the record is appended either way
    const NistRecord& r = *List(8)[0];
    if (c.decoded) {
      ASSERT_TRUE(r.imageStream);
      EXPECT_EQ(*r.imageStream, c.bytes);
      EXPECT_EQ(r.imageDataLength, static_cast<int>(std::strlen(c.bytes)));
    } else {
      EXPECT_FALSE(r.imageStream);
      EXPECT_EQ(r.imageDataLength, 0);
    }
  }
}

// out starts as "junk", so a successful decode must replace its content rather than append to it.
TEST(XmlBase64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"}, {"+/+/", "\xFB\xFF\xBF"},
  };
  for (const auto& [text, bytes] : vectors) {
    std::string out = "junk";
    EXPECT_TRUE(XmlBase64Decode(text, out)) << text;
    EXPECT_EQ(out, bytes) << text;
  }
  std::string out;
  // An embedded NUL inside the counted view and bytes outside ASCII both make the decode fail.
  EXPECT_FALSE(XmlBase64Decode(std::string_view("Zm9v\0", 5), out));
  EXPECT_FALSE(XmlBase64Decode("Zm9v\xC3\xA9", out));
}

TEST_F(XmlReader, LaterImageContainerReplacesEarlier) {
  // Two image containers in one package: the later one's bytes and compression win, while a field
  // only the earlier container sets is kept, as the Type-13 HLL of 10 shows.
  ReadText(Doc("<itl:PackageFacialAndSMTImageRecord>"
               "<v:FaceImage><nc:BinaryBase64Object>QUFB</nc:BinaryBase64Object>"
               "<v:ImageCompressionAlgorithmText>JPEGB</v:ImageCompressionAlgorithmText></v:FaceImage>"
               "<v:PhysicalFeatureImage><nc:BinaryBase64Object>QkJC</nc:BinaryBase64Object>"
               "<v:ImageCompressionAlgorithmText>PNG</v:ImageCompressionAlgorithmText></v:PhysicalFeatureImage>"
               "</itl:PackageFacialAndSMTImageRecord>"
               "<itl:PackageLatentImageRecord>"
               "<v:PalmprintImage><v:ImageHorizontalLineLengthPixelQuantity>10</v:ImageHorizontalLineLengthPixelQuantity>"
               "<nc:BinaryBase64Object>QUFB</nc:BinaryBase64Object></v:PalmprintImage>"
               "<v:FrictionRidgeImage><v:ImageVerticalLineLengthPixelQuantity>20</v:ImageVerticalLineLengthPixelQuantity>"
               "<nc:BinaryBase64Object>QkJC</nc:BinaryBase64Object></v:FrictionRidgeImage>"
               "</itl:PackageLatentImageRecord>"));
  const NistRecord& t10 = *List(10).at(0);
  EXPECT_EQ(t10.CGA, "PNG");
  EXPECT_EQ(t10.fieldGrid.Value(11), "PNG");
  // The second container's bytes, "BBB", replace the first's.
  EXPECT_EQ(*t10.imageStream, "BBB");
  const NistRecord& t13 = *List(13).at(0);
  EXPECT_EQ(t13.HLL, "10");
  EXPECT_EQ(t13.VLL, "20");
  EXPECT_EQ(*t13.imageStream, "BBB");
}

TEST_F(XmlReader, VoiceRecordTakesItsDataObject) {
  // The voice package's Base64 object sits inside ProcessAnnotation and still becomes the record's
  // stream; its ProcessUTCDate is plain text and lands in row 902.
  ReadText(Doc("<itl:PackageVoiceDataRecord><v:ImageReferenceIdentification><nc:IdentificationID>5"
               "</nc:IdentificationID></v:ImageReferenceIdentification><v:ProcessAnnotation>"
               "<v:ProcessUTCDate>2020-01-01T00:00:00Z</v:ProcessUTCDate>"
               "<nc:BinaryBase64Object>UklGRg==</nc:BinaryBase64Object></v:ProcessAnnotation>"
               "</itl:PackageVoiceDataRecord><itl:PackageForensicDentalDataRecord><v:ImageReferenceIdentification>"
               "<nc:IdentificationID>6</nc:IdentificationID></v:ImageReferenceIdentification>"
               "</itl:PackageForensicDentalDataRecord>"));
  const NistRecord& t11 = *List(11).at(0);
  EXPECT_EQ(t11.IDC, "5");
  EXPECT_EQ(*t11.imageStream, "RIFF");
  EXPECT_EQ(t11.fieldGrid.Value(902), "2020-01-01T00:00:00Z");
  EXPECT_EQ(t11.HLL, "");  // no geometry defaults for voice records
  const NistRecord& t12 = *List(12).at(0);
  EXPECT_EQ(t12.IDC, "");  // dental packages are never read
  // Both flags are 1 although the Type-12 record received no values.
  EXPECT_EQ(type11record, 1);
  EXPECT_EQ(type12record, 1);
}

// Labels are what the record pages show next to each value.
TEST_F(XmlReader, GridLabelsPerType) {
  // One empty package per type, named by XmlPackageElementName, so each type gets exactly one
  // record whose grid labels can be checked.
  std::string all;
  const int types[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
  for (int type : types) all += std::string("<") + XmlPackageElementName(type) + "/>";
  ReadText(Doc(all));
  struct Label {
    int type, rows, row;
    const char* code;
    const char* description;
  };
  // The two reserved texts differ only in the case of "Not"; Type 10 uses the capitalised one at
  // row 36 and the lower-case one at row 150.
  const char* reservedU = "Reserved for future use only by ANSI/NIST-ITL (Not to be used)";
  const char* reservedL = "Reserved for future use only by ANSI/NIST-ITL (not to be used)";
  const Label labels[] = {
      {4, 9, 4, "FGP", "Finger position"},
      {7, 1000, 8, "8", "User-defined field"},
      {7, 1000, 999, "999", "User-defined field"},
      {8, 8, 1, "LEN", "Logical Record Length"},
      {8, 8, 4, "SRT", "Signature representation type"},
      {10, 999, 32, "3DF", "3d facial feature points"},
      {10, 999, 36, "36", reservedU},
      {10, 999, 150, "150", reservedL},
      {10, 999, 500, "500", "User-defined field"},
      {10, 999, 950, "950", reservedU},
      {10, 999, 996, "HAS", "HASH"},
      {11, 999, 1, "record_header", "record_header"},
      {11, 999, 4, "SRC", "Source agency; //SRC"},
      {11, 999, 100, "100", "User-defined field"},
      {11, 999, 903, "903", reservedU},
      {11, 999, 998, "998", reservedU},
      {12, 999, 1, "record_header", "record header"},
      {12, 999, 990, "T10C", "Type-10 record cross-reference"},
      {12, 999, 997, "997", reservedU},
      {3, 9, 8, "GCA", "Grayscale compression algorithm"},
      {5, 9, 4, "FGP", "Finger position"},
      {6, 9, 6, "HLL", "Horizontal line length"},
      {9, 999, 12, "MRC", "Minutiae and ridge count data"},
      {13, 999, 3, "IMP", "Impression type"},
      {13, 999, 13, "FGP", "Finger / Palm position"},
      {14, 999, 13, "FGP", "Finger position"},
      {14, 999, 250, "250", "User-defined field"},
      {15, 999, 13, "PLP", "Palmprint position"},
      {16, 999, 11, "CGA", "Compression Algorithm"},
      {17, 999, 6, "HLL", "Horizontal Line Length"},
      {99, 999, 6, "HLL", "Horizontal line length"},
      {18, 999, 2, "IDC", "Image designation character"},
  };
  for (const Label& l : labels) {
    SCOPED_TRACE("Type-" + std::to_string(l.type) + " row " + std::to_string(l.row));
    ASSERT_EQ(List(l.type).size(), 1u);
    const FieldGrid& g = List(l.type)[0]->fieldGrid;
    EXPECT_EQ(g.RowCount(), l.rows);
    EXPECT_EQ(g.Code(l.row), l.code);
    EXPECT_EQ(g.Description(l.row), l.description);
  }
  // Where the XML grid is the traditional one, the record shares its table.
  for (int type : {3, 4, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16, 17}) {
    // Pointer equality: these grids point at the traditional label table instead of holding a
    // copy, and have the same row count.
    EXPECT_EQ(List(type)[0]->fieldGrid.Labels(), NistGridLabels(type)) << type;
    EXPECT_EQ(List(type)[0]->fieldGrid.RowCount(), NistGridRows(type)) << type;
  }
  // Type 7's labels are numbered from row 0, so row 0's code is "0".
  EXPECT_EQ(List(7)[0]->fieldGrid.Labels()->code[0], "0");
  EXPECT_EQ(List(99)[0]->HLL, "0");
  // Type 99 gets the "0" HLL default, Type 12 none.
  EXPECT_EQ(List(12)[0]->HLL, "");
}

TEST_F(XmlReader, Type2GridFollowsTheTemplate) {
  // The IDC is UTF-8 for é and is stored as the Latin-1 byte 0xE9, both in IDC and in grid row 2.
  ReadText(Doc("<itl:PackageDescriptiveTextRecord><v:ImageReferenceIdentification><nc:IdentificationID>\xC3\xA9"
               "</nc:IdentificationID></v:ImageReferenceIdentification><v:UserDefinedDescriptiveText>x"
               "</v:UserDefinedDescriptiveText></itl:PackageDescriptiveTextRecord>"));
  const NistRecord& r = *List(2).at(0);
  EXPECT_EQ(r.IDC, "\xE9");
  EXPECT_EQ(r.fieldGrid.Value(2), "\xE9");
  EXPECT_EQ(r.fieldGrid.RowCount(), StringGridInternal2_template.rows());
  // The user-defined element follows IDC, its path as the row's note.
  EXPECT_EQ(r.fieldGrid.Values(), (std::map<int, std::string>{{2, "\xE9"}, {3, "x"}}));
  // Row 3's note is the element's prefixed name as written in the document.
  EXPECT_EQ(r.fieldGrid.Note(3), "v:UserDefinedDescriptiveText");
}

TEST_F(XmlReader, EmptyRootResetsWithoutRecords) {
  ReadText(Doc("<itl:PackageDescriptiveTextRecord/>"));
  ASSERT_EQ(List(2).size(), 1u);
  // A default-constructed pugi::xml_node is an empty handle; reading it clears the transaction but
  // appends nothing.
  ReadXMLnistFile(pugi::xml_node(), -1);
  EXPECT_TRUE(List(2).empty());
  EXPECT_EQ(type2record, 0);
  // The empty-root read posts no end notice and leaves transaction_loaded at 0.
  EXPECT_TRUE(notices_.size() == 1u);  // only the first read's
  EXPECT_EQ(transaction_loaded, 0);
  for (int type : kNistRecordTypes) EXPECT_EQ(NistType(type)->binaryHasChanged, 0) << type;
}

TEST_F(XmlReader, RecordReadersIgnoreAnEmptyNode) {
  ReadText(Doc(""));
  // Each record reader receives an empty node and must return without appending a record.
  ReadXMLrecord2(pugi::xml_node());
  ReadXMLrecord4(pugi::xml_node());
  ReadXMLrecord99(pugi::xml_node());
  EXPECT_TRUE(List(2).empty());
  EXPECT_TRUE(List(4).empty());
  EXPECT_TRUE(List(99).empty());
}

TEST(XmlLatin1, Conversion) {
  // A code point up to U+00FF maps to its single byte; anything above, a cut-short sequence or an
  // invalid byte becomes "?", one per character for a valid sequence and one per byte for an
  // invalid one.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"\xC3\xA9\xC3\xBF", "\xE9\xFF"},
      {"\xC4\x80", "?"},          // U+0100
      {"\xF0\x9F\x98\x80!", "?!"},  // outside the BMP
      {"\xC3", "?"},              // cut short
      {"\xFF\xFE", "??"},
      {"\xC0\xAF", "??"},         // overlong
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(XmlUtf8ToLatin1(in), out);
}

// ---------------------------------------------------------------------------
// Documents that are not well-formed

TEST_F(XmlReader, MalformedDocumentGivesParseErrorAndKeepsTheEngine) {
  // A valid read first, so each failed parse can be shown to leave this record in place.
  ReadText(Doc("<itl:PackageDescriptiveTextRecord/>"));
  ASSERT_EQ(List(2).size(), 1u);
  notices_.clear();

  // Empty input, mismatched and unclosed tags, plain text, an embedded NUL, a document with no
  // root element and an unterminated comment.
  const std::string cases[] = {
      "",
      "<a><b></a>",
      "<a>",
      "not xml at all",
      std::string("<a>\0</a>", 8),
      "<?xml version=\"1.0\"?><!-- only a comment -->",
      "<a><!-- open",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_EQ(ReadXMLnistFileFromMemory(text.data(), text.size(), error), 0);
    // The message starts with the offset prefix and also gives a line number.
    EXPECT_EQ(error.rfind("Error: XML parse error at offset ", 0), 0u) << error;
    EXPECT_NE(error.find("(line "), std::string::npos);
    EXPECT_EQ(List(2).size(), 1u);
  }
  // No failed parse posts the end notice.
  EXPECT_TRUE(notices_.empty());

  std::string error;
  EXPECT_EQ(ReadXMLnistFileFromMemory("<a>\n<b>\n</a>", 12, error), 0);
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  EXPECT_NE(error.find("Start-end tags mismatch"), std::string::npos) << error;
  // A null pointer with size 0 is a failure, and a missing file gets its own message before the
  // path.
  EXPECT_EQ(ReadXMLnistFileFromMemory(nullptr, 0, error), 0);
  EXPECT_EQ(ReadXMLnistFileFromPath(kCorpus + "/no-such-file.xml", error), 0);
  EXPECT_EQ(error.rfind("Error: file not found. Unable to read file:\n", 0), 0u) << error;
}

TEST_F(XmlReader, DeepAndWideDocumentsAreHandled) {
  std::string deep;
  // 20000 nested Transaction elements inside one Type-1 package, then 20000 sibling packages: both
  // the depth and the width must be read completely, one Type-2 record per sibling.
  for (int i = 0; i < 20000; ++i) deep += "<biom:Transaction>";
  for (int i = 0; i < 20000; ++i) deep += "</biom:Transaction>";
  std::string wide;
  for (int i = 0; i < 20000; ++i) wide += "<itl:PackageDescriptiveTextRecord/>";
  ReadText(Doc("<itl:PackageInformationRecord>" + deep + "</itl:PackageInformationRecord>" + wide));
  EXPECT_EQ(type1record, 1);
  EXPECT_EQ(List(2).size(), 20000u);
}

}  // namespace

// NistReadXmlDocument reads into its own NistTransaction instead of the engine's globals, with a
// cancel flag it checks and a counter of packages read.
TEST(XmlReadControl, CountsPackagesAndStopsWhenAsked) {
  const std::string bytes = ReadFileBytes(kCorpus + "/All-Supported-Records-test-comp.xml");
  // Skipped when the sample cannot be read, since every count below depends on it.
  if (bytes.empty()) GTEST_SKIP() << "sample missing";
  std::atomic<bool> cancel{false};
  std::atomic<int> read{0};
  NistTransaction whole;
  std::string error;
  ASSERT_TRUE(NistReadXmlDocument(bytes.data(), bytes.size(), NistLimits{}, whole, error, {&cancel, &read})) << error;
  // Type 1 has no list, so it contributes through the present flag of types[0]; every other type
  // adds its list size, and the sum must equal the counter.
  int records = whole.types[0].present;
  for (int type : kNistRecordTypes)
    if (type != 1) records += static_cast<int>(whole.Type(type)->list.size());
  EXPECT_EQ(read.load(), records);
  EXPECT_FALSE(whole.partial);

  // With the flag already set when the read starts, no package is read, the result is marked
  // partial, and the call still returns true.
  cancel = true;
  read = 0;
  NistTransaction stopped;
  ASSERT_TRUE(NistReadXmlDocument(bytes.data(), bytes.size(), NistLimits{}, stopped, error, {&cancel, &read}));
  EXPECT_EQ(read.load(), 0);
  EXPECT_TRUE(stopped.partial);
  EXPECT_TRUE(stopped.Type(4)->list.empty());
}
