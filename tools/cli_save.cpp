// save: edits applied in the order given, then the transaction written in one
// step. Works on a transaction of its own, not on the engine's.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "nist_writer.h"

namespace cli {
namespace {

bool EndsWithXml(const std::string& path) {
  // Matched case-sensitively on the last four characters: "a.xml" is refused, while "a.XML" goes
  // on to be read as traditional.
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".xml") == 0;
}

// One parsed command-line edit; ParseEdit sets kind even when the rest of the parse then fails.
struct Edit {
  enum Kind { kSet, kDelete, kAdd, kReplaceImage } kind;
  int type = 0;
  bool byIdc = false;
  int idc = 0;
  int field = 0;
  std::string value;  // the field's value, or a file name
  std::string text;   // the option as given, for messages
};

bool ParseInt(const std::string& s, int& v) {
  // At most nine digits, so stoi cannot overflow: the largest accepted, 999999999, fits an int.
  // Signs, spaces and empty text are refused.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9) return false;
  v = std::stoi(s);
  return true;
}

// "T" or "T:IDC".
bool ParseRecord(const std::string& s, Edit& e) {
  const size_t colon = s.find(':');
  // "14" names the first Type-14 record; "14:3" names the one whose IDC is 3.
  if (colon == std::string::npos) return ParseInt(s, e.type);
  e.byIdc = true;
  return ParseInt(s.substr(0, colon), e.type) && ParseInt(s.substr(colon + 1), e.idc);
}

bool ParseEdit(const std::string& option, const std::string& arg, Edit& e) {
  e.text = option + " " + arg;
  const size_t eq = arg.find('=');
  if (option == "--set") {
    e.kind = Edit::kSet;
    if (eq == std::string::npos) return false;
    const std::string target = arg.substr(0, eq);
    const size_t dot = target.rfind('.');
    e.value = arg.substr(eq + 1);
    // The last dot splits record from field, so "2:1.005=abc" gives type 2, IDC 1, field 5 and
    // value "abc"; the value may be empty.
    return dot != std::string::npos && ParseRecord(target.substr(0, dot), e) && ParseInt(target.substr(dot + 1), e.field);
  }
  if (option == "--delete") {
    e.kind = Edit::kDelete;
    return ParseRecord(arg, e);
  }
  if (option == "--add") {
    e.kind = Edit::kAdd;
    if (eq != std::string::npos) e.value = arg.substr(eq + 1);
    // Without "=" the whole argument is the type and no image is loaded; with "=" the file name
    // must not be empty.
    return ParseInt(arg.substr(0, eq), e.type) && (eq == std::string::npos || !e.value.empty());
  }
  if (option == "--replace-image") {
    e.kind = Edit::kReplaceImage;
    if (eq == std::string::npos) return false;
    e.value = arg.substr(eq + 1);
    return ParseRecord(arg.substr(0, eq), e) && !e.value.empty();
  }
  return false;
}

// The record an edit names: the first of its type, or the one whose IDC reads
// as the given integer (which must be one record only).
bool Resolve(const NistTransaction& tx, const Edit& e, ::RecordRef& ref, std::string& error) {
  // Type-1 is always addressed as index 0 and only without an IDC.
  if (e.type == 1) {
    ref = {1, 0};
    if (!e.byIdc) return true;
    error = "Error: the Type-1 record has no IDC";
    return false;
  }
  const RecordTypeState* s = tx.Type(e.type);
  const std::string name = "Type-" + std::to_string(e.type);
  if (!s || s->list.empty()) {
    error = "Error: the transaction has no " + name + " record";
    return false;
  }
  if (!e.byIdc) {
    // Without an IDC the first record of the type is used.
    ref = {e.type, 0};
    return true;
  }
  int found = 0;
  for (size_t i = 0; i < s->list.size(); ++i) {
    int idc = 0;
    // IDCs that do not read as integers never match; the first match is kept, but the count
    // decides, so two records with IDC 3 refuse the edit.
    if (NistTextToInt(s->list[i]->IDC, idc) && idc == e.idc) {
      if (found++ == 0) ref = {e.type, static_cast<int>(i)};
    }
  }
  if (found == 1) return true;
  error = found == 0 ? "Error: the transaction has no " + name + " record with IDC " + std::to_string(e.idc)
                     : "Error: " + std::to_string(found) + " " + name + " records have IDC " +
                           std::to_string(e.idc) + "; the edit does not say which";
  return false;
}

bool LoadImage(const std::string& path, std::string& bytes, std::string& error) {
  return NistLoadFile(path, bytes, error);
}

// Applies one edit; 0 done, 1 refused, 2 an image file that cannot be read.
int Apply(NistTransaction& tx, const Edit& e, const NistLimits& limits, std::string& error) {
  NistEditResult r;
  ::RecordRef ref;
  if (e.kind == Edit::kAdd) {
    NistNewRecord added;
    added.type = e.type;
    if (!e.value.empty()) {
      // The image file is read first; its type's fields are then derived from the sniffed content.
      if (!LoadImage(e.value, added.image, error)) return 2;
      if (!NistImageFields(e.type, NistSniffImage(added.image), added.fields, error)) return 1;
    }
    r = NistAddRecord(tx, added, limits);
  } else {
    if (!Resolve(tx, e, ref, error)) return 1;
    switch (e.kind) {
      case Edit::kSet:
        r = NistSetField(tx, ref, e.field, e.value, limits);
        break;
      case Edit::kDelete:
        r = NistDeleteRecord(tx, ref, limits);
        break;
      default: {
        std::string image;
        std::map<int, std::string> fields;
        if (!LoadImage(e.value, image, error)) return 2;
        if (!NistImageFields(e.type, NistSniffImage(image), fields, error)) return 1;
        r = NistReplaceImage(tx, ref, image, fields, limits);
        break;
      }
    }
  }
  if (!r.ok) {
    error = r.reason;
    return 1;
  }
  if (e.kind == Edit::kAdd) {
    const NistRecord* rec = NistRecordAt(r.tx, r.record);
    std::cout << "added Type-" << r.record.type << " #" << r.record.index << " IDC " << (rec ? rec->IDC : "")
              << "\n";
  }
  // tx is replaced only after success, so a refused edit leaves the transaction as it was.
  tx = std::move(r.tx);
  return 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // Equal strings, or two paths that stat to the same device and inode, such as a hard link; a
  // path that does not exist yet never matches a different one.
  return a == b || (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
                    sa.st_ino == sb.st_ino);
}

}  // namespace

int Save(const std::vector<std::string>& args) {
  // -1 means the arguments cannot be read; the later failures return 1 or 2.
  if (args.size() < 2) return -1;
  const std::string& in = args[0];
  const std::string& out = args[1];
  std::vector<Edit> edits;
  // Edits come as option and value pairs after the two paths; an option without its value fails.
  for (size_t i = 2; i < args.size(); i += 2) {
    Edit e;
    if (i + 1 >= args.size() || !ParseEdit(args[i], args[i + 1], e)) {
      std::cerr << "Error: cannot read the edit " << args[i] << (i + 1 < args.size() ? " " + args[i + 1] : "")
                << "\n";
      return -1;
    }
    edits.push_back(std::move(e));
  }
  if (EndsWithXml(in)) {
    std::cerr << "Error: " << in
              << " is in the XML encoding, which is read-only: only traditional transactions can be saved\n";
    return 2;
  }
  std::string bytes, error;
  if (!NistLoadFile(in, bytes, error)) {
    std::cerr << error << "\n";
    return 2;
  }
  const NistLimits limits{};
  NistTransaction tx = NistReadTraditional(std::make_shared<const std::string>(std::move(bytes)), limits);
  if (!NistCanEdit(tx, error)) {
    for (const NistMessage& m : tx.messages) std::cerr << m.text << "\n";
    std::cerr << error << "\n";
    return 2;
  }
  // Taken from the transaction as read, before any edit runs.
  const std::vector<std::string> missing = NistMissingRecords(tx);
  if (tx.partial) {
    for (const NistMessage& m : tx.messages) std::cerr << m.text << "\n";
    // A partly read file may be saved to another name but never over itself, since the records not
    // read are not written.
    if (SameFile(in, out)) {
      std::cerr << "Error: " << in
                << " could only be read in part; it may be saved only to a new name\nNothing was written\n";
      return 1;
    }
  }
  // Edits run in the order given; the first failure stops everything before any byte is written.
  for (const Edit& e : edits) {
    const int status = Apply(tx, e, limits, error);
    if (status != 0) {
      std::cerr << e.text << ": " << error << "\nNothing was written\n";
      return status;
    }
  }
  // The bytes are built in full before the warning and the write, so an encoding failure writes
  // nothing.
  const auto save = NistBytesToSave(tx, limits, error);
  if (!save) {
    std::cerr << error << "\nNothing was written\n";
    return 1;
  }
  if (!missing.empty()) {
    std::cerr << "Warning: " << in << " could only be read in part; these records are not written:";
    // Commas go between names, none after the last one, found by comparing addresses.
    for (const std::string& m : missing) std::cerr << " " << m << (&m == &missing.back() ? "" : ",");
    std::cerr << "\n";
  }
  if (!NistWriteFileAtomically(out, *save, error)) {
    std::cerr << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace cli
