// The one shape every image decoder reports in: a code (0 success, the
// decoder's own negative code on failure) and, on failure, one line saying why.
// Decoders never print; the caller decides where a reason goes.
#pragma once

#include <string>
#include <utility>

struct DecoderResult {
  int code = 0;
  std::string reason;

  bool ok() const { return code == 0; }
  static DecoderResult Ok() { return {}; }
  static DecoderResult Fail(int code, std::string reason) { return {code, std::move(reason)}; }
};
