// Reads a transaction file on a worker thread, so that the window stays
// responsive while a large file is loaded and parsed. The result is a
// transaction of its own, handed back on the loader's thread; committing it
// (the engine's globals) is the caller's, on that thread.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nist_engine.h"

// What one read produced.
struct LoadedTransaction {
  QString path;
  bool xml = false;        // read as the XML encoding
  bool read = false;       // the file could be read (and, for XML, was well-formed)
  bool cancelled = false;  // stopped before the end; tx is not worth showing
  std::string failure;     // why it could not be read (one message)
  NistTransaction tx;
  qint64 readMs = 0;       // loading and reading
};

class TransactionLoader : public QObject {
  Q_OBJECT
 public:
  explicit TransactionLoader(QObject* parent = nullptr);
  // Cancels what is under way and waits for the worker.
  ~TransactionLoader() override;

  // Starts reading `path` (the XML reader when `xml`), cancelling a read
  // under way, whose result is then never delivered.
  void Start(const QString& path, bool xml, const NistLimits& limits);
  // Stops the read under way at its next record; nothing is delivered.
  void Cancel();
  bool IsRunning() const { return current_ != nullptr; }
  // Records the read under way has read so far.
  int RecordsRead() const;

  // Runs on the worker before each read; tests hold a read back with it
  // (its argument is the read's cancel flag).
  static std::function<void(const std::atomic<bool>& cancel)> before_read_hook;

 signals:
  // The read started last finished (not cancelled); on the loader's thread.
  void finished(std::shared_ptr<LoadedTransaction> result);

 private:
  struct Job;
  void Finished(const std::shared_ptr<Job>& job, std::shared_ptr<LoadedTransaction> result);
  void JoinFinished();

  std::shared_ptr<Job> current_;
  std::vector<std::shared_ptr<Job>> jobs_;  // threads not joined yet
};
