// The traditional-encoding reader: read entries, the CNT walk and the tokenizer.
#include <climits>
#include <fstream>
#include <iterator>
#include <new>

#include "nist_engine.h"
#include "nist_internal.h"

namespace {

// A type whose records are read by ExtractRecordOfType.
bool HasDecoder(int type) { return NistTypeIndex(type) >= 0 && type != 1; }

// An unknown record type cannot be decoded, but when it opens with a readable
// "t.001:" tag of its own type its LEN tells where the next record starts.
bool SkipUnknownRecord(int type) {
  if (position >= buffer_length) return false;
  const int start = position;
  Tag t;
  getTagInfo(&t);
  if (t.tagType != type || t.tagField != 1) {
    position = start;
    return false;
  }
  const std::string value = nextWord(std::string_view("\x1C,\x1D", 3), maximum_field_length - 1);
  int len = 0;
  if (!NistTextToInt(value, len) || len < 1) {
    position = start;
    return false;
  }
  ++position;
  // Take its IDC when field 2 follows, so the CNT comparison is meaningful.
  idc_from_currently_read_record.clear();
  getTagInfo(&t);
  if (t.tagType == type && t.tagField == 2)
    idc_from_currently_read_record = nextWord(std::string_view("\x1C,\x1D", 3), maximum_field_length - 1);
  position = nist_detail::AdvancedPosition(start, len);
  return true;
}

}  // namespace

int ReadBinaryNistFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    NISTErrorHandler("Error: file not found. Unable to read file:\n" + path);
    return 0;
  }
  size_of_byte_array = 0;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size <= 0 || !in) {
    NISTErrorHandler("Error: unable to read image file.");
    return 0;
  }
  if (size > INT_MAX) {
    NISTErrorHandler("Error: malloc for byte_array failed");
    return 0;
  }
  try {
    byte_array.assign(static_cast<size_t>(size), '\0');
  } catch (const std::bad_alloc&) {
    byte_array.clear();
    NISTErrorHandler("Error: malloc for byte_array failed");
    return 0;
  }
  in.read(byte_array.data(), size);
  if (in.gcount() != size) {
    byte_array.clear();
    NISTErrorHandler("Error: unable to read image file.");
    return 0;
  }
  size_of_byte_array = static_cast<int>(size);
  return ReadBinaryNISTfromMemory(reinterpret_cast<const unsigned char*>(byte_array.data()), size_of_byte_array);
}

int ReadBinaryNISTfromMemory(const unsigned char* data, int length) {
  if (!nist_initialized) NIST_Engine_Create();
  AllNistHasChanged(1);
  if (length < 0 || (length > 0 && !data)) length = 0;
  // The caller's bytes may be our own byte_array: copy before releasing anything.
  std::string copy;
  try {
    copy.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    NISTErrorHandler("Error: malloc for buffer failed");
    clearNist();
    buffer.clear();
    buffer_length = 0;
    transaction_loaded = 0;
    return 1;
  }
  buffer = std::move(copy);
  buffer_length = length;
  transaction_loaded = buffer_length >= 1 ? 1 : 0;
  BinaryNISTdecode();
  return 1;
}

void BinaryNISTdecode() {
  clearNist();

  if (extractT1() != 0) {
    AllNistHasChanged(0);
    return;
  }
  type1record = 1;

  struct Entry {
    std::string typeText, idcText;
  };
  std::vector<Entry> entries;
  {
    std::string typeText, current;
    const std::string& cnt = t1Header.CNT;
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
        NISTErrorHandler("Error: illegal character detected in Type-1 record File content (CNT) field.");
      }
      if (!complete && b != kUS && b != kRS && i + 1 == cnt.size()) {
        entries.push_back({typeText, current});
        current.clear();
      }
    }
  }

  for (const Entry& e : entries) {
    int t = 0;
    if (!NistTextToInt(e.typeText, t)) {
      NISTErrorHandler("Error: invalid record type (" + e.typeText +
                       ") in Type-1 record File content (CNT) field.\nExiting..");
      return;
    }
    int status = 0;
    if (t == 1) {
      type1record = 1;
      continue;
    }
    if (HasDecoder(t)) {
      NistType(t)->present = 1;
      status = ExtractRecordOfType(t);
    } else {
      NISTErrorHandler("Error: Unknown Record Type (" + e.typeText + ") found in NIST file.");
      if (!SkipUnknownRecord(t)) {
        NISTErrorHandler("Error: unable to decode Record Type = " + e.typeText + ", IDC = " + e.idcText +
                         "\nExiting..");
        return;
      }
    }
    const int listedIdc = NistTextToIntDef(e.idcText, 0);
    const int readIdc = NistTextToIntDef(idc_from_currently_read_record, 1);
    if (listedIdc != readIdc) {
      NISTErrorHandler("Error: Record Type = " + e.typeText + " Image designation character (IDC) = " +
                       idc_from_currently_read_record +
                       "\ndoes not match IDC specified in\nType-1 record File content (CNT) field where IDC = " +
                       e.idcText);
    }
    if (status != 0) {
      NISTErrorHandler("Error: unable to decode Record Type = " + e.typeText + ", IDC = " + e.idcText +
                       "\nExiting..");
      return;
    }
  }
  AllNistHasChanged(0);
}

std::string nextWord(std::string_view delimiters, int maxLength) {
  position_start_word = position;
  if (delimiters.empty() || position < 0 || position >= buffer_length || maxLength <= 0) return {};
  const char first = delimiters.front();
  const char last = delimiters.back();
  const char* p = buffer.data() + position;
  const size_t available = static_cast<size_t>(buffer_length - position);
  const size_t limit = std::min(available, static_cast<size_t>(maxLength));
  size_t n = 0;
  while (n < limit && p[n] != first && p[n] != last) ++n;
  position += static_cast<int>(n);
  return std::string(p, n);
}

int getTagInfo(Tag* t) {
  Tag& out = t ? *t : tag;
  if (position + 2 >= buffer_length) {
    out.tagType = -1;
    out.tagField = -1;
    NISTErrorHandler("Error: position+2 >= buffer_length");
    return 1;
  }
  const std::string typeWord = nextWord(".", 2);
  out.tagType = NistTextToIntDef(typeWord, -1);
  if (out.tagType == -1) {
    NISTErrorHandler("Error: tagType = -1, t = " + typeWord);
    return 0;
  }
  ++position;
  const std::string fieldWord = nextWord(":", 10);
  out.tagField = NistTextToIntDef(fieldWord, -1);
  ++position;
  return out.tagField == -1 ? 0 : 1;
}
