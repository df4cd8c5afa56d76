#include "picture_cache.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "image_dispatcher.h"
#include "nist_engine.h"
#include "record_pass.h"

// ---------------------------------------------------------------------------
// One attachment: the picture records in pass order and what is known of them.

struct PictureCache::Session {
  struct Item {
    // Fixed once the session is made; the workers read these.
    PictureKey key;
    ImageInput input;                         // points into `keep`
    std::shared_ptr<const std::string> keep;  // the bytes, alive while a decode needs them
    WsqUse wsq;
    // The UI thread's.
    const NistRecord* record = nullptr;
    std::optional<PictureOutcome> outcome;
    bool reported = false;
    bool wanted = false;    // asked for through Picture and not delivered
    bool inFlight = false;  // a decode is queued or running
    bool held = false;
    QImage image;
    qint64 bytes = 0;
    std::list<size_t>::iterator lruPos;
  };

  const NistTransaction* tx = nullptr;
  std::vector<Item> items;
  std::unordered_map<const NistRecord*, size_t> byRecord;
  std::list<size_t> lru;  // most recently shown first
  size_t outcomes = 0;

  // The quantization table each WSQ record's decode left, shared with the workers.
  std::mutex tablesMutex;
  std::vector<std::optional<wsq_quant_table>> tableAfter;

  std::optional<wsq_quant_table> KnownTableAfter(size_t i) {
    std::lock_guard<std::mutex> lock(tablesMutex);
    return tableAfter[i];
  }

  // Decodes item i with `state`; starts it from the table the records before
  // it leave when its WSQ stream relies on one.
  RecordImageResult Decode(size_t i, RecordDecodeState& state) {
    const Item& item = items[i];
    if (item.wsq.used && !item.wsq.ownTables) state.wsq.dqt = TableBefore(i);
    RecordImageResult r = DecodeImageInput(item.input, state);
    std::lock_guard<std::mutex> lock(tablesMutex);
    tableAfter[i] = state.wsq.dqt;
    return r;
  }

  // The table item i would start from in the serial pass: what the nearest
  // WSQ record before it left, skipping records with tables of their own that
  // never got to define them (as the parallel pass does).
  wsq_quant_table TableBefore(size_t i) {
    std::vector<size_t> chain;  // records before i that rely on earlier tables, nearest first
    wsq_quant_table start{};
    for (size_t j = i; j-- > 0;) {
      const Item& before = items[j];
      if (!before.wsq.used) continue;
      std::optional<wsq_quant_table> after = KnownTableAfter(j);
      if (!after) {
        if (!before.wsq.ownTables) {
          chain.push_back(j);
          continue;
        }
        after = TableAfterDecoding(j, wsq_quant_table{});
      }
      if (!before.wsq.ownTables || after->defined) {
        start = *after;
        break;
      }
    }
    for (auto j = chain.rbegin(); j != chain.rend(); ++j) start = TableAfterDecoding(*j, start);
    return start;
  }

  wsq_quant_table TableAfterDecoding(size_t j, const wsq_quant_table& start) {
    RecordDecodeState state = NewImageDecodeState();
    state.wsq.dqt = start;
    DecodeImageInput(items[j].input, state);
    std::lock_guard<std::mutex> lock(tablesMutex);
    tableAfter[j] = state.wsq.dqt;
    return state.wsq.dqt;
  }
};

struct PictureCache::Decoded {
  RecordImageResult result;
};

// ---------------------------------------------------------------------------
// The workers: requests newest first, then the background pass, which leaves
// one worker free for requests when there are two or more.

class PictureCache::WorkerPool {
 public:
  explicit WorkerPool(PictureCache* owner) : owner_(owner), count_(DefaultDecodeWorkers()) {}
  ~WorkerPool() { Stop(true); }

  void Enqueue(std::shared_ptr<Session> session, size_t item, bool survey) {
    {
      std::lock_guard<std::mutex> lock(m_);
      Job job{std::move(session), item, survey};
      if (survey)
        survey_.push_back(std::move(job));
      else
        requests_.push_front(std::move(job));
      StartLocked();
    }
    cv_.notify_all();
  }

  // Moves a queued job of the item to the front of the requests; false when
  // none is queued (it is running).
  bool Promote(const Session* session, size_t item) {
    std::lock_guard<std::mutex> lock(m_);
    for (auto* queue : {&requests_, &survey_}) {
      for (auto it = queue->begin(); it != queue->end(); ++it) {
        if (it->session.get() != session || it->item != item) continue;
        Job job = std::move(*it);
        queue->erase(it);
        job.survey = false;
        requests_.push_front(std::move(job));
        cv_.notify_all();
        return true;
      }
    }
    return false;
  }

  void Drop(const Session* session) {
    std::lock_guard<std::mutex> lock(m_);
    for (auto* queue : {&requests_, &survey_})
      queue->erase(std::remove_if(queue->begin(), queue->end(), [session](const Job& j) { return j.session.get() == session; }),
                   queue->end());
  }

  void SetCount(int count) {
    count = std::clamp(count, 1, 64);
    std::unique_lock<std::mutex> lock(m_);
    if (count == count_) return;
    lock.unlock();
    Stop(false);
    lock.lock();
    count_ = count;
    if (!requests_.empty() || !survey_.empty()) StartLocked();
    lock.unlock();
    cv_.notify_all();
  }

  int Count() {
    std::lock_guard<std::mutex> lock(m_);
    return count_;
  }

  // Waits for the running decodes; the queued ones are kept for the next
  // start unless dropped.
  void Stop(bool dropQueued) {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
      threads.swap(threads_);
      if (dropQueued) {
        requests_.clear();
        survey_.clear();
      }
    }
    cv_.notify_all();
    for (std::thread& t : threads) t.join();
    std::lock_guard<std::mutex> lock(m_);
    stop_ = false;
  }

 private:
  struct Job {
    std::shared_ptr<Session> session;
    size_t item = 0;
    bool survey = false;
  };

  void StartLocked() {
    if (!threads_.empty() || stop_) return;
    for (int k = 0; k < count_; ++k) {
      try {
        threads_.emplace_back([this] { Run(); });
      } catch (const std::system_error&) {
        break;  // fewer threads still get through the queue
      }
    }
    static bool cleanup = false;
    if (!cleanup && QCoreApplication::instance()) {
      cleanup = true;
      // The decodes end before the application object does.
      qAddPostRoutine([] { PictureCache::Instance().Shutdown(); });
    }
  }

  size_t SurveySlots() const { return threads_.size() > 1 ? threads_.size() - 1 : 1; }

  void Run() {
    for (;;) {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] {
        return stop_ || !requests_.empty() || (!survey_.empty() && surveyRunning_ < SurveySlots());
      });
      if (stop_) return;
      Job job;
      if (!requests_.empty()) {
        job = std::move(requests_.front());
        requests_.pop_front();
      } else {
        job = std::move(survey_.front());
        survey_.pop_front();
        ++surveyRunning_;
      }
      ++running_;
      // Nothing else to do: the idle workers help OpenJPEG with a large image.
      const int idle = static_cast<int>(threads_.size()) - running_;
      const bool alone = requests_.empty() && survey_.empty();
      lock.unlock();

      auto decoded = std::make_shared<Decoded>();
      RecordDecodeState state = NewImageDecodeState();
      state.jpeg2000Threads = alone ? 1 + std::max(idle, 0) : 1;
      try {
        decoded->result = job.session->Decode(job.item, state);
      } catch (const std::bad_alloc&) {
        decoded->result = RecordImageResult();
        decoded->result.messages.push_back({NistMessage::kError, "Error: out of memory while decoding the image"});
      } catch (const std::exception& e) {
        decoded->result = RecordImageResult();
        decoded->result.messages.push_back({NistMessage::kError, std::string("Error: ") + e.what()});
      }
      PictureCache* owner = owner_;
      QMetaObject::invokeMethod(
          owner,
          [owner, session = job.session, item = job.item, decoded] { owner->Deliver(session, item, std::move(*decoded)); },
          Qt::QueuedConnection);

      lock.lock();
      --running_;
      if (job.survey) --surveyRunning_;
      lock.unlock();
      cv_.notify_all();
    }
  }

  PictureCache* const owner_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job> requests_;  // newest first
  std::deque<Job> survey_;    // pass order
  std::vector<std::thread> threads_;
  int count_;
  int running_ = 0;
  size_t surveyRunning_ = 0;
  bool stop_ = false;
};

// ---------------------------------------------------------------------------

namespace {

bool Within(std::string_view part, const std::string& whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void DefaultReport(const std::vector<NistMessage>& messages) {
  for (const NistMessage& m : messages) {
    if (m.kind == NistMessage::kError)
      NISTErrorHandler(m.text);
    else
      NISTNotice(m.text);
  }
}

}  // namespace

PictureCache& PictureCache::Instance() {
  // Never destroyed: workers may still post to it while the program ends.
  static PictureCache* instance = new PictureCache;
  return *instance;
}

PictureCache::PictureCache() : workers_(std::make_unique<WorkerPool>(this)) {}

PictureCache::~PictureCache() = default;

void PictureCache::NewSession(const NistTransaction* tx) {
  if (session_) workers_->Drop(session_.get());
  session_.reset();
  held_ = 0;
  pending_ = 0;
  delivered_ = 0;
  surveyAnnounced_ = true;
  ++attachment_;
  if (!tx) return;
  auto s = std::make_shared<Session>();
  s->tx = tx;
  const std::vector<PassRecord> records = PictureRecordsOf(*tx);
  s->items.resize(records.size());
  s->tableAfter.resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    Session::Item& item = s->items[i];
    const NistRecord& r = *records[i].record;
    item.key = {r.recordType, records[i].index};
    item.record = &r;
    item.input = ImageInputOf(r, records[i].index);
    const std::string_view bytes = r.ImageBytes();
    if (r.source && Within(bytes, *r.source) && Within(item.input.recordBytes, *r.source)) {
      item.keep = r.source;
    } else {
      // Bytes the record owns (XML): a copy the decodes can keep alive.
      auto copy = std::make_shared<const std::string>(bytes);
      item.input.data = reinterpret_cast<const unsigned char*>(copy->data());
      item.input.recordBytes = {};
      item.keep = std::move(copy);
    }
    item.wsq = WsqUseOf(item.input);
    s->byRecord.emplace(&r, i);
  }
  session_ = std::move(s);
}

void PictureCache::Attach(const NistTransaction& tx) {
  NewSession(&tx);
  emit requestsChanged(0, 0);
}

void PictureCache::Detach() {
  NewSession(nullptr);
  emit requestsChanged(0, 0);
}

void PictureCache::Reattach(const NistTransaction& tx, const std::vector<std::pair<PictureKey, PictureKey>>& kept) {
  const std::shared_ptr<Session> old = session_;
  NewSession(&tx);
  if (old && session_) {
    std::map<std::pair<int, int>, size_t> oldByKey, newByKey;
    for (size_t i = 0; i < old->items.size(); ++i) oldByKey[{old->items[i].key.type, old->items[i].key.index}] = i;
    for (size_t i = 0; i < session_->items.size(); ++i)
      newByKey[{session_->items[i].key.type, session_->items[i].key.index}] = i;
    std::map<size_t, size_t> moved;  // old item -> new item
    for (const auto& [now, before] : kept) {
      const auto n = newByKey.find({now.type, now.index});
      const auto o = oldByKey.find({before.type, before.index});
      if (n == newByKey.end() || o == oldByKey.end()) continue;
      const Session::Item& ni = session_->items[n->second];
      // A stream that takes the tables of the records before it may decode
      // otherwise now that those changed.
      if (ni.wsq.used && !ni.wsq.ownTables) continue;
      moved[o->second] = n->second;
    }
    for (const auto& [o, n] : moved) {
      const Session::Item& from = old->items[o];
      Session::Item& to = session_->items[n];
      to.outcome = from.outcome;
      to.reported = from.reported;
      if (to.outcome) ++session_->outcomes;
      session_->tableAfter[n] = old->KnownTableAfter(o);
    }
    // Held pictures keep their order of last showing.
    for (auto it = old->lru.rbegin(); it != old->lru.rend(); ++it) {
      const auto m = moved.find(*it);
      if (m == moved.end()) continue;
      Keep(m->second, old->items[*it].image);
    }
  }
  emit requestsChanged(0, 0);
}

std::optional<size_t> PictureCache::ItemOf(const NistRecord& record) const {
  if (!session_) return std::nullopt;
  const auto it = session_->byRecord.find(&record);
  if (it == session_->byRecord.end()) return std::nullopt;
  // The same object still at the same place of the attached transaction.
  const PictureKey key = session_->items[it->second].key;
  const RecordTypeState* s = session_->tx->Type(key.type);
  if (!s || key.index < 0 || static_cast<size_t>(key.index) >= s->list.size() ||
      s->list[static_cast<size_t>(key.index)].get() != &record)
    return std::nullopt;
  return it->second;
}

bool PictureCache::Holds(const NistRecord& record) const { return ItemOf(record).has_value(); }

const PictureOutcome* PictureCache::Outcome(const NistRecord& record) const {
  const auto i = ItemOf(record);
  if (!i) return nullptr;
  const auto& outcome = session_->items[*i].outcome;
  return outcome ? &*outcome : nullptr;
}

QImage PictureCache::Picture(const NistRecord& record, Request request) {
  const auto found = ItemOf(record);
  if (!found) return {};
  const size_t i = *found;
  const std::shared_ptr<Session> session = session_;
  Session::Item& item = session->items[i];
  if (item.held) {
    Touch(i);
    return item.image;
  }
  if (item.outcome && !item.outcome->decoded) {
    // Known to fail: said once, not tried again.
    Report(i);
    return {};
  }
  if (request == Request::kDecodeNow) {
    RecordDecodeState state = NewImageDecodeState();
    state.jpeg2000Threads = workers_->Count();
    Decoded decoded{session->Decode(i, state)};
    const bool inFlight = item.inFlight;
    if (!item.wanted) {
      item.wanted = true;
      ++pending_;
    }
    Deliver(session, i, std::move(decoded));
    if (session != session_) return {};
    item.inFlight = inFlight;  // a decode already under way still comes back
    return item.held ? item.image : QImage();
  }
  if (item.wanted) {
    if (item.inFlight) workers_->Promote(session.get(), i);
    return {};
  }
  item.wanted = true;
  ++pending_;
  if (item.inFlight) {
    workers_->Promote(session.get(), i);
  } else {
    item.inFlight = true;
    workers_->Enqueue(session, i, false);
  }
  emit requestsChanged(pending_, delivered_);
  return {};
}

void PictureCache::Deliver(const std::shared_ptr<Session>& session, size_t i, Decoded&& decoded) {
  if (session != session_) return;  // an attachment since dropped
  Session::Item& item = session->items[i];
  RecordImageResult& r = decoded.result;
  item.inFlight = false;
  const bool fresh = !item.outcome;
  if (fresh) {
    PictureOutcome outcome;
    outcome.decoded = !r.image.isNull();
    outcome.width = r.image.width();
    outcome.height = r.image.height();
    outcome.messages = std::move(r.messages);
    item.outcome = std::move(outcome);
    ++session->outcomes;
  }
  if (item.wanted) {
    item.wanted = false;
    --pending_;
    ++delivered_;
    Report(i);
    if (!r.image.isNull()) {
      // What the last finished decode leaves, as the passes do.
      image_compression_code = r.decodedAs >= 0 ? r.decodedAs : r.labelCode;
      width = r.image.width();
      height = r.image.height();
      ppi = r.ppi;
      pOriginalSizeBitmap = r.image;
      Keep(i, r.image);
    }
    const PictureKey key = item.key;
    emit pictureReady(key.type, key.index);
    if (session != session_) return;
    emit requestsChanged(pending_, delivered_);
  }
  if (fresh && !surveyAnnounced_ && session == session_ && SurveyDone()) {
    surveyAnnounced_ = true;
    emit surveyFinished();
  }
}

void PictureCache::Report(size_t i) {
  Session::Item& item = session_->items[i];
  if (item.reported || !item.outcome) return;
  item.reported = true;
  if (item.outcome->messages.empty()) return;
  if (reporter_)
    reporter_(item.outcome->messages);
  else
    DefaultReport(item.outcome->messages);
}

void PictureCache::Keep(size_t i, const QImage& image) {
  Session::Item& item = session_->items[i];
  if (item.held) {
    held_ -= item.bytes;
    session_->lru.erase(item.lruPos);
  }
  item.image = image;
  item.bytes = image.sizeInBytes();
  item.held = true;
  held_ += item.bytes;
  session_->lru.push_front(i);
  item.lruPos = session_->lru.begin();
  Evict();
}

void PictureCache::Touch(size_t i) {
  Session::Item& item = session_->items[i];
  session_->lru.splice(session_->lru.begin(), session_->lru, item.lruPos);
}

void PictureCache::Evict() {
  if (!session_) return;
  // The picture shown last stays, whatever its size.
  while (held_ > bound_ && session_->lru.size() > 1) {
    const size_t victim = session_->lru.back();
    session_->lru.pop_back();
    Session::Item& item = session_->items[victim];
    held_ -= item.bytes;
    item.image = QImage();
    item.bytes = 0;
    item.held = false;
  }
}

int PictureCache::PicturesHeld() const { return session_ ? static_cast<int>(session_->lru.size()) : 0; }

bool PictureCache::IsHeld(PictureKey key) const {
  if (!session_) return false;
  for (const Session::Item& item : session_->items)
    if (item.key == key) return item.held;
  return false;
}

void PictureCache::SetByteBound(qint64 bytes) {
  bound_ = std::max<qint64>(bytes, 0);
  Evict();
}

void PictureCache::StartSurvey() {
  if (!session_) return;
  surveyAnnounced_ = false;
  for (size_t i = 0; i < session_->items.size(); ++i) {
    Session::Item& item = session_->items[i];
    if (item.outcome || item.inFlight) continue;
    item.inFlight = true;
    workers_->Enqueue(session_, i, true);
  }
  if (SurveyDone()) {
    surveyAnnounced_ = true;
    emit surveyFinished();
  }
}

bool PictureCache::SurveyDone() const { return !session_ || session_->outcomes == session_->items.size(); }

void PictureCache::SetWorkers(int workers) { workers_->SetCount(workers); }

int PictureCache::Workers() const { return workers_->Count(); }

void PictureCache::SetReporter(Reporter reporter) { reporter_ = std::move(reporter); }

void PictureCache::Shutdown() {
  workers_->Stop(true);
  NewSession(nullptr);
}
