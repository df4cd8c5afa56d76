// The picture cache: pictures decoded on demand are the serial pass's, the
// least recently shown go past the bound, what a decode found outlives its
// pixels, and nothing of a dropped attachment comes back.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>
#include <string>
#include <vector>

#include "image_dispatcher.h"
#include "imaging_test_support.h"
#include "picture_cache.h"
#include "transaction_builder.h"
#ifdef VAZI_HAVE_XML
#include "xml/nist_xml.h"
#endif

using namespace imaging_test;

namespace {

// Tests PictureCache, the shared instance that decodes record pictures on worker threads. The
// helpers build a one-thread reference with DecodeAllRecordImages, find records by type and index,
// and flatten messages into comparable text. They also pump the Qt event loop until a condition
// holds, because worker results arrive as events on this thread. The fixture gives the cache two
// workers, the default byte bound and a reporter that collects message text, and it restores that
// state after each test, since every test uses the same instance. Each test attaches a
// transaction, asks for pictures, waits until PendingRequests reaches zero, and then compares.
void EnsureApplication() {
  // argc and argv are static because QCoreApplication keeps using them after construction. The
  // application is made only when none exists and is never deleted, so later calls reuse it.
  static int argc = 1;
  static char name[] = "test_imaging";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

template <typename Condition>
bool WaitUntil(Condition condition, int milliseconds = 20000) {
  QElapsedTimer timer;
  timer.start();
  // Each spin lets queued events run for up to 10 ms, so worker results get delivered. After the
  // limit, 20 s by default, it gives up and returns false.
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// One entry of the reference pass: the record's type and index, the decoded image (null when
// decoding failed), and the messages the decode produced.
struct Serial {
  PictureKey key;
  QImage image;
  std::vector<NistMessage> messages;
};

std::vector<Serial> SerialPass(const NistTransaction& tx) {
  std::vector<Serial> out;
  DecodeAllRecordImages(PictureRecordsOf(tx), 1, [&](RecordImageResult& r) {
    // Each result is copied out, keyed by the record's type and the result's index, so the pass
    // can be compared after it returns.
    out.push_back({{r.record->recordType, r.index}, r.image, r.messages});
  });
  return out;
}

const NistRecord& RecordAt(const NistTransaction& tx, PictureKey key) {
  return *tx.Type(key.type)->list[static_cast<size_t>(key.index)];
}

std::string Texts(const std::vector<NistMessage>& messages) {
  std::string all;
  // Errors get "E " and everything else "N ", one per line. Whole message lists then compare as
  // single strings and print readably on failure.
  for (const NistMessage& m : messages) all += (m.kind == NistMessage::kError ? "E " : "N ") + m.text + "\n";
  return all;
}

class PictureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    // Two workers let requests overlap, so results can arrive out of request order.
    cache.SetWorkers(2);
    cache.SetByteBound(PictureCache::kDefaultByteBound);
    // Each batch the cache reports becomes one string in reported, which lets tests count reports.
    cache.SetReporter([this](const std::vector<NistMessage>& m) { reported.push_back(Texts(m)); });
  }
  void TearDown() override {
    // Detaching and clearing the reporter keeps the lambda that captures this fixture from being
    // called after the test. The bound is reset because one test lowers it.
    cache.Detach();
    cache.SetReporter(nullptr);
    cache.SetByteBound(PictureCache::kDefaultByteBound);
  }

  // Asks for every picture, last first, and waits for them.
  void RequestAll(const NistTransaction& tx, const std::vector<Serial>& serial) {
    // Asking in reverse means later records are requested before the ones ahead of them, so the
    // cache cannot lean on the serial order.
    for (auto it = serial.rbegin(); it != serial.rend(); ++it) cache.Picture(RecordAt(tx, it->key));
    ASSERT_TRUE(WaitUntil([&] { return cache.PendingRequests() == 0; }));
  }

  void ExpectSerialPictures(const NistTransaction& tx, const std::vector<Serial>& serial, const std::string& what) {
    for (const Serial& s : serial) {
      const NistRecord& record = RecordAt(tx, s.key);
      // Checks, per record: an outcome exists, its messages equal the reference's, decoded is true
      // exactly when the reference image is non-null, and the held pixels are identical.
      const PictureOutcome* outcome = cache.Outcome(record);
      ASSERT_NE(outcome, nullptr) << what << " type " << s.key.type << " #" << s.key.index;
      EXPECT_EQ(Texts(outcome->messages), Texts(s.messages)) << what << " type " << s.key.type << " #" << s.key.index;
      EXPECT_EQ(outcome->decoded, !s.image.isNull()) << what;
      const QImage got = cache.Picture(record);
      EXPECT_TRUE(got == s.image) << what << " type " << s.key.type << " #" << s.key.index;
    }
  }

  // A reference to the one shared instance, which is why SetUp and TearDown reset its settings.
  PictureCache& cache = PictureCache::Instance();
  std::vector<std::string> reported;
};

// A WSQ stream without its quantization table; it takes the one before it.
std::string WithoutTable(std::string s) {
  const size_t at = s.find("\xFF\xA5");
  EXPECT_NE(at, std::string::npos);
  // The segment length is the big-endian pair after the marker and counts its own two bytes. Bytes
  // 0x00 0x3A give 58, so 60 bytes are erased starting at the marker.
  const size_t len = (static_cast<unsigned char>(s[at + 2]) << 8) | static_cast<unsigned char>(s[at + 3]);
  s.erase(at, 2 + len);
  return s;
}

// Streams 1, 3 and 6 rely on the tables before them; 5 has a table but
// never gets to it.
NistTransaction WsqChain() {
  const std::string a = ReadFile(CorpusPath("img.wsq"));
  const std::string c = ReadFile(CorpusPath("sample.wsq"));
  const std::string b = WithoutTable(a);
  std::string lost = a;
  // lost copies a with the byte four past the first "\xFF\xA4" set to 0x7F.
  lost[lost.find("\xFF\xA4") + 4] = '\x7F';
  // Seven Type-4 records. Streams 1, 3 and 6 are b, with no table. Streams 2 and 7 are the full a,
  // stream 4 is the other 545×622 sample, and stream 5 is lost. Stream 1 has nothing before it to
  // borrow from.
  return ReadTransaction(tb::Type1({{4, "1"}, {4, "2"}, {4, "3"}, {4, "4"}, {4, "5"}, {4, "6"}, {4, "7"}}) +
                         tb::Fingerprint(4, 1, b, 256, 256, 1) + tb::Fingerprint(4, 2, a, 256, 256, 1) +
                         tb::Fingerprint(4, 3, b, 256, 256, 1) + tb::Fingerprint(4, 4, c, 545, 622, 1) +
                         tb::Fingerprint(4, 5, lost, 256, 256, 1) + tb::Fingerprint(4, 6, b, 256, 256, 1) +
                         tb::Fingerprint(4, 7, a, 256, 256, 1));
}

}  // namespace

TEST_F(PictureCacheTest, OnDemandPicturesAreTheSerialPassOnEverySample) {
  const char* const files[] = {"type3.an2k",    "type4-slaps.an2k", "type9-13.an2k",  "type9-15.an2k",
                               "type_3_wvu.an2", "type_5_wvu.an2",  "type_6_wvu.an2", "sign_raw.an2",
                               "sign_vec.an2",  "face_jpb_DOM_GMT_DCS.an2", "valid1.1.an2", "valid1.2.an2",
                               "valid1.3.an2",  "valid1.4.an2",     "valid1.5.an2",   "valid1.6.an2",
                               "valid1.7.an2",  "valid1.8.an2",     "valid1.9.an2",   "valid1.10.an2",
                               "valid1.11.an2", "valid1.13.an2",    "valid1.14.an2",  "valid1.16.an2"};
  for (const char* file : files) {
    const std::string bytes = ReadFile(CorpusPath(file));
    // A sample that reads as empty is skipped rather than failed.
    if (bytes.empty()) continue;
    const NistTransaction tx = ReadTransaction(bytes);
    const std::vector<Serial> serial = SerialPass(tx);
    cache.Attach(tx);
    RequestAll(tx, serial);
    ExpectSerialPictures(tx, serial, file);
    cache.Detach();
  }
#ifdef VAZI_HAVE_XML
  const std::string xml = ReadFile(CorpusPath("All-Supported-Records-test-comp.xml"));
  if (!xml.empty()) {
    NistTransaction tx;
    std::string error;
    // The XML sample only runs when built with XML support, and it must yield at least one
    // picture.
    ASSERT_TRUE(NistReadXmlDocument(xml.data(), xml.size(), NistLimits{}, tx, error)) << error;
    const std::vector<Serial> serial = SerialPass(tx);
    ASSERT_FALSE(serial.empty());
    cache.Attach(tx);
    RequestAll(tx, serial);
    ExpectSerialPictures(tx, serial, "XML sample");
    cache.Detach();
  }
#endif
}

TEST_F(PictureCacheTest, WsqStreamsWithoutTablesDecodeAsInTheSerialPassWhateverIsAskedFirst) {
  const NistTransaction tx = WsqChain();
  const std::vector<Serial> serial = SerialPass(tx);
  ASSERT_EQ(serial.size(), 7u);
  ASSERT_FALSE(serial[2].image.isNull());
  // Stream 3 has no table, yet it decodes to the same image as stream 2, whose table it borrows.
  EXPECT_TRUE(serial[2].image == serial[1].image);

  // One at a time from the end: each starts from tables nobody decoded yet.
  cache.Attach(tx);
  // Each of these is requested alone and finished before the next, so the cache itself must find
  // and decode the earlier streams that supply tables.
  for (int i : {5, 2, 0, 6}) {
    cache.Picture(RecordAt(tx, serial[static_cast<size_t>(i)].key));
    ASSERT_TRUE(WaitUntil([&] { return cache.PendingRequests() == 0; }));
    EXPECT_TRUE(cache.Picture(RecordAt(tx, serial[static_cast<size_t>(i)].key)) == serial[static_cast<size_t>(i)].image)
        << i;
  }
  RequestAll(tx, serial);
  ExpectSerialPictures(tx, serial, "chain");

  // Two in a row without tables: the last one asked for first decodes the
  // one before it for its table.
  const std::string a = ReadFile(CorpusPath("img.wsq"));
  const NistTransaction two = ReadTransaction(tb::Type1({{4, "1"}, {4, "2"}, {4, "3"}}) +
                                              tb::Fingerprint(4, 1, a, 256, 256, 1) +
                                              tb::Fingerprint(4, 2, WithoutTable(a), 256, 256, 1) +
                                              tb::Fingerprint(4, 3, WithoutTable(a), 256, 256, 1));
  const std::vector<Serial> twoSerial = SerialPass(two);
  ASSERT_FALSE(twoSerial[2].image.isNull());
  cache.Attach(two);
  // kDecodeNow returns the image from this call, with no waiting. Here it must decode streams 1
  // and 2 first to reach a table.
  EXPECT_TRUE(cache.Picture(RecordAt(two, twoSerial[2].key), PictureCache::Request::kDecodeNow) ==
              twoSerial[2].image);

  // On the calling thread, straight away.
  cache.Attach(tx);
  const QImage now = cache.Picture(RecordAt(tx, serial[2].key), PictureCache::Request::kDecodeNow);
  EXPECT_TRUE(now == serial[2].image);
  EXPECT_EQ(cache.PendingRequests(), 0);
}

TEST_F(PictureCacheTest, TheLeastRecentlyShownPicturesGoPastTheBound) {
  const NistTransaction tx = ReadTransaction(ReadFile(CorpusPath("type_6_wvu.an2")));
  const std::vector<Serial> serial = SerialPass(tx);
  ASSERT_EQ(serial.size(), 14u);
  const qint64 one = serial[0].image.sizeInBytes();
  ASSERT_GT(one, 0);
  // In this sample every print must be as large as the first for the trace below to hold.
  cache.SetByteBound(3 * one + one / 2);  // room for three prints of the card
  cache.Attach(tx);
  auto show = [&](int i) {
    const NistRecord& record = RecordAt(tx, serial[static_cast<size_t>(i)].key);
    // A null answer means the decode was only queued: wait, then ask again for the held image.
    if (cache.Picture(record).isNull()) EXPECT_TRUE(WaitUntil([&] { return cache.PendingRequests() == 0; }));
    return cache.Picture(record);
  };
  auto held = [&](int i) { return cache.IsHeld(serial[static_cast<size_t>(i)].key); };
  for (int i : {0, 1, 2}) show(i);
  EXPECT_TRUE(held(0) && held(1) && held(2));
  show(0);  // shown again: now the most recent
  // Order from least recent is 1, 2, 0. Showing 3 pushes past the bound, so 1 goes.
  show(3);
  EXPECT_TRUE(held(0));
  EXPECT_FALSE(held(1));
  EXPECT_TRUE(held(2) && held(3));
  EXPECT_EQ(cache.PicturesHeld(), 3);
  EXPECT_LE(cache.BytesHeld(), cache.ByteBound());
  // What the dropped one's decode found stays; shown again, it comes back.
  ASSERT_NE(cache.Outcome(RecordAt(tx, serial[1].key)), nullptr);
  EXPECT_TRUE(show(1) == serial[1].image);
  // Order is now 2, 0, 3, so bringing 1 back drops 2.
  EXPECT_FALSE(held(2));

  // A bound below one picture still keeps the one shown last.
  cache.SetByteBound(one / 2);
  // Eviction happens as soon as the bound changes, down to the most recently shown picture.
  EXPECT_EQ(cache.PicturesHeld(), 1);
  EXPECT_TRUE(held(1));
}

TEST_F(PictureCacheTest, APictureThatCannotBeMadeIsReportedOnceAndNotTriedAgain) {
  const NistTransaction tx = WsqChain();
  const std::vector<Serial> serial = SerialPass(tx);
  // The first stream fails in the reference because no table precedes it.
  ASSERT_TRUE(serial[0].image.isNull());
  cache.Attach(tx);
  const NistRecord& broken = RecordAt(tx, serial[0].key);
  int ready = 0;
  const auto connection = QObject::connect(&cache, &PictureCache::pictureReady, [&](int type, int index) {
    EXPECT_EQ(type, 4);
    EXPECT_EQ(index, 0);
    ++ready;
  });
  EXPECT_TRUE(cache.Picture(broken).isNull());
  ASSERT_TRUE(WaitUntil([&] { return cache.PendingRequests() == 0; }));
  // pictureReady fires even for a failed decode, and the reporter gets the reference's messages
  // once.
  EXPECT_EQ(ready, 1);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], Texts(serial[0].messages));
  // The second request is answered from the stored outcome.
  EXPECT_TRUE(cache.Picture(broken).isNull());
  EXPECT_EQ(cache.PendingRequests(), 0);  // nothing asked of the workers again
  EXPECT_EQ(reported.size(), 1u);
  QObject::disconnect(connection);
}

TEST_F(PictureCacheTest, TheBackgroundPassKeepsWhatItFoundButNoPixels) {
  const NistTransaction tx = ReadTransaction(ReadFile(CorpusPath("type4-slaps.an2k")));
  const std::vector<Serial> serial = SerialPass(tx);
  cache.Attach(tx);
  bool finished = false;
  const auto connection = QObject::connect(&cache, &PictureCache::surveyFinished, [&] { finished = true; });
  EXPECT_FALSE(cache.SurveyDone());
  // The survey decodes every picture record to record its size, then keeps no pixels and reports
  // nothing.
  cache.StartSurvey();
  ASSERT_TRUE(WaitUntil([&] { return finished; }));
  EXPECT_TRUE(cache.SurveyDone());
  for (const Serial& s : serial) {
    const PictureOutcome* outcome = cache.Outcome(RecordAt(tx, s.key));
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->width, s.image.width());
    EXPECT_EQ(outcome->height, s.image.height());
  }
  EXPECT_EQ(cache.PicturesHeld(), 0);
  EXPECT_EQ(cache.BytesHeld(), 0);
  EXPECT_TRUE(reported.empty());  // the pass says nothing; the checker does
  QObject::disconnect(connection);
}

TEST_F(PictureCacheTest, NothingOfADroppedAttachmentComesBack) {
  const NistTransaction first = ReadTransaction(ReadFile(CorpusPath("type_6_wvu.an2")));
  const NistTransaction second = ReadTransaction(ReadFile(CorpusPath("type4-slaps.an2k")));
  int ready = 0;
  const auto connection = QObject::connect(&cache, &PictureCache::pictureReady, [&](int, int) { ++ready; });
  cache.Attach(first);
  // Attaching first and asking for all fourteen prints leaves fourteen requests queued.
  for (const auto& rec : first.Type(6)->list) cache.Picture(*rec);
  EXPECT_EQ(cache.PendingRequests(), 14);
  cache.Attach(second);
  // Attaching another transaction drops the queue and everything known of first, so its records
  // get null pictures.
  EXPECT_EQ(cache.PendingRequests(), 0);
  EXPECT_FALSE(cache.Holds(*first.Type(6)->list[0]));
  EXPECT_TRUE(cache.Picture(*first.Type(6)->list[0]).isNull());
  cache.Picture(*second.Type(4)->list[0]);
  ASSERT_TRUE(WaitUntil([&] { return cache.PendingRequests() == 0; }));
  // Let whatever the workers were decoding for the first arrive, and be dropped.
  cache.Shutdown();
  QCoreApplication::processEvents();
  // Only the one request for second counts. Results for first that arrive during Shutdown emit
  // nothing.
  EXPECT_EQ(ready, 1);
  QObject::disconnect(connection);
}

TEST_F(PictureCacheTest, AnEditKeepsThePicturesOfUnchangedRecords) {
  const std::string bytes = ReadFile(CorpusPath("type4-slaps.an2k"));
  const NistTransaction before = ReadTransaction(bytes);
  const NistTransaction after = ReadTransaction(bytes);
  cache.Attach(before);
  for (int i : {0, 1}) cache.Picture(*before.Type(4)->list[static_cast<size_t>(i)]);
  ASSERT_TRUE(WaitUntil([&] { return cache.PendingRequests() == 0; }));
  // Record 1 was "edited": only record 0 moves over, and only what was found of it.
  cache.Reattach(after, {{{4, 0}, {4, 0}}, {{4, 2}, {4, 2}}});
  EXPECT_TRUE(cache.Holds(*after.Type(4)->list[0]));
  EXPECT_FALSE(cache.Holds(*before.Type(4)->list[0]));
  EXPECT_TRUE(cache.IsHeld({4, 0}));
  EXPECT_FALSE(cache.IsHeld({4, 1}));
  EXPECT_NE(cache.Outcome(*after.Type(4)->list[0]), nullptr);
  EXPECT_EQ(cache.Outcome(*after.Type(4)->list[1]), nullptr);
  EXPECT_FALSE(cache.Picture(*after.Type(4)->list[0]).isNull());
}
