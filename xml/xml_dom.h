// Element lookup shared by the XML record readers; not part of the interface.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace xml_detail {

// Name without its namespace prefix.
inline std::string_view LocalName(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Prefixed steps are matched by full name; bare steps by local name, so the
// 2008 (ansi-nist:) and the later (biom:) encodings both read.
inline bool StepMatches(std::string_view step, std::string_view nodeName) {
  if (step.find(':') != std::string_view::npos) return nodeName == step;
  return LocalName(nodeName) == step;
}

inline bool IsElement(pugi::xml_node node, std::string_view step) {
  return node.type() == pugi::node_element && StepMatches(step, node.name());
}

inline pugi::xml_node FindChild(pugi::xml_node parent, std::string_view step) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (IsElement(c, step)) return c;
  }
  return {};
}

// Follows "a/b/c" from node; an empty node when a step is missing.
inline pugi::xml_node FindPath(pugi::xml_node node, std::string_view path) {
  while (node && !path.empty()) {
    const size_t slash = path.find('/');
    node = FindChild(node, path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return node;
}

// Text of a text element (text and no child elements). An empty element is a
// text element whose text is empty.
inline bool TextOf(pugi::xml_node node, std::string& text) {
  if (!node || node.type() != pugi::node_element) return false;
  text.clear();
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    switch (c.type()) {
      case pugi::node_element:
        return false;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        text += c.value();
        break;
      default:
        break;
    }
  }
  return true;
}

inline bool PathText(pugi::xml_node from, std::string_view path, std::string& text) {
  return TextOf(FindPath(from, path), text);
}

}  // namespace xml_detail
