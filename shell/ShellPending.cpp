// Stand-ins for the parts of the shell that the start-up's own work defines (the farm list's save, the
// field preload, the runline recalculation, the record-point decision, the run/hold state and the swath
// check), so that the pages link and run before it has landed. They are weak: the real definitions take
// their place, and this file goes once they are in.

#include "Gpsmain.h"
#include "GuideMain.h"
#include "Markpage.h"
#include "SystemManager.h"

__attribute__((weak)) bool RunHold = false;

__attribute__((weak)) void SystemManager::SaveFarmList() {
    GPSFarmList& farms = Guide().Data().Farms;
    auto lock = farms.Lock();
    farms.Save();
}

__attribute__((weak)) void SystemManager::RecalculateRunlines(bool) {
    Guide().RebuildLayout();
}

__attribute__((weak)) double SystemManager::LoadProgress(bool) {
    return 1.0;
}

__attribute__((weak)) bool SystemManager::LoadThreadRunning() const {
    return false;
}

__attribute__((weak)) void SystemManager::FlushPendingRecord() {}

__attribute__((weak)) void SystemManager::RedrawMap(bool) {}

__attribute__((weak)) void SystemManager::CheckSwathMismatch() {
    if (!SwathMismatchIgnore && MarkForm != nullptr) MarkForm->CheckSwathMismatch();
}
