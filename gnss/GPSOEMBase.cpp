// Base-station mode: the receiver set up as an RTK base at a position, the averaging of its own
// position, and the read-back of the averaged and the stored reference position.
#include "GPSOEM.h"
#include "GPSOEMFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace GPS {

using namespace fields;

namespace {

// Both read-back methods pass this to AwaitLine, so a Topcon line and a NovAtel log get the same
// waiting time.
constexpr uint32_t ReplyWindowMilliseconds = 3000;

// Whole degrees, minutes and seconds of an angle's size, the seconds rounded to the 4 decimals they are
// sent with, so that 59.99999 s goes out as the next minute rather than as 60 s.
struct Sexagesimal {
    int degrees;
    int minutes;
    double seconds;
};
// The sign is dropped, so the caller has to send the hemisphere itself; an angle that is not
// finite becomes 0. For example 12.5125 leaves 0.5125 * 60 = 30.75 minutes, which gives 12
// degrees, 30 minutes and 45 seconds.
Sexagesimal ToSexagesimal(double angle) {
    const double size = std::isfinite(angle) ? std::fabs(angle) : 0.0;
    double degrees = std::floor(size);
    const double minutesAll = (size - degrees) * 60.0;
    double minutes = std::floor(minutesAll);
    double seconds = std::round((minutesAll - minutes) * 60.0 * 1e4) / 1e4;
    // Tested after the rounding, because only the rounded value can reach 60. 10.99999999 degrees
    // first gives 59 minutes and 59.999964 s, rounds to 60.0000 s, carries to 60 minutes and then,
    // in the next step, to 11 degrees 0 minutes 0 seconds.
    if (seconds >= 60.0) {
        seconds -= 60.0;
        minutes += 1.0;
    }
    if (minutes >= 60.0) {
        minutes -= 60.0;
        degrees += 1.0;
    }
    return {static_cast<int>(degrees), static_cast<int>(minutes), seconds};
}

// Whether text, from start, holds count comma-separated fields with something in each.
bool HasFields(const std::string& text, size_t start, int count) {
    for (int field = 0; field < count; ++field) {
        // Without a further comma find returns npos, which min turns into the end of the text, so
        // the last field needs no comma after it.
        const size_t end = std::min(text.find(',', start), text.size());
        // Blanks and braces do not count as content, so a field holding just "{" or "}" is empty.
        // When nothing else is found the result is npos, which also lies past the end.
        if (text.find_first_not_of(" \t{}", start) >= end) return false;
        // The text has ended while more fields are wanted; this also keeps start from moving past
        // the end for another round.
        if (end == text.size() && field + 1 < count) return false;
        start = end + 1;
    }
    return true;
}

// y is the latitude and x the longitude, in degrees. A NaN in either fails its comparisons, so
// only the height needs the explicit test for being finite.
bool InRange(const UVector::Coord3& position) {
    return std::isfinite(position.z) && position.y >= -90.0 && position.y <= 90.0 && position.x >= -180.0 &&
           position.x <= 180.0;
}

} // namespace

// Takes the three fields after the first separator as latitude, longitude and height. base is
// changed only when all of them are present and in range, so on false the caller still has its old
// position.
bool OEM::ReadTopconBaseLine(const std::string& line, char separator, Base& base) {
    if (line.find("W84") == std::string::npos) return false;
    const size_t start = line.find(separator);
    if (start == std::string::npos || !HasFields(line, start + 1, 3)) return false;
    // The field readers cut the text in place by writing zeros into it and stop at a terminating
    // 0, so they get a writable, terminated copy instead of the const line.
    std::vector<char> text(line.begin() + static_cast<std::ptrdiff_t>(start) + 1, line.end());
    text.push_back(0);
    char* cursor = text.data();
    UVector::Coord3 position;
    // Each call moves the cursor past its field, so the order latitude, longitude, height must
    // stay that of the reply.
    position.y = ReadTopconAngleDm(cursor);
    position.x = ReadTopconAngleDm(cursor);
    position.z = NextNumber(cursor, 15);
    if (!InRange(position)) return false;
    base.Position = position;
    return true;
}

// Reads a FIXA log with the same promise as ReadTopconBaseLine: base stays untouched unless true
// is returned. The semicolon is searched from the log's name on, so one standing earlier in the
// line is not taken for the end of the header.
bool OEM::ReadFixaLine(const std::string& line, Base& base) {
    const size_t mark = line.find("#FIXA");
    if (mark == std::string::npos) return false;
    const size_t start = line.find(';', mark);
    // Four fields, since the coordinates follow one leading field that Next steps over below.
    if (start == std::string::npos || !HasFields(line, start + 1, 4)) return false;
    std::vector<char> text(line.begin() + static_cast<std::ptrdiff_t>(start) + 1, line.end());
    text.push_back(0);
    char* cursor = text.data();
    Next(cursor);
    UVector::Coord3 position;
    position.y = NextNumber(cursor, 15);
    position.x = NextNumber(cursor, 15);
    position.z = NextNumber(cursor, 15);
    if (!InRange(position)) return false;
    base.Position = position;
    return true;
}

// Sends a NovAtel to its own method and sets up any other receiver here. The position in base must
// be filled in beforehand, as it is written out as the reference.
bool OEM::ConfigureBase(Base& base) {
    if (port_ == nullptr) return false;
    if (IsNovatel()) return ConfigureNovatelBase(base);
    Steps steps(*this);
    // Running message output is stopped and the base and rover modes are switched off before the
    // new settings follow. The leading return ends any partly typed command.
    steps->Write(
        "\rdm\rdm,dev/ser/a\rdm,dev/ser/b\rdm,dev/ser/c\rdm,dev/ser/d\rset,/par/raw/corr/ca/carrier,normal\r"
        "set,/par/raw/corr/ca/code,mpnew\rset,/par/raw/clp/loops,on\rset,/par/raw/clp/static,on\r"
        "set,/par/raw/clp2/loop,on\rset,/par/raw/msint,100\rset,/par/pos/msint,100\r"
        "set,/par/pos/mode/cur,sp\rset,/par/pos/datum/cur,W84\rset,/par/base/mode/,off\r"
        "set,/par/rover/mode/,off\rset,/par/rtcm/base/svm,0\rset,/par/cmr/base/motion,static\r"
        "set,/par/cmr/base/glo/type,3\r");
    if (DisableGlonass) {
        steps->Write("set,/par/pos/glo/sat,off\r");
    } else {
        steps->Write("set,/par/pos/glo/sat,on\r");
        for (unsigned n = 1; n <= 24; ++n) {
            // Bit n - 1 of the lockout mask stands for number n: a mask of 5 (binary 101) turns 1
            // and 3 off and leaves the others on. The unsigned cast keeps the shift free of sign
            // bits.
            const char* use = (static_cast<uint32_t>(GlonassLockout) >> (n - 1)) & 1u ? "off" : "on";
            steps.Write("set,/par/pos/glo/sat/%u,%s\r", n, use);
            steps.Write("set,/par/pos/glo/fcn/%u,%s\r", n, use);
        }
    }
    // The same mask goes to raw data, positioning and both outputs, so that they agree on which
    // low satellites are left out.
    steps.Write("set,/par/raw/elm,%u\r", unsigned{ElevationMask});
    steps.Write("set,/par/pos/elm,%u\r", unsigned{ElevationMask});
    steps.Write("set,/par/out/elm/cur/log,%u\r", unsigned{ElevationMask});
    steps.Write("set,/par/out/elm/cur/term,%u\r", unsigned{ElevationMask});
    // RadioPort counts from 0, so 0 is port a and 3 is port d.
    const char c = static_cast<char>('a' + RadioPort);
    // With RadioPort 0 the rate, handshake and input mode of port a are left as they are.
    if (RadioPort != 0)
        steps.Write(
            "set,/par/dev/ser/%c/rate,%lu\rset,/par/dev/ser/%c/rtscts,off\rset,/par/dev/ser/%c/imode,none\r",
            c, static_cast<unsigned long>(static_cast<uint32_t>(RadioBaud)), c, c);
    // The number after each colon is the message's period in seconds, so CMR types 10 and 0 go out
    // every second and type 1 every ten.
    steps.Write("em,/dev/ser/%c,cmr{/10:1,/0:1,/1:10}\r", c);
    if (RTCMOutput) steps.Write("em,/dev/ser/%c,rtcm{/1:5,/22:30,/3:30}\r", c);
    if (MultiBase) {
        // The station number is held within 1 to 4: 0 becomes 1 and 7 becomes 4.
        const unsigned station = base.Number == 0 ? 1u : base.Number > 4 ? 4u : base.Number;
        steps.Write("set,/par/cmr/base/stid,%u\r", station);
        // The more bases share the channel, the shorter each one's turn. In a period of one second
        // two bases use 2 * 0.45 = 0.9, three use 3 * 0.283 = 0.849 and four use 4 * 0.2 = 0.8,
        // which leaves gaps between the turns; base.Delay places this base's turn.
        const double length = TotalNo <= 1 ? 0.95 : TotalNo == 2 ? 0.45 : TotalNo == 3 ? 0.283 : 0.2;
        steps.Write("set,/par/dev/ser/%c/oframe/period,%.1f\rset,/par/dev/ser/%c/oframe/mode,on\r"
                    "set,/par/dev/ser/%c/oframe/delay,%.3f\rset,/par/dev/ser/%c/oframe/length,%.3f\r",
                    c, BaseFramePeriod, c, c, base.Delay, c, length);
    } else {
        // Switched off explicitly, so that framing left from an earlier multi-base setup does not
        // stay active.
        steps.Write("set,/par/dev/ser/%c/oframe/mode,off\r", c);
    }
    const Sexagesimal latitude = ToSexagesimal(base.Position.y);
    const Sexagesimal longitude = ToSexagesimal(base.Position.x);
    // The letters carry the signs that ToSexagesimal dropped. Latitude has two digits of degrees
    // and longitude three: -5.5125 goes out as S05d30m45.0000s for the one and W005d30m45.0000s
    // for the other.
    steps.Write("set,/par/ref/pos//geo,{W84,%c%02dd%02dm%07.4fs,%c%03dd%02dm%07.4fs,%09.5f}\r",
                base.Position.y < 0.0 ? 'S' : 'N', latitude.degrees, latitude.minutes, latitude.seconds,
                base.Position.x < 0.0 ? 'W' : 'E', longitude.degrees, longitude.minutes, longitude.seconds,
                base.Position.z);
    if (RadioPort != 0) {
        steps->Write("out,,nmea/ZDA:1.0\rem,,nmea/ZDA:20.0\rem,,jps/NP:1.0\rout,,jps/GS\rem,,jps/GS:20.0\r"
                     "out,,jps/NS\rem,,jps/NS:20.0\r");
        EnableMpOutput("1.0");
    }
    ConfigureOutputMessages(false);
    if (Type == 4) steps->Write("set,/par/pwr/mode,ext\rset,/par/pwr/charge/bat,auto\r");
    // The restart comes last, after every setting has been written.
    steps->Write("set,/par/reset,yes\r");
    return true;
}

bool OEM::ConfigureNovatelBase(Base& base) {
    if (port_ == nullptr || !IsNovatel()) return false;
    Steps steps(*this);
    steps->Write("\runlogall all_ports\rmarkcontrol mark2 disable\r");
    // Restates the rate the port is already open at, so the link to the receiver survives the
    // command.
    steps.Write("serialconfig thisport %lu n 8 1 n off\r", static_cast<unsigned long>(port_->GetBaud()));
    steps.Write("ecutoff %u\rgloecutoff %u\r", unsigned{ElevationMask}, unsigned{ElevationMask});
    // When averaging, the receiver finds its own position and base.Position is not used; an
    // earlier fix is released first. Otherwise averaging is stopped before the given position is
    // fixed.
    if (AutoAverage) {
        steps->Write("fix NONE\rposave ON 0.017 3 0\r");
    } else {
        steps->Write("posave off\r");
        steps.Write("fix position %13.8f %13.8f %10.4f\r", base.Position.y, base.Position.x, base.Position.z);
    }
    // COM ports count from 1 and end at 4 here: RadioPort 0 is COM1, and 5 would still give COM4.
    const unsigned n = RadioPort + 1u > 4u ? 4u : RadioPort + 1u;
    const unsigned long baud = static_cast<unsigned long>(static_cast<uint32_t>(RadioBaud));
    steps.Write("com com%u %lu n 8 1 n off off\rserialconfig com%u %lu n 8 1 n off\recho com%u off\r", n,
                baud, n, baud, n);
    // Exactly one correction format is set up. RTCM3 matters only together with RTCMOutput;
    // without RTCMOutput the port sends CMR.
    if (RTCMOutput && RTCM3) {
        steps.Write("interfacemode com%u none rtcmv3 off\rgeneratertkcorrections rtcmv3 com%u\r", n, n);
    } else if (RTCMOutput) {
        steps.Write(
            "interfacemode com%u none rtcm off\rlog com%u rtcm1819 ontime 3\rlog com%u rtcm3 ontime 10\r"
            "log com%u rtcm22 ontime 10\rlog com%u rtcm23 ontime 60\rlog com%u rtcm24 ontime 60\r",
            n, n, n, n, n, n);
    } else {
        steps.Write(
            "interfacemode com%u none cmr off\rlog com%u cmrobs ontime 1\rlog com%u cmrref ontime 10\r"
            "log com%u cmrdesc ontime 10 1\r",
            n, n, n, n);
        if (!DisableGlonass) steps.Write("log com%u cmrgloobs ontime 1\r", n);
    }
    steps->Write("log bestposa ontime 1\rlog bestvela ontime 1\rlog aveposa ontime 10\rlog gpgsv ontime 10\r"
                 "log gpgsa ontime 1\rlog gpzda once\rlog gpzda ontime 20\runlockoutall\r");
    // Follows the unlockoutall above, which would otherwise lift the GLONASS lockout again.
    steps->Write(DisableGlonass ? "lockoutsystem GLONASS\r" : "unlockoutsystem GLONASS\r");
    // Last, so that the stored configuration includes everything written above.
    steps->Write("saveconfig\r");
    return true;
}

// Only starts the averaging; the result is fetched later with ReadAveragedBase.
bool OEM::StartBaseAveraging() {
    if (port_ == nullptr) return false;
    Steps steps(*this);
    if (IsNovatel()) {
        steps->Write("fix NONE\rposave ON 0.012 0 0\r");
        return true;
    }
    steps->Write(SingleFreq ? "set,pos/pd/aflevel,low\rset,pos/pd/mem,0.97\r"
                            : "\rset,pos/pd/aflevel,medium\rset,pos/pd/mem,0.9997\r");
    steps->Write(
        "\rdm\rdm,dev/ser/c\rdm,dev/ser/d\rset,base/mode/,off\rset,rover/mode/,off\rset,pos/mode/cur,sp\r"
        "set,raw/msint,100\r");
    // The elevation masks are set to 5 for the averaging, whatever ElevationMask holds;
    // ConfigureBase later writes ElevationMask to the same four parameters.
    steps->Write(
        "set,/par/raw/elm,5\rset,/par/pos/elm,5\rset,/par/out/elm/cur/log,5\rset,/par/out/elm/cur/term,5\r"
        "set,ref/avg/mode,on\rset,ref/avg/span,30\rset,rtcm/base/svm,0\rset,/par/reset,yes\r");
    return true;
}

// On a Topcon the averaged position is read and the receiver is then configured as a base at it;
// on a NovAtel it is only read. True does not tell whether a position came back.
bool OEM::ReadAveragedBase(Base& base) {
    if (port_ == nullptr) return false;
    if (IsNovatel()) return ReadReferencePosition(base);
    Steps steps(*this);
    // A shared copy, so the lambdas can keep it alive after this method has returned. It starts
    // with the present position, which therefore stays in force when no valid line arrives. base
    // itself is captured by reference and must outlive the steps.
    auto found = std::make_shared<Base>(base);
    // Drops older input, so that a line received earlier is not taken for the reply.
    steps->FlushInput();
    steps->Write("set,ref/avg/mode,off\rprint,ref/pos/gps/geo\r");
    steps->Pause(1000);
    steps->AwaitLine(ReplyWindowMilliseconds,
                     [found](const std::string& line) { return ReadTopconBaseLine(line, ',', *found); });
    CommandSequence& sequence = steps.Sequence();
    steps->Call([this, &base, found, &sequence] {
        // Only the position is taken over, so the number, delay and other members of base keep
        // their values.
        base.Position = found->Position;
        // Not used by name: it lives around the ConfigureBase call, which opens Steps of its own,
        // and is built on the sequence that is already running.
        Steps configure(*this, sequence);
        return ConfigureBase(base);
    });
    return true;
}

// Reads the stored position without reconfiguring the receiver as a base. The position is copied
// to base in the last step, after the wait for the reply.
bool OEM::ReadReferencePosition(Base& base) {
    if (port_ == nullptr) return false;
    Steps steps(*this);
    auto found = std::make_shared<Base>(base);
    if (IsNovatel()) {
        // Averaging is ended and given a second before the fix is asked for; the flush then
        // removes what arrived meanwhile.
        steps->Write("posave off\r");
        steps->Pause(1000);
        steps->FlushInput();
        steps->Write("log fixa once\r");
        steps->Pause(1000);
        steps->AwaitLine(ReplyWindowMilliseconds,
                         [found](const std::string& line) { return ReadFixaLine(line, *found); });
    } else {
        // Stops periodic messages, so that the reply does not arrive among them; the pause lets
        // those under way come in before the flush.
        steps->Write("\rdm\r");
        steps->Pause(2000);
        steps->FlushInput();
        steps->Write("print,/par/ref/pos/geo\r");
        steps->Pause(1000);
        steps->AwaitLine(ReplyWindowMilliseconds,
                         [found](const std::string& line) { return ReadTopconBaseLine(line, '{', *found); });
    }
    steps->Call([&base, found] {
        base.Position = found->Position;
        return true;
    });
    return true;
}

} // namespace GPS
