/*
 * Works out whether the distance latch should be set, stores it, and sounds the warning on the
 * change from clear to set.
 */
#include "DistanceWarning.h"

#include "GuideMain.h"
#include "SystemManager.h"

bool DistanceWarning::LatchFor(const GuideAlert& alert, bool warningOn, double warningDistance) {
    if (alert.TurnAhead) return true;
    if (!alert.Active) return false;
    if (alert.Text.CharAt(0) == 'S') return false;
    return warningOn && alert.Distance <= warningDistance;
}

bool DistanceWarning::Set(bool latched, bool warningOn, int triggerMode) {
    const bool previous = latched_;
    // Stored before the checks, so a latch set while the warning is off stays silent if the
    // warning comes on later.
    latched_ = latched;
    if (!latched || previous || !warningOn || triggerMode != 0) return false;
    System().PlaySound(UString("SoundDisengage"));
    Guide().Beep(2);
    return true;
}

DistanceWarning& TheDistanceWarning() {
    static DistanceWarning warning;
    return warning;
}
