// Import of the A-B guidance lines another maker's display keeps in an SQLite database: the rows of its
// "ABPointTable" become one new runline of the current field.
#pragma once

#include <cstdint>

class GPSField;

// Appends one runline made of the table's points to field (the current field, where the rows go) and
// makes it current; geographic points are projected into the zone. zone follows the import rule: holding 0
// it receives the computed zone, holding a zone that zone is used, null uses the computed one. The file is
// only read. False, with the layout's runlines and current runline as they were and nothing saved, when
// the file cannot be opened or its table read.
bool ImportABPointDatabase(GPSField* field, bool oneRunline, const char* path, double width, uint16_t* zone);

// The query's row callback: appends (north, east[, third]) to the last runline of the current field.
// Rows without a north or east value are skipped. context is not read. Always 0 (the query continues).
int ABPointRow(void* context, int count, char** values, char** names);
