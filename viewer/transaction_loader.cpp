/*
 * Reads a transaction file on a background thread for each Start call and reports the result on
 * the loader's own thread through the finished signal. Each job shares an atomic cancel flag and a
 * record count with the reader, plus a done flag the worker sets near its end; JoinFinished joins
 * and drops jobs once they are done. Start cancels the previous job first, and only the result of
 * the current, uncancelled job is emitted.
 */
#include "transaction_loader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <climits>
#include <exception>
#include <fstream>
#include <new>

#include "xml/nist_xml.h"

// Run on the worker before reading, with the job's cancel flag.
std::function<void(const std::atomic<bool>&)> TransactionLoader::before_read_hook;

struct TransactionLoader::Job {
  std::atomic<bool> cancel{false};
  std::atomic<int> recordsRead{0};
  std::atomic<bool> done{false};
  std::thread thread;
};

namespace {

void Read(LoadedTransaction& out, const NistLimits& limits, const NistReadControl& control) {
  const std::string path = QFile::encodeName(out.path).toStdString();
  // XML sets read itself and may fail with a message; the traditional path marks the file read
  // once it has loaded.
  if (out.xml) {
    std::string content;
    // The same plain words as for a traditional file: missing, empty, a folder.
    if (!NistLoadFile(path, content, out.failure)) return;
    out.read = NistReadXmlDocument(content.data(), content.size(), limits, out.tx, out.failure, control);
    return;
  }
  auto bytes = std::make_shared<std::string>();
  if (!NistLoadFile(path, *bytes, out.failure)) return;
  out.tx = NistReadTraditional(std::move(bytes), limits, control);
  out.read = true;
}

}  // namespace

TransactionLoader::TransactionLoader(QObject* parent) : QObject(parent) {}

TransactionLoader::~TransactionLoader() {
  for (const auto& job : jobs_) {
    job->cancel = true;
    // Wakes any hook waiting on the flag; joining every thread afterwards means no worker outlives
    // the loader.
    job->cancel.notify_all();
  }
  for (const auto& job : jobs_)
    if (job->thread.joinable()) job->thread.join();
}

void TransactionLoader::Start(const QString& path, bool xml, const NistLimits& limits) {
  Cancel();
  JoinFinished();
  auto job = std::make_shared<Job>();
  auto result = std::make_shared<LoadedTransaction>();
  result->path = path;
  result->xml = xml;
  // Copied so a later change to the hook does not affect this job.
  const auto hook = before_read_hook;
  job->thread = std::thread([this, job, result, limits, hook] {
    QElapsedTimer timer;
    timer.start();
    try {
      if (hook) hook(job->cancel);
      Read(*result, limits, {&job->cancel, &job->recordsRead});
    } catch (const std::bad_alloc&) {
      result->read = false;
      result->failure = "Error: not enough memory to read the file:\n" + QFile::encodeName(result->path).toStdString();
    } catch (const std::exception& e) {
      result->read = false;
      result->failure = e.what();
    }
    result->readMs = timer.elapsed();
    result->cancelled = job->cancel.load();
    // Set before the queued call, so a join in JoinFinished waits at most for the last few
    // statements.
    job->done = true;
    // The loader joins this thread before it goes, so it is still there.
    QMetaObject::invokeMethod(this, [this, job, result] { Finished(job, result); }, Qt::QueuedConnection);
  });
  current_ = job;
  jobs_.push_back(std::move(job));
}

void TransactionLoader::Cancel() {
  if (current_) {
    current_->cancel = true;
    current_->cancel.notify_all();  // a hook may wait on it
  }
  current_.reset();
}

int TransactionLoader::RecordsRead() const { return current_ ? current_->recordsRead.load() : 0; }

void TransactionLoader::Finished(const std::shared_ptr<Job>& job, std::shared_ptr<LoadedTransaction> result) {
  JoinFinished();
  // A replaced or cancelled job is dropped without a signal, but it is still joined above.
  if (job != current_ || result->cancelled) return;
  current_.reset();
  emit finished(std::move(result));
}

void TransactionLoader::JoinFinished() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    // The current job is kept until Finished clears it.
    if ((*it)->done && *it != current_) {
      if ((*it)->thread.joinable()) (*it)->thread.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}
