/*
 * Holds, in one constant table in page order, the settings that set the 24 record pages apart:
 * Types 1 to 22, then 98 and 99. Most rows share the same values. Type-1 has no list name, IDC
 * list or image. Only Types 3 to 6 are marked fingerprint. Type-9 alone has twelve grid columns
 * and no headers, and Type-2 alone has a fields width of 460. The table has static storage, so the
 * pointers and references handed out stay valid for the whole run, and a page can keep a reference
 * to its row.
 */
#include "record_page_table.h"

namespace {

// type, tab text, list, IDC list, image, fingerprint, field 5 a date, columns, headers, fields width
constexpr std::array<RecordPageInfo, 24> kTable{{
    {1, "1 Transaction Information", "", false, false, false, true, 3, true, 374},
    {2, "2 Descriptive Text (User-defined)", "list_type2_user_defined_descriptive_text_record", true, false, false,
     false, 3, true, 460},
    {3, "3 Fingerprint Image Data (Low-resolution grayscale)", "list_type3_low_resolution_grayscale_fingerprint_image",
     true, true, true, false, 3, true, 374},
    {4, "4 Fingerprint Image Data (High-resolution grayscale)",
     "list_type4_high_resolution_grayscale_fingerprint_image", true, true, true, false, 3, true, 374},
    {5, "5 Fingerprint Image Data (Low-resolution binary)", "list_type5_low_resolution_binary_fingerprint_image", true,
     true, true, false, 3, true, 374},
    {6, "6 Fingerprint Image Data (High-resolution binary)", "list_type6_high_resolution_binary_fingerprint_image",
     true, true, true, false, 3, true, 374},
    {7, "7 Image Data (User-defined)", "list_type7_user_defined_image", true, true, false, false, 3, true, 374},
    {8, "8 Signature Image Data", "list_type8_signature_image", true, true, false, false, 3, true, 374},
    {9, "9 Minutiae Data", "list_type9_minutiae_data", true, true, false, false, 12, false, 374},
    {10, "10 Facial and SMT Image Data", "list_type10_facial_and_SMT_image", true, true, false, true, 3, true, 374},
    {11, "11 Forensic and Investigatory Voice", "list_type11_forensic_and_investigatory_voice_record", true, true,
     false, true, 3, true, 374},
    {12, "12 Forensic Dental and Oral", "list_type12_forensic_dental_and_oral_record", true, true, false, true, 3,
     true, 374},
    {13, "13 Latent Image Data (Variable-resolution)", "list_type13_latent_image", true, true, false, true, 3, true,
     374},
    {14, "14 Tenprint Fingerprint Impressions (Variable-resolution)", "list_type14_tenprint_image", true, true, false,
     true, 3, true, 374},
    {15, "15 Palmprint Image Data (Variable-resolution)", "list_type15_variable_resolution_palmprint_image", true,
     true, false, true, 3, true, 374},
    {16, "16 User-defined Testing Image Data (Variable-resolution)",
     "list_type16_variable_resolution_user_defined_testing_image", true, true, false, true, 3, true, 374},
    {17, "17 Iris Image", "list_type17_iris_image", true, true, false, true, 3, true, 374},
    {18, "18 DNA", "list_type18_DNA_record", true, true, false, true, 3, true, 374},
    {19, "19 Plantar Image", "list_type19_plantar_image_record", true, true, false, true, 3, true, 374},
    {20, "20 Source Representation", "list_type20_source_representation_record", true, true, false, true, 3, true,
     374},
    {21, "21 Associated Context", "list_type21_associated_context_record", true, true, false, true, 3, true, 374},
    {22, "22 Non-photographic Imagery Data", "list_type22_non_photographic_imagery_data_record", true, true, false,
     true, 3, true, 374},
    {98, "98 Information Assurance", "list_type98_information_assurance_record", true, true, false, true, 3, true,
     374},
    {99, "99 CBEFF Biometric Data", "list_type99_CBEFF_biometric_data", true, true, false, true, 3, true, 374},
}};

}  // namespace

// Callers that build every page walk this array, so its order is the tab order.
const std::array<RecordPageInfo, 24>& RecordPageTable() { return kTable; }

// Type numbers are not contiguous (98 and 99 follow 22), so the row cannot be found by index. This
// is a linear search over the 24 rows, and its cost does not matter at this size.
const RecordPageInfo* RecordPageInfoOf(int type) {
  // Types are unique in the table, so the first match is the only one.
  for (const RecordPageInfo& info : kTable)
    if (info.type == type) return &info;
  // Any number outside the table, such as 0, 23 or 97, ends here.
  return nullptr;
}
