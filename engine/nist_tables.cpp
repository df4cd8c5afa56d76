// Fixed vocabularies: conversion of codes to texts and the row labels of every
// record type's field grid.
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "nist_engine.h"

namespace {

// One named grid row: its row number, the short code shown in the code column, and the
// description. Both texts point at string literals that live for the whole program.
struct LabelRow {
  int row;
  const char* code;
  const char* description;
};

// Inclusive on both ends, because BuildTagged labels every row from from through to, so {14, 19}
// covers six rows.
struct RowRange {
  int from, to;
};

// Labels of a tagged type: named rows, reserved ranges and the user-defined range.
struct TaggedLabelTable {
  // Record type, compared with the requested type when BuildLabels falls back to searching the
  // tagged tables.
  int type;
  // Rows with their own code and description. BuildTagged applies them last, so they replace any
  // generic label on the same row.
  std::vector<LabelRow> rows;
  // Ranges whose rows get their own number as code and reservedText as description.
  std::vector<RowRange> reserved;
  const char* reservedText;
  // One range whose rows get their number as code and userDefinedText as description.
  RowRange userDefined;
  const char* userDefinedText;
};

// Generic descriptions shared by the tables. The short reserved text serves types 10, 13 to 17 and
// 99, the longer one types 11 and 12; ModernTable also carries the longer one but has no reserved
// ranges for it to fill.
constexpr const char* kReserved = "Reserved for future definition";
constexpr const char* kReservedAnsi = "Reserved for future use only by ANSI/NIST-ITL (Not to be used)";
// Also what Type2FieldNameReload writes into every Type-2 row before a naming table is applied.
constexpr const char* kUserDefined = "User-defined field";

// Built once, on the first call, as a function-local static. Each entry lists, in order, the
// record type, its named rows, its reserved ranges and their text, then its user-defined range and
// text. BuildLabels reads it when a type reaches its default branch.
const std::vector<TaggedLabelTable>& TaggedTables() {
  // For type 10, rows 14 to 19, 31 to 39 and 44 to 199 are reserved and 200 to 998 user-defined,
  // and the rest of 1 to 43 are named, so every row from 1 to 998 gets a label. Type 14 lists row
  // 19 as a named row whose description equals the reserved text, so it reads like a reserved row
  // but is applied with the named ones. In types 11 and 12 the user-defined range lies below the
  // upper reserved ranges, and named rows such as 902 and 993 to 997 sit in the gaps between them.
  static const std::vector<TaggedLabelTable> tables = {
      {10,
       {{1, "LEN", "Logical record length"},
        {2, "IDC", "Image designation character"},
        {3, "IMT", "Image type"},
        {4, "SRC", "Source agency / ORI"},
        {5, "PHD", "Photo date"},
        {6, "HLL", "Horizontal line length"},
        {7, "VLL", "Vertical line length"},
        {8, "SLC", "Scale units"},
        {9, "HPS", "Horizontal pixel scale"},
        {10, "VPS", "Vertical pixel scale"},
        {11, "CGA", "Compression algorithm"},
        {12, "CSP", "Colorspace"},
        {13, "SAP", "Subject acquisition profile"},
        {20, "POS", "Subject pose"},
        {21, "POA", "Pose offset angle"},
        {22, "PXS", "Photo description"},
        {23, "PAS", "Photo acquisition source"},
        {24, "SQS", "Subject quality score"},
        {25, "SPA", "Subject pose angles"},
        {26, "SXS", "Subject facial description"},
        {27, "SEC", "Subject eye color"},
        {28, "SHC", "Subject hair color"},
        {29, "FFP", "Facial feature points"},
        {30, "DMM", "Device monitoring mode"},
        {40, "SMT", "NCIC designation code"},
        {41, "SMS", "SMT size"},
        {42, "SMD", "MT descriptors"},
        {43, "COL", "Color"}},
       {{14, 19}, {31, 39}, {44, 199}},
       kReserved, {200, 998}, "User-defined field"},
      {13,
       {{1, "LEN", "Logical record length"},
        {2, "IDC", "Image designation character"},
        {3, "IMP", "Impression type"},
        {4, "SRC", "Source agency / ORI"},
        {5, "LCD", "Latent capture date"},
        {6, "HLL", "Horizontal line length"},
        {7, "VLL", "Vertical line length"},
        {8, "SLC", "Scale units"},
        {9, "HPS", "Horizontal pixel scale"},
        {10, "VPS", "Vertical pixel scale"},
        {11, "CGA", "Compression algorithm"},
        {12, "BPX", "Bits per pixel"},
        {13, "FGP", "Finger / Palm position"},
        {14, "SPD", "Search position descriptors"},
        {15, "PPC", "Print position coordinates"},
        {16, "SHPS", "Scanned horizontal pixel scale"},
        {17, "SVPS", "Scanned vertical pixel scale"},
        {20, "COM", "Comment"},
        {24, "LQM", "Latent quality metric"}},
       {{18, 19}, {21, 23}, {25, 198}},
       kReserved, {200, 998}, "User-defined field"},
      {14,
       {{1, "LEN", "Logical record length"},
        {2, "IDC", "Image designation character"},
        {3, "IMP", "Impression type"},
        {4, "SRC", "Source agency"},
        {5, "TCD", "Tenprint capture date"},
        {6, "HLL", "Horizontal line length"},
        {7, "VLL", "Vertical line length"},
        {8, "SLC", "Scale units"},
        {9, "HPS", "Horizontal pixel scale"},
        {10, "VPS", "Vertical pixel scale"},
        {11, "CGA", "Compression algorithm"},
        {12, "BPX", "Bits per pixel"},
        {13, "FGP", "Finger position"},
        {14, "PPD", "Print position descriptors"},
        {15, "PPC", "Print position coordinates"},
        {16, "SHPS", "Scanned horizontal pixel scale"},
        {17, "SVPS", "Scanned vertical pixel scale"},
        {18, "AMP", "Amputated or bandaged"},
        {19, "19", "Reserved for future definition"},
        {20, "COM", "Comment"},
        {21, "SEG", "Finger segment position(s)"},
        {22, "NQM", "NIST quality metric"},
        {23, "SQM", "Segmentation quality metric"},
        {24, "FQM", "Fingerprint quality metric"},
        {25, "ASEG", "Alternate finger segment position(s)"},
        {30, "DMM", "Device monitoring mode"}},
       {{26, 29}, {31, 199}},
       kReserved, {200, 998}, "User-defined field"},
      {15,
       {{1, "LEN", "Logical record length"},
        {2, "IDC", "Image designation character"},
        {3, "IMP", "Impression type"},
        {4, "SRC", "Source agency/ORI"},
        {5, "PCD", "Palmprint capture date"},
        {6, "HLL", "Horizontal line length"},
        {7, "VLL", "Vertical line length"},
        {8, "SLC", "Scale units"},
        {9, "HPS", "Horizontal pixel scale"},
        {10, "VPS", "Vertical pixel scale"},
        {11, "CGA", "Compression algorithm"},
        {12, "BPX", "Bits per pixel"},
        {13, "PLP", "Palmprint position"},
        {16, "SHPS", "Scanned horizontal pixel scale"},
        {17, "SVPS", "Scanned vertical pixel scale"},
        {20, "COM", "Comment"},
        {24, "PQM", "Palmprint quality metric"},
        {30, "DMM", "Device monitoring mode"}},
       {{14, 15}, {18, 19}, {21, 23}, {25, 29}, {31, 199}},
       kReserved, {200, 998}, "User-defined field"},
      {16,
       {{1, "LEN", "Logical Record Length"},
        {2, "IDC", "Image Designation Character"},
        {3, "UDI", "User-Defined Image"},
        {4, "SRC", "Source Agency / ORI"},
        {5, "UTD", "User-Defined Testing Date"},
        {6, "HLL", "Horizontal Line Length"},
        {7, "VLL", "Vertical Line Length"},
        {8, "SLC", "Scale Units"},
        {9, "HPS", "Horizontal Pixel Scale"},
        {10, "VPS", "Vertical Pixel Scale"},
        {11, "CGA", "Compression Algorithm"},
        {12, "BPX", "Bits Per Pixel"},
        {13, "CSP", "Color Space"},
        {16, "SHPS", "Scanned Horizontal Pixel Scale"},
        {17, "SVPS", "Scanned Vertical Pixel Scale"},
        {20, "COM", "Comment"},
        {24, "UQS", "User-Defined Testing Image Quality Score"},
        {30, "DMM", "Device Monitoring Mode"}},
       {{14, 15}, {18, 19}, {21, 23}, {25, 29}, {31, 199}},
       kReserved, {200, 998}, "User-defined field"},
      {17,
       {{1, "LEN", "Logical record length"},
        {2, "IDC", "Image designation character"},
        {3, "FID", "Feature identifier"},
        {4, "SRC", "Source agency/ORI"},
        {5, "ICD", "Iris capture date"},
        {6, "HLL", "Horizontal Line Length"},
        {7, "VLL", "Vertical line length"},
        {8, "SLC", "Scale units"},
        {9, "HPS", "Horizontal pixel scale"},
        {10, "VPS", "Vertical pixel scale"},
        {11, "CGA", "Compression algorithm"},
        {12, "BPX", "Bits per pixel"},
        {13, "CSP", "Color space"},
        {14, "RAE", "Rotation angle of eye"},
        {15, "RAU", "Rotation uncertainty"},
        {16, "IPC", "Image property code"},
        {17, "DUI", "Device unique identifier"},
        {18, "GUI", "Global unique identifier"},
        {19, "MMS", "Make/Model/Serial number"},
        {20, "ECL", "Eye color"},
        {21, "COM", "Comment"},
        {22, "SHPS", "Scanned horizontal pixel scale"},
        {23, "SVPS", "Scanned vertical pixel scale"},
        {24, "IQS", "Image quality score"},
        {25, "ALS", "Acquisition lighting spectrum"},
        {26, "IRD", "Iris diameter"},
        {30, "DMM", "Device monitoring mode"}},
       {{27, 28}, {31, 198}},
       kReserved, {200, 998}, "User-Defined Fields"},
      {99,
       {{1, "LEN", "Logical record length"},
        {2, "IDC", "Image designation character"},
        {4, "SRC", "Source agency / ORI"},
        {5, "BCD", "Biometric creation date"},
        {100, "HDV", "CBEFF header version"},
        {101, "BTY", "Biometric type"},
        {102, "BDQ", "Biometric data quality"},
        {103, "BFO", "BDB format owner"},
        {104, "BFT", "BDB format type"}},
       {{6, 99}, {105, 199}},
       kReserved, {200, 998}, "User-defined field"},
      // Types 11 and 12 carry the labels of their XML package tables.
      {11,
       {{1, "record_header", "record_header"},
        {2, "IDC", "Image designation character"},
        {3, "AOD", "Audio object descriptor code"},
        {4, "SRC", "Source agency; //SRC"},
        {5, "VRSO", "Voice recording source organization"},
        {6, "VRC", "Voice recording content descriptor"},
        {7, "AREC", "Audio recording device"},
        {8, "AQS", "Acquisition source"},
        {9, "RCD", "Record creation date"},
        {10, "VRD", "Voice recording creation date"},
        {11, "TRD", "Total recording duration"},
        {12, "PMO", "Physical media object"},
        {13, "CONT", "Container"},
        {14, "CDC", "Codec"},
        {21, "RED", "Redaction"},
        {22, "RDD", "Redaction diary"},
        {23, "DIS", "Discontinuities"},
        {24, "DCD", "Discontinuities diary"},
        {25, "VOC", "Vocal content"},
        {26, "VCD", "Vocal content diary"},
        {27, "OCON", "Other content"},
        {28, "OCD", "Other content diary"},
        {32, "SGEO", "Vocal segment geographical information"},
        {33, "SQV", "Vocal segment quality values"},
        {34, "VCI", "Vocal segment collision identifier"},
        {35, "PPY", "Vocal segment processing priority"},
        {36, "VSCD", "Vocal segment content description"},
        {37, "SCC", "Vocal segment speaker characteristics"},
        {38, "SCH", "Vocal segment channel"},
        {51, "COM", "COM"},
        {902, "ANN", "Annotation information"},
        {993, "SAN", "Source agency name"},
        {994, "EFR", "External file reference"},
        {995, "ASC", "Associated context"},
        {996, "HAS", "Hash"},
        {997, "SOR", "Source representation"}},
       {{15, 20}, {29, 31}, {39, 50}, {52, 99}, {901, 901}, {903, 992}, {998, 998}},
       kReservedAnsi, {100, 900}, kUserDefined},
      {12,
       {{1, "record_header", "record header"},
        {2, "IDC", "Image designation character"},
        {3, "FDS", "Forensic dental setting"},
        {4, "SRC", "Source agency identification ID"},
        {6, "DSI", "Dental subject information"},
        {7, "ODES", "Original dental encoding system information"},
        {8, "TDES", "Transmittal dental encoding system information"},
        {9, "HDD", "Dental history data detail"},
        {10, "TDD", "Tooth data detail"},
        {11, "MDD", "Mouth data detail"},
        {12, "DSTI", "Dental study and tooth imprints"},
        {20, "COM", "Comment"},
        {47, "CON", "Capture organization name"},
        {902, "ANN", "Annotation information"},
        {990, "T10C", "Type-10 record cross-reference"},
        {991, "T22C", "Type-22 record cross-reference"},
        {992, "T2C", "Type-2 record cross-reference"},
        {993, "SAN", "Source agency name"},
        {994, "EFR", "External file reference"},
        {995, "ASC", "Associated context"},
        {996, "HAS", "Hash"},
        {998, "GEO", "Geographic sample acquisition location"}},
       {{5, 5}, {13, 19}, {21, 46}, {48, 199}, {901, 901}, {903, 989}, {997, 997}},
       kReservedAnsi, {200, 900}, kUserDefined},
  };
  // The returned reference stays valid for the rest of the program, since the static is never
  // rebuilt.
  return tables;
}

// Types 18 to 22 and 98: the fields every record of these editions shares, and
// the image geometry of the two image-bearing ones.
TaggedLabelTable ModernTable(int type) {
  // Returned by value and rebuilt on every call. Rows 1, 2 and 4 are named, 200 to 900 are
  // user-defined, and there are no reserved ranges. So row 3, rows 5 to 199 apart from any named
  // ones, 901, and 903 to 992 get no label from this table.
  TaggedLabelTable table{type,
                       {{1, "LEN", "Logical record length"},
                        {2, "IDC", "Information designation character"},
                        {4, "SRC", "Source agency"}},
                       {},
                       kReservedAnsi,
                       {200, 900},
                       kUserDefined};
  // Only types 19 and 20 get the image geometry rows 6 to 12.
  if (type == 19 || type == 20) {
    table.rows.insert(table.rows.end(), {{6, "HLL", "Horizontal line length"},
                                       {7, "VLL", "Vertical line length"},
                                       {8, "SLC", "Scale units"},
                                       {9, "THPS", "Transmitted horizontal pixel scale"},
                                       {10, "TVPS", "Transmitted vertical pixel scale"},
                                       {11, "CGA", "Compression algorithm"},
                                       {12, "BPX", "Bits per pixel"}});
  }
  // Rows 902 and 993 to 998 are common to all six types. The order of entries in rows does not
  // matter, because each is written to its own row number.
  table.rows.insert(table.rows.end(), {{902, "ANN", "Annotation information"},
                                     {993, "SAN", "Source agency name"},
                                     {994, "EFR", "External file reference"},
                                     {995, "ASC", "Associated context"},
                                     {996, "HAS", "Hash"},
                                     {997, "SOR", "Source representation"},
                                     {998, "GEO", "Geographic sample acquisition location"}});
  return table;
}

// Generic labels go in before the named rows, so a named row inside a reserved or user-defined
// range replaces the generic label. Generic labels use the row number as code: row 150 of type 10
// gets code "150" and the reserved text. The row count comes from the caller: with 999 rows, Code
// and Description accept rows up to 998, which covers every range used here.
GridLabels BuildTagged(const TaggedLabelTable& table, int rows) {
  GridLabels labels(rows);
  for (const RowRange& r : table.reserved)
    for (int n = r.from; n <= r.to; ++n) labels.set(n, std::to_string(n), table.reservedText);
  for (int n = table.userDefined.from; n <= table.userDefined.to; ++n)
    labels.set(n, std::to_string(n), table.userDefinedText);
  for (const LabelRow& r : table.rows) labels.set(r.row, r.code, r.description);
  return labels;
}

// Sets only the listed rows. Every other row keeps whatever a fresh GridLabels holds, so no row
// numbers or reserved texts are filled in.
GridLabels BuildRows(int rows, std::initializer_list<LabelRow> named) {
  GridLabels labels(rows);
  for (const LabelRow& r : named) labels.set(r.row, r.code, r.description);
  return labels;
}

// Rows 1 to 18 of the Type-1 grid. Row 0 stays unlabeled, in line with Code and Description, which
// never return a label for row 0.
const LabelRow kType1Rows[] = {
    {1, "LEN", "Logical record length"},
    {2, "VER", "Version number"},
    {3, "CNT", "File content"},
    {4, "TOT", "Type of transaction"},
    {5, "DAT", "Date"},
    {6, "PRY", "Priority"},
    {7, "DAI", "Destination agency identifier"},
    {8, "ORI", "Originating agency identifier"},
    {9, "TCN", "Transaction control number"},
    {10, "TCR", "Transaction control reference"},
    {11, "NSR", "Native scanning resolution"},
    {12, "NTR", "Nominal transmitting resolution"},
    {13, "DOM", "Domain name"},
    {14, "GMT", "Greenwich mean time"},
    {15, "DCS", "Directory of character sets"},
    {16, "APS", "Application profile specifications"},
    {17, "ANM", "Agency names"},
    {18, "GNS", "Geographic name set"},
};

// Chooses a builder by record type. Row counts are one more than the highest row held, since row 0
// is unused: the type-1 table names rows 1 to 18 and so has 19 rows. Type 2 has no case and is not
// in TaggedTables, so it would get an empty table; NistGridLabels never asks for it.
GridLabels BuildLabels(int type) {
  switch (type) {
    case 1: {
      GridLabels labels(19);
      for (const LabelRow& r : kType1Rows) labels.set(r.row, r.code, r.description);
      // Only type 1 overrides its label table's column widths here, and FieldGrid::ColumnWidths
      // returns these for any grid attached to it.
      labels.columnWidths = {40, 400, 300};
      return labels;
    }
    case 3:
    case 4:
    case 5:
    case 6:
      // Types 3 to 6 share one layout: eight named rows in a 9-row table.
      return BuildRows(9, {{1, "LEN", "Logical record length"},
                           {2, "IDC", "Image designation character"},
                           {3, "IMP", "Impression type"},
                           {4, "FGP", "Finger position"},
                           {5, "ISR", "Image scanning resolution"},
                           {6, "HLL", "Horizontal line length"},
                           {7, "VLL", "Vertical line length"},
                           {8, "GCA", "Grayscale compression algorithm"}});
    case 7:
      // Type 7 has 1000 rows though only rows 1 to 9 are named; rows 10 to 999 get no label here.
      return BuildRows(1000, {{1, "LEN", "Logical Record Length"},
                              {2, "IDC", "Image Designation Character"},
                              {3, "IMT", "Image Type"},
                              {4, "IMD", "Image Description"},
                              {5, "PCN", "Pattern Classification"},
                              {6, "IMR", "Image Capture Resolution"},
                              {7, "HLL", "Horizontal Line Length"},
                              {8, "VLL", "Vertical Line Length"},
                              {9, "GCA", "Gray-scale Compression Algorithm"}});
    case 8:
      // Type 8 holds exactly what it needs: seven named rows plus the unused row 0.
      return BuildRows(8, {{1, "LEN", "Logical Record Length"},
                           {2, "IDC", "Image designation character"},
                           {3, "SIG", "Signature type"},
                           {4, "SRT", "Signature representation type"},
                           {5, "ISR", "Image scanning resolution"},
                           {6, "HLL", "Horizontal line length"},
                           {7, "VLL", "Vertical line length"}});
    case 9:
      // Type 9 has 999 rows, with rows 1 to 12 named and the rest unlabeled.
      return BuildRows(999, {{1, "LEN", "Logical record length"},
                             {2, "IDC", "Image designation character"},
                             {3, "IMP", "Impression type"},
                             {4, "FMT", "Minutiae format"},
                             {5, "OFR", "Originating fingerprint reading system"},
                             {6, "FGP", "Finger position"},
                             {7, "FPC", "Fingerprint pattern classification"},
                             {8, "CRP", "Core position"},
                             {9, "DLT", "Delta(s) position"},
                             {10, "MIN", "Number of minutiae"},
                             {11, "RDG", "Minutiae ridge count indicator"},
                             {12, "MRC", "Minutiae and ridge count data"}});
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 98:
      // The six types share ModernTable's layout in a 999-row table.
      return BuildTagged(ModernTable(type), 999);
    default:
      // Types 10 to 17 and 99 are found by a linear search over TaggedTables. A type matching
      // nothing, for example 2, gets an empty table with no rows.
      for (const TaggedLabelTable& table : TaggedTables())
        if (table.type == type) return BuildTagged(table, 999);
      return GridLabels(0);
  }
}

}  // namespace

// All label tables except type 2 are built together on the first call, and std::call_once runs
// that step only once even when several threads call at the same time. Type 2's slot stays null,
// since its labels live in StringGridInternal2_template and change with the naming scheme. The
// cache is never reset, so returned pointers stay valid for the whole program. Types NistTypeIndex
// does not know give nullptr.
const GridLabels* NistGridLabels(int type) {
  static std::array<std::unique_ptr<GridLabels>, 24> cache;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int t : kNistRecordTypes)
      if (t != 2) cache[static_cast<size_t>(NistTypeIndex(t))] = std::make_unique<GridLabels>(BuildLabels(t));
  });
  const int i = NistTypeIndex(type);
  return i < 0 ? nullptr : cache[static_cast<size_t>(i)].get();
}

// Type 2's row count comes from its template, or from the configured number_of_rows_2 while the
// template is empty, as after NIST_Engine_Delete. Every other type uses its label table's row
// count, and unknown types give 0.
int NistGridRows(int type) {
  if (type == 2) return StringGridInternal2_template.rows() > 0 ? StringGridInternal2_template.rows() : number_of_rows_2;
  const GridLabels* labels = NistGridLabels(type);
  return labels ? labels->rows() : 0;
}

// ---------------------------------------------------------------------------
// Conversions

std::string ConvertHexStringToDecimalString(std::string_view hex) {
  // 32-bit wrap-around arithmetic, as binary headers have always been read.
  uint32_t value = 0;
  // Digits are read from the right, each weight sixteen times the last. After eight digits the
  // weight wraps to 0, so only the last eight hex digits count: "1FFFFFFFF" gives the same result
  // as "FFFFFFFF".
  uint32_t weight = 1;
  for (size_t i = hex.size(); i-- > 0;) {
    unsigned char c = static_cast<unsigned char>(hex[i]);
    // Upper-case letters are folded to lower case, so 'A' and 'a' both map to 10 below.
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    // '0' is 48 and 'a' is 97 in ASCII, so digits map through c - 48 and letters through c - 87:
    // 'a' gives 10 and 'f' gives 15.
    const int digit = (c <= '9') ? c - 48 : c - 87;
    value += static_cast<uint32_t>(digit) * weight;
    weight *= 16;
  }
  // The 32-bit value is reinterpreted as signed. "FF" gives "255", while "FFFFFFFF" gives "-1" and
  // "80000000" gives "-2147483648".
  return std::to_string(static_cast<int32_t>(value));
}

// Maps a grayscale or color compression code to its display name. Any code outside 0 to 6 gives
// "Unknown".
std::string ConvertGrayscaleColorImageCompressionCodeIntoStr(int code) {
  switch (code) {
    case 0: return "Uncompressed";
    case 1: return "WSQ";
    case 2: return "JPEG ISO/IEC 10918 (Lossy)";
    case 3: return "JPEG ISO/IEC 10918 (Lossless)";
    case 4: return "JPEG 2000 ISO/IEC 15444-1 (Lossy)";
    case 5: return "JPEG 2000 ISO/IEC 15444-1 (Lossless)";
    case 6: return "Portable Network Graphics";
    default: return "Unknown";
  }
}

// Only codes 0 and 1 have names; every other code gives "Unknown".
std::string ConvertBinaryImageCompressionCodeIntoStr(int code) {
  switch (code) {
    case 0: return "Binary uncompressed";
    case 1: return "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)";
    default: return "Unknown";
  }
}

namespace {
// One code-to-text pair searched by LookUp.
struct CodeText {
  const char* code;
  const char* text;
};

// Linear search with exact string comparison, so codes are neither trimmed nor parsed: "01" and "
// 1" do not match "1". A miss returns an empty string, unlike the numeric compression converters,
// which return "Unknown".
std::string LookUp(std::string_view code, std::initializer_list<CodeText> table) {
  for (const CodeText& e : table)
    if (code == e.code) return e.text;
  return "";
}
}  // namespace

// Codes absent from the table, such as "15", give an empty string. "0" yields "Unknown" because it
// is a real entry.
std::string ConvertFingerPositionCodeIntoStr(std::string_view code) {
  return LookUp(code, {{"0", "Unknown"},
                       {"1", "Right thumb"},
                       {"2", "Right index finger"},
                       {"3", "Right middle finger"},
                       {"4", "Right ring finger"},
                       {"5", "Right little finger"},
                       {"6", "Left thumb"},
                       {"7", "Left index finger"},
                       {"8", "Left middle finger"},
                       {"9", "Left ring finger"},
                       {"10", "Left little finger"},
                       {"11", "Plain right thumb"},
                       {"12", "Plain left thumb"},
                       {"13", "Plain right four fingers"},
                       {"14", "Plain left four fingers"},
                       {"19", "EJI or tip"},
                       {"255", "Empty"}});
}

// Codes missing from the table, for example "9", give an empty string, while "29" maps to the text
// "Unknown".
std::string ConvertFingerImpressionTypeCodeIntoStr(std::string_view code) {
  return LookUp(code, {{"0", "Live-scan plain"},
                       {"1", "Live-scan rolled"},
                       {"2", "Nonlive-scan plain"},
                       {"3", "Nonlive-scan rolled"},
                       {"4", "Latent impression"},
                       {"5", "Latent tracing"},
                       {"6", "Latent photo"},
                       {"7", "Latent lift"},
                       {"8", "Live-scan vertical swipe"},
                       {"10", "Live-scan palm"},
                       {"11", "Nonlive-scan palm"},
                       {"12", "Latent palm impression"},
                       {"13", "Latent palm tracing"},
                       {"14", "Latent palm photo"},
                       {"15", "Latent palm lift"},
                       {"20", "Live-scan optical contact plain"},
                       {"21", "Live-scan optical contact rolled"},
                       {"22", "Live-scan non-optical contact plain"},
                       {"23", "Live-scan non-optical contact rolled"},
                       {"24", "Live-scan optical contactless plain"},
                       {"25", "Live-scan optical contactless rolled"},
                       {"26", "Live-scan non-optical contactless plain"},
                       {"27", "Live-scan non-optical contactless rolled"},
                       {"28", "Other"},
                       {"29", "Unknown"}});
}

// ---------------------------------------------------------------------------
// Type-2 field names

namespace {
// Type-2 labels for naming scheme 1: rows 1 to 74 in sequence plus rows 80, 83 and 85. Rows in
// between keep the generic labels written by Type2FieldNameReload.
const LabelRow kInterpolType2[] = {
    {1, "LEN", "Logical record length"},
    {2, "IDC", "Image designation character"},
    {3, "SYS", "System information"},
    {4, "DAR", "Date of record"},
    {5, "DLU", "Date of last update"},
    {6, "SCT", "Send copy to"},
    {7, "CNO", "Case number"},
    {8, "SQN", "Sequence number"},
    {9, "MID", "Latent identifier"},
    {10, "CRN", "Criminal reference number"},
    {11, "ORN", "Other reference number"},
    {12, "MN1", "Miscellaneous identification number"},
    {13, "MN2", "Miscellaneous identification number"},
    {14, "MN3", "Miscellaneous identification number"},
    {15, "MN4", "Miscellaneous identification number"},
    {16, "MN5", "Miscellaneous identification number"},
    {17, "FNU", "Finger number"},
    {18, "FIB", "Fingerprint identification byte"},
    {19, "DPR", "Date fingerprinted"},
    {20, "TOF", "Time of fingerprinting"},
    {21, "RFP", "Reason fingerprinted"},
    {22, "POA", "Place of arrest"},
    {23, "OBU", "Owning bureau"},
    {24, "DON", "Date of notice"},
    {25, "SIM", "Station inputting latent"},
    {26, "QLM", "Quality measure"},
    {27, "CCP", "Coarse classification of patterns"},
    {28, "FCP", "Fine classification of patterns"},
    {29, "NLF", "Nominal file"},
    {30, "NAM", "Name"},
    {31, "MNA", "Maiden name"},
    {32, "ADD", "Address"},
    {33, "TRU", "True identity"},
    {34, "AKA", "Aliases"},
    {35, "DOB", "Date of birth"},
    {36, "DBR", "Date of birth range"},
    {37, "POB", "Place of birth"},
    {38, "NAT", "Nationality"},
    {39, "SEX", "Sex"},
    {40, "COL", "Color"},
    {41, "HGT", "Height"},
    {42, "BLD", "Build"},
    {43, "HAI", "Hair"},
    {44, "FAC", "Face"},
    {45, "LAN", "Languages spoken"},
    {46, "PHO", "Photograph number"},
    {47, "PSP", "Passport number"},
    {48, "MAR", "Marks etc"},
    {49, "OCC", "Occupation"},
    {50, "WNG", "Warning"},
    {51, "MDO", "Modus operandi"},
    {52, "GAC", "Geographical area of crime"},
    {53, "GSA", "Geographical search area"},
    {54, "OTY", "Offence type"},
    {55, "DOO", "Date of offence"},
    {56, "DOR", "Date of offence range"},
    {57, "DSR", "Date of offence search range"},
    {58, "TOO", "Time of offence"},
    {59, "TOR", "Time of offence range"},
    {60, "TSR", "Time of offence search range"},
    {61, "TLM", "Time limit"},
    {62, "ICP", "ICPO/GS"},
    {63, "INF", "Additional information"},
    {64, "RLS", "Respondents list"},
    {65, "COU", "Recipient countries"},
    {66, "RES", "Result"},
    {67, "ALF", "Alert flag"},
    {68, "TCF", "Target criminal flag"},
    {69, "IDF", "Identified flag"},
    {70, "MPF", "Latent priority flag"},
    {71, "TUF", "Tie up flag"},
    {72, "RNK", "Rank"},
    {73, "DSG", "Date signature"},
    {74, "ERM", "Status/Error message field"},
    {80, "BRT", "Broadcast request to"},
    {83, "FPR", "Finger present"},
    {85, "ARI", "Additional response information"},
};

// Type-2 labels for naming scheme 2. Codes are not unique (FPC names rows 33 and 34, and "*tbd"
// appears several times), so only the row number identifies a field. Rows 2001 to 2027 lie far
// above the rest, and whether they fit depends on the template's row count, which comes from
// number_of_rows_2.
const LabelRow kFbiType2[] = {
    {1, "LEN", "Logical record length"},
    {2, "IDC", "Image designation character"},
    {3, "FFN", "FBI file number"},
    {4, "QDD", "Query depth of detail"},
    {5, "RET", "Retention code"},
    {6, "ATN", "Attention indicator"},
    {7, "SCO", "Send copy to"},
    {9, "OCA", "Originating agency case number"},
    {10, "CIN", "Contributor case identifier number"},
    {11, "CIX", "Contributor case identifier extension"},
    {12, "LCN", "FBI latent case number"},
    {13, "LCX", "FBI latent case extension"},
    {14, "FBI", "FBI number"},
    {15, "SID", "State identification number"},
    {16, "SOC", "Social security account number"},
    {17, "MNU", "Miscellaneous identification number"},
    {18, "NAM", "Name"},
    {19, "AKA", "Aliases"},
    {20, "POB", "Place of birth"},
    {21, "CTZ", "Country of citizenship"},
    {22, "DOB", "Date of birth"},
    {23, "AGR", "Age range"},
    {24, "SEX", "Sex"},
    {25, "RAC", "Race"},
    {26, "SMT", "Scars, marks, and tattoos"},
    {27, "HGT", "Height"},
    {28, "HTR", "Height range"},
    {29, "WGT", "Weight"},
    {30, "WTR", "Weight range"},
    {31, "EYE", "Color eyes"},
    {32, "HAI", "Hair color"},
    {33, "FPC", "NCIC fingerprint classification"},
    {34, "FPC", "Pattern level classifications set"},
    {35, "PPA", "Palm prints available indicator"},
    {36, "PHT", "Photo available indicator"},
    {37, "RFP", "Reason fingerprinted"},
    {38, "DPR", "Date printed"},
    {39, "EAD", "Employer and address"},
    {40, "OCP", "Occupation"},
    {41, "RES", "Residence of person fingerprinted"},
    {42, "MIL", "Military code"},
    {43, "TSR", "Type of search requested"},
    {44, "GEO", "Geographical area of search"},
    {45, "DOA", "Date of arrest"},
    {46, "DOS", "Date of arrest-suffix"},
    {47, "ASL", "Arrest segment literal set"},
    {48, "CSR", "Civil search requested indicator"},
    {49, "EID", "Employee identification number"},
    {51, "CSL", "Court segment literal set"},
    {52, "*tbd", "Request for rap back service"},
    {53, "OFC", "Offense category"},
    {54, "SSD", "Custody or supervisory status - start date"},
    {55, "SLE", "Custody or supervisory status literal"},
    {56, "ICO", "Identification comments"},
    {57, "FNR", "Finger number(s) requested"},
    {58, "ITD", "Image record type desired"},
    {59, "SRF", "Search results findings"},
    {60, "MSG", "Status/error message"},
    {61, "CST", "Case title"},
    {62, "IMT", "Image type"},
    {63, "PTD", "Person type designator"},
    {64, "CAN", "Candidate list set"},
    {65, "RSR", "Repository statistics response"},
    {67, "IMA", "Image capture equipment set"},
    {69, "ETC", "Estimated time to complete"},
    {70, "RAP", "Request for electronic rap sheet"},
    {71, "ACN", "Action to be taken"},
    {72, "FIU", "Fingerprint image(s) updated"},
    {73, "CRI", "Controlling agency identifier"},
    {74, "FGP", "Finger position"},
    {75, "ERS", "Electronic rap sheet"},
    {76, "PRI", "Priority"},
    {77, "CFS", "Cancel friction ridge search"},
    {78, "PEN", "Penetration query response"},
    {79, "NCR", "Number of candidates' images returned"},
    {80, "EXP", "Response explanation"},
    {81, "UCN", "Universal control number (future capability)"},
    {82, "REC", "Response code"},
    {83, "ULF", "Unsolved latent file"},
    {84, "AMP", "Amputated or bandaged set"},
    {85, "CRN", "Civil record number"},
    {86, "SCNA", "AFIS segment control number"},
    {87, "TAA", "Treat as adult"},
    {88, "NOT", "Note Field"},
    {89, "MSC", "Matchscore"},
    {91, "RCD1", "Ridge core delta one for subpattern classification"},
    {92, "RCD2", "Ridge core delta two for subpattern classification"},
    {93, "SPCN", "Special population cognizant file number (future capability)"},
    {94, "CCN", "Court case number (future capability)"},
    {95, "RFR", "Request features record (future capability)"},
    {96, "RPR", "Request photo record"},
    {98, "NDR", "Name of designated repository"},
    {99, "SAN", "State arrest number (future capability)"},
    {2001, "NAM1", "Name-one (future capability)"},
    {2002, "NAM2", "Name-two (future capability)"},
    {2003, "NAM3", "Name-three (future capability)"},
    {2004, "NAM4", "Name-four (future capability)"},
    {2005, "NAM5", "Name-five (future capability)"},
    {2006, "CSF", "Cascaded search flag (future capability)"},
    {2007, "SDOB", "Submitted date of birth (future capability)"},
    {2008, "SNAM", "Submitted name (future capability)"},
    {2009, "PTY", "Photo type (future capability)"},
    {2010, "NIR", "Number of images requested (future capability)"},
    {2011, "*tbd", "Rap back verification status (future capability)"},
    {2012, "IIR", "Iris images requested (future capability)"},
    {2013, "DMI", "Disposition maintenance indicator (future capability)"},
    {2014, "*tbd", "Rap back eligibility (future capability)"},
    {2015, "*tbd", "Rap back expiration date (future capability)"},
    {2016, "DNAF", "DNA flag (future capability)"},
    {2017, "DORI", "DNA location (future capability)"},
    {2018, "DNAC", "DNA in codis flag (future capability)"},
    {2019, "SEAL", "Seal arrest flag (future capability)"},
    {2020, "*tbd", "Rap back recipient (future capability)"},
    {2021, "IFS", "Identification firearms sales (future capability)"},
    {2022, "CIDN", "Contributor assigned identification number"},
    {2023, "SII", "Supplementary identity information"},
    {2024, "HTI", "Hit type indicator"},
    {2025, "GEO_TIME", "Geographic coordinate date time stamp (future capability)"},
    {2026, "GEO_CORD", "Geographic coordinate location (future capability)"},
    {2027, "DATUM_ID", "Geographic coordinate datum (future capability)"},
};
}  // namespace

// Rebuilds every Type-2 label in place. Rows 1 up to the row count minus one first get their
// number as code and the user-defined text, then scheme 1 or 2 is laid over them; any other naming
// value leaves only generic labels. Resetting first means switching schemes leaves no stale names:
// row 8 reads "SQN" under scheme 1, but after a switch to scheme 2 it goes back to "8" and the
// user-defined text. The template must already be sized, as NIST_Engine_Create ensures.
void Type2FieldNameReload(int naming) {
  GridLabels& t = StringGridInternal2_template;
  const int rows = t.rows();
  // Row 0 is never touched, in line with the other grids.
  for (int n = 1; n < rows; ++n) {
    t.code[static_cast<size_t>(n)] = std::to_string(n);
    t.description[static_cast<size_t>(n)] = kUserDefined;
  }
  // A generic lambda, so the same loop serves both arrays. Each entry is written through set onto
  // its own row, overwriting the generic label placed there first.
  auto apply = [&t](const auto& table) {
    for (const LabelRow& r : table) t.set(r.row, r.code, r.description);
  };
  if (naming == 1)
    apply(kInterpolType2);
  else if (naming == 2)
    apply(kFbiType2);
}
