/*
 * Builds, once each, the row-label tables of the XML Type-7, Type-10 and Type-13 grids. Each
 * accessor fills a GridLabels inside a static initialiser lambda and then hands out a reference to
 * that one table. Make sizes a table and sets its three column widths. Numbered labels a range of
 * rows with their own numbers and one shared description. Put copies a fixed table of code and
 * description pairs into the rows it names.
 */
#include "xml/xml_labels.h"

#include <string>

namespace {

// The two reserved texts differ only in the case of "not". Type-10 uses the upper-case one for
// rows 35 to 37, 901 and 905 to 991, and the lower-case one for rows 52 to 199.
constexpr const char* kReservedUpper = "Reserved for future use only by ANSI/NIST-ITL (Not to be used)";
constexpr const char* kReservedLower = "Reserved for future use only by ANSI/NIST-ITL (not to be used)";
constexpr const char* kUserDefined = "User-defined field";

// One row of a fixed label table: the grid row, its short code and its description, written by Put
// through set().
struct Label {
  int row;
  const char* code;
  const char* description;
};

// Every table built here gets the same three column widths from the stringgrid width constants.
GridLabels Make(int rows) {
  GridLabels labels(rows);
  labels.columnWidths = {stringgrid_first_column_width, stringgrid_second_column_width,
                         stringgrid_third_column_width};
  return labels;
}

// N is deduced from the array, so a table can grow without a separate count.
template <size_t N>
void Put(GridLabels& labels, const Label (&table)[N]) {
  for (const Label& l : table) labels.set(l.row, l.code, l.description);
}

// Rows first..last labelled with their own number.
void Numbered(GridLabels& labels, int first, int last, const char* description) {
  // The code is the decimal row number. For example, Numbered(l, 35, 37, …) gives rows 35, 36 and
  // 37 the codes "35", "36" and "37". When first is greater than last, no row is touched.
  for (int row = first; row <= last; ++row) labels.set(row, std::to_string(row), description);
}

}  // namespace

const GridLabels& XmlType7Labels() {
  // A function-local static is initialised once, on the first call; C++ makes that initialisation
  // thread-safe.
  static const GridLabels labels = [] {
    GridLabels l = Make(1000);
    // Row 0 is labelled too (set() leaves it alone).
    l.code[0] = "0";
    l.description[0] = kUserDefined;
    // Together with row 0 above, this labels all 1000 rows with the user-defined text.
    Numbered(l, 1, 999, kUserDefined);
    return l;
  }();
  return labels;
}

const GridLabels& XmlType10Labels() {
  static const GridLabels labels = [] {
    static const Label table[] = {
        {1, "LEN", "Logical record length"},
        {2, "IDC", "Image designation character (IDC)"},
        {3, "IMT", "Image type"},
        {4, "SRC", "Source agency"},
        {5, "PHD", "Photo capture date"},
        {6, "HLL", "Horizontal line length (HLL)"},
        {7, "VLL", "Vertical line length (VLL)"},
        {8, "SLC", "Scale units (SLC)"},
        {9, "THPS", "Transmitted horizontal pixel scale"},
        {10, "TVPS", "Transmitted vertical pixel scale"},
        {11, "CGA", "Compression algorithm"},
        {12, "CSP", "Color space"},
        {13, "SAP", "Subject acquisition profile"},
        {14, "FIP", "Face image bounding box coordinates in full image"},
        {15, "FPFI", "Face image path coordinates in full image"},
        {16, "SHPS", "Scanned horizontal pixel scale"},
        {17, "SVPS", "Scanned vertical pixel scale"},
        {18, "DIST", "Distortion"},
        {19, "LAF", "Lighting Artifacts"},
        {20, "POS", "Subject pose"},
        {21, "POA", "Pose offset angle"},
        {22, "PXS", "Photo description (legacy field)"},
        {23, "PAS", "Photo acquisition source"},
        {24, "SQS", "Subject quality scores"},
        {25, "SPA", "Subject pose angles"},
        {26, "SXS", "Subject facial description"},
        {27, "SEC", "Subject eye color"},
        {28, "SHC", "Subject hair color"},
        {29, "FFP", "2d facial feature points"},
        {30, "DMM", "Device monitoring mode"},
        {31, "TMC", "Tiered markup collection"},
        {32, "3DF", "3d facial feature points"},
        {33, "FEC", "Feature contours"},
        {34, "ICDR", "Image capture date range estimate"},
        {38, "COM", "Comment"},
        {39, "T10", "Type-10 reference number"},
        {40, "SMT", "NCIC SMT Code"},
        {41, "SMS", "SMT size or size of injury or identifying characteristic"},
        {42, "SMD", "SMT descriptors"},
        {43, "COL", "Tattoo color"},
        {44, "ITX", "Image transform"},
        {45, "OCC", "Occlusions"},
        {46, "SUB", "Image subject condition"},
        {47, "CON", "Capture organization name"},
        {48, "PID", "Suspected patterned injury detail"},
        {49, "CID", "Cheiloscopic image description"},
        {50, "VID", "Dental visual image data information"},
        {51, "RSP", "Ruler or scale presence"},
        {902, "ANN", "Annotation information"},
        {903, "DUI", "Device unique identifier"},
        {904, "MMS", "Make/model/serial number"},
        {992, "T2C", "Type-2 record cross reference"},
        {993, "SAN", "Source agency name"},
        {994, "EFR", "External file reference"},
        {995, "ASC", "Associated context"},
        {996, "HAS", "HASH"},
        {997, "SOR", "Source representation"},
        {998, "GEO", "Geographic sample acquisition location"},
    };
    // The ranges cover the reserved and user-defined rows. The table then fills rows 1 to 34, 38
    // to 51, 902 to 904 and 992 to 998, which the ranges leave out.
    GridLabels l = Make(999);
    Numbered(l, 35, 37, kReservedUpper);
    Numbered(l, 52, 199, kReservedLower);
    Numbered(l, 200, 900, kUserDefined);
    Numbered(l, 901, 901, kReservedUpper);
    Numbered(l, 905, 991, kReservedUpper);
    Put(l, table);
    return l;
  }();
  return labels;
}

const GridLabels& XmlType13Labels() {
  static const GridLabels labels = [] {
    // Only five rows get labels here. Row 3 has an empty code, and all other rows keep whatever
    // Make leaves in them.
    GridLabels l = Make(999);
    l.set(1, "LEN", "Logical Record Length");
    l.set(2, "IDC", "Image designation character");
    l.set(3, "", "Signature type");
    l.set(6, "HLL", "Horizontal line length");
    l.set(7, "VLL", "Vertical line length");
    return l;
  }();
  return labels;
}
