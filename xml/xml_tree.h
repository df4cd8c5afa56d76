// The "XML" view of a package element and the walks over its elements;
// internal to the XML reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "engine/nist_model.h"

namespace xml_detail {

// Most rows one package's view holds; a hostile file cannot make it grow
// without bound. Real packages have tens to a few thousand elements.
inline constexpr size_t kMaxTreeRows = 100000;

// Calls visit(element, depth) for root (depth 0) and every element below it,
// in document order, until visit returns false. Iterative: nesting depth costs
// no stack.
template <class Visit>
void WalkElements(pugi::xml_node root, Visit visit) {
  auto element = [](pugi::xml_node n) {
    while (n && n.type() != pugi::node_element) n = n.next_sibling();
    return n;
  };
  if (!root) return;
  int depth = 0;
  pugi::xml_node n = root;
  for (;;) {
    if (!visit(n, depth)) return;
    if (pugi::xml_node child = element(n.first_child())) {
      n = child;
      ++depth;
      continue;
    }
    for (;;) {
      if (n == root) return;
      if (pugi::xml_node next = element(n.next_sibling())) {
        n = next;
        break;
      }
      n = n.parent();
      --depth;
    }
  }
}

// The view of one package element, appended to rows; Base64 data is shown as
// its size, not its content. False when it was cut at kMaxTreeRows (its last
// row then says so).
bool BuildXmlTree(pugi::xml_node package, std::vector<XmlTreeRow>& rows);

// An element below a package that has no child elements.
struct XmlLeaf {
  pugi::xml_node node;
  std::string path;  // names as written from below the package, joined by "/"
};

// The leaves below package in document order, except those in `skip`; at
// most maxLeaves are kept, `total` counts them all.
void CollectLeaves(pugi::xml_node package, const std::vector<pugi::xml_node>& skip, size_t maxLeaves,
                   std::vector<XmlLeaf>& leaves, size_t& total);

}  // namespace xml_detail
