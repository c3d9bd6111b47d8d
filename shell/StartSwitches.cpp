/*
 * Collects the command line in one pass and works out the fields that depend on several switches
 * only after the loop, so a combination gives the same result whichever switch came first.
 * Arguments that match no switch are passed over silently.
 */
#include "StartSwitches.h"

#include <string>

namespace {

// The switch's letters, upper-cased, or empty when the argument is no switch.
std::u16string SwitchLetters(const UString& argument) {
    const std::u16string& text = argument.Wide();
    // A lone "/" or "-" has no letters and counts as no switch.
    if (text.size() < 2 || (text[0] != u'/' && text[0] != u'-')) return std::u16string();
    std::u16string letters = text.substr(1);
    for (char16_t& c : letters)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return letters;
}

} // namespace

// An empty name passes, so "/N" as the last argument is accepted and gives the suffix "_Map"
// alone.
bool IsProfileNameAllowed(const UString& name) {
    for (char16_t c : name.Wide()) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                             (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!allowed) return false;
    }
    return true;
}

UString StartSwitches::ProfileSuffix() const {
    if (!HasProfile || ProfileRefused) return UString();
    return UString("_Map").Concat(ProfileName);
}

StartSwitches ParseStartSwitches(const std::vector<UString>& arguments) {
    StartSwitches s;
    bool simulate = false, xWindow = false, transport[4] = {};
    bool replay = false;
    UString replayName;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::u16string letters = SwitchLetters(arguments[i]);
        // The value of "/N" or "/R" is the next argument, when there is one.
        const auto value = [&]() {
            if (i + 1 >= arguments.size()) return UString();
            // Advancing the loop's own index keeps the value from being read as a switch too: in
            // "/N -x" the profile name is "-x" and no window is asked for.
            return arguments[++i];
        };
        if (letters == u"V") {
            s.Demo = true;
        } else if (letters == u"S") {
            simulate = true;
        } else if (letters == u"X") {
            xWindow = true;
        } else if (letters == u"N") {
            s.HasProfile = true;
            s.ProfileName = value();
        } else if (letters == u"R") {
            replay = true;
            replayName = value();
        } else if (letters == u"T") {
            s.InterfaceOnly = true;
        } else if (letters == u"C") {
            s.RealCan = true;
        } else if (letters == u"M") {
            s.NoPointLimit = true;
        } else if (letters == u"CP" || letters == u"CI" || letters == u"CL" || letters == u"CT") {
            s.RealCan = true;
            transport[letters == u"CP" ? 0 : letters == u"CI" ? 1 : letters == u"CL" ? 2 : 3] = true;
        }
    }
    // "/V" sets the window and the request but leaves Simulate false; "/X" sets all three; "/S"
    // sets the last two without a window.
    s.Windowed = xWindow || s.Demo;
    s.SimulateRequest = s.Windowed || simulate;
    s.Simulate = !s.Demo && s.SimulateRequest;
    s.ProfileRefused = s.HasProfile && !IsProfileNameAllowed(s.ProfileName);
    // A refused profile still suppresses the replay, because the test is on "/N" having been
    // given, not on its name being accepted.
    if (!s.HasProfile && replay && !replayName.IsEmpty()) {
        s.HasReplay = true;
        s.ReplayFile = replayName;
    }
    const CAN::TransportKind kinds[4] = {CAN::TransportKind::Pcan, CAN::TransportKind::BuiltIn,
                                         CAN::TransportKind::CanCmd, CAN::TransportKind::CanToUsb};
    // The lowest slot wins: "/CT /CI" fills slots 3 and 1, and the loop stops at 1 with BuiltIn.
    // With no slot filled the default transport stays.
    for (int k = 0; k < 4; ++k)
        if (transport[k]) {
            s.Transport = kinds[k];
            break;
        }
    return s;
}
