#pragma once

#include <QString>

// Installs the window layer's side of the services that the code below it declares: the message box,
// the message pump, the GUI-thread dispatcher, the screen metrics and the printer, whose jobs become
// PDF files in printFolder ("Print" in the program's folder when empty).
//
// Call on the GUI thread once the QApplication exists and before other threads start. Installing
// again replaces the previous set.
void InstallUiServices(const QString& printFolder = QString());

// Removes them again: after the other threads have stopped, before the QApplication goes.
void RemoveUiServices();
