/*
 * Holds the one set of display values, built on first call.
 */
#include "GuideDisplay.h"

GuideDisplayValues& GuideDisplay() {
    static GuideDisplayValues values;
    return values;
}
