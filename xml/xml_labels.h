// Row labels of the records the XML reader makes. They differ from the
// traditional decoders' tables (other descriptions, other row counts), so the
// XML records carry their own.
#pragma once

#include "engine/nist_model.h"

const GridLabels& XmlType4Labels();   // 9 rows
const GridLabels& XmlType7Labels();   // 1000 rows, every row numbered
const GridLabels& XmlType8Labels();   // 8 rows
const GridLabels& XmlType10Labels();  // 999 rows
const GridLabels& XmlType11Labels();  // 999 rows
const GridLabels& XmlType12Labels();  // 999 rows
// Type-13 and every placeholder record (Types 14 to 22, 98, 99): 999 rows.
const GridLabels& XmlType13Labels();
