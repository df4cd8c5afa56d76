// The traditional-encoding reader: read entries, the CNT walk and the tokenizer.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <new>

#include "nist_engine.h"
#include "nist_internal.h"

namespace nist_detail {

namespace {

// A type whose records are read by Reader::Extract.
bool HasDecoder(int type) { return NistTypeIndex(type) >= 0 && type != 1; }

// NextWord looks only at the first and last characters of its delimiter set. With this set a word
// ends at FS or GS, and the comma between them is never tested.
constexpr std::string_view kValueDelimiters("\x1C,\x1D", 3);

// Whether the bytes open with a Type-1 tag ("1.001:", any field, leading
// zeros allowed): anything else is not a transaction at all.
bool OpensWithType1Tag(const char* data, int length) {
  // Leading zeros are skipped, so "001.001:" is accepted as well as "1.001:".
  int i = 0;
  while (i < length && data[i] == '0') ++i;
  if (i >= length || data[i] != '1') return false;
  ++i;
  if (i >= length || data[i] != '.') return false;
  ++i;
  const int digitsStart = i;
  while (i < length && i - digitsStart < 10 && data[i] >= '0' && data[i] <= '9') ++i;
  return i > digitsStart && i < length && data[i] == ':';
}

}  // namespace

// A file that ends early yields a cascade of tokenizer complaints; one plain
// sentence says what happened.
void Reader::ReportTruncation(size_t unreadEntries) {
  // Picks the earliest-starting record whose LEN-derived end lies past the buffer; that is the
  // record the file was cut in.
  const NistRecord* cut = nullptr;
  for (const RecordTypeState& s : tx.types)
    for (const auto& r : s.list)
      if (r->recordEnd > length && (!cut || r->recordStart < cut->recordStart)) cut = r.get();
  if (cut) {
    Error("Error: the transaction is truncated: the file ends at byte " + std::to_string(length) +
          ", inside the Type-" + std::to_string(cut->recordType) + " record (IDC " + cut->IDC +
          ") that should end at byte " + std::to_string(cut->recordEnd));
    tx.partial = true;
  } else if (unreadEntries > 0 && position >= length) {
    Error("Error: the transaction is truncated: the file ends at byte " + std::to_string(length) + ", before " +
          std::to_string(unreadEntries) + (unreadEntries == 1 ? " record" : " records") +
          " that the Type-1 record's CNT field lists");
    tx.partial = true;
  }
}

// An unknown record type cannot be decoded, but when it opens with a readable
// "t.001:" tag of its own type its LEN tells where the next record starts.
bool Reader::SkipUnknownRecord(int type) {
  // On every failure the cursor is restored to start, so the caller sees the buffer as it was.
  if (position >= length) return false;
  const int start = position;
  Tag t;
  GetTagInfo(t);
  if (t.tagType != type || t.tagField != 1) {
    position = start;
    return false;
  }
  // A LEN that does not parse, or is below 1, is refused; a LEN of 0 would leave the cursor on the
  // same record.
  const std::string value = NextWord(kValueDelimiters, limits.maximumFieldLength - 1);
  int len = 0;
  if (!NistTextToInt(value, len) || len < 1) {
    position = start;
    return false;
  }
  // Steps over the separator that ended the LEN value, so the next tag can be read.
  ++position;
  // Take its IDC when field 2 follows, so the CNT comparison is meaningful.
  currentIdc.clear();
  GetTagInfo(t);
  if (t.tagType == type && t.tagField == 2) currentIdc = NextWord(kValueDelimiters, limits.maximumFieldLength - 1);
  // The jump is measured from the record's first byte, not from wherever the IDC read left the
  // cursor.
  position = AdvancedPosition(start, len);
  return true;
}

// Reads Type-1, splits its CNT into entries, then reads each listed record in order. It stops at
// the first entry that cannot be decoded.
void Reader::Decode() {
  // An empty buffer passes this check. Extract(1) then fails, and partial stays false because
  // length is 0.
  if (length > 0 && !OpensWithType1Tag(data, length)) {
    Error("Error: this file is not an ANSI/NIST-ITL transaction: it does not begin with a Type-1 record "
          "(\"1.001:\").\nUnable to read file");
    tx.partial = true;
    for (RecordTypeState& s : tx.types) s.binaryHasChanged = 0;
    return;
  }
  // Every record's position depends on Type-1 and its CNT, so a failure here ends the decode.
  if (Extract(1) != 0) {
    // The Type-1 record could not be read: nothing else can be.
    tx.partial = length > 0;
    // Without its closing FS the file was cut inside it: say so plainly, as
    // for any other record.
    if (length > 0 && std::memchr(data, kFS, static_cast<size_t>(length)) == nullptr) {
      std::string where = "Error: the transaction is truncated: the file ends at byte " + std::to_string(length) +
                          ", inside the Type-1 record";
      if (tx.t1Header.LEN > length) where += " that should end at byte " + std::to_string(tx.t1Header.LEN);
      Error(where);
    }
    for (RecordTypeState& s : tx.types) s.binaryHasChanged = 0;
    return;
  }
  tx.types[0].present = 1;
  control.CountRecord();

  struct Entry {
    std::string typeText, idcText;
  };
  std::vector<Entry> entries;
  {
    std::string typeText, current;
    const std::string& cnt = tx.t1Header.CNT;
    // kUS ends the type text and kRS ends an entry. For example, "1"kUS"3"kRS"2"kUS"00" yields
    // {1,3} and {2,00}; the last entry is taken even without a closing kRS.
    for (size_t i = 0; i < cnt.size(); ++i) {
      const char b = cnt[i];
      bool complete = false;
      if (b == kUS) {
        typeText = current;
        current.clear();
      } else if (b == kRS) {
        entries.push_back({typeText, current});
        current.clear();
        complete = true;
      } else if (b >= '0' && b <= '9') {
        current += b;
      } else {
        // The illegal character is reported but dropped, and parsing goes on.
        Error("Error: illegal character detected in Type-1 record File content (CNT) field.");
      }
      if (!complete && b != kUS && b != kRS && i + 1 == cnt.size()) {
        entries.push_back({typeText, current});
        current.clear();
      }
    }
  }

  // cntEntries is filled one for one with entries, so index k addresses the same entry in both.
  tx.cntEntries.reserve(entries.size());
  for (const Entry& e : entries) tx.cntEntries.push_back({e.typeText, e.idcText});
  for (size_t k = 0; k < entries.size(); ++k) {
    // Cancellation is checked before each entry and leaves the transaction marked partial.
    if (control.Cancelled()) {
      tx.partial = true;
      return;
    }
    const Entry& e = entries[k];
    NistCntEntry& ce = tx.cntEntries[k];
    ce.reached = true;
    int t = 0;
    // A type that is not a number ends the whole decode, not just this entry.
    if (!NistTextToInt(e.typeText, t)) {
      ce.status = -1;
      Error("Error: invalid record type (" + e.typeText + ") in Type-1 record File content (CNT) field.\nExiting..");
      tx.partial = true;
      return;
    }
    int status = 0;
    // A Type-1 entry is not read again. It gets no start, end or status, and it is not counted.
    if (t == 1) {
      tx.types[0].present = 1;
      continue;
    }
    ce.start = position;
    if (HasDecoder(t)) {
      RecordTypeState& s = *tx.Type(t);
      s.present = 1;
      // The entry is linked to a record only when Extract appended one; a refused record leaves
      // recordType unset.
      const size_t listed = s.list.size();
      status = Extract(t);
      if (s.list.size() > listed) {
        ce.recordType = t;
        ce.recordIndex = static_cast<int>(s.list.size()) - 1;
      }
    } else {
      Error("Error: Unknown Record Type (" + e.typeText + ") found in NIST file.");
      // An unknown type can only be passed over through its own LEN; without that, the place of
      // the next record is unknown and the decode stops.
      if (!SkipUnknownRecord(t)) {
        Error("Error: unable to decode Record Type = " + e.typeText + ", IDC = " + e.idcText + "\nExiting..");
        ce.status = -1;
        ce.end = position;
        tx.partial = true;
        return;
      }
    }
    ce.end = position;
    ce.status = status;
    control.CountRecord();
    // A mismatch is only reported. Decoding continues with the next entry.
    const int listedIdc = NistTextToIntDef(e.idcText, 0);
    const int readIdc = NistTextToIntDef(currentIdc, 1);
    if (listedIdc != readIdc) {
      Error("Error: Record Type = " + e.typeText + " Image designation character (IDC) = " + currentIdc +
            "\ndoes not match IDC specified in\nType-1 record File content (CNT) field where IDC = " + e.idcText);
    }
    if (status != 0) {
      Error("Error: unable to decode Record Type = " + e.typeText + ", IDC = " + e.idcText + "\nExiting..");
      tx.partial = true;
      // The count includes the failing entry. For example, with 5 entries and a failure at k = 2,
      // the count is 3.
      ReportTruncation(entries.size() - k);
      return;
    }
  }
  // Passing 0 means only a record that overruns the buffer can be reported here.
  ReportTruncation(0);
  for (RecordTypeState& s : tx.types) s.binaryHasChanged = 0;
}

// Stops before the first or last delimiter, after maxLength bytes, or at the buffer end. The
// cursor is left on the delimiter, not past it. For "12.001:" from 0 with ".", 2, it returns "12"
// with position 2.
std::string Reader::NextWord(std::string_view delimiters, int maxLength) {
  positionStartWord = position;
  // positionStartWord is set even on this early return, which leaves the cursor unmoved.
  if (delimiters.empty() || position < 0 || position >= length || maxLength <= 0) return {};
  const char first = delimiters.front();
  const char last = delimiters.back();
  const char* p = data + position;
  const size_t available = static_cast<size_t>(length - position);
  const size_t limit = std::min(available, static_cast<size_t>(maxLength));
  size_t n = 0;
  while (n < limit && p[n] != first && p[n] != last) ++n;
  position += static_cast<int>(n);
  return std::string(p, n);
}

// Returns 1 both when the buffer is too short and on success, and 0 when the type or field is
// unreadable. Callers must check tagType and tagField.
int Reader::GetTagInfo(Tag& out) {
  // At least three bytes must remain from the cursor, enough for the shortest tag such as "1.1".
  if (position < 0 || position + 2 >= length) {
    out.tagType = -1;
    out.tagField = -1;
    Error("Error: position+2 >= buffer_length");
    return 1;
  }
  // The type is read from at most two characters.
  const std::string typeWord = NextWord(".", 2);
  out.tagType = NistTextToIntDef(typeWord, -1);
  if (out.tagType == -1) {
    out.tagField = -1;
    Error("Error: tagType = -1, t = " + typeWord);
    return 0;
  }
  // Steps over the '.' and, further on, the ':' without checking that they are there.
  ++position;
  const std::string fieldWord = NextWord(":", 10);
  out.tagField = NistTextToIntDef(fieldWord, -1);
  ++position;
  return out.tagField == -1 ? 0 : 1;
}

}  // namespace nist_detail

// ---------------------------------------------------------------------------
// Reading into a transaction of its own

NistTransaction NistReadTraditional(std::shared_ptr<const std::string> bytes, const NistLimits& limits,
                                    const NistReadControl& control) {
  NistTransaction tx = NistEmptyTransaction(limits);
  // A null buffer becomes an empty one, so the reader always has bytes to point into.
  tx.bytes = bytes ? std::move(bytes) : std::make_shared<const std::string>();
  tx.loaded = tx.bytes->empty() ? 0 : 1;
  try {
    nist_detail::Reader reader(tx, limits, control);
    reader.Decode();
  } catch (const std::bad_alloc&) {
    tx.Error("Error: out of memory while reading the transaction\nExiting..");
    tx.partial = true;
  }
  return tx;
}

// Every failure clears bytes and sets error. Permission and not-found cases are told apart through
// errno.
bool NistLoadFile(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == EACCES)
      error = "Error: no permission to read the file:\n" + path;
    else
      error = "Error: file not found. Unable to read file:\n" + path;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "Error: " + path + " is a folder, not a transaction file.\nUnable to read file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = errno == EACCES ? "Error: no permission to read the file:\n" + path
                            : "Error: the file could not be opened:\n" + path;
    return false;
  }
  // The size comes from seeking to the end; a failed tellg gives a negative size, caught below.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0 || !in) {
    error = "Error: the file could not be read:\n" + path;
    return false;
  }
  if (size == 0) {
    error = "Error: the file is empty:\n" + path;
    return false;
  }
  // The reader keeps offsets and lengths as int, so larger files are refused before any
  // allocation.
  if (size > INT_MAX) {
    error = "Error: the file is too large to read (over 2 GB):\n" + path;
    return false;
  }
  try {
    bytes.assign(static_cast<size_t>(size), '\0');
  } catch (const std::bad_alloc&) {
    bytes.clear();
    error = "Error: not enough memory to read the file:\n" + path;
    return false;
  }
  in.read(bytes.data(), size);
  if (in.gcount() != size) {
    bytes.clear();
    error = "Error: the file could not be read:\n" + path;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The customary entries, on the engine's current transaction

int ReadBinaryNistFile(const std::string& path) {
  // size_of_byte_array is zeroed first, so a failed load leaves it at 0. A result of 1 means the
  // file was read, not that it decoded cleanly.
  std::string error;
  auto bytes = std::make_shared<std::string>();
  size_of_byte_array = 0;
  if (!NistLoadFile(path, *bytes, error)) {
    NISTErrorHandler(error);
    return 0;
  }
  // The engine is created only after the file has loaded.
  if (!nist_initialized) NIST_Engine_Create();
  AllNistHasChanged(1);
  // The bytes are read once and kept once, in buffer.
  byte_array.clear();
  size_of_byte_array = static_cast<int>(bytes->size());
  NistCommitTransaction(NistReadTraditional(std::move(bytes), NIST_Engine_Limits()));
  return 1;
}

int ReadBinaryNISTfromMemory(const unsigned char* data, int length) {
  if (!nist_initialized) NIST_Engine_Create();
  AllNistHasChanged(1);
  // A negative length, or a null pointer with a positive length, is read as an empty buffer.
  if (length < 0 || (length > 0 && !data)) length = 0;
  std::shared_ptr<std::string> copy;
  try {
    // The bytes are copied, so the caller keeps ownership of data.
    copy = std::make_shared<std::string>(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    NISTErrorHandler("Error: malloc for buffer failed");
    clearNist();
    NistTransaction empty = NistEmptyTransaction(NIST_Engine_Limits());
    empty.bytes = std::make_shared<const std::string>();
    NistCommitTransaction(std::move(empty));
    // Returns 1 even here, with an empty transaction committed in place of the old one.
    return 1;
  }
  NistCommitTransaction(NistReadTraditional(std::move(copy), NIST_Engine_Limits()));
  return 1;
}

void BinaryNISTdecode() {
  // Decodes the current bytes again into a fresh transaction; the buffer is shared, not copied.
  NistCommitTransaction(NistReadTraditional(nist_current.bytes, NIST_Engine_Limits()));
}

namespace {

// Runs one step of the reader on the current transaction, then hands the
// messages it added to the engine's reporting, as a step of a decode would.
template <typename Step>
auto OnCurrent(Step step) {
  // Only messages added after this count are forwarded. Errors go to NISTErrorHandler and the rest
  // to NISTNotice.
  const size_t before = nist_current.messages.size();
  // The reader needs a buffer to point into, even when nothing was loaded.
  if (!nist_current.bytes) nist_current.bytes = std::make_shared<const std::string>();
  nist_detail::Reader reader(nist_current, NIST_Engine_Limits());
  auto result = step(reader);
  for (size_t i = before; i < nist_current.messages.size(); ++i) {
    const NistMessage m = nist_current.messages[i];
    if (m.kind == NistMessage::kError)
      NISTErrorHandler(m.text);
    else
      NISTNotice(m.text);
  }
  return result;
}

}  // namespace

std::string nextWord(std::string_view delimiters, int maxLength) {
  return OnCurrent([&](nist_detail::Reader& r) { return r.NextWord(delimiters, maxLength); });
}

int getTagInfo(Tag* t) {
  // A null pointer makes the global tag receive the result.
  return OnCurrent([&](nist_detail::Reader& r) { return r.GetTagInfo(t ? *t : tag); });
}

int ExtractRecordOfType(int type) {
  return OnCurrent([&](nist_detail::Reader& r) { return r.Extract(type); });
}
