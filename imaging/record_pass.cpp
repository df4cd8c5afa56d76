/*
 * Decodes a list of picture records on a pool of threads and hands the results back on the calling
 * thread in list order, so that the outcome matches a serial pass. Workers claim indices from
 * next_ under one mutex, decode with a fresh copy of the start state and mark their Slot done. Run
 * waits on each slot in turn and delivers it. A WSQ record that needs an earlier quantization
 * table waits for every earlier WSQ record and takes the table they leave.
 */
#include "record_pass.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "image_content.h"

std::vector<PassRecord> PictureRecordsOfType(const NistTransaction& tx, int type) {
  std::vector<PassRecord> records;
  const RecordTypeState* s = tx.Type(type);
  if (!s) return records;
  // index is the position in the type's whole list, counting null and picture-less entries.
  for (size_t i = 0; i < s->list.size(); ++i)
    if (s->list[i] && RecordHasPicture(*s->list[i])) records.push_back({s->list[i].get(), static_cast<int>(i)});
  return records;
}

std::vector<PassRecord> PictureRecordsOf(const NistTransaction& tx) {
  std::vector<PassRecord> records;
  for (int type : kNistRecordTypes) {
    std::vector<PassRecord> ofType = PictureRecordsOfType(tx, type);
    records.insert(records.end(), ofType.begin(), ofType.end());
  }
  return records;
}

// hardware_concurrency may report 0 when unknown; the clamp turns that into 1 and caps the count
// at 64.
int DefaultDecodeWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 64u));
}

namespace {

struct Slot {
  WsqUse wsq;
  bool done = false;
  wsq_quant_table tableAfter;  // the quantization table its decode left
  std::exception_ptr failure;
};

class Pass {
 public:
  Pass(const std::vector<PassRecord>& records, const std::function<void(size_t, RecordDecodeState&)>& decode,
       const RecordDecodeState& start)
      : records_(records), decode_(decode), start_(start), slots_(records.size()) {
    for (size_t i = 0; i < records.size(); ++i) slots_[i].wsq = WsqUseOf(ImageInputOf(*records[i].record));
  }

  void Run(int workers, const std::function<void(size_t)>& deliver) {
    workers_ = workers;
    // Workers run at most two records per worker ahead of delivery: with 4 workers, record 9
    // starts only once records 0 and 1 are delivered (9 < 2 + 8).
    window_ = 2 * static_cast<size_t>(workers);
    std::vector<std::thread> threads;
    try {
      for (int k = 0; k < workers; ++k) threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for still finish the pass; none means the
      // calling thread does it.
      if (threads.empty()) {
        RunSerially(deliver);
        return;
      }
    }
    // Runs on every exit, including a rethrown failure or an exception from deliver: stop_ wakes
    // workers waiting on the window or on earlier WSQ records, and the joins end all decoding
    // before Run returns.
    struct Joiner {
      Pass& pass;
      std::vector<std::thread>& threads;
      ~Joiner() {
        {
          std::lock_guard<std::mutex> lock(pass.m_);
          pass.stop_ = true;
        }
        pass.cv_.notify_all();
        for (std::thread& t : threads) t.join();
      }
    } joiner{*this, threads};
    for (size_t d = 0; d < slots_.size(); ++d) {
      std::exception_ptr failure;
      {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return slots_[d].done; });
        failure = slots_[d].failure;
      }
      if (failure) std::rethrow_exception(failure);
      // deliver runs without the lock so workers keep decoding; raising delivered_ afterwards lets
      // waiting workers start further records.
      deliver(d);
      {
        std::lock_guard<std::mutex> lock(m_);
        delivered_ = d + 1;
      }
      cv_.notify_all();
    }
  }

  void RunSerially(const std::function<void(size_t)>& deliver) {
    // One state is carried from record to record, so a quantization table left by one WSQ record
    // is seen by the next.
    RecordDecodeState state = start_;
    for (size_t i = 0; i < records_.size(); ++i) {
      const auto keep = records_[i].record->source;
      decode_(i, state);
      deliver(i);
    }
  }

 private:
  // The table record i starts from in the serial order: what the WSQ
  // records before it left. A record with its own tables that never got to
  // them left the table it was given, that is, the one before it.
  const wsq_quant_table& TableBefore(size_t i) const {
    // Example: record 0 is WSQ with its own table, 1 is not WSQ, 2 is WSQ without one;
    // TableBefore(2) skips 1 and returns what 0 left, or the start state's table if 0 never
    // defined one.
    for (size_t j = i; j-- > 0;) {
      const Slot& s = slots_[j];
      if (!s.wsq.used) continue;
      if (!s.wsq.ownTables || s.tableAfter.defined) return s.tableAfter;
    }
    return start_.wsq.dqt;
  }

  bool WsqBeforeDone(size_t i) const {
    for (size_t j = 0; j < i; ++j)
      if (slots_[j].wsq.used && !slots_[j].done) return false;
    return true;
  }

  void Work() {
    for (;;) {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] { return stop_ || next_ >= slots_.size() || next_ < delivered_ + window_; });
      if (stop_ || next_ >= slots_.size()) return;
      const size_t i = next_++;
      ++running_;
      RecordDecodeState state = start_;
      // Nothing left to start: the pass's cores, idle or soon idle, may help
      // OpenJPEG with a large image.
      state.jpeg2000Threads = next_ >= slots_.size() ? workers_ : 1;
      if (slots_[i].wsq.used && !slots_[i].wsq.ownTables) {
        cv_.wait(lock, [&] { return stop_ || WsqBeforeDone(i); });
        if (stop_) return;
        state.wsq.dqt = TableBefore(i);
      }
      lock.unlock();

      std::exception_ptr failure;
      try {
        const auto keep = records_[i].record->source;  // the bytes outlive the decode
        decode_(i, state);
      } catch (...) {
        failure = std::current_exception();
      }

      lock.lock();
      // Stored even when the decode threw, since later records start from whatever this decode
      // left in its state.
      slots_[i].tableAfter = state.wsq.dqt;
      slots_[i].failure = failure;
      slots_[i].done = true;
      --running_;
      lock.unlock();
      cv_.notify_all();
    }
  }

  const std::vector<PassRecord>& records_;
  const std::function<void(size_t, RecordDecodeState&)>& decode_;
  const RecordDecodeState& start_;
  std::vector<Slot> slots_;

  std::mutex m_;
  std::condition_variable cv_;
  size_t next_ = 0;
  size_t delivered_ = 0;
  size_t window_ = 2;
  int workers_ = 1;
  int running_ = 0;
  bool stop_ = false;
};

}  // namespace

void RunRecordPass(const std::vector<PassRecord>& records, int workers,
                   const std::function<void(size_t, RecordDecodeState&)>& decode,
                   const std::function<void(size_t)>& deliver, const RecordDecodeState& start) {
  if (records.empty()) return;
  Pass pass(records, decode, start);
  // workers 0 with 5 records runs serially; workers 8 with 3 records starts 3 threads.
  const int used = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(workers, 1)), records.size()));
  if (used <= 1) {
    pass.RunSerially(deliver);
    return;
  }
  pass.Run(used, deliver);
}
