// The translation façade of the system manager: the phrase translator's selection and control walker.

#include "Language.h"
#include "Pcpage.h"
#include "SystemManager.h"

#include <QTextEdit>

void SystemManager::SelectLanguage() {
    if (LanguageForm == nullptr) return;
    LanguageForm->SelectLanguage(Language);
    // From here on the engine's texts pass through the same table.
    LanguageForm->InstallAsShellTranslator();
    if (PCForm != nullptr)
        if (auto* box = PCForm->findChild<QTextEdit*>("StartupEdit")) LanguageForm->ApplyStartupText(box);
}

void SystemManager::TranslateControl(QWidget* control) {
    if (LanguageForm != nullptr) LanguageForm->TranslateControl(control);
}

bool SystemManager::IsDefaultLanguage() const {
    return LanguageForm == nullptr || LanguageForm->IsEnglish();
}
