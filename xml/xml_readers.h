// Record readers of the XML encoding that live in files of their own, and the
// helpers they share; internal to the XML reader.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "engine/nist_model.h"

namespace xml_detail {

// Items of one subfield joined by US, as the traditional encoding holds them;
// trailing empty items are left out, as its writers leave them out.
std::string JoinItems(const std::vector<std::string>& items);
// Subfields joined by RS.
std::string JoinSubfields(const std::vector<std::string>& subfields);

// Text of the path below `from` as a byte string; "" when there is none.
std::string ValueAt(pugi::xml_node from, const char* path);

// A Type-9 record from a minutiae package, appended to tx.
void ReadMinutiaeRecord(NistTransaction& tx, pugi::xml_node package);

}  // namespace xml_detail
