// Row labels of the XML records whose grids differ from the traditional
// decoders' (other codes, descriptions or row counts). The other types use
// the engine's tables (NistGridLabels).
#pragma once

#include "engine/nist_model.h"

const GridLabels& XmlType7Labels();   // 1000 rows, every row numbered
const GridLabels& XmlType10Labels();  // 999 rows
// Type-13 and every placeholder record (Types 18 to 22, 98, 99): 999 rows.
const GridLabels& XmlType13Labels();
