// What differs between the 24 record pages, in one table.
#pragma once

#include <array>

// Which margins a page's IDC list and image viewer get when laid out.
enum class RecordPageLayoutGroup {
  kNone,         // Types 1 and 2: no image viewer, never re-laid out
  kType3,        // viewer W - G - 3 wide, H - Y - 10 high
  kTypes4To14,   // viewer W - G - 10 wide; H - Y - 10 high at start-up, H - Y - 30 after
  kTypes15Up,    // Types 15 to 22, 98, 99: viewer W - G - 3 wide, H - Y - 10 high
};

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
  int gridWidth;          // as designed: 374, Type-2 460
  int listX;              // left edge of the IDC list: 380, Type-2 528
  RecordPageLayoutGroup layout;
};

// The 24 pages in page order (Types 1 to 22, 98, 99).
const std::array<RecordPageInfo, 24>& RecordPageTable();
// The row of a type; nullptr for a number that is not a record type.
const RecordPageInfo* RecordPageInfoOf(int type);

// Designed geometry of a record page (window client area 925 x 674).
inline constexpr int kDesignedClientWidth = 925;
inline constexpr int kDesignedClientHeight = 674;
inline constexpr int kIdcListY = 19;
inline constexpr int kIdcListHeight = 183;
inline constexpr int kImageViewerX = 380;
inline constexpr int kImageViewerY = 208;
inline constexpr int kImageViewerWidth = 514;
inline constexpr int kImageViewerHeight = 416;
inline constexpr int kSelectorX = 480;
inline constexpr int kSelectorY = 472;
inline constexpr int kSelectorWidth = 281;
inline constexpr int kSelectorHeight = 21;

// The three view types of the fingerprint pages, in selector order.
inline constexpr std::array<const char*, 3> kFingerprintViewTypes{
    "Hands view", "Hands view with fingerprint information", "IDC (Image Designation Character) view"};
// The three Type-2 namings, in selector order.
inline constexpr std::array<const char*, 3> kType2Namings{
    "Numbers", "Interpol version of Type-2 fields names", "FBI version of Type-2 fields names"};
