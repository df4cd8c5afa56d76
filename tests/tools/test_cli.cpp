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
