// What differs between the 24 record pages, in one table.
#pragma once

#include <array>

struct RecordPageInfo {
  int type;
  const char* tabText;
  const char* listName;   // the engine's record list of the type ("" for Type-1)
  bool hasIdcList;
  bool hasImage;
  bool fingerprint;       // Types 3 to 6: view selector and hand view
  bool field5IsDate;      // field 5 is a date (Types 1, 10 to 22, 98, 99)
  int gridColumns;        // 3; the Type-9 grid is created with twelve
  bool gridHeaders;       // the Type-9 grid keeps empty column headers
  int gridWidth;          // the fields column's least default width: 374, Type-2 460
};

// The 24 pages in page order (Types 1 to 22, 98, 99).
const std::array<RecordPageInfo, 24>& RecordPageTable();
// The row of a type; nullptr for a number that is not a record type.
const RecordPageInfo* RecordPageInfoOf(int type);

// The window's client area at start-up.
inline constexpr int kDesignedClientWidth = 925;
inline constexpr int kDesignedClientHeight = 674;

// The three view types of the fingerprint pages, in selector order.
inline constexpr std::array<const char*, 3> kFingerprintViewTypes{
    "Hands view", "Hands view with fingerprint information", "IDC (Image Designation Character) view"};
// The three Type-2 namings, in selector order.
inline constexpr std::array<const char*, 3> kType2Namings{
    "Numbers", "Interpol version of Type-2 fields names", "FBI version of Type-2 fields names"};
