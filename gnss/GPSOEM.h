// The one receiver driver of every supported family: the sentence parser for NMEA 0183, NovAtel ASCII
// logs and Topcon replies, and the GGA sentence the correction caster is told the position with.
#pragma once

#include "GPSBase.h"
#include "GPSReceiver.h"
#include "UString.h"

#include <cstdint>
#include <string>
#include <string_view>

class UComm;

namespace GPS {

// Update bits of ParseSentence.
namespace Update {
constexpr uint16_t Grid = 0x0001;
constexpr uint16_t Geodetic = 0x0002;
constexpr uint16_t Speed = 0x0004;
constexpr uint16_t Course = 0x0008;
constexpr uint16_t Time = 0x0010;
constexpr uint16_t Date = 0x0020;
constexpr uint16_t Satellites = 0x0040;
constexpr uint16_t Links = 0x0080;
constexpr uint16_t CorrectionAge = 0x0100;
constexpr uint16_t Accuracy = 0x0200;
constexpr uint16_t References = 0x0400;
constexpr uint16_t DualAntenna = 0x0800;
} // namespace Update

// True when text holds '*' and the exclusive-or of the characters after an optional leading '$' up to
// the first '*' equals the two hexadecimal digits after it.
bool NmeaChecksumOk(const char* text);
// The exclusive-or of a sentence's characters between '$' and '*': the two hexadecimal digits written
// after the '*'.
uint8_t NmeaChecksum(std::string_view body);
// 0 to 15 for '0'-'9', 'A'-'F' and 'a'-'f'; 0 for any other character.
uint8_t HexDigitValue(char c);
// Cuts dddmm.mmmm and the hemisphere field after it: degrees, negative for 'S' or 'W'.
double ReadNmeaAngle(char*& cursor);
// Cuts a Topcon angle: hemisphere letter, degrees up to 'o', minutes up to '\'', seconds.
double ReadTopconAngle(char*& cursor);
// The same with the separators 'd' and 'm' (reference-station replies).
double ReadTopconAngleDm(char*& cursor);
// Earth-centred X, Y, Z (m) to longitude and latitude (degrees) and ellipsoidal height (m) on WGS84.
UVector::Coord3 EcefToGeodetic(double x, double y, double z);

class OEM : public Receiver {
public:
    OEM() = default;
    OEM(const OEM& other) : Receiver(other) {}
    OEM& operator=(const OEM& other) {
        Receiver::operator=(other);
        return *this;
    }

    // One line, written into in place (zone 0: the zone of the longitude). Gives the update bits.
    uint16_t ParseSentence(char* line, uint16_t zone) override;

    // ddmmyy into the state's date (year 0 to 99 from 2000).
    void SetDate(const char* text);
    // hhmmss.sss into the state's time of day.
    void SetTime(const char* text);

    // Every received line is also written, with CR LF, to this port while one is set (the serial box
    // link's port when the implement's controller takes the receiver's sentences); nullptr stops it. The
    // write never waits: what the port cannot take at once is not sent.
    void SetLineEcho(UComm* port) { lineEcho_ = port; }

    // Receiver configuration. Every operation gives false without sending anything when the receiver
    // has no port; one for another receiver family gives false too. Commands are texts written to the
    // receiver's port and not acknowledged; pauses and read-backs run as the port's command sequence,
    // which ServiceCommands advances, and the final result comes through WhenCommandDone.
    bool SetCorrectionInput() override;
    bool ResetNvram() override;
    bool ApplyTuning() override;
    bool Reset() override;
    bool PassOmnistarCommand() override;
    bool EndSession() override;
    bool ScheduleSleep() override;
    // The rover configuration of the receiver's family; mirlosk: only GGA and VTG output (Topcon set).
    bool ConfigureRover(bool mirlosk);
    // false unless NovAtel. skipLogs: no position logs and no output port configuration.
    bool ConfigureNovatelRover(bool skipLogs);
    // The 23-byte packet; false unless Trimble.
    bool ConfigureTrimbleRover();
    // The NMEA output port of the setup's GPS output record; movingBase: CMR from a moving base.
    bool ConfigureOutputMessages(bool movingBase);
    bool EnableMpOutput(const char* period);

    // Base-station mode. The base record must outlive the sequence of the operation given it.
    bool ConfigureBase(Base& base) override;
    bool ConfigureNovatelBase(Base& base) override;
    bool StartBaseAveraging() override;
    // Reads the averaged position into base and (Topcon set) configures the base at it. The sequence
    // fails, with base unchanged, when no position line comes within the reply window.
    bool ReadAveragedBase(Base& base) override;
    bool ReadReferencePosition(Base& base) override;

    // The read-back lines. A line holding "W84": the text after the first separator (',' for the
    // averaged position, '{' for the reference position), then latitude and longitude as
    // degrees-minutes-seconds tokens and the height. A "#FIXA" line: after the first ';' and its first
    // field, latitude, longitude and height. False, with base unchanged, when the line is not the one
    // sought or its position is out of range.
    static bool ReadTopconBaseLine(const std::string& line, char separator, Base& base);
    static bool ReadFixaLine(const std::string& line, Base& base);

    // The GGA sentence "$" body "*hh" for the caster, without a line end.
    static UString FormatNmeaOutput(const Receiver& receiver);
    static UString FormatNmeaBody(const Receiver& receiver);
    // The state's quality as a GGA fix quality: 4 fixed, 5 float, 2 differential, else as it is.
    static uint16_t GgaQuality(const Receiver& receiver);

private:
    // What one line gives besides the state: the update bits and the time and date to apply.
    struct Line {
        uint16_t mask = 0;
        bool isGsa = false;
        char time[10] = {};
        char date[7] = {};
    };

    // False when the line is to be dropped at once (a bad checksum).
    bool ParseNmea(char* line, uint16_t zone, Line& out);
    void ParseRmc(char* cursor, uint16_t zone, Line& out);
    void ParseGga(char* cursor, uint16_t zone, Line& out);
    void ParseVtg(char* cursor, uint16_t zone, Line& out);
    void ParseZda(char* cursor, Line& out);
    void ParseGst(char* cursor, Line& out);
    // talker: the system the sentence's talker stands for.
    void ParseGsv(char* cursor, uint8_t constellation, uint8_t talker, Line& out);
    void ParseGsa(char* cursor, uint8_t talker, Line& out);
    void ParseHdt(char* cursor, uint16_t zone, Line& out);

    // The NovAtel logs; false when the line is none of them.
    bool ParseNovatel(char* line, uint16_t zone, Line& out);
    void ParseNovatelPosition(char* cursor, uint16_t zone, Line& out);
    void ParseNovatelMaster(char* cursor, uint16_t zone);
    void ParseNovatelHeading(char* cursor, Line& out);
    void ParseNovatelHeading2(char* cursor);
    void ParseNovatelCartesian(char* cursor, uint16_t zone, Line& out);
    void ParseNovatelPortStats(char* cursor);

    // The correction-service block and the Topcon replies; false when the line is dropped at once.
    bool ParseTopcon(char* line, uint16_t zone, Line& out);
    void ParseTerraStarStatus(char* line);
    void ParseTopconPosition(char* cursor, uint16_t zone, Line& out);
    void ParseTopconGrid(char* cursor, bool navigation, Line& out);
    void ParseTopconLinks(char* cursor);
    void ParseTopconReferences(char* cursor);
    void ParseTopconSatellites(char* cursor, uint8_t constellation);

    Radio& FirstRadio();

    UString pendingBlock_; // "<TERRASTARSTATUS" while its status line is due
    UComm* lineEcho_ = nullptr;
};

} // namespace GPS
