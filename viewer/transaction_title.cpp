/*
 * Turns the version text a transaction gives into an edition name for the window caption, and
 * builds the caption around it. A version listed in the fixed table gets its edition name. Any
 * other non-blank text gets a filtered copy after the "ANSI/NIST-ITL " prefix. Blank text falls
 * back to kViewerTitle.
 */
#include "transaction_title.h"

namespace {

// Only spaces and tabs are cut from either end; other control bytes are left for the caller's
// filter.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

QString TransactionEditionText(std::string_view version) {
  // The table is matched on the trimmed text, so " 0400\t" still finds its edition.
  const std::string_view v = Trimmed(version);
  static constexpr struct {
    const char* version;
    const char* edition;
  } kEditions[] = {
      {"0200", "ANSI/NIST-CSL 1-1993"},
      {"0201", "ANSI/NIST-ITL 1a-1997"},
      {"0300", "ANSI/NIST-ITL 1-2000"},
      {"0400", "ANSI/NIST-ITL 1-2007"},
      {"0500", "ANSI/NIST-ITL 1-2011"},
      {"0501", "ANSI/NIST-ITL 1-2011 Update:2013"},
      {"0502", "ANSI/NIST-ITL 1-2011 Update:2015"},
  };
  for (const auto& e : kEditions)
    if (v == e.version) return QString::fromLatin1(e.edition);
  // Whatever else the field holds goes into a caption: printable ASCII only.
  QString raw;
  // At most 16 printable ASCII characters are kept, counted after control and non-ASCII bytes are
  // dropped; "0600\n" becomes "0600" and the caption part "ANSI/NIST-ITL 0600".
  for (const char c : v) {
    if (raw.size() >= 16) break;
    if (c >= 0x20 && c < 0x7F) raw.append(QLatin1Char(c));
  }
  // The second trim catches spaces left behind once dropped bytes sat between them and the text,
  // so a field of only control bytes and spaces ends empty.
  raw = raw.trimmed();
  return raw.isEmpty() ? QString() : QStringLiteral("ANSI/NIST-ITL ") + raw;
}

QString ViewerTitleForVersion(std::string_view version) {
  const QString edition = TransactionEditionText(version);
  // An empty edition, from empty, blank or unprintable version text, keeps the fixed title instead
  // of an empty pair of parentheses.
  if (edition.isEmpty()) return QString::fromLatin1(kViewerTitle);
  return QStringLiteral("Tarvelix NIST (") + edition + QStringLiteral(") viewer");
}
