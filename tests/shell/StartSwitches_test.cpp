// The command line's switches, one argument each after the program path.

#include "StartSwitches.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at whitespace, so a table row cannot hold an argument with a space inside it, and an
// empty line gives an empty list.
std::vector<UString> Split(const std::string& line) {
    std::vector<UString> arguments;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        arguments.push_back(UString(word.c_str()));
    return arguments;
}

// The switches' effect as one text, so the table reads as what a start does.
std::string Effect(const StartSwitches& s) {
    // Each set flag adds its word and a space in this fixed order, whatever the order on the
    // command line.
    std::string text;
    if (s.Windowed) text += "windowed ";
    if (s.SimulateRequest) text += "request ";
    if (s.Demo) text += "demo ";
    if (s.Simulate) text += "simulate ";
    if (s.InterfaceOnly) text += "interface ";
    if (s.RealCan) text += "realcan ";
    if (s.NoPointLimit) text += "nolimit ";
    // Prints the suffix made from the name, not the name typed: Paddock_2 shows as _MapPaddock_2.
    // A refused name still counts as a profile given, but its suffix is empty, hence "profile=
    // refused".
    if (s.HasProfile) text += std::string("profile=") + s.ProfileSuffix().NarrowText() + " ";
    if (s.ProfileRefused) text += "refused ";
    if (s.HasReplay) text += std::string("replay=") + s.ReplayFile.NarrowText() + " ";
    switch (s.Transport) {
    case CAN::TransportKind::Pcan:
        text += "pcan ";
        break;
    case CAN::TransportKind::BuiltIn:
        text += "builtin ";
        break;
    case CAN::TransportKind::CanCmd:
        text += "cancmd ";
        break;
    case CAN::TransportKind::CanToUsb:
        text += "cantousb ";
        break;
    // Other transport kinds add no word, so /X alone shows none.
    default:
        break;
    }
    // Drops the last space; pop_back on an empty string is undefined, and a start without switches
    // leaves the text empty.
    if (!text.empty()) text.pop_back();
    return text;
}

} // namespace

TEST(StartSwitches, CommandLinesGiveTheirFlags) {
    // Some rows fix which switch wins: /V beats /S in demo against simulate, /CL and /CT give
    // cancmd in either order, and /CI after /CT gives builtin.
    const struct {
        const char* arguments; // after the program path
        const char* effect;
    } cases[] = {
        {"", ""},
        // The program's own path is never an argument here: a folder named like a switch sets nothing.
        {"/tmp/srv/var/ordanix", ""},
        {"/X", "windowed request simulate"},
        {"-x", "windowed request simulate"},
        {"/S", "request simulate"},
        {"/V", "windowed request demo"},
        {"/V /S", "windowed request demo"},
        {"/X /C", "windowed request simulate realcan"},
        {"/T /M", "interface nolimit"},
        {"/N Paddock_2 /R /data/Trace.log", "profile=_MapPaddock_2"},
        {"/R /data/Trace.LOG", "replay=/data/Trace.LOG"},
        {"-r /data/trace.log /X", "windowed request simulate replay=/data/trace.log"},
        {"/N", "profile=_Map"},
        {"/N ../../etc", "profile= refused"},
        {"/N a/b", "profile= refused"},
        {"/CL /CT", "realcan cancmd"},
        {"/CT /CL", "realcan cancmd"},
        {"/CT /CI", "realcan builtin"},
        {"/cp", "realcan pcan"},
        // A switch hidden in a longer word is no switch.
        {"/XS /SX /RX file", ""},
        {"X S", ""},
    };
    // The whole text is compared, so a flag set beyond those the row names fails it too.
    for (const auto& c : cases)
        EXPECT_EQ(Effect(ParseStartSwitches(Split(c.arguments))), c.effect) << "arguments: " << c.arguments;
}

TEST(StartSwitches, ProfileNamesHoldOnlyLettersDigitsUnderscoreAndDash) {
    // The empty name is allowed, in line with the row above where a bare /N is not refused.
    for (const char* name : {"Paddock", "north-2", "A_b-C9", ""})
        EXPECT_TRUE(IsProfileNameAllowed(UString(name))) << name;
    // One character outside the set refuses the whole name: "x.ini" fails on its dot alone.
    for (const char* name : {"a b", "x.ini", "..", "a\\b", "a/b", "$HOME", "name;rm"})
        EXPECT_FALSE(IsProfileNameAllowed(UString(name))) << name;
}
