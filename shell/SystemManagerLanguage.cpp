// The translation façade of the system manager: the phrase translator's selection and control walker.

#include "SystemManager.h"

void SystemManager::TranslateControl(QWidget*) {}

// Until the phrase translator is built: English.
void SystemManager::SelectLanguage() {}
