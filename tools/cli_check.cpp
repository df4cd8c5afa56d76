// The check command: every finding of the checker, as lines or as JSON.
#include <sys/stat.h>

#include <iostream>

#include "check/nist_check.h"
#include "cli_commands.h"
#include "nist_engine.h"
#if VAZI_HAVE_XML
#include "xml/nist_xml.h"
#endif

namespace cli {

namespace {

bool EndsWithXml(const std::string& path) {
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".xml") == 0;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty file is a transaction with nothing in it, not one that cannot be opened.
bool LoadForCheck(const std::string& path, std::string& bytes, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    bytes.clear();
    return true;
  }
  return NistLoadFile(path, bytes, error);
}

}  // namespace

int Check(const std::string& path, bool json) {
  std::string bytes, error;
  if (!LoadForCheck(path, bytes, error)) {
    std::cerr << error << "\n";
    return 2;
  }
  // A read of its own: the engine's current transaction is not touched.
  const NistLimits limits;
  NistTransaction tx;
  std::vector<nist_check::Finding> findings;
  nist_check::CheckInput input;
  const nist_check::ImageProbe probe = CheckImageProbe();
  input.images = probe ? &probe : nullptr;
  if (EndsWithXml(path)) {
#if VAZI_HAVE_XML
    std::string parseError;
    if (NistReadXmlDocument(bytes.data(), bytes.size(), limits, tx, parseError)) {
      input.transaction = &tx;
      input.encoding = nist_check::Encoding::kXml;
      findings = nist_check::CheckTransaction(input);
    } else {
      nist_check::Finding f;
      f.code = "NOT_WELL_FORMED";
      f.message = "The file is not well-formed XML: " + parseError;
      findings.push_back(std::move(f));
    }
#else
    std::cerr << "Error: this build cannot read XML transactions\n";
    return 2;
#endif
  } else {
    tx = NistReadTraditional(std::make_shared<const std::string>(std::move(bytes)), limits);
    input.transaction = &tx;
    findings = nist_check::CheckTransaction(input);
  }
  if (json) {
    std::cout << nist_check::FindingsJson(BaseName(path), findings);
  } else {
    for (const nist_check::Finding& f : findings) std::cout << nist_check::FormatFinding(f) << "\n";
  }
  return nist_check::CountFindings(findings).errors > 0 ? 1 : 0;
}

}  // namespace cli
