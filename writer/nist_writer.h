// The writer of the traditional encoding: edits on a read transaction and the
// bytes to save. Plain C++ on the engine; every function takes its state
// explicitly and returns its result, so that the command-line tool, the viewer,
// the tests and the fuzz targets share it and calls on different threads share
// nothing.
//
// Records the user did not touch keep their original bytes; only an edited or
// new record is serialised again. An edit makes the new bytes, reads them back
// with the reader and checks that the model read back is the old one with that
// edit and nothing else: a record the writer cannot rewrite faithfully is
// refused with a reason, and the caller keeps the old transaction.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nist_engine.h"

// A record by its place: its type and its position in the type's list
// (Type-1: type 1, index 0). Never a look-up by IDC, which may repeat, be
// empty or not be a number.
struct RecordRef {
  int type = 0;
  int index = -1;
  bool operator==(const RecordRef&) const = default;
  bool Valid() const { return type > 0 && index >= 0; }
};

// The record a reference names in a transaction; nullptr when there is none
// (and always for Type-1, which has no record object).
const NistRecord* NistRecordAt(const NistTransaction& tx, RecordRef ref);

// What an edit gives.
struct NistEditResult {
  bool ok = false;
  std::string reason;  // why the edit was refused (ok false); the old transaction stays as it was
  NistTransaction tx;  // the new bytes (tx.bytes) read back
  RecordRef record;    // the record edited or added, in tx; {} after a delete
  // Records of tx whose bytes are the old transaction's, unchanged: (new, old).
  std::vector<std::pair<RecordRef, RecordRef>> kept;
};

// Sets field `field` of a record to `value`; an empty value removes the field.
// LEN (field 1) and IDC (field 2) are the writer's and refused, as are the
// Type-1 CNT (1.003, rebuilt from the records present), the image field 999
// of image records (see NistReplaceImage) and, in binary records, the fields
// whose bytes cannot be written back from their text (Type-7 PCN and IMR).
NistEditResult NistSetField(const NistTransaction& tx, RecordRef record, int field, std::string_view value,
                            const NistLimits& limits);

// Several fields of one record in one edit.
NistEditResult NistSetFields(const NistTransaction& tx, RecordRef record, const std::map<int, std::string>& changes,
                             const NistLimits& limits);

// Removes a record (not Type-1); CNT then lists the records left.
NistEditResult NistDeleteRecord(const NistTransaction& tx, RecordRef record, const NistLimits& limits);

// A record to add. IDC and LEN are the writer's: IDC is one more than the
// highest IDC in the transaction (the lowest free one for binary records when
// that passes 255), LEN the record's length.
struct NistNewRecord {
  int type = 2;
  // Field values by number. Binary records (Types 3 to 8) take their header
  // fields as the reader shows them ("1,255,255,255,255,255" for FGP, decimal
  // numbers otherwise); missing ones are 0 (FGP 2 to 6: 255).
  std::map<int, std::string> fields;
  // The image data: field 999 of a tagged image record, the data after a
  // binary record's header. Types 2 and 9 take none.
  std::string image;
};
// The new record goes after the last record of its type or of a lower type,
// else right after Type-1; result.record names it.
NistEditResult NistAddRecord(const NistTransaction& tx, const NistNewRecord& record, const NistLimits& limits);

// Replaces a record's image data and sets the given fields in the same edit
// (the size and compression fields that describe the new data).
NistEditResult NistReplaceImage(const NistTransaction& tx, RecordRef record, std::string_view image,
                                const std::map<int, std::string>& fields, const NistLimits& limits);

// The bytes saving writes: the bytes as read when the read was complete (so an
// unedited transaction saves byte for byte unchanged); after a partial read,
// the records that could be read with CNT rebuilt. nullptr and a reason when
// there is nothing that can be saved (no Type-1, an XML transaction).
std::shared_ptr<const std::string> NistBytesToSave(const NistTransaction& tx, const NistLimits& limits,
                                                   std::string& reason);

// The CNT entries whose records a save of a partial read leaves out, as
// "Type-T IDC i" (the texts as listed); empty after a complete read.
std::vector<std::string> NistMissingRecords(const NistTransaction& tx);

// Whether the transaction came from the traditional reader and can be edited;
// a reason when not.
bool NistCanEdit(const NistTransaction& tx, std::string& reason);

// Writes `bytes` to `path` in one step: a temporary file beside it, flushed to
// the disk, then renamed over `path`, so the old file stays whole until the new
// one is complete. A symbolic link is followed; an existing file keeps its
// permissions. False with a reason on failure (nothing is left behind).
// flushToDisk false skips the flush (the benchmark measures what it costs).
bool NistWriteFileAtomically(const std::string& path, std::string_view bytes, std::string& reason,
                             bool flushToDisk = true);

// Writes all of `bytes` to the open file `fd` from its start; with
// flushToDisk, they are on the disk when it returns. False with errno set
// (ENOSPC when the disk is full) on failure.
bool NistWriteAllToDescriptor(int fd, std::string_view bytes, bool flushToDisk = true);

// ---- Serialisation helpers (used by the edits, open for the tests)

// LEN of a tagged record whose bytes other than the LEN value's digits number
// `rest`: the length including its own digits.
int64_t NistTaggedLength(int64_t rest);

// Compression texts and codes of an image format, by record type: the text
// for the CGA field of tagged records, the code for the binary ones.
enum class NistImageFormat { kUnknown, kWsq, kJpeg, kJpegLossless, kJpeg2000, kPng, kGroup4Tiff };
struct NistImageInfo {
  NistImageFormat format = NistImageFormat::kUnknown;
  int width = 0, height = 0;  // 0 when the header does not say
};
// Recognises WSQ, JPEG (baseline and lossless), JPEG 2000 (JP2 or code
// stream), PNG and TIFF by their first bytes, with the picture size from
// their headers; hostile input is safe.
NistImageInfo NistSniffImage(std::string_view data);
// The fields that describe an image of this format in a record of `type`
// (size and compression); false with a reason when the type has no code for
// the format.
bool NistImageFields(int type, const NistImageInfo& info, std::map<int, std::string>& fields, std::string& reason);
