#pragma once

// The rules of the other set-up page, apart from the form: the perimeter end distance rows, the language
// names as the settings keep them, the stored colours and the choice of cameras.

#include "UString.h"
#include "VideoStream.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct SetupOtherRules {
    // The end-of-perimeter distance ratios offered, in the list's order.
    static QStringList DistRatioRows();
    // The row that shows a stored ratio: the first row not below it, else the last.
    static int DistRatioRow(double ratio);

    // The languages offered, as the list shows them before translation; row 0 is the system's language.
    static QStringList LanguageRows();
    // The name a row stores: its text before the first blank, and none for the system's language
    // ("Russian русский" stores "Russian", "Windows Default Language" nothing).
    static UString StoredLanguage(const QString& row);
    // The row of a stored name, found by its English name whatever its case: row 0 for none, -1 when no
    // row has that name.
    static int LanguageRow(const QStringList& rows, const UString& stored);
    // Whether the program must restart for a new language (names compared without regard to case).
    static bool LanguageChanged(const UString& before, const UString& after);

    // Colours are stored with red in the low byte, then green, then blue.
    static QColor ColourOfSetting(uint32_t stored);
    static uint32_t SettingOfColour(const QColor& colour);

    // Appends each picked input whose device is not chosen yet; the number appended.
    static int AddCameras(std::vector<VideoStreamSetup>& chosen, const std::vector<VideoStreamSetup>& picked);
};
