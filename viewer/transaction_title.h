// The window title names the edition the transaction says it follows (field
// 1.002, or the XML version), not a fixed one.
#pragma once

#include <QString>
#include <string_view>

// The caption with no transaction open.
inline constexpr const char* kViewerTitle = "Tarvelix NIST (ANSI/NIST-ITL 1-2000) viewer";

// The edition of a version text: "0300" "ANSI/NIST-ITL 1-2000", "0400"
// "ANSI/NIST-ITL 1-2007", "0500" "ANSI/NIST-ITL 1-2011", "0501" and "0502"
// its 2013 and 2015 updates, "0200" "ANSI/NIST-CSL 1-1993", "0201"
// "ANSI/NIST-ITL 1a-1997". Any other version reads "ANSI/NIST-ITL " and the
// text as written (printable characters only, at most 16); "" when empty.
QString TransactionEditionText(std::string_view version);

// "Tarvelix NIST (<edition>) viewer"; the caption of kViewerTitle when the
// version is empty.
QString ViewerTitleForVersion(std::string_view version);
