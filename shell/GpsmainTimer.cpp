// The main window's timer refreshes. Placeholders until the main timer is built: the layout calls them.

#include "Gpsmain.h"

void TMainForm::RefreshPages() {}

void TMainForm::UpdateReverseDisplay() {}
