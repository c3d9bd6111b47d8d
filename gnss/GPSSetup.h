// The two plain records of a GNSS receiver: its settings (_Setup) and everything learned from its
// sentences (_State), with the small records the state holds.
#pragma once

#include "UAngle.h"
#include "UArray.h"
#include "UDateTime.h"
#include "UString.h"
#include "UVector.h"

#include <cstdint>

class UItem;

namespace GPS {

// Receiver type codes: 1 to 4 the Topcon command set, 5 NovAtel, 8 Trimble, 0 anything else that
// speaks NMEA. 3, 6 and 7 only appear in old settings files.
inline bool IsTopconType(int32_t type) {
    return type >= 1 && type <= 4;
}
inline bool IsNovatelType(int32_t type) {
    return type == 5;
}
// Correction modes 4 (Omnistar) and 6 (TerraStar) come by satellite.
inline bool IsLBandMode(int32_t mode) {
    return mode == 4 || mode == 6;
}

// A position with its motion.
struct CoordVector {
    UVector::Coord3 position;
    UVector::Coord3 rate; // not written by the receiver driver
    double speed = 0.0;   // m/s
    UDegree course;
    int32_t time = 0; // microsecond tick of the position
};

struct Satellite {
    uint8_t prn = 0;
    uint8_t elevation = 0; // degrees
    int16_t azimuth = 0;   // degrees
    uint16_t snr = 0;
    uint16_t snr2 = 0; // further signal levels: Topcon replies only
    uint16_t snr3 = 0;
    uint8_t status = 0; // Topcon usage code
    uint8_t seen = 0;   // reported in the current NMEA set
    uint8_t used = 0;   // used in the position solution
    // The GSV talker's system (System ids; 0 a combined talker), so that satellites of two systems
    // sharing a list and a number stay apart.
    uint8_t system = 0;
};

// The system ids of NMEA 4.11 (GSA's last field), by which used satellites are told apart.
namespace System {
constexpr uint8_t Any = 0; // a combined talker that does not say
constexpr uint8_t Gps = 1;
constexpr uint8_t Glonass = 2;
constexpr uint8_t Galileo = 3;
constexpr uint8_t Beidou = 4;
constexpr uint8_t Qzss = 5;
constexpr uint8_t Navic = 6;
} // namespace System

// One correction data link.
struct Radio {
    uint16_t id = 0;
    double linkValue = 0.0;
    double age = 0.0;   // seconds; 999 stands for none
    uint32_t count = 0; // bytes received on the link
    uint32_t count2 = 0;
};

// One reference station seen by the receiver.
struct RadioBase {
    uint16_t id = 0;
    UVector::Coord3 position; // x longitude, y latitude (degrees), z height (m)
};

// The operator's settings of one receiver.
struct _Setup {
    // One output port of the receiver.
    struct PortRecord {
        uint8_t Port = 1; // 0 to 3 for A to D
        int32_t Baud = 4800;
        double Rate = 1.0; // output period, s
        bool GGA = false;
        bool GGALong = false;
        bool VTG = false;
        bool RMC = false;
        bool GST = false;
        bool GSA = false;
        bool CMR = false;
        bool RTCA = false;
        bool NovatelLog = false;
    };
    struct OutputMessageRecord {
        PortRecord PC{0, 0, 1.0};     // the link to this program: kept with the settings only
        PortRecord GPS{1, 4800, 1.0}; // the receiver's NMEA output port
    };

    // Every key below node, through sub-sections opened with OpenKey; after reading, the old type codes
    // 3, 6 and 7 are remapped (replacing the mode read). Gives true.
    bool Serialize(UItem& node, uint8_t write);
    // The port keys; a port of 97 or more (a letter) loses 97 before and after, and one above 3 then
    // becomes 0. Gives true.
    static bool SerializePort(UItem& node, uint8_t write, PortRecord& record);

    bool IsTopcon() const { return IsTopconType(Type); }
    bool IsNovatel() const { return IsNovatelType(Type); }
    bool IsLBandMode() const { return GPS::IsLBandMode(Mode); }
    // A NovAtel fed with RTCA corrections by a second NovAtel.
    bool IsRtcaSlave() const { return Type == 5 && Mode == 5; }

    int32_t Type = 5;
    int32_t Mode = 1;      // 1 CMR, 2 RTCM 2, 3 RTCM 3, 4 Omnistar, 5 RTK slave (RTCA), 6 TerraStar
    uint8_t RadioPort = 2; // receiver port on which corrections enter, 0 to 3 for A to D
    int32_t RadioBaud = 38400;
    uint16_t ElevationMask = 8; // degrees
    bool SingleFreq = false;
    bool IsBase = false; // the base receiver object; no key, cleared after every settings load
    bool DisableGlonass = false;
    bool Glide = false;
    bool Egnos = false;
    uint8_t Rate = 5; // Hz
    bool AutoAverage = false;
    uint8_t TotalNo = 1;
    bool MultiBase = false;
    double BaseFramePeriod = 1.0; // s; no key
    bool RTCMOutput = false;
    bool RTCM3 = false;
    bool BaseLock = false;
    uint8_t BaseNo = 0;
    double ZoneCM = 153.0; // central meridian of the projection zone, degrees, negative west
    bool Default = true;   // use the built-in accuracy limits
    double X = 0.04;       // largest horizontal deviation still adequate, m
    double Z = 0.5;        // largest height deviation still adequate, m
    double Time = 2.0;     // hold time of a lower fix quality, s
    uint16_t Satellites = 4;
    uint8_t AllowFloat = 0; // 0 "Never", 1 "Always", 2 "As Engaged"
    bool Reverse = false;   // dual antenna mounted reversed
    double DelayOff = 0.0;  // minutes
    bool PreStart = false;
    UDateTime PreStartTime; // only day (1 to 7 a weekday from Sunday, else every day), hour and minute
    OutputMessageRecord OutputMessage;
    int32_t GlonassLockout = 0; // bit n - 1 locks GLONASS satellite n out
};

// Everything the driver has learned from the receiver.
struct _State {
    struct _satellite {
        uint8_t usedGps = 0; // GPS only when counted from GSV and GSA, all systems from GGA
        uint8_t usedGlonass = 0;
        uint8_t usedBeidou = 0;
        UArray<UArray<Satellite>> inView; // 0 GPS and others, 1 GLONASS, 2 BeiDou
        UArraySmall<unsigned char, 0> usedPrns;
        UArraySmall<unsigned char, 0> usedSystems; // the system of each of usedPrns
    };
    struct _base {
        UVector::Coord3 baseline; // m
        UString name;
    };
    struct _TerraStar {
        UString status; // empty until the first status block
    };
    struct _align {
        UVector::Coord3 masterPosition; // grid x, y, ellipsoidal height of the master antenna
        UVector::Coord3 masterSigma;    // x and y the larger horizontal deviation, z height
        double length = 0.0;            // baseline, m
        UDegree heading;
        UDegree pitch;
        double lengthRate = 0.0;
        UDegree headingRate;
        UDegree pitchRate;
        UDegree headingSigma;
        UDegree pitchSigma;
        uint32_t svsTracked = 0;
        uint32_t svsInSolution = 0;
    };

    _State() = default;
    _State(const _State& other) : _State() { *this = other; }
    // Copies everything except the dual-antenna heading group, wasAdequate, the watchdog, the GSA, GSV
    // and GGA bookkeeping and align, which keep their values in the target.
    _State& operator=(const _State& other);

    // The projection of the geodetic position (and course or heading) into the grid. zone 0: the zone
    // of the longitude, the state's zone unchanged; else the state's zone becomes it when the position
    // changed. The meridian convergence turns course and heading to grid north.
    void UpdateGrid(bool positionChanged, bool courseChanged, uint16_t zone, bool headingChanged);

    CoordVector grid; // x easting, y northing, z ellipsoidal height; course to grid north
    int16_t zone = 0;
    CoordVector geodetic;   // x longitude, y latitude, z height; true course
    UVector::Coord3 offset; // operator's position offset; never written by the driver
    UDegree alignHeading;   // single-receiver dual-antenna log
    UDegree alignPitch;
    double alignHeadingSigma = 0.0;
    double alignPitchSigma = 0.0;
    UDegree heading;         // from a heading sentence, to grid north
    int32_t headingTime = 0; // never 0 once set
    uint8_t started = 0;
    UDateTime utc; // year 0 to 99 from 2000
    uint8_t quality = 0;
    UVector::Coord3 sigma; // x horizontal (the larger), y latitude, z height
    UVector::Coord3 dop;
    _satellite satellites;
    char datum[7] = {};
    UArraySmall<Radio, 0> radios; // element 0: the link the position sentences describe
    UArraySmall<RadioBase, 0> references;
    _base base;
    UString text;
    int16_t load[2] = {0, 0};
    double temperature = 0.0;
    uint8_t present = 0;
    int32_t lastLineTime = 0;
    int32_t lastLineFine = 0;
    uint8_t adequate = 0;
    int32_t adequateTime = 0; // the last line that met the quality required
    uint8_t wasAdequate = 0;
    uint8_t watchdogArmed = 0;
    int32_t watchdogTime = 0;
    uint8_t sentenceSeen = 0;
    uint8_t grilPosition = 0; // Topcon position replies replace the NMEA position sentences
    int32_t gsaEpochTime = 0;
    uint8_t gsaSeen = 0;
    uint8_t lastWasGsa = 0;
    uint8_t gsvSeen = 0;
    uint8_t ggaSeen = 0; // the receiver sends GGA: the fix quality comes from it alone
    _TerraStar terraStar;
    _align align;
};

} // namespace GPS
