// The radio panel's modulation list against the radio's modulation code and link rate, both ways.

#include "RadioSettings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace RadioSettings;

// Code 1 needs the rate to pick its item: 19200 gives Fsk19200, while 9600 and 4800 both give
// Fsk9600. Codes 3 and 4 share GmskTrimTalk, and codes outside 1 to 4 are unknown.
TEST(RadioSettings, ModulationCodesShowAsTheirItems) {
    const struct {
        int32_t code, baud;
        int item;
    } cases[] = {{1, 19200, Fsk19200},     {1, 9600, Fsk9600},      {1, 4800, Fsk9600},
                 {2, 19200, GmskPacCrest}, {3, 4800, GmskTrimTalk}, {4, 9600, GmskTrimTalk},
                 {0, 9600, UnknownItem},   {5, 9600, UnknownItem},  {-1, 9600, UnknownItem}};
    for (const auto& c : cases)
        EXPECT_EQ(ItemOf(c.code, c.baud), c.item) << c.code << " " << c.baud;
}

// A typed rate counts only if it is a number above zero: "8000" replaces the 4800 of GmskTrimTalk,
// while "fast" and "0" leave Fsk9600 at 9600. An unknown item or -1 programs code 2.
TEST(RadioSettings, ItemsProgramTheirCodeAndTheTypedRateWins) {
    const struct {
        int item;
        const char* typed;
        int32_t code, baud;
    } cases[] = {{GmskPacCrest, "", 2, 9600},     {Fsk9600, "", 1, 9600},     {Fsk19200, "", 1, 19200},
                 {GmskTrimTalk, "", 3, 4800},     {UnknownItem, "", 2, 9600}, {Fsk19200, "9600", 1, 9600},
                 {GmskTrimTalk, "8000", 3, 8000}, {Fsk9600, "fast", 1, 9600}, {Fsk9600, "0", 1, 9600},
                 {-1, "16000", 2, 16000}};
    for (const auto& c : cases) {
        const Programmed p = ProgrammedOf(c.item, UString(c.typed));
        EXPECT_EQ(p.Modulation, c.code) << c.item << " " << c.typed;
        EXPECT_EQ(p.LinkBaud, c.baud) << c.item << " " << c.typed;
    }
    // Shown and programmed again, every known code and rate comes back.
    for (const auto& [code, baud] : {std::pair{1, 9600}, std::pair{1, 19200}, std::pair{2, 9600}}) {
        // The rate goes back in as typed text, so 1 and 19200 pass through Fsk19200 and "19200"
        // and return unchanged.
        const Programmed p = ProgrammedOf(ItemOf(code, baud), UString::Format("%d", baud));
        EXPECT_EQ(p.Modulation, code);
        EXPECT_EQ(p.LinkBaud, baud);
    }
}

TEST(RadioSettings, ModelTextChannelAndFec) {
    EXPECT_STREQ(ModelText(0), "Type=Satel");
    EXPECT_STREQ(ModelText(1), "Type=ADL/XDL");
    EXPECT_STREQ(ModelText(2), "Type=PDL");
    // A type past the last is a null pointer, not an empty text, so callers must check before
    // using it.
    EXPECT_EQ(ModelText(3), nullptr);
    EXPECT_EQ(ShownChannel(15), 15);
    // A channel too high to be shown falls back to 0.
    EXPECT_EQ(ShownChannel(20), 0);
    EXPECT_TRUE(FecEditable(GmskTrimTalk));
    EXPECT_FALSE(FecEditable(Fsk19200));
}

} // namespace
