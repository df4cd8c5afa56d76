// The batch's own file formats: the JSON reader and escaping, result.json,
// the file list, the report's CSV, the PNG chunk filter and the safe writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "batch_json.h"
#include "batch_result.h"
#include "batch_runner.h"
#include "output_files.h"

namespace fs = std::filesystem;

TEST(BatchJson, AcceptsAndRefuses) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"{}", true},
      {" [1, -2.5e3, 0, true, false, null, \"x\"] ", true},
      {"{\"a\": {\"b\": [[]]}}", true},
      {"\"\\u00e9\\ud83d\\ude00\\n\"", true},
      {"", false},
      {"{", false},
      {"[1,]", false},
      {"{\"a\" 1}", false},
      {"01", false},
      {"1.", false},
      {"-", false},
      {"\"tab\there\"", false},
      {"\"\\x\"", false},
      {"\"\\u12\"", false},
      {"tru", false},
      {"{} {}", false},
      {"\"unterminated", false},
  };
  for (const Case& c : cases) {
    batch::JsonValue v;
    std::string error;
    EXPECT_EQ(batch::ParseJson(c.text, v, error), c.ok) << c.text << " " << error;
  }
  // Nesting is bounded.
  batch::JsonValue v;
  std::string error;
  // Sixty levels of nesting pass and 100000 fail, so the depth limit lies between them.
  EXPECT_TRUE(batch::ParseJson(std::string(60, '[') + std::string(60, ']'), v, error));
  EXPECT_FALSE(batch::ParseJson(std::string(100000, '['), v, error));

  // A valid surrogate pair becomes one 4-byte UTF-8 character, while a lone high surrogate
  // followed by x becomes U+FFFD (EF BF BD).
  ASSERT_TRUE(batch::ParseJson("\"\\u00e9\\ud83d\\ude00\\ud800x\"", v, error));
  EXPECT_EQ(v.text, "\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBDx");
  // The first number fits int64; the second is the uint64 maximum, so only AsUint64 takes it;
  // 1e400 overflows a double and AsDouble refuses it.
  ASSERT_TRUE(batch::ParseJson("[1700000000123456789, 18446744073709551615, 1e400]", v, error));
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  EXPECT_TRUE(v.items[0].AsInt64(i));
  EXPECT_EQ(i, 1700000000123456789);
  EXPECT_FALSE(v.items[1].AsInt64(i));
  EXPECT_TRUE(v.items[1].AsUint64(u));
  EXPECT_FALSE(v.items[2].AsDouble(d));
}

// Every quoted string must parse back; bytes that are not valid UTF-8 are read as Latin-1, one
// character each.
TEST(BatchJson, StringsAreAlwaysValidJson) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c\n\x01", "\"a\\\"b\\\\c\\n\\u0001\""},
      {"\xC3\xA9", "\"\xC3\xA9\""},            // UTF-8 stays
      {"\xE9t\xE9", "\"\xC3\xA9t\xC3\xA9\""},  // Latin-1 bytes become characters
      {"\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xC2\x80\""},  // an encoded surrogate is not UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batch::JsonQuote(c.in), c.out);
    batch::JsonValue v;
    std::string error;
    EXPECT_TRUE(batch::ParseJson(batch::JsonQuote(c.in), v, error)) << error;
  }
  // Three decimals, rounded; a negative time is written as 0.000.
  EXPECT_EQ(batch::JsonSeconds(1.23456), "1.235");
  EXPECT_EQ(batch::JsonSeconds(-1), "0.000");
  EXPECT_EQ(batch::Latin1ToUtf8("\xB5m"), "\xC2\xB5m");
}

TEST(BatchResult, RoundTripAndRefusals) {
  batch::FileResult r;
  // A Latin-1 name goes out as UTF-8, so it comes back as C3 A9, not the original byte.
  r.file = "f\xE9.an2";
  r.status = batch::Status::kPartial;
  r.records = 7;
  r.images = 3;
  r.messages = {"Error: one\nUnable to read", "notice \"two\""};
  r.seconds = 0.25;
  r.request = {true, false, {4, 14}};
  r.inputSize = 1234;
  r.inputMtimeNs = 1700000000123456789;
  r.outputs = {{"type4-0.png", 99}, {"type4-0.wsq", 12}};
  const std::string text = batch::ResultToJson(r);
  batch::FileResult back;
  std::string error;
  ASSERT_TRUE(batch::ResultFromJson(text, back, error)) << error;
  EXPECT_EQ(back.file, "f\xC3\xA9.an2");
  EXPECT_EQ(back.status, r.status);
  EXPECT_EQ(back.records, 7);
  EXPECT_EQ(back.messages, r.messages);
  EXPECT_EQ(back.request, r.request);
  EXPECT_EQ(back.inputMtimeNs, r.inputMtimeNs);
  ASSERT_EQ(back.outputs.size(), 2u);
  EXPECT_EQ(back.outputs[1].name, "type4-0.wsq");

  // Output names that are paths, and other damage, are refused.
  for (const std::string& bad : {std::string("../x"), std::string("a/b"), std::string(".hidden"), std::string("")}) {
    // Each bad name is written and then read back, and the reader must refuse the whole result.
    batch::FileResult t = r;
    t.outputs = {{bad, 1}};
    EXPECT_FALSE(batch::ResultFromJson(batch::ResultToJson(t), back, error)) << bad;
  }
  for (const char* broken : {"{}", "[]", "{\"file\": 1}"})
    EXPECT_FALSE(batch::ResultFromJson(broken, back, error)) << broken;
  // The first "partial" in the text is the status, as neither the file name nor the messages
  // contain it; an unknown status word fails the read.
  std::string wrongStatus = text;
  wrongStatus.replace(wrongStatus.find("partial"), 7, "fine");
  EXPECT_FALSE(batch::ResultFromJson(wrongStatus, back, error));

  // Messages are capped, the last saying how many more.
  std::vector<std::string> many(500, "m");
  // From 500 messages, 199 are kept and one line counts the other 301, which gives the asserted
  // cap.
  batch::CapMessages(many);
  ASSERT_EQ(many.size(), batch::kMaxResultMessages);
  EXPECT_EQ(many.back(), "... and 301 more messages");
}

TEST(BatchResult, Types) {
  struct Case {
    const char* text;
    bool ok;
    const char* canonical;
  };
  // Accepted lists are sorted and deduplicated; leading zeros, signs, spaces, empty items and 23
  // are refused.
  const Case cases[] = {
      {"all", true, "all"},     {"4", true, "4"},   {"14,4,4", true, "4,14"}, {"99,98,1", true, "1,98,99"},
      {"23", false, ""},        {"0", false, ""},   {"4,", false, ""},        {"", false, ""},
      {"4 14", false, ""},      {"-4", false, ""},  {"004", false, ""},       {"x", false, ""},
  };
  for (const Case& c : cases) {
    std::vector<int> types;
    EXPECT_EQ(batch::ParseTypes(c.text, types), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(batch::TypesText(types), c.canonical);
    }
  }
}

TEST(BatchLists, FileListAndExtensions) {
  std::vector<std::string> paths;
  std::string error;
  // CRLF endings and blank or space-only lines are dropped, inner spaces kept, and a last line
  // without a newline still counts.
  ASSERT_TRUE(batch::ParseFileList("a.an2\r\n\n  \nsub/b c.nist\nlast", paths, error));
  EXPECT_EQ(paths, (std::vector<std::string>{"a.an2", "sub/b c.nist", "last"}));
  // A NUL byte in the list, or a 5000-character line, refuses the whole list.
  EXPECT_FALSE(batch::ParseFileList(std::string("a\0b\n", 4), paths, error));
  EXPECT_FALSE(batch::ParseFileList(std::string(5000, 'x'), paths, error));

  struct Case {
    const char* text;
    std::vector<std::string> extensions;
  };
  // Extensions are lower-cased with a leading dot or "*." stripped; a "*" anywhere gives the same
  // empty list as an empty text.
  const Case cases[] = {
      {"", {}},          {"*", {}},
      {"nist", {"nist"}}, {".AN2, nist", {"an2", "nist"}},
      {"*.eft", {"eft"}}, {"an2 *", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(batch::ParseExtensions(c.text), c.extensions) << c.text;
}

// A file name starting with = gets an apostrophe; messages are joined with " | ", newlines become
// spaces, quotes are doubled and the field is quoted.
TEST(BatchReport, CsvQuotingAndFormulas) {
  batch::FileResult a;
  a.file = "=cmd.an2";
  a.status = batch::Status::kError;
  a.messages = {"Error: x, \"y\"\nUnable", "-1"};
  batch::FileResult b;
  b.file = "plain.an2";
  b.status = batch::Status::kOk;
  b.records = 3;
  b.images = 2;
  b.seconds = 1.5;
  const std::string csv = batch::ReportCsv({a, b});
  EXPECT_EQ(csv,
            "file,status,records,images,seconds,resumed,messages\n"
            "'=cmd.an2,error,0,0,0.000,no,\"Error: x, \"\"y\"\" Unable | -1\"\n"
            "plain.an2,ok,3,2,1.500,no,\n");
}

TEST(BatchOutputFiles, PngChunks) {
  // Builds a chunk with a big-endian 4-byte length, the type, the data and a fake CRC, so the
  // filter must not check CRCs.
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string c;
    for (int shift : {24, 16, 8, 0}) c += static_cast<char>((data.size() >> shift) & 0xFF);
    return c + type + data + "CRC!";
  };
  const std::string sig = "\x89PNG\r\n\x1a\n";
  const std::string ihdr = chunk("IHDR", std::string(13, '\1'));
  const std::string idat = chunk("IDAT", "pixels");
  const std::string iend = chunk("IEND", "");
  std::string png = sig + ihdr + chunk("pHYs", std::string(9, '\2')) + idat + iend;
  ASSERT_TRUE(batch::DropPngChunks(png, "pHYs"));
  EXPECT_EQ(png, sig + ihdr + idat + iend);
  // Dropping a chunk type that is absent still succeeds and leaves the data unchanged.
  ASSERT_TRUE(batch::DropPngChunks(png, "pHYs"));
  EXPECT_EQ(png, sig + ihdr + idat + iend);

  // Refused: no signature, no IEND, a byte after IEND, a cut chunk header, a length past the end;
  // each must leave its input untouched.
  for (const std::string& bad : {std::string("not a png"), sig + ihdr, sig + ihdr + iend + "x",
                                 sig + ihdr.substr(0, 10), sig + "\xFF\xFF\xFF\xFFIDAT" + iend}) {
    std::string copy = bad;
    EXPECT_FALSE(batch::DropPngChunks(copy, "pHYs"));
    EXPECT_EQ(copy, bad);
  }
}

TEST(BatchOutputFiles, WritesStayInside) {
  // A directory per process keeps test runs apart.
  const fs::path root = fs::path(::testing::TempDir()) / ("batch_files_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "out");
  std::string error;

  // A whole file or nothing; an old link at the name is replaced, not followed.
  const fs::path target = root / "target.txt";
  std::ofstream(target) << "keep";
  // The output name starts as a link to a file outside the folder; the write must replace the link
  // and leave that file as it was.
  fs::create_symlink(target, root / "out" / "x.png");
  ASSERT_TRUE(batch::WriteFileAtomically((root / "out").string(), "x.png", "new", error)) << error;
  EXPECT_FALSE(fs::is_symlink(root / "out" / "x.png"));
  std::ifstream t(target);
  std::string kept;
  t >> kept;
  EXPECT_EQ(kept, "keep");
  EXPECT_FALSE(batch::WriteFileAtomically((root / "missing").string(), "x.png", "new", error));

  // Temporary files go, other files stay.
  std::ofstream(root / "out" / ".vazi-tmp-1-type4-0.png") << "half";
  std::ofstream(root / "out" / ".other") << "mine";
  fs::create_directory(root / "out" / ".vazi-tmp-dir");
  batch::RemoveTempFiles((root / "out").string());
  EXPECT_FALSE(fs::exists(root / "out" / ".vazi-tmp-1-type4-0.png"));
  EXPECT_TRUE(fs::exists(root / "out" / ".other"));
  EXPECT_TRUE(fs::exists(root / "out" / ".vazi-tmp-dir"));

  // Folders one by one; "..", links and files in the way are refused.
  EXPECT_TRUE(batch::MakeFolderInside((root / "out").string(), "a/b/c.an2", error)) << error;
  EXPECT_TRUE(fs::is_directory(root / "out" / "a" / "b" / "c.an2"));
  // A link inside the folder that leads out must be refused, and nothing may appear beyond it.
  fs::create_directory_symlink(root, root / "out" / "link");
  EXPECT_FALSE(batch::MakeFolderInside((root / "out").string(), "link/x", error));
  EXPECT_FALSE(fs::exists(root / "x"));
  EXPECT_FALSE(batch::MakeFolderInside((root / "out").string(), "a/../../x", error));
  // x.png is a regular file from the write above, so it cannot become a folder.
  EXPECT_FALSE(batch::MakeFolderInside((root / "out").string(), "x.png/y", error));
  fs::remove_all(root);
}
