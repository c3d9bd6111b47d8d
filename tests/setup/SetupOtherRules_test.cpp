// The other set-up page's rules: the ratio rows, the language names, the stored colours, the cameras.
#include "SetupOtherRules.h"

#include "UiText.h"

#include <gtest/gtest.h>

namespace {

using Rules = SetupOtherRules;

// The choice rounds up rather than to the nearest row: 1.1 gives 1.25 although 1.0 is closer, and
// 2.5 gives 3.0. Zero and negative ratios land on the smallest row, 0.25, and 5.0, above the whole
// table, falls back to 4.0.
TEST(SetupOtherRules, ARatioShowsAsTheFirstRowNotBelowItElseTheLast) {
    const QStringList rows = Rules::DistRatioRows();
    const struct {
        double ratio;
        const char* shown;
    } cases[] = {{1.1, "1.25"}, {5.0, "4.0"}, {1.25, "1.25"}, {0.0, "0.25"}, {-3, "0.25"},
                 {0.5, "0.5"},  {2.5, "3.0"}, {4.0, "4.0"},   {1.0, "1.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(rows[Rules::DistRatioRow(c.ratio)], c.shown) << c.ratio;
}

// The lookup ignores case and matches just the English name, so the full row text "Russian
// русский" finds nothing and gives -1. An empty setting stands for row 0, and that is the one way
// to reach it: the word "Windows" as a stored name is also -1.
TEST(SetupOtherRules, ALanguageIsStoredAndFoundByItsEnglishName) {
    const QStringList rows = Rules::LanguageRows();
    ASSERT_EQ(rows.size(), 12);
    const struct {
        const char* stored;
        int row;
    } found[] = {{"", 0},       {"English", 1},  {"Russian", 10}, {"russian", 10},        {"UKRAINIAN", 11},
                 {"German", 4}, {"Klingon", -1}, {"Windows", -1}, {"Russian русский", -1}};
    for (const auto& c : found)
        EXPECT_EQ(Rules::LanguageRow(rows, ToUString(QString::fromUtf8(c.stored))), c.row) << c.stored;

    // Every row stores a name that finds it again.
    for (int row = 0; row < rows.size(); ++row)
        EXPECT_EQ(Rules::LanguageRow(rows, Rules::StoredLanguage(rows[row])), row) << rows[row].toStdString();
    EXPECT_TRUE(Rules::StoredLanguage(rows[0]).IsEmpty());
    EXPECT_STREQ(Rules::StoredLanguage(rows[10]).NarrowText(), "Russian");
    EXPECT_STREQ(Rules::StoredLanguage(rows[11]).NarrowText(), "Ukrainian");
    EXPECT_TRUE(Rules::StoredLanguage("WINDOWS anything").IsEmpty());

    // The comparison ignores case, as the lookup does, so a setting typed in another case is no
    // change. Going from a named language to the empty setting, or back, does count.
    EXPECT_FALSE(Rules::LanguageChanged(UString("German"), UString("german")));
    EXPECT_FALSE(Rules::LanguageChanged(UString(), UString()));
    EXPECT_TRUE(Rules::LanguageChanged(UString("English"), UString()));
    EXPECT_TRUE(Rules::LanguageChanged(UString(), UString("Finnish")));
}

// The stored number reads blue, green, red from the high byte down: 0x123456 has red 0x56, green
// 0x34 and blue 0x12. Both directions are checked, so swapping the bytes in one of them alone
// fails.
TEST(SetupOtherRules, ColoursKeepRedInTheLowByte) {
    const struct {
        uint32_t stored;
        QColor colour;
    } cases[] = {{0x8000, QColor(0, 128, 0)},
                 {0xFF, QColor(255, 0, 0)},
                 {0xFF0000, QColor(0, 0, 255)},
                 {0x123456, QColor(0x56, 0x34, 0x12)}};
    for (const auto& c : cases) {
        EXPECT_EQ(Rules::ColourOfSetting(c.stored), c.colour) << std::hex << c.stored;
        EXPECT_EQ(Rules::SettingOfColour(c.colour), c.stored) << std::hex << c.stored;
    }
}

// The device path is the key and the title is not. /dev/video0 is already chosen and keeps its
// title, while /dev/video2 is added under the first title picked for it, even though "Rear" is
// then used twice. The third pick is dropped because it is compared with the camera just added.
// The result is the number added.
TEST(SetupOtherRules, ACameraIsAddedOnceByItsDeviceWhateverItsTitle) {
    std::vector<VideoStreamSetup> chosen = {{UString("/dev/video0"), UString("Rear")}};
    const std::vector<VideoStreamSetup> picked = {{UString("/dev/video0"), UString("Other name")},
                                                  {UString("/dev/video2"), UString("Rear")},
                                                  {UString("/dev/video2"), UString("Twice")}};
    EXPECT_EQ(Rules::AddCameras(chosen, picked), 1);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_STREQ(chosen[0].Title.NarrowText(), "Rear");
    EXPECT_STREQ(chosen[1].Device.NarrowText(), "/dev/video2");
    EXPECT_STREQ(chosen[1].Title.NarrowText(), "Rear");
    EXPECT_EQ(Rules::AddCameras(chosen, picked), 0);
    EXPECT_EQ(chosen.size(), 2u);
}

} // namespace
