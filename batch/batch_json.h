// A small JSON reader and the string escaping of the batch files: a worker's
// result.json is read back by the runner, so it is treated as untrusted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

struct JsonMember;

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // a string's UTF-8, or a number as written
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;

  // The first member of that name; nullptr when absent or not an object.
  const JsonValue* Find(std::string_view key) const;
  bool IsString() const { return kind == Kind::kString; }
  // Numbers read exactly: false when not a number or out of range.
  bool AsInt64(int64_t& value) const;
  bool AsUint64(uint64_t& value) const;
  bool AsDouble(double& value) const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// Parses one JSON document (RFC 8259; nesting limited to 64 levels). On
// failure returns false with the byte offset and reason in `error`.
bool ParseJson(std::string_view text, JsonValue& out, std::string& error);

// Appends `text` as a JSON string. Valid UTF-8 is kept; any other byte is
// taken as the Latin-1 character of the same value, so the output is always
// valid JSON whatever the input (file names need not be UTF-8).
void AppendJsonString(std::string& out, std::string_view text);
std::string JsonQuote(std::string_view text);
// Seconds with three decimals, independent of the locale.
std::string JsonSeconds(double seconds);

// Latin-1 bytes (the engine's byte strings) as UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

}  // namespace batch
