// A stand-in for `vazizidiru-cli extract` that does what its input file says,
// so that the runner's handling of crashes, hangs, missing results and slow
// files is tested without a transaction that really does it:
//   ok | partial | crash | hang | noresult | slow MS | limits | fail-write | linger
// Arguments as the runner gives them: extract INPUT DIR -j 1 [--native]
// [--fields] [--types LIST]. Every start is appended to $FAKE_WORKER_LOG.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch_result.h"
#include "output_files.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 3 || args[0] != "extract") return 2;
  const std::string input = args[1], dir = args[2];
  batch::FileResult r;
  for (size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--native") r.request.native = true;
    if (args[i] == "--fields") r.request.fields = true;
    if (args[i] == "--types" && i + 1 < args.size()) batch::ParseTypes(args[++i], r.request.types);
  }
  if (const char* log = std::getenv("FAKE_WORKER_LOG")) std::ofstream(log, std::ios::app) << input << "\n";

  std::ifstream in(input);
  std::string command;
  long long value = 0;
  in >> command >> value;
  struct stat st;
  if (stat(input.c_str(), &st) == 0) {
    r.inputSize = static_cast<uint64_t>(st.st_size);
    r.inputMtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  r.file = input.substr(input.find_last_of('/') + 1);
  std::string error;
  // What a killed worker leaves behind: a temporary file.
  const std::string temp = dir + "/" + std::string(batch::kTempPrefix) + std::to_string(getpid()) + "-type4-0.png";
  if (command == "crash" || command == "hang") std::ofstream(temp) << "half";
  if (command == "crash") {
    // Dies by the signal in every build: a sanitizer's handler would turn it
    // into an exit status.
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
  }
  if (command == "hang")
    while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
  if (command == "noresult") return 0;
  if (command == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(value));

  r.status = command == "partial" ? batch::Status::kPartial : batch::Status::kOk;
  r.records = 2;
  if (command == "limits") {
    rlimit as{}, core{};
    getrlimit(RLIMIT_AS, &as);
    getrlimit(RLIMIT_CORE, &core);
    std::ostringstream text;
    text << "as=" << (as.rlim_cur == RLIM_INFINITY ? 0 : as.rlim_cur >> 20) << " core=" << core.rlim_cur
         << " stdout=" << (isatty(1) ? "tty" : "other");
    r.messages.push_back(text.str());
    std::string line;
    for (const std::string& a : args) line += a + " ";
    r.messages.push_back(line);
  }
  if (command == "partial") r.messages.push_back("Error: Type-4 record WSQ image data could not be decoded: test");
  const std::string png = "PNG of " + r.file;
  if (!batch::WriteFileAtomically(dir, "type4-0.png", png, error)) return 1;
  r.outputs.push_back({"type4-0.png", png.size()});
  r.images = 1;
  if (command == "fail-write") return 1;
  if (!batch::WriteFileAtomically(dir, std::string(batch::kResultFileName), batch::ResultToJson(r), error)) return 1;
  // Done, but not yet gone when the run is stopped.
  if (command == "linger")
    while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
  return 0;
}
