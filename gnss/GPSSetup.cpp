/*
 * Moves a receiver's settings to and from a tree of keyed items, copies the record of what was
 * learned from the receiver, and projects its position into the grid. One routine per settings
 * record serves both directions: the write flag decides whether a member goes into its key or
 * comes out of it, so both share the same key names. The grid step needs the geodetic position in
 * place first, and true angles in the course and heading it turns.
 */
#include "GPSSetup.h"

#include "GPSConvert.h"
#include "UItem.h"

namespace GPS {

namespace {

// A port letter ("a" is 97) becomes its index; anything past D becomes A.
void CorrectPortLetter(uint8_t& port) {
    // Lower-case letters come down to an index here: 99 gives 2. A value such as 65 is below 97,
    // so it passes unchanged and the next test makes it 0, as it does for 101, which becomes 4
    // first.
    if (port >= 97) port = static_cast<uint8_t>(port - 97);
    if (port > 3) port = 0;
}

} // namespace

bool _Setup::SerializePort(UItem& node, uint8_t write, PortRecord& record) {
    // Corrected before the keys are handled, so that a write puts an index into the file; the same
    // call at the end deals with a letter that a read has just brought in.
    CorrectPortLetter(record.Port);
    UDBase::SerializeUInt8(node, write, "Port", &record.Port, 1);
    UDBase::SerializeInt32(node, write, "Baud", &record.Baud, 4800);
    UDBase::SerializeDouble(node, write, "Rate", &record.Rate, 1.0);
    UDBase::SerializeBool(node, write, "GGA", &record.GGA, false);
    UDBase::SerializeBool(node, write, "GGALong", &record.GGALong, false);
    UDBase::SerializeBool(node, write, "VTG", &record.VTG, false);
    UDBase::SerializeBool(node, write, "RMC", &record.RMC, false);
    UDBase::SerializeBool(node, write, "GST", &record.GST, false);
    UDBase::SerializeBool(node, write, "GSA", &record.GSA, false);
    UDBase::SerializeBool(node, write, "CMR", &record.CMR, false);
    UDBase::SerializeBool(node, write, "RTCA", &record.RTCA, false);
    UDBase::SerializeBool(node, write, "NovatelLog", &record.NovatelLog, false);
    CorrectPortLetter(record.Port);
    return true;
}

bool _Setup::Serialize(UItem& node, uint8_t write) {
    // Type and Mode are 32-bit members with byte keys, hence the local copies. They are taken back
    // on a read alone, so a write leaves the members as they are.
    uint8_t type = static_cast<uint8_t>(Type);
    UDBase::SerializeUInt8(node, write, "Type", &type, 0);
    uint8_t mode = static_cast<uint8_t>(Mode);
    UDBase::SerializeUInt8(node, write, "Mode", &mode, 1);
    if (!write) {
        Type = type;
        Mode = mode;
        // Old files name the correction service by receiver type.
        if (Type == 3) {
            // A file with type 3 and mode 1 ends as type 2 with mode 4: the mode just read is
            // overwritten, so this has to follow both assignments.
            Type = 2;
            Mode = 4;
        } else if (Type == 6) {
            Type = 5;
            Mode = 4;
        } else if (Type == 7) {
            Type = 5;
            Mode = 5;
        }
    }
    UDBase::SerializeUInt8(node, write, "RadioPort", &RadioPort, 2);
    UDBase::SerializeInt32(node, write, "RadioBaud", &RadioBaud, 38400);
    UDBase::SerializeUInt16(node, write, "ElevationMask", &ElevationMask, 5);
    UDBase::SerializeBool(node, write, "SingleFreq", &SingleFreq, false);
    UDBase::SerializeBool(node, write, "DisableGlonass", &DisableGlonass, false);

    UItem& novatel = UDBase::SubKey(node, "Novatel", write);
    UDBase::SerializeBool(novatel, write, "Glide", &Glide, false);
    UDBase::SerializeBool(novatel, write, "Egnos", &Egnos, false);
    UDBase::SerializeUInt8(node, write, "Rate", &Rate, 5);

    UItem& base = UDBase::SubKey(node, "Base", write);
    UDBase::SerializeBool(base, write, "AutoAverage", &AutoAverage, false);
    UDBase::SerializeUInt8(base, write, "TotalNo", &TotalNo, 1);
    UDBase::SerializeBool(base, write, "MultiBase", &MultiBase, false);
    UDBase::SerializeBool(base, write, "RTCMOutput", &RTCMOutput, false);
    UDBase::SerializeBool(base, write, "RTCM3", &RTCM3, false);
    UDBase::SerializeBool(base, write, "BaseLock", &BaseLock, false);
    UDBase::SerializeUInt8(base, write, "BaseNo", &BaseNo, 0);
    UDBase::SerializeDouble(node, write, "ZoneCM", &ZoneCM, 0.0);

    UItem& accuracy = UDBase::SubKey(node, "Accuracy", write);
    // Files from before the flag hold limits of their own, which then count.
    const bool ownLimits = !write && accuracy.HasName(UString("X"));
    // The test for X comes before this section's keys are handled, because it must see the file as
    // it was. With X present the fallback for Default is false, without it true.
    UDBase::SerializeBool(accuracy, write, "Default", &Default, !ownLimits);
    UDBase::SerializeDouble(accuracy, write, "X", &X, 0.35);
    UDBase::SerializeDouble(accuracy, write, "Z", &Z, 2.0);
    UDBase::SerializeDouble(accuracy, write, "Time", &Time, 2.0);
    UDBase::SerializeUInt16(accuracy, write, "Satellites", &Satellites, 4);
    UDBase::SerializeUInt8(accuracy, write, "AllowFloat", &AllowFloat, 2);

    UDBase::SerializeBool(UDBase::SubKey(node, "Dual", write), write, "Reverse", &Reverse, false);

    UItem& schedule = UDBase::SubKey(node, "Schedule", write);
    UDBase::SerializeDouble(schedule, write, "DelayOff", &DelayOff, 0.0);
    UDBase::SerializeBool(schedule, write, "PreStart", &PreStart, false);
    UItem& preStart = UDBase::SubKey(schedule, "PreStartTime", write);
    int8_t day = static_cast<int8_t>(PreStartTime.Day);
    UDBase::SerializeInt8(preStart, write, "Day", &day, 0);
    UDBase::SerializeInt8(preStart, write, "Hour", &PreStartTime.Hour, 0);
    UDBase::SerializeInt8(preStart, write, "Minute", &PreStartTime.Minute, 0);
    if (!write) PreStartTime.Day = static_cast<uint8_t>(day);

    UItem& output = UDBase::SubKey(node, "OutputMessage", write);
    SerializePort(UDBase::SubKey(output, "PC", write), write, OutputMessage.PC);
    SerializePort(UDBase::SubKey(output, "GPS", write), write, OutputMessage.GPS);

    // This is the bit mask of single satellites, kept in its own section; the DisableGlonass key
    // on the receiver's node is the separate on/off flag.
    UDBase::SerializeInt32(UDBase::SubKey(node, "Satellite", write), write, "DisableGlonass", &GlonassLockout,
                           0);
    return true;
}

_State& _State::operator=(const _State& other) {
    if (this == &other) return *this;
    grid = other.grid;
    zone = other.zone;
    geodetic = other.geodetic;
    offset = other.offset;
    heading = other.heading;
    headingTime = other.headingTime;
    started = other.started;
    utc = other.utc;
    quality = other.quality;
    sigma = other.sigma;
    dop = other.dop;
    // The satellites, base and terraStar records are copied field by field, so a field added to
    // one of them stays uncopied until it gets a line here.
    satellites.usedGps = other.satellites.usedGps;
    satellites.usedGlonass = other.satellites.usedGlonass;
    satellites.usedBeidou = other.satellites.usedBeidou;
    satellites.inView = other.satellites.inView;
    satellites.usedPrns = other.satellites.usedPrns;
    satellites.usedSystems = other.satellites.usedSystems;
    for (size_t i = 0; i < sizeof datum; ++i)
        datum[i] = other.datum[i];
    radios = other.radios;
    references = other.references;
    base.baseline = other.base.baseline;
    base.name = other.base.name;
    text = other.text;
    load[0] = other.load[0];
    load[1] = other.load[1];
    temperature = other.temperature;
    present = other.present;
    lastLineTime = other.lastLineTime;
    lastLineFine = other.lastLineFine;
    adequate = other.adequate;
    adequateTime = other.adequateTime;
    sentenceSeen = other.sentenceSeen;
    grilPosition = other.grilPosition;
    terraStar.status = other.terraStar.status;
    return *this;
}

void _State::UpdateGrid(bool positionChanged, bool courseChanged, uint16_t useZone, bool headingChanged) {
    // The zone picked here goes into the local parameter, which is why the state's zone keeps its
    // value in this case.
    if (useZone == 0)
        useZone = Convert::ZoneOfLongitude(geodetic.position.x);
    else if (positionChanged)
        zone = static_cast<int16_t>(useZone);
    UVector::Coord2 projected;
    URadian convergence;
    // Done even when the position has not changed, since the angles need the convergence at the
    // present position too.
    Converter().LatLonToUTM(projected, UVector::Coord2(geodetic.position.x, geodetic.position.y), useZone,
                            false, &convergence);
    if (positionChanged) {
        grid.position.x = projected.x;
        grid.position.y = projected.y;
    }
    const double turn = convergence.Degrees();
    // The turn is added to the value already there, so a fresh true course must have been stored
    // first: 90 with a convergence of 1.5 gives 91.5, and a second call with the flag set would
    // add 1.5 again.
    if (courseChanged) grid.course = UDegree(WrapDegrees(grid.course.Value() + turn));
    if (headingChanged) heading = UDegree(WrapDegrees(heading.Value() + turn));
}

} // namespace GPS
