// vazizidiru-cli: the transaction reader without a display.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "nist_engine.h"
#include "vazi_version.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vazizidiru-cli dump [--json] FILE\n"
               "       vazizidiru-cli decode FILE\n"
               "       vazizidiru-cli export FILE DIR [--minutiae]\n"
               "       vazizidiru-cli save IN OUT [--set T[:IDC].NNN=VALUE]... [--delete T[:IDC]]...\n"
               "                          [--add T[=IMAGE]]... [--replace-image T[:IDC]=IMAGE]...\n"
               "       vazizidiru-cli check FILE [--json]\n"
               "       vazizidiru-cli --version\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("vazizidiru-cli %s\n", VAZI_VERSION);
    return 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());

  if (command == "dump") {
    bool json = false;
    if (!args.empty() && args[0] == "--json") {
      json = true;
      args.erase(args.begin());
    }
    if (args.size() != 1) return Usage();
    return cli::Dump(args[0], json);
  }
  if (command == "check") {
    bool json = false;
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
  if (command == "decode" && args.size() == 1) return cli::Decode(args[0]);
  if (command == "export") {
    const auto flag = std::find(args.begin(), args.end(), "--minutiae");
    const bool withMinutiae = flag != args.end();
    if (withMinutiae) args.erase(flag);
    if (args.size() == 2) return cli::Export(args[0], args[1], withMinutiae);
  }
  if (command == "save") {
    const int status = cli::Save(args);
    return status < 0 ? Usage() : status;
  }
  return Usage();
}
