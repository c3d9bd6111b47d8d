#pragma once

// Small pieces the pages build their panels from: labels, check boxes and row grids (a table without
// headers or in-place editing whose selection is one whole row).

#include "UString.h"

class QCheckBox;
class QLabel;
class QTableWidget;
class QWidget;

// A label of the pages' face, its text in UTF-8.
QLabel* MakePageLabel(QWidget* parent, const char* name, const char* text, int points = 12, bool bold = false);
QCheckBox* MakePageCheck(QWidget* parent, const char* name, const char* text);

// 40-pixel rows in the pages' 14-point face.
QTableWidget* MakePageGrid(QWidget* parent, const char* name, int columns);
// The first selected row, -1 when none is.
int SelectedGridRow(QTableWidget* grid);
// Selects the row across every column and scrolls it into view; a row outside the grid selects none.
void SelectGridRow(QTableWidget* grid, int row);
// The text of a cell, made when the grid has none there yet.
void SetGridCell(QTableWidget* grid, int row, int column, const UString& text);
