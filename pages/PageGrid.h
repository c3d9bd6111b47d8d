#pragma once

// The pages' row grids: a table without headers or in-place editing whose selection is one whole row.

class QTableWidget;
class QWidget;

// 40-pixel rows in the pages' 14-point face.
QTableWidget* MakePageGrid(QWidget* parent, const char* name, int columns);
// The first selected row, -1 when none is.
int SelectedGridRow(QTableWidget* grid);
// Selects the row across every column and scrolls it into view; a row outside the grid selects none.
void SelectGridRow(QTableWidget* grid, int row);
