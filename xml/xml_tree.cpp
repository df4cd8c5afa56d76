/*
 * Builds the rows of a package's XML view and its list of leaf elements, both in one
 * document-order pass of WalkElements. BuildXmlTree gives each element a row holding its name and
 * its text, or a size summary for Base64 payloads, then one row per attribute one level deeper,
 * and stops at kMaxTreeRows. CollectLeaves keeps the element names by depth so that each leaf gets
 * a path from below the package, trimmed at the front to kMaxPathLength.
 */
#include "xml/xml_tree.h"

#include "xml/nist_xml.h"
#include "xml/xml_dom.h"

namespace xml_detail {
namespace {

// Paths of deeply nested leaves keep their last steps only.
constexpr size_t kMaxPathLength = 512;

bool IsBase64Payload(pugi::xml_node node) { return LocalName(node.name()) == "BinaryBase64Object"; }

// Text written directly in an element that also has child elements, blanks
// between the children left out.
std::string MixedText(pugi::xml_node node) {
  std::string text;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_pcdata && c.type() != pugi::node_cdata) continue;
    const std::string_view v = c.value();
    // Pieces that are all blanks are dropped; any other piece is kept whole, with its own leading
    // and trailing blanks.
    if (v.find_first_not_of(" \t\r\n") != std::string_view::npos) text += v;
  }
  return text;
}

// Counts Base64 text in pieces, without copying it: an image runs to tens of
// megabytes.
struct Base64Count {
  // chars counts every non-blank character, '=' included.
  size_t chars = 0, pads = 0;
  bool bad = false;

  void Add(std::string_view text) {
    for (const char ch : text) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      ++chars;
      if (c == '=') {
        ++pads;
      } else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                   c == '/') ||
                 pads > 0) {
        bad = true;
      }
    }
  }
  std::string Summary() const {
    if (bad || chars % 4 != 0 || pads > 2)
      return "(" + std::to_string(chars) + " characters of text that is not valid Base64)";
    // For example "QUI=" has 4 chars and 1 pad, giving 4 / 4 * 3 - 1 = 2 bytes.
    return "(" + std::to_string(chars / 4 * 3 - pads) + " bytes of Base64 data)";
  }
};

// The summary of a Base64 element without child elements; false for one with.
bool Base64SummaryOf(pugi::xml_node node, std::string& summary) {
  Base64Count count;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    // Returns before writing summary, so the caller falls back to the element's ordinary text.
    if (c.type() == pugi::node_element) return false;
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) count.Add(c.value());
  }
  summary = count.Summary();
  return true;
}

}  // namespace

bool BuildXmlTree(pugi::xml_node package, std::vector<XmlTreeRow>& rows) {
  bool complete = true;
  std::string text;
  WalkElements(package, [&](pugi::xml_node n, int depth) {
    // Checked before each element's row, so the marker row makes the total one more than
    // kMaxTreeRows.
    if (rows.size() >= kMaxTreeRows) {
      rows.push_back({1, "...", "the rest of this package is not listed"});
      complete = false;
      return false;
    }
    XmlTreeRow row{depth, XmlUtf8ToLatin1(n.name()), {}};
    if (!(IsBase64Payload(n) && Base64SummaryOf(n, row.text)))
      row.text = XmlUtf8ToLatin1(TextOf(n, text) ? text : MixedText(n));
    rows.push_back(std::move(row));
    for (pugi::xml_attribute a = n.first_attribute(); a && rows.size() < kMaxTreeRows; a = a.next_attribute())
      rows.push_back({depth + 1, "@" + XmlUtf8ToLatin1(a.name()), XmlUtf8ToLatin1(a.value())});
    return true;
  });
  return complete;
}

void CollectLeaves(pugi::xml_node package, const std::vector<pugi::xml_node>& skip, size_t maxLeaves,
                   std::vector<XmlLeaf>& leaves, size_t& total) {
  total = 0;
  std::vector<std::string_view> names;  // by depth
  WalkElements(package, [&](pugi::xml_node n, int depth) {
    // Shrinking drops names left over from a deeper, earlier branch.
    names.resize(static_cast<size_t>(depth) + 1);
    names[static_cast<size_t>(depth)] = n.name();
    // The package element itself, at depth 0, is never a leaf.
    bool leaf = depth > 0;
    for (pugi::xml_node c = n.first_child(); c && leaf; c = c.next_sibling()) leaf = c.type() != pugi::node_element;
    if (!leaf) return true;
    for (pugi::xml_node s : skip)
      if (s == n) return true;
    ++total;
    // Leaves past maxLeaves are still counted in total but not stored.
    if (leaves.size() >= maxLeaves) return true;
    // A deep path keeps its last steps, the leaf's own name always.
    const size_t last = names.size() - 1;
    size_t first = last, length = names[last].size();
    while (first > 1 && length + names[first - 1].size() + 1 <= kMaxPathLength) length += names[--first].size() + 1;
    std::string path = first > 1 ? ".../" : "";
    for (size_t d = first; d <= last; ++d) {
      path += names[d];
      if (d < last) path += '/';
    }
    leaves.push_back({n, XmlUtf8ToLatin1(path)});
    return true;
  });
}

}  // namespace xml_detail
