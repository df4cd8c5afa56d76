// The record types as the insertion and batch pages list them.
#pragma once

#include <array>

// Types 2 to 17 and 99, in list order.
inline constexpr std::array<const char*, 17> kRecordTypeEntriesFromType2 = {
    "Type 2 - Descriptive Text (User-defined)",
    "Type 3 - Fingerprint Image Data (Low-resolution grayscale)",
    "Type 4 - Fingerprint Image Data (High-resolution grayscale)",
    "Type 5 - Fingerprint Image Data (Low-resolution binary)",
    "Type 6 - Fingerprint Image Data (High-resolution binary)",
    "Type 7 - Image Data (User-defined)",
    "Type 8 - Signature Image Data",
    "Type 9 - Minutiae Data",
    "Type 10 - Facial & SMT Image Data",
    "Type 11 - Reserved for Future Use",
    "Type 12 - Reserved for Future Use",
    "Type 13 - Latent Image Data (Variable-resolution)",
    "Type 14 - Tenprint Fingerprint Impressions (Variable-resolution)",
    "Type 15 - Palmprint Image Data (Variable-resolution)",
    "Type 16 - User-defined Testing Image Data (Variable-resolution)",
    "Type-17 - Iris Data (ANSI/NIST-ITL 1-2007)",
    "Type-99 - CBEFF Biometric Data (ANSI/NIST-ITL 1-2007)"};
