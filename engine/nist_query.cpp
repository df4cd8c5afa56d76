// Queries on the loaded transaction.
#include "nist_engine.h"

namespace {

// Shared by both entry points below when no transaction is loaded; each call reports it and
// returns the failure value.
const char* const kNotLoaded = "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.";

// Storage of the last value handed out through the C-string entry.
std::string last_returned_value;

// Returns the value of the first row whose code equals name. Row 0 is never compared, and a
// missing label set means no lookup at all.
bool LookUpByName(const FieldGrid& grid, std::string_view name, std::string& value) {
  const GridLabels* labels = grid.Labels();
  if (!labels) return false;
  // The scan stops at the shorter of the grid and its labels, so rows beyond the label count are
  // never matched by name.
  const int rows = std::min(grid.RowCount(), labels->rows());
  for (int row = 1; row < rows; ++row) {
    if (grid.Code(row) == name) {
      value = grid.Value(row);
      return true;
    }
  }
  return false;
}

}  // namespace

// Returns 0 when nothing is loaded, for record types below 1 and for types NistType does not
// resolve; otherwise it returns that type's present flag.
int CheckIfRecordTypeExists(int recordType) {
  if (!transaction_loaded) {
    NISTErrorHandler(kNotLoaded);
    return 0;
  }
  // Reset before any check, so a successful lookup leaves this message in place.
  nist_last_error_message = "OK. No error";
  if (recordType < 1) return 0;
  const RecordTypeState* s = NistType(recordType);
  return s ? s->present : 0;
}

bool ReadRecordTxtField(int recordType, int idc, int fieldNumber, std::string_view fieldName, std::string& value) {
  if (!transaction_loaded) {
    NISTErrorHandler(kNotLoaded);
    return false;
  }
  nist_last_error_message = "OK. No error";
  const std::string T = std::to_string(recordType);
  if (CheckIfRecordTypeExists(recordType) == 0) {
    NISTErrorHandler("Error: Record Type-" + T + " was not found in NIST file.\nUnable to Read Record");
    return false;
  }
  if (recordType == 1) {
    // A fieldNumber of -1 selects lookup by fieldName; any other number is an index into the grid.
    if (fieldNumber == -1) {
      if (LookUpByName(StringGridInternal1, fieldName, value)) return true;
      NISTErrorHandler("Error: Type-1 record with name " + std::string(fieldName) +
                       " was not found in NIST file.\nUnable to Read Type-1 Record");
      return false;
    }
    // Valid numbers run from 1 to RowCount() - 1; 0 and other negative numbers are refused.
    if (fieldNumber < 1 || fieldNumber >= StringGridInternal1.RowCount()) {
      NISTErrorHandler("Error: Type-1 record field number " + std::to_string(fieldNumber) +
                       " is invalid.\nUnable to Read Type-1 Record");
      return false;
    }
    value = StringGridInternal1.Value(fieldNumber);
    return true;
  }

  // Holds the list index of the matched record; a failed search leaves it at 0.
  item_selected = 0;
  const RecordList& list = NistType(recordType)->list;
  const NistRecord* rec = nullptr;
  for (size_t i = 0; i < list.size(); ++i) {
    // The first record whose IDC matches wins. An IDC that does not parse is compared as 1.
    if (NistTextToIntDef(list[i]->IDC, 1) == idc) {
      rec = list[i].get();
      item_selected = static_cast<int>(i);
      break;
    }
  }
  const std::string unable = "\nUnable to Read Type-" + T + " Record";
  if (!rec) {
    NISTErrorHandler("Error: Type-" + T + " record with supplied IDC (Image Designation Character) = " +
                     std::to_string(idc) + " was not found in NIST file." + unable);
    return false;
  }
  if (fieldNumber == -1) {
    if (LookUpByName(rec->fieldGrid, fieldName, value)) return true;
    // For Types 3 to 6, the names FGP1 to FGP6 fall back to the record's members. For example,
    // "FGP3" matches at i = 2 and returns the FGP3 member.
    if (recordType >= 3 && recordType <= 6) {
      const std::string NistRecord::*fgp[6] = {&NistRecord::FGP1, &NistRecord::FGP2, &NistRecord::FGP3,
                                               &NistRecord::FGP4, &NistRecord::FGP5, &NistRecord::FGP6};
      for (int i = 0; i < 6; ++i) {
        if (fieldName == "FGP" + std::to_string(i + 1)) {
          value = (*rec).*fgp[i];
          return true;
        }
      }
    }
    NISTErrorHandler("Error: Type-" + T + " record with name " + std::string(fieldName) +
                     " was not found in NIST file." + unable);
    return false;
  }
  // Field 0 and negative numbers other than -1 fall through to the error below.
  if (fieldNumber > 0 && fieldNumber < rec->fieldGrid.RowCount()) {
    value = rec->fieldGrid.Value(fieldNumber);
    return true;
  }
  NISTErrorHandler("Error: Type-" + T + " record field number " + std::to_string(fieldNumber) + " is invalid." +
                   unable);
  return false;
}

// A null fieldName becomes an empty name. A failure returns nullptr and leaves the previously
// returned string untouched.
const char* ReadRecordTxtField(int recordType, int idc, int fieldNumber, const char* fieldName) {
  std::string value;
  if (!ReadRecordTxtField(recordType, idc, fieldNumber, fieldName ? std::string_view(fieldName) : std::string_view(),
                          value))
    return nullptr;
  // The returned pointer stays valid only until the next successful call through this entry
  // replaces the stored value.
  last_returned_value = std::move(value);
  return last_returned_value.c_str();
}
