// The batch run: every file of a folder tree (or of a list) extracted by a
// worker process of its own, N at a time, with a time and memory limit per
// file, and a report at the end. Plain C++ (POSIX): the command-line tool, the
// viewer's batch page and the tests share it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_result.h"

namespace batch {

inline constexpr int kMaxWorkers = 64;
inline constexpr double kDefaultTimeoutSeconds = 60;

struct Options {
  std::string inDir;
  std::string outDir;
  // With useList, the inputs are `list` (paths relative to inDir, or absolute
  // ones inside it) instead of the walk.
  bool useList = false;
  std::vector<std::string> list;
  bool recursive = true;
  // Extensions the walk takes, lower case without the dot; empty: every file.
  std::vector<std::string> extensions;
  Request request;
  bool resume = false;
  int workers = 0;  // 0: the number of cores
  double timeoutSeconds = kDefaultTimeoutSeconds;
  // Address-space limit of a worker in MiB; -1: DefaultMemoryLimitMb(workers);
  // 0: none.
  int64_t memoryLimitMb = -1;
  // The program run per file as
  //   PROGRAM extract INPUT OUT_SUBDIR -j 1 [--native] [--fields] [--types LIST]
  std::string workerProgram;
};

struct Progress {
  size_t total = 0;    // inputs of the run
  size_t done = 0;     // finished, resumed ones included
  size_t ok = 0;
  size_t partial = 0;
  size_t errors = 0;
  size_t resumed = 0;  // taken from an earlier run
  uint64_t images = 0;
  double elapsed = 0;  // seconds since the start
  double rate = 0;     // files extracted per second (resumed ones not counted)
};

struct Events {
  // Once the inputs are known, before any worker starts.
  std::function<void(size_t total)> started;
  // Each file as it finishes (resumed ones first), on the runner's thread.
  std::function<void(const FileResult&, const Progress&)> fileDone;
  // Several times a second while workers run, for a progress line.
  std::function<void(const Progress&)> tick;
};

struct Summary {
  std::string error;  // the run could not start (bad folders or options)
  Progress progress;
  bool cancelled = false;
  size_t notRun = 0;  // inputs left when it was cancelled
  std::vector<FileResult> files;  // finished ones, by path
  std::string reportError;        // the report could not be written
};

// Runs the batch on the calling thread; `cancel` may be set from any thread
// and stops it within a fraction of a second (workers are killed, the files
// they had are left out of the report). report.json and report.csv are
// written in outDir in every case once the run has started.
Summary RunBatch(const Options& options, const Events& events, const std::atomic<bool>& cancel);

// Workers when none are asked for: the number of cores (1 to kMaxWorkers).
int DefaultWorkers();
// Half the machine's memory shared among the workers, from 1 GiB to 4 GiB each.
uint64_t DefaultMemoryLimitMb(int workers);

// One path per line (LF or CRLF); blank lines skipped. At most 16 MiB of
// text, 4096 bytes a line; false with a reason otherwise (a NUL byte, say).
bool ParseFileList(std::string_view text, std::vector<std::string>& paths, std::string& error);

// Extensions "nist, an2" or "*" (every file; as is "") as Options::extensions.
std::vector<std::string> ParseExtensions(std::string_view text);

// report.json and report.csv of a list of results.
std::string ReportJson(const Summary& summary);
std::string ReportCsv(const std::vector<FileResult>& files);

}  // namespace batch
