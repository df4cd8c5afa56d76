/*
 * Turns one file's batch result (FileResult) into the JSON text of result.json and reads that text
 * back. ResultToJson writes a fixed layout, quoting strings through batch_json and writing the
 * type list through TypesText. ResultFromJson parses with ParseJson, then checks each key it needs
 * and stops with a short reason at the first one missing or out of range. The status names and the
 * type-list text come from shared helpers, so what one side writes is what the other side reads;
 * keys the reader never looks up are ignored.
 */
#include "batch_result.h"

#include <algorithm>
#include <charconv>

#include "batch_json.h"

namespace batch {

// The return after the switch covers values outside the three enumerators.
const char* StatusName(Status status) {
  switch (status) {
    case Status::kOk: return "ok";
    case Status::kPartial: return "partial";
    case Status::kError: return "error";
  }
  return "error";
}

namespace {

// Matches against StatusName, so the names are spelled in one place.
bool StatusFromName(std::string_view name, Status& status) {
  for (Status s : {Status::kOk, Status::kPartial, Status::kError})
    if (name == StatusName(s)) {
      status = s;
      return true;
    }
  return false;
}

bool KnownType(int type) { return (type >= 1 && type <= 22) || type == 98 || type == 99; }

// Output names are the worker's own ("type4-0.png", "fields.json"): a plain
// name, never a path.
bool PlainOutputName(const std::string& name) {
  // A leading dot rules out ".", ".." and hidden names, and with only letters, digits, '.', '-'
  // and '_' allowed, no slash or backslash can appear.
  if (name.empty() || name.size() > 255 || name[0] == '.') return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
          c == '_'))
      return false;
  return true;
}

}  // namespace

// An empty list means every type: {} gives "all", and {4, 10} gives "4,10".
std::string TypesText(const std::vector<int>& types) {
  if (types.empty()) return "all";
  std::string out;
  for (size_t i = 0; i < types.size(); ++i) out += (i ? "," : "") + std::to_string(types[i]);
  return out;
}

// Reverse of TypesText: "10,4,4" gives {4, 10}, sorted and deduplicated. Each item must be one or
// two digits naming a type that KnownType accepts, so "4,", "004" and "23" fail. The loop ends
// once at passes the end, since comma equals text.size() after the last item.
bool ParseTypes(std::string_view text, std::vector<int>& types) {
  types.clear();
  if (text == "all") return true;
  if (text.empty()) return false;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string_view item = text.substr(at, comma - at);
    int type = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), type);
    if (item.empty() || item.size() > 2 || ec != std::errc() || end != item.data() + item.size() || !KnownType(type))
      return false;
    types.push_back(type);
    at = comma + 1;
  }
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  return true;
}

// With M = kMaxResultMessages and M + 5 messages, the first M - 1 are kept and the last line reads
// "... and 6 more messages", leaving exactly M.
void CapMessages(std::vector<std::string>& messages) {
  if (messages.size() <= kMaxResultMessages) return;
  const size_t more = messages.size() - (kMaxResultMessages - 1);
  messages.resize(kMaxResultMessages - 1);
  messages.push_back("... and " + std::to_string(more) + " more messages");
}

// Every string goes through the batch_json escaping, so file names and messages that are not UTF-8
// still give valid JSON; seconds use JsonSeconds, which ignores the locale.
std::string ResultToJson(const FileResult& r) {
  std::string out = "{\"file\": " + JsonQuote(r.file) + ", \"status\": \"" + StatusName(r.status) +
                    "\", \"records\": " + std::to_string(r.records) + ", \"images\": " + std::to_string(r.images) +
                    ",\n \"messages\": [";
  for (size_t i = 0; i < r.messages.size(); ++i) {
    out += i ? ",\n  " : "\n  ";
    AppendJsonString(out, r.messages[i]);
  }
  out += "],\n \"seconds\": " + JsonSeconds(r.seconds);
  out += ",\n \"request\": {\"native\": " + std::string(r.request.native ? "true" : "false") +
         ", \"fields\": " + (r.request.fields ? "true" : "false") + ", \"types\": \"" + TypesText(r.request.types) +
         "\"}";
  out += ",\n \"input\": {\"size\": " + std::to_string(r.inputSize) +
         ", \"mtime_ns\": " + std::to_string(r.inputMtimeNs) + "}";
  out += ",\n \"outputs\": [";
  for (size_t i = 0; i < r.outputs.size(); ++i) {
    out += i ? ",\n  " : "\n  ";
    out += "{\"name\": " + JsonQuote(r.outputs[i].name) + ", \"size\": " + std::to_string(r.outputs[i].size) + "}";
  }
  out += "]}\n";
  return out;
}

bool ResultFromJson(std::string_view text, FileResult& r, std::string& error) {
  // r is reset, so a failed read keeps nothing from an earlier result, though it may hold the
  // values read before the failing key.
  r = FileResult();
  JsonValue doc;
  if (!ParseJson(text, doc, error)) return false;
  auto fail = [&error](const char* why) {
    error = why;
    return false;
  };
  if (doc.kind != JsonValue::Kind::kObject) return fail("not an object");
  const JsonValue* v = doc.Find("file");
  if (!v || !v->IsString()) return fail("no file");
  r.file = v->text;
  v = doc.Find("status");
  if (!v || !v->IsString() || !StatusFromName(v->text, r.status)) return fail("no status");
  int64_t n = 0;
  v = doc.Find("records");
  // Counts are checked against 0 and INT32_MAX before they are narrowed to int.
  if (!v || !v->AsInt64(n) || n < 0 || n > INT32_MAX) return fail("no record count");
  r.records = static_cast<int>(n);
  v = doc.Find("images");
  if (!v || !v->AsInt64(n) || n < 0 || n > INT32_MAX) return fail("no image count");
  r.images = static_cast<int>(n);
  v = doc.Find("messages");
  if (!v || v->kind != JsonValue::Kind::kArray) return fail("no messages");
  for (const JsonValue& m : v->items) {
    if (!m.IsString()) return fail("a message that is not a string");
    r.messages.push_back(m.text);
  }
  // A result read with more than kMaxResultMessages messages is shortened in the same way
  // CapMessages shortens any list.
  CapMessages(r.messages);
  v = doc.Find("seconds");
  if (!v || !v->AsDouble(r.seconds) || r.seconds < 0) return fail("no seconds");
  const JsonValue* req = doc.Find("request");
  if (!req || req->kind != JsonValue::Kind::kObject) return fail("no request");
  v = req->Find("native");
  if (!v || v->kind != JsonValue::Kind::kBool) return fail("no request.native");
  r.request.native = v->boolean;
  v = req->Find("fields");
  if (!v || v->kind != JsonValue::Kind::kBool) return fail("no request.fields");
  r.request.fields = v->boolean;
  v = req->Find("types");
  if (!v || !v->IsString() || !ParseTypes(v->text, r.request.types)) return fail("no request.types");
  const JsonValue* input = doc.Find("input");
  if (!input || input->kind != JsonValue::Kind::kObject) return fail("no input");
  v = input->Find("size");
  if (!v || !v->AsUint64(r.inputSize)) return fail("no input.size");
  v = input->Find("mtime_ns");
  if (!v || !v->AsInt64(r.inputMtimeNs)) return fail("no input.mtime_ns");
  v = doc.Find("outputs");
  if (!v || v->kind != JsonValue::Kind::kArray) return fail("no outputs");
  for (const JsonValue& o : v->items) {
    // Find returns nullptr for an item that is not an object, so such an item fails as malformed.
    const JsonValue* name = o.Find("name");
    const JsonValue* size = o.Find("size");
    OutputFile f;
    if (!name || !name->IsString() || !size || !size->AsUint64(f.size)) return fail("a malformed output");
    // Only plain names pass: a name with a path separator or a leading dot fails the whole read.
    if (!PlainOutputName(name->text)) return fail("an output name that is not a plain file name");
    f.name = name->text;
    r.outputs.push_back(std::move(f));
  }
  return true;
}

}  // namespace batch
