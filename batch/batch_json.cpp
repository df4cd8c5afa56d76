/*
 * Reads JSON text into a JsonValue tree and writes JSON strings. Parser is a recursive-descent
 * reader over one string_view: at_ is the byte cursor that all its methods share, and each method
 * consumes what it recognises or returns false through Fail. Fail stores a reason that Document
 * turns into "at byte N: reason". Numbers are kept as their source text and converted only when an
 * As* method asks for them. The writing side escapes any byte string into valid JSON and formats
 * seconds independently of the locale.
 */
#include "batch_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace batch {
namespace {

// The top value is depth 0 and each array or object adds one level, so a value at depth 65 fails,
// while 65 nested empty arrays still parse.
constexpr int kMaxDepth = 64;

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Only whitespace may follow the one value: "{} x" fails at byte 3.
  bool Document(JsonValue& out, std::string& error) {
    SkipBlanks();
    if (!Value(out, 0)) {
      error = "at byte " + std::to_string(at_) + ": " + error_;
      return false;
    }
    SkipBlanks();
    if (at_ != s_.size()) {
      error = "at byte " + std::to_string(at_) + ": text after the document";
      return false;
    }
    return true;
  }

 private:
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  void SkipBlanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }

  // substr stops at the end of the text, so a cut-off word such as "tru" fails instead of
  // matching.
  bool Literal(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return Fail("unknown word");
    at_ += word.size();
    return true;
  }

  bool Value(JsonValue& v, int depth) {
    if (depth > kMaxDepth) return Fail("nested too deeply");
    if (at_ >= s_.size()) return Fail("unexpected end");
    switch (s_[at_]) {
      case '{': return Object(v, depth);
      case '[': return Array(v, depth);
      case '"':
        v.kind = JsonValue::Kind::kString;
        return String(v.text);
      case 't':
        v.kind = JsonValue::Kind::kBool;
        v.boolean = true;
        return Literal("true");
      case 'f':
        v.kind = JsonValue::Kind::kBool;
        v.boolean = false;
        return Literal("false");
      case 'n':
        v.kind = JsonValue::Kind::kNull;
        return Literal("null");
      // Anything else is tried as a number, so a stray character is reported as "a value was
      // expected".
      default:
        v.kind = JsonValue::Kind::kNumber;
        return Number(v.text);
    }
  }

  // Members keep their order and duplicate names are all kept, and Find returns the first. A
  // trailing comma fails because a member name must follow ','.
  bool Object(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::kObject;
    ++at_;
    SkipBlanks();
    if (at_ < s_.size() && s_[at_] == '}') {
      ++at_;
      return true;
    }
    while (true) {
      SkipBlanks();
      if (at_ >= s_.size() || s_[at_] != '"') return Fail("a member name was expected");
      std::string key;
      if (!String(key)) return false;
      SkipBlanks();
      if (at_ >= s_.size() || s_[at_] != ':') return Fail("':' was expected");
      ++at_;
      SkipBlanks();
      // The member is appended before its value is parsed, so the value is built in place.
      v.members.push_back({std::move(key), JsonValue()});
      if (!Value(v.members.back().value, depth + 1)) return false;
      SkipBlanks();
      if (at_ >= s_.size()) return Fail("unexpected end");
      if (s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (s_[at_] == '}') {
        ++at_;
        return true;
      }
      return Fail("',' or '}' was expected");
    }
  }

  // Same loop as Object: "[1,]" fails because the ']' is then read as a number.
  bool Array(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::kArray;
    ++at_;
    SkipBlanks();
    if (at_ < s_.size() && s_[at_] == ']') {
      ++at_;
      return true;
    }
    while (true) {
      SkipBlanks();
      v.items.emplace_back();
      if (!Value(v.items.back(), depth + 1)) return false;
      SkipBlanks();
      if (at_ >= s_.size()) return Fail("unexpected end");
      if (s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (s_[at_] == ']') {
        ++at_;
        return true;
      }
      return Fail("',' or ']' was expected");
    }
  }

  // Follows the JSON number grammar: an optional '-', then a single 0 or a run of digits, then an
  // optional fraction and exponent. A '+' sign is not accepted, and in "012" only "0" is taken, so
  // the caller then fails at '1'. The text is stored as written, e.g. "-1.5e3".
  bool Number(std::string& text) {
    const size_t start = at_;
    auto digits = [&] {
      const size_t from = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    if (at_ < s_.size() && s_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return Fail("a value was expected");
    }
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (!digits()) return Fail("digits were expected after '.'");
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digits()) return Fail("digits were expected in the exponent");
    }
    text.assign(s_.substr(start, at_ - start));
    return true;
  }

  // Encodes a code point in 1 to 4 bytes: 0xE9 gives C3 A9 and 0x1F600 gives F0 9F 98 80.
  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Consumes exactly four hex digits, upper or lower case, building the value four bits at a time.
  bool Hex4(uint32_t& value) {
    if (s_.size() - at_ < 4) return Fail("four hex digits were expected");
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return Fail("a hex digit was expected");
    }
    return true;
  }

  bool String(std::string& out) {
    ++at_;  // the opening quote
    out.clear();
    while (true) {
      if (at_ >= s_.size()) return Fail("unterminated string");
      const auto c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      // Raw control bytes must be escaped; bytes of 0x80 and above are copied unchanged, with no
      // UTF-8 check.
      if (c < 0x20) return Fail("a control character in a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        ++at_;
        continue;
      }
      ++at_;
      if (at_ >= s_.size()) return Fail("unterminated string");
      const char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(at_, 2) == "\\u") {
            const size_t back = at_;
            at_ += 2;
            uint32_t low = 0;
            if (!Hex4(low)) return false;
            if (low >= 0xDC00 && low < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              // The second escape is not a low surrogate, so the cursor goes back and that escape
              // is read again on its own; the high surrogate becomes U+FFFD.
              at_ = back;
              cp = 0xFFFD;
            }
          } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // a lone surrogate
          }
          AppendUtf8(out, cp);
          break;
        }
        default: return Fail("unknown escape");
      }
    }
  }

  std::string_view s_;
  size_t at_ = 0;
  const char* error_ = "";
};

// Length of the valid UTF-8 sequence at `s[i]`, 0 when there is none.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  size_t n = 0;
  uint32_t min = 0;
  // C0 and C1 are left out because they could only start overlong two-byte forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  // Keeps the payload bits of the lead byte: mask 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
  uint32_t cp = b0 & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past U+10FFFF. E2 82 AC decodes to 0x20AC and
  // gives 3, while E0 80 80 decodes below 0x800 and gives 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
  return n;
}

}  // namespace

const JsonValue* JsonValue::Find(std::string_view key) const {
  if (kind != Kind::kObject) return nullptr;
  for (const auto& [name, value] : members)
    if (name == key) return &value;
  return nullptr;
}

// from_chars must consume the whole text, so "1.5" and "1e3" are not integers; an out-of-range
// value sets an error and gives false.
bool JsonValue::AsInt64(int64_t& value) const {
  if (kind != Kind::kNumber) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// from_chars for an unsigned type takes no '-', so "-1" gives false.
bool JsonValue::AsUint64(uint64_t& value) const {
  if (kind != Kind::kNumber) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// A value that overflows a double gives an error or a non-finite result, and either way false.
bool JsonValue::AsDouble(double& value) const {
  if (kind != Kind::kNumber) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool ParseJson(std::string_view text, JsonValue& out, std::string& error) {
  // Reset first, so nothing from an earlier use of out remains; after a failure out may hold a
  // partly built tree.
  out = JsonValue();
  return Parser(text).Document(out, error);
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceLength(text, i);
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      // A byte that starts no valid sequence is written as the Latin-1 character of the same
      // value: 0xE9 becomes C3 A9, and 0x80 becomes C2 80.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
      ++i;
    }
  }
  out += '"';
}

std::string JsonQuote(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

std::string JsonSeconds(double seconds) {
  // Negative, NaN and infinite values print as "0.000", and 1.23456 gives "1.235"; a value too
  // long for 64 characters gives "0".
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  // Each byte of 0x80 or above takes two bytes, so the output is at most twice the input; the
  // reservation covers the all-ASCII case.
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace batch
