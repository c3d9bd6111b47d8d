/*
 * Builds a hidden strip and, on each refresh, feeds the distance warning. The alert is recomputed
 * first because the latch is derived from it. Without a current field the trigger mode passed on
 * is 0.
 */
#include "Headerpage.h"

#include "DistanceWarning.h"
#include "GPSFarm.h"
#include "GuideMain.h"
#include "SystemManager.h"

#include <QFrame>

THeaderForm* HeaderForm = nullptr;

THeaderForm::THeaderForm() : TPageForm("HeaderForm", "Header") {
    Panel = new QFrame(this);
    Panel->setObjectName("Panel");
    Panel->setGeometry(0, 0, 800, 100);
    Panel->hide();
}

void THeaderForm::ShowPage(int) {}

void THeaderForm::UpdateDisplay() {
    GuideMain& guide = Guide();
    guide.UpdateAlert();
    const SystemManager& system = System();
    const bool latched = DistanceWarning::LatchFor(guide.Alert(), system.WarningEnable, system.WarningDistance);
    const GPSField* field = guide.Data().CurrentField();
    const int triggerMode = field != nullptr ? field->TriggerSettings.Mode : 0;
    TheDistanceWarning().Set(latched, system.WarningEnable, triggerMode);
}
