#include "SystemManager.h"

#include "GuideMain.h"
#include "UPlatform.h"
#include "UShellServices.h"

#include <QComboBox>
#include <QWidget>

#include <cassert>
#include <cmath>

namespace {
SystemManager* installedSystem = nullptr;
GuideMain* installedGuide = nullptr;
} // namespace

SystemManager& System() {
    assert(installedSystem != nullptr);
    return *installedSystem;
}

GuideMain& Guide() {
    assert(installedGuide != nullptr);
    return *installedGuide;
}

void InstallSystem(SystemManager* system, GuideMain* guide) {
    installedSystem = system;
    installedGuide = guide;
}

SystemManager::SystemManager() : programFolder_(ProgramDirectory()), dataFolder_(programFolder_) {}

SystemManager::~SystemManager() = default;

bool SystemManager::LoadSettings() {
    settingsLoaded_ = true;
    return true;
}

bool SystemManager::SaveSettings(bool) { return settingsLoaded_; }

bool SystemManager::SimulateMode() const { return ::SimulateMode.load(); }

UString SystemManager::Translate(const UString& english) { return UShellServices::Translate(english); }

UString SystemManager::TranslateText(const UString& text) { return UShellServices::TranslateText(text); }

void CycleComboBox(QComboBox* box) {
    if (box->count() > 0) box->setCurrentIndex((box->currentIndex() + 1) % box->count());
}

bool SetControlVisible(QWidget* control, bool visible) {
    control->setVisible(visible);
    return true;
}

double StepToNextMultiple(double value, double step, double limit) {
    if (step > 0) {
        if (value <= limit - step) value = step * std::floor((value + 1.5 * step) / step);
    } else if (step < 0) {
        const double size = std::fabs(step);
        if (value >= limit + size) value = size * std::floor((value - 0.5 * size) / size);
    }
    return value;
}
