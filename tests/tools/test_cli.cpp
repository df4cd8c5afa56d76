// The command-line tool as a user runs it: exit statuses, the JSON shape,
// decode hashes against the raw pixels, and export.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "nist_engine.h"
#include "vazi_version.h"

namespace {

struct CliRun {
  int status = -1;
  std::string out;
};

CliRun Cli(const std::string& args) {
  CliRun r;
  const std::string command = std::string(VAZI_CLI) + " " + args + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), p)) > 0) r.out.append(chunk.data(), n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::string Corpus(const char* name) { return std::string(VAZI_CORPUS_DIR) + "/" + name; }

}  // namespace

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
  EXPECT_EQ(r.out, "vazizidiru-cli " VAZI_VERSION "\n");
  // Only alone: with a command it is a usage error like any unknown word.
  EXPECT_EQ(Cli("--version dump " + Corpus("sign_vec.an2")).status, 2);
}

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
  EXPECT_NE(xml.out.find("ReadXMLnistFile END"), std::string::npos);
}

TEST(Cli, DecodeHashesTheRawPixels) {
  // Uncompressed gray: the hash must be FNV-1a over the record's own bytes.
  ASSERT_EQ(ReadBinaryNistFile(Corpus("type3.an2k")), 1);
  const NistRecord& r = *list_type3_low_resolution_grayscale_fingerprint_image.at(0);
  uint64_t h = 1469598103934665603ull;
  for (const char c : r.ImageBytes()) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char expected[64];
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
  EXPECT_EQ(png.size(), QSize(1608, 1000));
  EXPECT_EQ(png.format(), QImage::Format_Grayscale8);
}

TEST(Cli, JsonMinutiaeOfType9Records) {
  // The latent of type9-13 has IDC 00 like its Type-9: 19.7 px/mm, 357 rows.
  const CliRun r = Cli("dump --json " + Corpus("type9-13.an2k"));
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\"minutiae\": {\"format\": \"standard\", \"codings\": [\"standard\"], "
                       "\"image\": {\"type\": 13, \"idc\": \"0\"}, \"units\": \"pixels\", \"points\": "
                       "[{\"index\": 1, \"x\": 26, \"y\": 216.34, \"theta\": 248, \"kind\": \"ending\", "
                       "\"quality\": 0, \"ridge_counts\": [[2, 1], [0, 0]"),
            std::string::npos)
      << r.out.substr(r.out.find("\"minutiae\""), 400);
  // Existing keys keep their places; the new one comes after them.
  EXPECT_NE(r.out.find("\"image_bytes\": 0, \"minutiae\": {"), std::string::npos);

  const CliRun v14 = Cli("dump --json " + Corpus("valid1.14.an2"));
  EXPECT_NE(v14.out.find("\"image\": null, \"units\": \"0.01 mm\", \"points\": [{\"index\": 1, \"x\": 2500, "
                         "\"y\": 2500, \"theta\": 0, \"kind\": \"ending\", \"quality\": 2"),
            std::string::npos);
  EXPECT_NE(v14.out.find("\"cores\": [{\"x\": 2500, \"y\": 2500}]"), std::string::npos);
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
  for (int dy = -5; dy <= 5; ++dy)
    for (int dx = -5; dx <= 5; ++dx) {
      const QRgb c = overlay.pixel(26 + dx, 216 + dy);
      coloured = coloured || qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
    }
  EXPECT_TRUE(coloured);
  EXPECT_EQ(qGray(overlay.pixel(2, 2)), qGray(plain.pixel(2, 2)));
  // Without the option nothing else is written.
  const std::string bare = ::testing::TempDir() + "cli_export_bare";
  ASSERT_EQ(Cli("export " + Corpus("type9-13.an2k") + " " + bare).status, 0);
  EXPECT_TRUE(QImage(QString::fromStdString(bare + "/type13-0-minutiae.png")).isNull());
  EXPECT_EQ(Cli("export " + Corpus("type9-13.an2k") + " " + bare + " --minutiae extra").status, 2);
}
