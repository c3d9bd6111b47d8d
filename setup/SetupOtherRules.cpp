/*
 * Converts between what the settings store and what the form shows, for ratios, languages and
 * colours, and merges camera choices without duplicates. The functions keep no state; the row
 * lookups go through the same row lists and name rule that fill the form, so the two agree.
 */
#include "SetupOtherRules.h"

#include "UiText.h"

QStringList SetupOtherRules::DistRatioRows() {
    return {"0.25", "0.5", "0.75", "1.0", "1.25", "1.5", "1.75", "2.0", "3.0", "4.0"};
}

// Relies on the rows being in ascending order. A ratio of 1.1 gives row 4 ("1.25"), and 5.0 is
// above them all and gives row 9 ("4.0").
int SetupOtherRules::DistRatioRow(double ratio) {
    const QStringList rows = DistRatioRows();
    for (int row = 0; row < rows.size(); ++row)
        if (ToUString(rows[row]).ToDouble() >= ratio) return row;
    return int(rows.size()) - 1;
}

QStringList SetupOtherRules::LanguageRows() {
    return {"Windows Default Language",
            "English",
            "Chinese",
            "Portuguese",
            "German",
            "Italian",
            "French",
            "Finnish",
            "Bulgarian",
            "Spanish",
            QString::fromUtf8("Russian русский"),
            QString::fromUtf8("Ukrainian украiнський")};
}

UString SetupOtherRules::StoredLanguage(const QString& row) {
    const qsizetype blank = row.indexOf(QLatin1Char(' '));
    const QString name = blank < 0 ? row : row.left(blank);
    if (name.toLower() == QLatin1String("windows")) return UString();
    return ToUString(name);
}

int SetupOtherRules::LanguageRow(const QStringList& rows, const UString& stored) {
    if (stored.IsEmpty()) return 0;
    const QString wanted = ToQString(stored).trimmed().toLower();
    for (int row = 0; row < rows.size(); ++row) {
        const UString name = StoredLanguage(rows[row]);
        // The system's row stores an empty name, so it is skipped here and is reached just through
        // the empty test above.
        if (!name.IsEmpty() && ToQString(name).toLower() == wanted) return row;
    }
    return -1;
}

bool SetupOtherRules::LanguageChanged(const UString& before, const UString& after) {
    return ToQString(before).toLower() != ToQString(after).toLower();
}

// 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF. The top byte is ignored here and written as
// zero by SettingOfColour, which drops the alpha.
QColor SetupOtherRules::ColourOfSetting(uint32_t stored) {
    return QColor(int(stored & 0xFF), int((stored >> 8) & 0xFF), int((stored >> 16) & 0xFF));
}

uint32_t SetupOtherRules::SettingOfColour(const QColor& colour) {
    return uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
}

int SetupOtherRules::AddCameras(std::vector<VideoStreamSetup>& chosen,
                                const std::vector<VideoStreamSetup>& picked) {
    int added = 0;
    for (const VideoStreamSetup& input : picked) {
        bool known = false;
        for (const VideoStreamSetup& entry : chosen)
            known = known || entry.Device == input.Device;
        if (known) continue;
        // The list grows while picked is walked, so a device picked twice is also added once.
        chosen.push_back(input);
        ++added;
    }
    return added;
}
