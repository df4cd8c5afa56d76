// The command-line tool as a user runs it: exit statuses, the JSON shape,
// decode hashes against the raw pixels, and export.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "nist_engine.h"
#include "transaction_builder.h"
#include "vazi_version.h"

namespace {

// Exit status and standard output of one run. status stays -1 when the tool could not be started
// or did not exit normally.
struct CliRun {
  int status = -1;
  std::string out;
};

std::string Corpus(const char* name) { return std::string(VAZI_CORPUS_DIR) + "/" + name; }

// Standard output and standard error apart.
struct CliOutput {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs VAZI_CLI through the shell with args appended unquoted, so they are split into words as on
// a typed command line. Standard output is read from the pipe in 4096-byte chunks until end of
// file. Standard error goes to a temporary file named by the process id, which is read back and
// removed. pclose returns a wait status: a normal exit gives its code and a signal gives -1.
CliOutput CliBoth(const std::string& args) {
  const std::string errFile = ::testing::TempDir() + "cli_err_" + std::to_string(getpid()) + ".txt";
  const std::string command = std::string(VAZI_CLI) + " " + args + " 2>" + errFile;
  CliOutput r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), p)) > 0) r.out.append(chunk.data(), n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // Standard error is read only after pclose, when the tool has exited and the file is complete.
  std::ifstream in(errFile, std::ios::binary);
  r.err.assign(std::istreambuf_iterator<char>(in), {});
  std::remove(errFile.c_str());
  return r;
}

// CliBoth with standard error dropped, for tests that only look at the output and the status.
CliRun Cli(const std::string& args) {
  CliOutput both = CliBoth(args);
  CliRun r;
  r.status = both.status;
  r.out = std::move(both.out);
  return r;
}

}  // namespace

// 2 stands for usage errors and unreadable files, 0 for success, and 1 for a file that was read
// but is malformed, here an unclosed XML element.
TEST(Cli, ExitStatuses) {
  EXPECT_EQ(Cli("").status, 2);
  EXPECT_EQ(Cli("frobnicate x").status, 2);
  EXPECT_EQ(Cli("dump /nonexistent/file.an2").status, 2);
  EXPECT_EQ(Cli("dump " + Corpus("sign_vec.an2")).status, 0);

  const std::string bad = ::testing::TempDir() + "cli_bad.xml";
  std::ofstream(bad) << "<itl:NISTBiometricInformationExchangePackage><unclosed>";
  EXPECT_EQ(Cli("dump --json " + bad).status, 1);
}

TEST(Cli, VersionIsOneLineAndSuccess) {
  const CliRun r = Cli("--version");
  EXPECT_EQ(r.status, 0);
  // The version macro joins the literal at compile time; the output is exactly one line ending in
  // a newline.
  EXPECT_EQ(r.out, "vazizidiru-cli " VAZI_VERSION "\n");
  // Only alone: with a command it is a usage error like any unknown word.
  EXPECT_EQ(Cli("--version dump " + Corpus("sign_vec.an2")).status, 2);
}

// The JSON is checked by substring rather than parsed, so spacing such as ": " and ", " is part of
// what is tested.
TEST(Cli, JsonShape) {
  const CliRun r = Cli("dump --json " + Corpus("type4-slaps.an2k"));
  ASSERT_EQ(r.status, 0);
  const std::string& j = r.out;
  EXPECT_NE(j.find("\"file\": \"type4-slaps.an2k\""), std::string::npos);
  EXPECT_NE(j.find("\"encoding\": \"traditional\""), std::string::npos);
  EXPECT_NE(j.find("\"types\": [1, 2, 4]"), std::string::npos);
  EXPECT_NE(j.find("\"9\": \"jck t4 slaps\""), std::string::npos);
  // Separators are escaped, the CNT keeps them.
  EXPECT_NE(j.find("\"3\": \"1\\u001f5\\u001e2\\u001f00"), std::string::npos);
  // Record entries begin with type, index and idc in that order; the fourth Type-4, at index 3,
  // has IDC 4.
  EXPECT_NE(j.find("{\"type\": 4, \"index\": 3, \"idc\": \"4\""), std::string::npos);
  EXPECT_NE(j.find("\"bitmap\": {\"width\": 1608, \"height\": 1000}"), std::string::npos);
  EXPECT_NE(j.find("\"messages\": []"), std::string::npos);
  // Keys come in the documented order.
  EXPECT_LT(j.find("\"file\""), j.find("\"encoding\""));
  EXPECT_LT(j.find("\"types\""), j.find("\"type1\""));
  EXPECT_LT(j.find("\"records\""), j.find("\"messages\""));

  const CliRun xml = Cli("dump --json " + Corpus("All-Supported-Records-test-comp.xml"));
  ASSERT_EQ(xml.status, 0);
  EXPECT_NE(xml.out.find("\"encoding\": \"xml\""), std::string::npos);
  // The XML reader's messages reach the JSON, and "ReadXMLnistFile END" is one of them.
  EXPECT_NE(xml.out.find("ReadXMLnistFile END"), std::string::npos);
  // Each XML record and the Type-1 package carry their tree; the added keys
  // come after the documented ones.
  EXPECT_NE(xml.out.find("\"type1_xml\": [{\"depth\": 0, \"name\": \"itl:PackageInformationRecord\", \"text\": \"\"}"),
            std::string::npos);
  EXPECT_LT(xml.out.find("\"type1\""), xml.out.find("\"type1_xml\""));
  EXPECT_LT(xml.out.find("\"type1_xml\""), xml.out.find("\"records\""));
  EXPECT_NE(xml.out.find("{\"depth\": 2, \"name\": \"nc:BinaryBase64Object\", \"text\": \"(114 bytes of Base64 data)\"}"),
            std::string::npos);
  EXPECT_NE(xml.out.find("\"notes\": {\"3\": \"itl:UserDefinedDescriptiveText\"}, \"xml\": ["), std::string::npos);
  EXPECT_NE(xml.out.find("\"2\": \"0400\""), std::string::npos);
  // The traditional file has no XML trees, so neither added key appears in its dump.
  EXPECT_EQ(j.find("\"xml\""), std::string::npos);
  EXPECT_EQ(j.find("\"type1_xml\""), std::string::npos);
}

TEST(Cli, PlainDumpListsThePackagesOfXmlRecords) {
  const CliRun r = Cli("dump " + Corpus("All-Supported-Records-test-comp.xml"));
  ASSERT_EQ(r.status, 0);
  // The plain dump shows separators as <US> and <RS> and indents each XML element two spaces
  // deeper than its parent.
  EXPECT_NE(r.out.find("Type-9 #0 IDC 07\n  9.002 IDC = 07\n"), std::string::npos);
  EXPECT_NE(r.out.find("  9.012 MRC = 1<US>04862839048<US>1<US>B<US>2,6<US>8,3<RS>"), std::string::npos);
  EXPECT_NE(r.out.find("  XML:\n    itl:PackageMinutiaeRecord\n      ansi-nist:RecordCategoryCode = 09\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\n            ansi-nist:PositionHorizontalCoordinateValue = 0486\n"), std::string::npos);
  // A traditional Type-9 dump has no XML section.
  EXPECT_EQ(Cli("dump " + Corpus("type9.an2k")).out.find("XML:"), std::string::npos);
}

TEST(Cli, DecodeHashesTheRawPixels) {
  // Uncompressed gray: the hash must be FNV-1a over the record's own bytes.
  ASSERT_EQ(ReadBinaryNistFile(Corpus("type3.an2k")), 1);
  const NistRecord& r = *list_type3_low_resolution_grayscale_fingerprint_image.at(0);
  // For each byte the hash is xored and then multiplied, with the byte taken as unsigned char so
  // that values above 127 are not sign-extended into the xor. ReadBinaryNistFile fills the
  // engine's record list read just above.
  uint64_t h = 1469598103934665603ull;
  for (const char c : r.ImageBytes()) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char expected[64];
  // The expected line gives the label, width x height and the 64-bit hash as 16 zero-padded hex
  // digits.
  std::snprintf(expected, sizeof expected, "type3-0 402x376 %016llx\n", static_cast<unsigned long long>(h));
  EXPECT_EQ(Cli("decode " + Corpus("type3.an2k")).out, expected);
}

TEST(Cli, ExportWritesGrayPngs) {
  const std::string dir = ::testing::TempDir() + "cli_export";
  const CliRun r = Cli("export " + Corpus("type4-slaps.an2k") + " " + dir);
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(dir + "/type4-3.png"), std::string::npos);
  const QImage png(QString::fromStdString(dir + "/type4-0.png"));
  ASSERT_FALSE(png.isNull());
  // PNG stores resolution as whole pixels per metre, so the 19.69 px/mm of NSR becomes about
  // 19690, hence the tolerance.
  EXPECT_EQ(png.size(), QSize(1608, 1000));
  EXPECT_EQ(png.format(), QImage::Format_Grayscale8);
  EXPECT_NEAR(png.dotsPerMeterX(), 19690, 10);  // NSR 19.69 pixels per mm
}

// --bmp writes the same pixels as BMP (8-bit gray, the resolution in its
// header); --original the stored data byte for byte, named by its content.
TEST(Cli, ExportAsBmpOrAsTheOriginalData) {
  const std::string dir = ::testing::TempDir() + "cli_export_forms";
  ASSERT_EQ(Cli("export " + Corpus("type4-slaps.an2k") + " " + dir + "/png").status, 0);
  const CliRun bmp = Cli("export " + Corpus("type4-slaps.an2k") + " " + dir + "/bmp --bmp");
  ASSERT_EQ(bmp.status, 0);
  EXPECT_NE(bmp.out.find(dir + "/bmp/type4-2.bmp"), std::string::npos);
  const QImage fromBmp(QString::fromStdString(dir + "/bmp/type4-2.bmp"));
  const QImage fromPng(QString::fromStdString(dir + "/png/type4-2.png"));
  ASSERT_FALSE(fromBmp.isNull());
  EXPECT_EQ(fromBmp.depth(), 8);
  // The BMP may load in another 8-bit format, and QImage equality compares formats too, so it is
  // converted to Grayscale8 before its pixels are compared with the PNG.
  EXPECT_EQ(fromBmp.convertToFormat(QImage::Format_Grayscale8), fromPng);
  EXPECT_EQ(fromBmp.dotsPerMeterX(), fromPng.dotsPerMeterX());

  // Each case names the file, the name --original gives its data (with an extension chosen by
  // content) and the expected byte size.
  const struct {
    const char* file;
    const char* written;
    long size;
  } cases[] = {
      {"type4-slaps.an2k", "type4-1.wsq", 27765},
      {"type_6_wvu.an2", "type6-0.tif", 32152},
      {"valid1.7.an2", "type14-0.jpg", 28916},
      {"valid1.10.an2", "type17-0.bin", 121203},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string out = dir + "/original";
    const CliRun r = Cli("export " + Corpus(c.file) + " " + out + " --original");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(out + "/" + c.written + "\n"), std::string::npos) << r.out;
    QFile written(QString::fromStdString(out + "/" + c.written));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray data = written.readAll();
    EXPECT_EQ(data.size(), c.size);
    // The record's bytes are in the transaction file itself.
    QFile transaction(QString::fromStdString(Corpus(c.file)));
    ASSERT_TRUE(transaction.open(QIODevice::ReadOnly));
    // contains() confirms that the export is an exact slice of the transaction file, not a
    // re-encoding.
    EXPECT_TRUE(transaction.readAll().contains(data));
  }
  // --original excludes both --bmp and --minutiae; either pairing is a usage error.
  EXPECT_EQ(Cli("export " + Corpus("type4-slaps.an2k") + " " + dir + " --original --bmp").status, 2);
  EXPECT_EQ(Cli("export " + Corpus("type4-slaps.an2k") + " " + dir + " --original --minutiae").status, 2);
}

// The same lines, messages and status whatever the number of workers.
TEST(Cli, DecodeAndExportGiveTheSameForAnyWorkers) {
  // Each file is decoded with one worker as the reference. Two workers, three in the attached form
  // "-j3", eight, and the default count must give identical output, errors and status.
  for (const char* file : {"type_6_wvu.an2", "type4-slaps.an2k", "valid1.11.an2", "type_5_wvu.an2",
                           "All-Supported-Records-test-comp.xml"}) {
    SCOPED_TRACE(file);
    const CliOutput serial = CliBoth("decode -j 1 " + Corpus(file));
    EXPECT_EQ(serial.status, 0);
    for (const std::string& j : {std::string("-j 2 "), std::string("-j3 "), std::string("-j 8 "), std::string()}) {
      const CliOutput other = CliBoth("decode " + j + Corpus(file));
      EXPECT_EQ(other.status, serial.status) << j;
      EXPECT_EQ(other.out, serial.out) << j;
      EXPECT_EQ(other.err, serial.err) << j;
    }
  }
  const std::string dir = ::testing::TempDir() + "cli_export_j";
  const CliOutput one = CliBoth("export -j 1 " + Corpus("valid1.9.an2") + " " + dir + "1");
  const CliOutput four = CliBoth("export -j 4 " + Corpus("valid1.9.an2") + " " + dir + "4");
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(four.status, 0);
  EXPECT_EQ(one.err, four.err);
  EXPECT_NE(one.out.find(dir + "1/type7-0.png"), std::string::npos);
  // The two export runs write to separate folders, dir1 and dir4, so their PNGs can be compared
  // pixel for pixel.
  const QImage a(QString::fromStdString(dir + "1/type7-0.png")), b(QString::fromStdString(dir + "4/type7-0.png"));
  EXPECT_EQ(a.size(), QSize(2000, 2000));
  EXPECT_TRUE(a == b);

  // Zero, a non-number, a missing count, 65, a negative and a fraction are all usage errors, while
  // 8 above is accepted.
  for (const char* bad : {"-j 0", "-j x", "-j", "-j 65", "-j -2", "-j 1.5"})
    EXPECT_EQ(Cli(std::string("decode ") + bad + " " + Corpus("type3.an2k")).status, 2) << bad;
}

TEST(Cli, DumpJsonAddsTheNotices) {
  const CliRun r = Cli("dump --json " + Corpus("type_5_wvu.an2"));
  ASSERT_EQ(r.status, 0);
  const std::string note =
      "\"Type-5 record #3 (IDC 4): labelled uncompressed binary, the data is a TIFF (CCITT G3) image; shown from its "
      "data\"";
  // Both lists must exist with messages first; the note is then searched from the start of each.
  const size_t messages = r.out.find("\"messages\": [");
  const size_t notices = r.out.find("\"notices\": [");
  ASSERT_NE(messages, std::string::npos);
  ASSERT_NE(notices, std::string::npos);
  EXPECT_LT(messages, notices);
  // In both lists: every message stays in messages.
  EXPECT_NE(r.out.find(note, messages), std::string::npos);
  EXPECT_NE(r.out.find(note, notices), std::string::npos);
  EXPECT_NE(r.out.find("\"bitmap\": {\"width\": 400, \"height\": 375}"), std::string::npos);
  // With no notices the list is empty and is the last key of the document.
  EXPECT_NE(Cli("dump --json " + Corpus("type4-slaps.an2k")).out.find("\"notices\": []\n}"), std::string::npos);
}

// Voice and dental records carry data but no picture: no command tries one.
TEST(Cli, RecordsWithoutPicturesAreNotDecoded) {
  using namespace tb;
  // The file name carries the process id, and the file is removed at the end.
  const std::string file = ::testing::TempDir() + "cli_voice_" + std::to_string(getpid()) + ".an2";
  const std::string gray(6, '\x40');
  // The Type-11 and Type-12 records hold arbitrary bytes; the Type-4 is a 3x2 image of six gray
  // bytes.
  std::ofstream(file, std::ios::binary) << Type1({{11, "1"}, {12, "2"}, {4, "3"}})
                                        << Tagged(11, {{2, "1"}, {999, "RIFF....WAVE"}})
                                        << Tagged(12, {{2, "2"}, {999, "dental chart"}})
                                        << Fingerprint(4, 3, gray, 3, 2, 0);
  const CliOutput r = CliBoth("decode " + file);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("type4-0 3x2 ", 0), 0u) << r.out;
  // Exactly one line comes out: only the Type-4 is decoded, and nothing reaches standard error.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  std::remove(file.c_str());
}

// check: one line per finding, or JSON; 1 with an error, 0 with warnings only,
// 2 when the file cannot be read or the arguments are wrong.
TEST(Cli, CheckExitStatusesAndForms) {
  // Missing or extra arguments, a missing file and a folder are all status 2.
  EXPECT_EQ(Cli("check").status, 2);
  EXPECT_EQ(Cli("check a b").status, 2);
  EXPECT_EQ(Cli("check /nonexistent/file.an2").status, 2);
  EXPECT_EQ(Cli("check " + ::testing::TempDir()).status, 2);  // a folder

  const CliRun clean = Cli("check " + Corpus("type4-slaps.an2k"));
  EXPECT_EQ(clean.status, 0);
  // A file with no finding worse than info still prints it, giving severity, code, type, index,
  // field and byte offset.
  EXPECT_EQ(clean.out, "info VERSION type 1 #0 1.002 @16: Version 0400: ANSI/NIST-ITL 1-2007\n");

  const CliRun warned = Cli("check " + Corpus("type9-15.an2k"));
  // Warnings alone keep status 0.
  EXPECT_EQ(warned.status, 0);
  EXPECT_NE(warned.out.find("warning IDC_MISMATCH type 9 #0 9.002 @2544560: The record's IDC is 01, but its CNT entry "
                            "lists IDC 03\n"),
            std::string::npos);

  const CliRun failed = Cli("check --json " + Corpus("type9-13.an2k"));
  EXPECT_EQ(failed.status, 1);
  // The JSON opens with the file name and then the findings list, each finding carrying the same
  // location keys.
  EXPECT_EQ(failed.out.rfind("{\n  \"file\": \"type9-13.an2k\",\n  \"findings\": [\n", 0), 0u);
  EXPECT_NE(failed.out.find("{\"severity\": \"error\", \"code\": \"FOREIGN_TAG\", \"type\": 9, \"index\": 0, "
                            "\"idc\": \"00\", \"field\": \"13.005\", \"offset\": 244, \"message\": "),
            std::string::npos);

  // A hostile file is checked, not refused; an empty one too.
  const std::string empty = ::testing::TempDir() + "cli_empty.an2";
  std::ofstream(empty).close();
  const CliRun nothing = Cli("check " + empty);
  // An empty file is still checked: it gives status 1 with a TRUNCATED error at offset 0, not the
  // status 2 of an unreadable file.
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.out, "error TRUNCATED @0: The file is empty\n");

  const std::string bad = ::testing::TempDir() + "cli_check_bad.xml";
  std::ofstream(bad) << "<itl:NISTBiometricInformationExchangePackage><unclosed>";
  const CliRun xml = Cli("check --json " + bad);
  EXPECT_EQ(xml.status, 1);
  // A finding about the document as a whole carries null for every location key.
  EXPECT_NE(xml.out.find("\"code\": \"NOT_WELL_FORMED\", \"type\": null, \"index\": null, \"idc\": null, "
                         "\"field\": null, \"offset\": null"),
            std::string::npos);
}

// The XML encoding gets the checks that apply to its model; no byte offsets.
TEST(Cli, CheckXmlHasNoOffsets) {
  const CliRun r = Cli("check " + Corpus("All-Supported-Records-test-comp.xml"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("error IMAGE_UNDECODABLE type 4 #0: The image data (114 bytes, WSQ) could not be decoded\n"),
            std::string::npos);
  // No finding of the XML encoding carries a byte offset.
  EXPECT_EQ(r.out.find(" @"), std::string::npos);
}

TEST(Cli, JsonMinutiaeOfType9Records) {
  // The latent of type9-13 has IDC 00 like its Type-9: 19.7 px/mm, 357 rows.
  const CliRun r = Cli("dump --json " + Corpus("type9-13.an2k"));
  ASSERT_EQ(r.status, 0);
  // 26 and 216.34 are the first minutia of type9-13 placed on its 19.7 px/mm latent: 1.32 × 19.7
  // and 357 - 7.14 × 19.7. ridge_counts lists neighbour and count pairs.
  EXPECT_NE(r.out.find("\"minutiae\": {\"format\": \"standard\", \"codings\": [\"standard\"], "
                       "\"image\": {\"type\": 13, \"idc\": \"0\"}, \"units\": \"pixels\", \"points\": "
                       "[{\"index\": 1, \"x\": 26, \"y\": 216.34, \"theta\": 248, \"kind\": \"ending\", "
                       "\"quality\": 0, \"ridge_counts\": [[2, 1], [0, 0]"),
            std::string::npos)
      << r.out.substr(r.out.find("\"minutiae\""), 400);
  // Existing keys keep their places; the new one comes after them.
  EXPECT_NE(r.out.find("\"image_bytes\": 0, \"minutiae\": {"), std::string::npos);

  const CliRun v14 = Cli("dump --json " + Corpus("valid1.14.an2"));
  // Without an image the units switch to 0.01 mm and the raw numbers are printed.
  EXPECT_NE(v14.out.find("\"image\": null, \"units\": \"0.01 mm\", \"points\": [{\"index\": 1, \"x\": 2500, "
                         "\"y\": 2500, \"theta\": 0, \"kind\": \"ending\", \"quality\": 2"),
            std::string::npos);
  EXPECT_NE(v14.out.find("\"cores\": [{\"x\": 2500, \"y\": 2500}]"), std::string::npos);
  // Records without minutiae get no minutiae key.
  EXPECT_EQ(Cli("dump --json " + Corpus("type4-slaps.an2k")).out.find("\"minutiae\""), std::string::npos);

  const CliRun plain = Cli("dump " + Corpus("valid1.14.an2"));
  EXPECT_NE(plain.out.find("  minutiae: standard (field 9.012), 1 points, 1 cores, 1 deltas, "
                           "No image record with IDC 02 in this transaction\n"),
            std::string::npos);
}

TEST(Cli, ExportMinutiaeDrawsOnThePrint) {
  const std::string dir = ::testing::TempDir() + "cli_export_minutiae";
  const CliRun r = Cli("export " + Corpus("type9-13.an2k") + " " + dir + " --minutiae");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(dir + "/type13-0-minutiae.png"), std::string::npos);
  const QImage plain(QString::fromStdString(dir + "/type13-0.png"));
  const QImage overlay(QString::fromStdString(dir + "/type13-0-minutiae.png"));
  ASSERT_EQ(overlay.size(), plain.size());
  // The first minutia sits at (26, 216); its mark is coloured there, while a
  // corner far from every minutia keeps the print's gray.
  bool coloured = false;
  // Scans an 11x11 window around the first minutia for any pixel whose three channels differ, that
  // is, any pixel that is not gray.
  for (int dy = -5; dy <= 5; ++dy)
    for (int dx = -5; dx <= 5; ++dx) {
      const QRgb c = overlay.pixel(26 + dx, 216 + dy);
      coloured = coloured || qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
    }
  EXPECT_TRUE(coloured);
  // The pixel at (2, 2) must keep its gray level, so the overlay only changes pixels near the
  // marks.
  EXPECT_EQ(qGray(overlay.pixel(2, 2)), qGray(plain.pixel(2, 2)));
  // Without the option nothing else is written.
  const std::string bare = ::testing::TempDir() + "cli_export_bare";
  ASSERT_EQ(Cli("export " + Corpus("type9-13.an2k") + " " + bare).status, 0);
  EXPECT_TRUE(QImage(QString::fromStdString(bare + "/type13-0-minutiae.png")).isNull());
  // An extra word after --minutiae is a usage error.
  EXPECT_EQ(Cli("export " + Corpus("type9-13.an2k") + " " + bare + " --minutiae extra").status, 2);
}

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a written file through the traditional reader with default NistLimits, to inspect what
// save produced.
NistTransaction ReadFile(const std::string& path) {
  return NistReadTraditional(std::make_shared<const std::string>(Bytes(path)), NistLimits{});
}

}  // namespace

TEST(CliSave, UnchangedIsByteForByteAndEditsReadBack) {
  const std::string out = ::testing::TempDir() + "cli_save_out.an2";
  std::remove(out.c_str());
  ASSERT_EQ(Cli("save " + Corpus("valid1.9.an2") + " " + out).status, 0);
  // An unedited save reproduces the input exactly.
  EXPECT_EQ(Bytes(out), Bytes(Corpus("valid1.9.an2")));

  // --set takes type.field=value, or type:IDC.field=value for the record of that type with that
  // IDC, and --delete type:IDC removes that record. Here the Type-4 IDCs run 1 to 4, so deleting
  // IDC 2 leaves 1, 3 and 4. Index 1 is then the IDC 3 record that was edited, and index 2 holds
  // the old index 3.
  ASSERT_EQ(Cli("save " + Corpus("type4-slaps.an2k") + " " + out +
                " --set 1.009=TCN-2 --set 2.018=DOE,JANE --set 4:3.003=3 --delete 4:2")
                .status,
            0);
  const NistTransaction before = ReadFile(Corpus("type4-slaps.an2k"));
  const NistTransaction tx = ReadFile(out);
  ASSERT_FALSE(tx.partial);
  EXPECT_EQ(tx.type1Grid.Value(9), "TCN-2");
  ASSERT_EQ(tx.Type(4)->list.size(), 3u);
  EXPECT_EQ(tx.Type(2)->list[0]->fieldGrid.Value(18), "DOE,JANE");
  EXPECT_EQ(tx.Type(4)->list[1]->IDC, "3");
  EXPECT_EQ(tx.Type(4)->list[1]->fieldGrid.Value(3), "3");
  // Untouched records keep their bytes exactly.
  EXPECT_EQ(tx.Type(4)->list[0]->RecordBytes(), before.Type(4)->list[0]->RecordBytes());
  EXPECT_EQ(tx.Type(4)->list[2]->RecordBytes(), before.Type(4)->list[3]->RecordBytes());

  // OUT may be IN.
  ASSERT_EQ(Cli("save " + out + " " + out + " --set 2.018=").status, 0);
  EXPECT_EQ(ReadFile(out).Type(2)->list[0]->fieldGrid.Value(18), "");
}

TEST(CliSave, StatusesAndNothingWrittenOnRefusal) {
  const std::string out = ::testing::TempDir() + "cli_save_refused.an2";
  const std::string in = Corpus("type4-slaps.an2k");
  // Status 1 means the edit was refused or the file could not be written; status 2 means wrong
  // arguments or input that save will not read, XML included. The output is removed before each
  // run, so every case must leave no file behind.
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"save " + in + " " + out + " --set 2.001=5", 1},             // LEN is the writer's
      {"save " + in + " " + out + " --set 4:9.003=1", 1},           // no such IDC
      {"save " + in + " " + out + " --delete 1", 1},                // Type-1 stays
      {"save " + in + " " + out + " --set 4.003=256", 1},           // a byte
      {"save " + in + " /nonexistent/dir/x.an2", 1},                // cannot write
      {"save " + in + " " + out + " --set 2.018", 2},               // no value
      {"save " + in + " " + out + " --frobnicate 1", 2},
      {"save " + in, 2},
      {"save /nonexistent.an2 " + out, 2},
      {"save " + Corpus("All-Supported-Records-test-comp.xml") + " " + out, 2},
      {"save " + in + " " + out + " --replace-image 4=/nonexistent.wsq", 2},
  };
  for (const Case& c : cases) {
    std::remove(out.c_str());
    EXPECT_EQ(Cli(c.args).status, c.status) << c.args;
    EXPECT_FALSE(std::ifstream(out).good()) << c.args;
  }
}

TEST(CliSave, PartialReadOnlyToANewName) {
  const std::string whole = Bytes(Corpus("type4-slaps.an2k"));
  const std::string cut = ::testing::TempDir() + "cli_save_cut.an2";
  const std::string out = ::testing::TempDir() + "cli_save_cut_out.an2";
  // The copy lacks its last 5000 bytes, so the reader marks it partial.
  std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() - 5000);
  // Saving a partial read over its own file is refused with status 1, and the file keeps its cut
  // size. A new name is allowed, and the result reads back whole with the three Type-4 records
  // that survived the cut.
  EXPECT_EQ(Cli("save " + cut + " " + cut).status, 1);
  EXPECT_EQ(Bytes(cut).size(), whole.size() - 5000);
  std::remove(out.c_str());
  ASSERT_EQ(Cli("save " + cut + " " + out).status, 0);
  const NistTransaction tx = ReadFile(out);
  EXPECT_FALSE(tx.partial);
  EXPECT_EQ(tx.Type(4)->list.size(), 3u);
}

TEST(CliSave, AddAndReplaceImages) {
  const std::string out = ::testing::TempDir() + "cli_save_images.an2";
  // --add type=file appends a record built from an image file and reports its type, index and IDC;
  // --replace-image type=file swaps a record's image data. The new Type-14 gets CGA JP2 and HLL
  // 908, and the Type-4 data becomes the WSQ file's bytes unchanged, with HLL 256.
  const CliRun r = Cli("save " + Corpus("valid1.1.an2") + " " + out + " --add 14=" + Corpus("img.jp2") +
                       " --replace-image 4=" + Corpus("img.wsq"));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "added Type-14 #0 IDC 2\n");
  const NistTransaction tx = ReadFile(out);
  ASSERT_EQ(tx.Type(14)->list.size(), 1u);
  EXPECT_EQ(tx.Type(14)->list[0]->CGA, "JP2");
  EXPECT_EQ(tx.Type(14)->list[0]->HLL, "908");
  EXPECT_EQ(tx.Type(4)->list[0]->HLL, "256");
  EXPECT_EQ(tx.Type(4)->list[0]->ImageBytes(), Bytes(Corpus("img.wsq")));
  EXPECT_EQ(Cli("save " + Corpus("valid1.1.an2") + " " + out + " --add 4=" + Corpus("sample.jpg")).status, 0);
  // A JPEG is accepted as a Type-4 but refused as a Type-5.
  EXPECT_EQ(Cli("save " + Corpus("valid1.1.an2") + " " + out + " --add 5=" + Corpus("sample.jpg")).status, 1);
}
