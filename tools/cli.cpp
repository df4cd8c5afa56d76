// vazizidiru-cli: the transaction reader without a display.
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "batch_result.h"
#include "cli_commands.h"
#include "nist_engine.h"
#include "vazi_version.h"

namespace {

// Prints the synopsis of every command to standard error and returns 2, the exit status for a
// command line that is not understood; main ends with it whenever no command below matched its
// arguments.
int Usage() {
  std::fprintf(stderr,
               "usage: vazizidiru-cli dump [--json] FILE\n"
               "       vazizidiru-cli decode [-j N] FILE\n"
               "       vazizidiru-cli export [-j N] FILE DIR [--minutiae] [--bmp]\n"
               "       vazizidiru-cli export FILE DIR --original\n"
               "       vazizidiru-cli save IN OUT [--set T[:IDC].NNN=VALUE]... [--delete T[:IDC]]...\n"
               "                          [--add T[=IMAGE]]... [--replace-image T[:IDC]=IMAGE]...\n"
               "       vazizidiru-cli check FILE [--json]\n"
               "       vazizidiru-cli batch IN_DIR OUT_DIR [-j N] [--native] [--fields] [--timeout S] [--resume]\n"
               "                          [--ext LIST] [--types LIST] [--files LIST] [--memory-limit MB]\n"
               "       vazizidiru-cli extract FILE OUT_SUBDIR [-j N] [--native] [--fields] [--types LIST]\n"
               "       vazizidiru-cli --version\n");
  return 2;
}

// Upper bound both for an explicit -j value and for the core count that DefaultWorkers returns.
constexpr int kMaxWorkers = 64;

// Takes "-j N" (or "-jN") off the front of the arguments; false when it is malformed.
bool TakeWorkers(std::vector<std::string>& args, int& workers) {
  // The caller's starting value is always replaced, so without -j the result is the core count,
  // not the 1 that main starts decode and export with.
  workers = cli::DefaultWorkers();
  // Only the first remaining argument is examined; a -j further along the list is left where it is
  // for the caller to reject or handle.
  if (args.empty() || args[0].rfind("-j", 0) != 0) return true;
  std::string value = args[0].substr(2);
  args.erase(args.begin());
  // "-j8" carries its value in the same argument, while a bare "-j" takes the next one: {"-j",
  // "8", "f.an2"} leaves workers 8 and args {"f.an2"}; a bare "-j" at the end fails.
  if (value.empty()) {
    if (args.empty()) return false;
    value = args[0];
    args.erase(args.begin());
  }
  // Three digits at most keeps stoi far from overflow; "100" still parses and then fails the 1 to
  // 64 range check, as "0" does.
  if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos) return false;
  workers = std::stoi(value);
  return workers >= 1 && workers <= kMaxWorkers;
}

// This program's own path, for the batch's workers.
std::string SelfPath(const char* argv0) {
  char buffer[PATH_MAX];
  // The kernel's link to the running executable is tried first; argv[0] only resolves when it is a
  // path relative to the current directory or absolute, and an empty string is returned when both
  // fail.
  if (realpath("/proc/self/exe", buffer)) return buffer;
  if (realpath(argv0, buffer)) return buffer;
  return {};
}

}  // namespace

namespace cli {
// hardware_concurrency may report 0 when the count is unknown, which gives 1; a 128-core machine
// gets 64.
int DefaultWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kMaxWorkers));
}
}  // namespace cli

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("vazizidiru-cli %s\n", VAZI_VERSION);
    return 0;
  }
  // A copy, because the erase below would leave a reference to args[0] pointing at the next
  // argument.
  const std::string command = args[0];
  args.erase(args.begin());

  if (command == "dump") {
    bool json = false;
    // --json is only recognised straight after the command, so "dump FILE --json" leaves two
    // arguments and gets the usage text.
    if (!args.empty() && args[0] == "--json") {
      json = true;
      args.erase(args.begin());
    }
    if (args.size() != 1) return Usage();
    return cli::Dump(args[0], json);
  }
  if (command == "check") {
    bool json = false;
    // Every --json anywhere among the arguments is removed, so the one remaining argument must be
    // the file.
    for (auto it = args.begin(); it != args.end();) {
      if (*it == "--json") {
        json = true;
        it = args.erase(it);
      } else {
        ++it;
      }
    }
    if (args.size() != 1) return Usage();
    return cli::Check(args[0], json);
  }
  if (command == "decode" || command == "export") {
    int workers = 1;
    // For decode and export, -j is only accepted immediately after the command.
    if (!TakeWorkers(args, workers)) return Usage();
    if (command == "decode" && args.size() == 1) return cli::Decode(args[0], workers);
    if (command == "export") {
      // Removes only the first occurrence of a flag, so a repeated flag stays behind as an extra
      // argument and the count check below fails.
      auto take = [&args](const char* name) {
        const auto flag = std::find(args.begin(), args.end(), name);
        if (flag == args.end()) return false;
        args.erase(flag);
        return true;
      };
      const bool withMinutiae = take("--minutiae");
      const bool bmp = take("--bmp");
      const bool original = take("--original");
      // The data as stored has no picture to draw minutiae on or to write as BMP.
      if (original && (bmp || withMinutiae)) return Usage();
      // With a wrong count, or a decode with extra arguments, control falls through the remaining
      // command tests to the final Usage.
      if (args.size() == 2) {
        // Any -j given with --original is parsed but has no effect.
        if (original) return cli::ExportOriginal(args[0], args[1]);
        return cli::Export(args[0], args[1], workers, withMinutiae, bmp);
      }
    }
  }
  if (command == "extract") {
    cli::ExtractOptions options;
    if (!TakeWorkers(args, options.workers)) return Usage();
    std::vector<std::string> positional;
    // Options and the two positional arguments may come in any order here, unlike decode and
    // export.
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--native") {
        options.native = true;
      } else if (args[i] == "--fields") {
        options.fields = true;
      } else if (args[i] == "--types") {
        if (i + 1 >= args.size() || !batch::ParseTypes(args[++i], options.types)) return Usage();
      } else if (args[i].rfind("-j", 0) == 0) {
        std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        const size_t before = rest.size();
        if (!TakeWorkers(rest, options.workers)) return Usage();
        // before - rest.size() is how many arguments TakeWorkers consumed (1 for "-j4", 2 for "-j
        // 4"); one less is added because the loop's ++i steps past the last: at i = 2 with "-j",
        // "4", i becomes 3 and then 4.
        i += before - rest.size() - 1;
      } else if (args[i].size() > 1 && args[i][0] == '-') {
        return Usage();
      } else {
        positional.push_back(args[i]);
      }
    }
    if (positional.size() != 2) return Usage();
    return cli::Extract(positional[0], positional[1], options);
  }
  if (command == "batch") {
    // Batch reports bad option values itself with status 2 and returns -1 only when the positional
    // arguments are wrong, which is turned into the usage text here.
    const int status = cli::Batch(args, SelfPath(argv[0]));
    return status < 0 ? Usage() : status;
  }
  if (command == "save") {
    const int status = cli::Save(args);
    return status < 0 ? Usage() : status;
  }
  return Usage();
}
