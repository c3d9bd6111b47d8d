// The rover configuration of each receiver family: the Topcon command set, NovAtel and the Trimble
// packet, with the NMEA output port and the correction input.
#include "GPSOEM.h"

namespace GPS {

namespace {

// The Topcon set names a receiver port by letter, NovAtel by number.
char PortLetter(uint8_t index) {
    // Index 0 gives 'a', 1 gives 'b' and 2 gives 'c'. No range check is made here, so callers must
    // limit the index themselves.
    return static_cast<char>('a' + index);
}
// The stored index starts at 0 but the port number at 1, so index 1 is com2 and index 2 is com3.
char PortDigit(uint8_t index) {
    return static_cast<char>('1' + index);
}

// Gives the exact type that %lu needs. Going through uint32_t keeps the result within 32 bits even
// where unsigned long is wider.
unsigned long Baud(int32_t baud) {
    return static_cast<unsigned long>(static_cast<uint32_t>(baud));
}

} // namespace

// The period is passed as text and goes into the command unchanged. When called from
// ConfigureRover, the Steps object here joins the sequence already being built, so the command
// keeps its place among the others instead of being submitted alone.
bool OEM::EnableMpOutput(const char* period) {
    if (port_ == nullptr) return false;
    Steps steps(*this);
    steps.Write("em,,jps/MP:%s\r", period);
    return true;
}

// Builds the whole setup as one command sequence. The Steps object opened here marks a sequence as
// under construction, and those inside EnableMpOutput, ConfigureOutputMessages and
// SetCorrectionInput add to it; it is submitted once, when the outer object goes out of scope. The
// NovAtel and Trimble branches leave before that object exists and open their own. True means that
// the commands were handed over, not that the receiver has accepted them.
bool OEM::ConfigureRover(bool mirlosk) {
    if (port_ == nullptr) return false;
    if (IsNovatel()) return ConfigureNovatelRover(mirlosk);
    if (Type == 8) return ConfigureTrimbleRover();
    Steps steps(*this);
    steps->Write(
        "\rdm\rdm,dev/ser/a\rdm,dev/ser/b\rdm,dev/ser/d\rset,dev/ser/a/imode,cmd\rset,rover/mode/,off\r");
    steps.Write("set,/par/raw/elm,%u\r", unsigned{ElevationMask});
    steps.Write("set,/par/pos/elm,%u\r", unsigned{ElevationMask});
    steps.Write("set,/par/out/elm/cur/log,%u\r", unsigned{ElevationMask});
    steps.Write("set,/par/out/elm/cur/term,%u\r", unsigned{ElevationMask});
    // In L-band mode the setup ends with this block: grid, output messages and correction input
    // are not configured, and port c is switched to echo to the terminal instead.
    if (IsLBandMode()) {
        steps->Write("\r");
        steps->Pause(2000);
        steps->Write(
            "set,/par/lock/glo/fcn,off\rset,/par/pos/glo/sat,off\rset,/par/sess/mode,off\r"
            "set,/par/sess/active,n\rset,/par/dev/ser/c/echo,/cur/term\rset,/par/dev/ser/c/imode,echo\r");
        return true;
    }
    steps.Write("set,/par/pos/mode/cur,%s\r", "pd");
    steps->Write("set,pos/pd/mode,extrap\rset,pos/pd/meas/ca,on\rset,raw/msint,100\rset,pos/msint,100\r"
                 "set,pos/grid/cur,USER\rset,raw/pll/band,25\rset,/par/raw/corr/ca/carrier,normal\r"
                 "set,/par/raw/corr/ca/code,mpnew\rset,/par/raw/clp2/loop,on\r");
    // The command wants a hemisphere letter and whole degrees without a sign, so the sign is split
    // off first: a ZoneCM of -93 is sent as W93d0m0s and 15 as E15d0m0s. A magnitude of 360 or
    // more, or one that is not a number, gives 0 degrees, which also keeps the cast to unsigned
    // within its range.
    const double meridian = ZoneCM < 0.0 ? -ZoneCM : ZoneCM;
    const unsigned degrees = meridian < 360.0 ? static_cast<unsigned>(meridian) : 0u;
    steps.Write("set,pos/grid/USER,{TM,N0d0m0s,%c%ud0m0s,0.9996,10000000,500000}\r", ZoneCM < 0.0 ? 'W' : 'E',
                degrees);
    steps->Write("set,pos/datum/cur,W84\rout,,nmea/ZDA:1.0\rem,,nmea/ZDA:20.0\r");
    // Without mirlosk the position comes through the receiver's own messages, which ParseTopcon
    // reads; with it, only GGA and VTG are requested here.
    if (!mirlosk) {
        EnableMpOutput("0.2");
        steps->Write("out,,/msg/jps{/RP}:{1,0,0,0}\rem,,jps/NP:0.2\rem,,jps/DL:1.0\rem,,jps/GS:20.0\r"
                     "em,,jps/NS:20.0\rem,,/msg/jps{/RP}:{5,0,0,0}\r");
        EnableMpOutput("0.2");
    } else {
        steps->Write("em,,/msg/nmea/GGA:0.2\rem,,/msg/nmea/VTG:0.2\r");
    }
    // Output comes before correction input. If both are set to the same port, this call sends
    // nothing and SetCorrectionInput alone decides how the port is used.
    ConfigureOutputMessages(true);
    if (SingleFreq)
        steps->Write(
            "set,pos/pd/aflevel,low\rset,pos/pd/mem,0.97\rset,pos/pd/meas/p1,off\rset,pos/pd/meas/p2,off\r");
    else
        steps->Write("set,pos/pd/aflevel,medium\rset,pos/pd/mem,0.9997\rset,pos/pd/meas/p1,on\r"
                     "set,pos/pd/meas/p2,on\r");
    steps->Write("set,/par/pos/pd/nrs/mode,off\rset,/par/pos/pd/inuse,-1\r");
    // Both states are sent explicitly, so a setting left in the receiver by an earlier
    // configuration is overwritten either way.
    steps->Write(DisableGlonass ? "set,/par/pos/glo/sat,off\r" : "set,/par/pos/glo/sat,on\r");
    if (Type == 4) steps->Write("set,/par/pwr/mode,ext\rset,/par/pwr/charge/bat,auto\r");
    SetCorrectionInput();
    return true;
}

// Sets the rate and messages of the one output port, in NovAtel or Topcon syntax. A port that is
// not to be configured counts as success, and false is returned only when there is no port object.
// movingBase affects just the Topcon CMR setting.
bool OEM::ConfigureOutputMessages(bool movingBase) {
    if (port_ == nullptr) return false;
    PortRecord& output = OutputMessage.GPS;
    const uint8_t index = output.Port;
    // The port that receives corrections is left alone, since output settings would overwrite its
    // rate and input mode.
    if (index == RadioPort) return true;
    // For NovAtel only indexes 1 and 2, that is com2 and com3, are used as output here.
    if (IsNovatel() && (index == 0 || index > 2)) return true;
    Steps steps(*this);
    const char letter = PortLetter(index);
    const char digit = PortDigit(index);
    const bool any =
        output.GGA || output.GGALong || output.VTG || output.RMC || output.GST || output.GSA || output.CMR;
    // The baud rate is changed only if something is to be sent, and not for index 0, whose port
    // ConfigureRover keeps in command mode.
    if (index >= 1 && index <= 3 && any) {
        const unsigned long baud = Baud(output.Baud);
        if (IsNovatel()) {
            steps.Write("com com%c %lu n 8 1 n off off\r", digit, baud);
            steps.Write("serialconfig com%c %lu n 8 1 n off\recho com%c off\r", digit, baud, digit);
            steps.Write("interfacemode com%c novatel novatel off\r", digit);
        } else if (Type == 2 && index == 2) {
            steps->Write("set,dev/ser/c/rate,153600\rset,dev/ser/c/rate&def,153600\r");
        } else {
            steps.Write("set,dev/ser/%c/rate,%lu\r", letter, baud);
        }
    }
    // Written as a negated comparison so that a rate that is not a number is replaced too. The
    // limit is stored back in OutputMessage, so the setting itself changes.
    if (!(output.Rate >= 0.2)) output.Rate = 0.2;
    const struct {
        bool selected;
        const char* name;
        double period;
    } messages[] = {{output.GGA, "GGA", output.Rate}, {output.GGALong, "GGALONG", output.Rate},
                    {output.VTG, "VTG", output.Rate}, {output.RMC, "RMC", output.Rate},
                    {output.GST, "GST", 5.0},         {output.GSA, "GSA", 5.0}};
    // The Topcon branch sends dm for each unselected message, because an earlier em would
    // otherwise stay in force. The NovAtel branch only adds logs. GST and GSA have a fixed period
    // of 5 seconds; the others follow the output rate.
    for (const auto& message : messages) {
        if (IsNovatel()) {
            if (message.selected)
                steps.Write("log com%c GP%s ontime %.1f\r", digit, message.name, message.period);
        } else if (message.selected) {
            steps.Write("em,/dev/ser/%c,/msg/nmea/%s:%.1f\r", letter, message.name, message.period);
        } else {
            steps.Write("dm,/dev/ser/%c,/msg/nmea/%s\r", letter, message.name);
        }
    }
    if (output.CMR) {
        if (IsNovatel()) {
            steps.Write(
                "interfacemode com%c none cmr off\rlog com%c cmrobs ontime 1\rlog com%c cmrref ontime 10\r"
                "log com%c cmrdesc ontime 10 1\r",
                digit, digit, digit, digit);
        } else {
            steps.Write("em,/dev/ser/%c,cmr{/10:1,/0:1,/1:10}\r", letter);
            // Port a is left out because its input mode must stay on cmd to go on reading
            // commands.
            if (index != 0) steps.Write("set,/par/dev/ser/%c/imode,none\r", letter);
            steps->Write(movingBase ? "set,/par/cmr/base/motion,kinematic\r"
                                    : "set,/par/cmr/base/motion,static\r");
        }
    }
    return true;
}

// Puts the correction port into the input mode that fits Mode. False means that there is no port
// or that Type 2 is in Mode 4. For other types a RadioPort of 0 returns true with nothing sent, so
// port a stays in command mode.
bool OEM::SetCorrectionInput() {
    if (port_ == nullptr) return false;
    if (Type == 2 && Mode == 4) return false;
    if (RadioPort == 0 && Type != 2) return true;
    const char letter = PortLetter(RadioPort);
    // Type 2 runs port c at a fixed 153600, the same rate that ConfigureOutputMessages gives it,
    // whatever RadioBaud says.
    const unsigned long baud = Type == 2 && RadioPort == 2 ? 153600ul : Baud(RadioBaud);
    Steps steps(*this);
    // Port 0 gets here only with Type 2. Its messages and rate are left as they are, and a pause
    // takes the place of those commands.
    if (RadioPort != 0)
        steps.Write("dm,dev/ser/%c\rset,dev/ser/%c/rate,%lu\r", letter, letter, baud);
    else
        steps->Pause(2000);
    const char* format = Mode == 2 ? "rtcm" : Mode == 3 ? "rtcm3" : "cmr";
    steps.Write("\rset,dev/ser/%c/imode,%s\r", letter, format);
    return true;
}

// The order matters: old logs are removed first, then ports, correction source and filters are
// set, then the new logs are requested, and saveconfig comes last. skipLogs leaves out the
// position logs and the whole output port setup, but not the status logs.
bool OEM::ConfigureNovatelRover(bool skipLogs) {
    if (port_ == nullptr || !IsNovatel()) return false;
    Steps steps(*this);
    steps->Write("\runlogall all_ports\rposave off\rfix NONE\rmarkcontrol mark2 disable\rggaquality 0\r");
    // The port in use is configured with the baud rate it already has, so the link carrying these
    // commands is not lost halfway.
    steps.Write("serialconfig thisport %lu n 8 1 n off\r", static_cast<unsigned long>(port_->GetBaud()));
    // The clamp is stored in the member, so later calls see it as well; a RadioPort of 3 becomes 2
    // and is addressed as com3.
    if (RadioPort > 2) RadioPort = 2;
    const char radio = PortDigit(RadioPort);
    // NovAtel spells the format rtcmv3 where the Topcon set in SetCorrectionInput has rtcm3.
    const char* format = Mode == 2 ? "rtcm" : Mode == 3 ? "rtcmv3" : Mode == 5 ? "rtca" : "cmr";
    // Mode 5 sets up its radio port further down, at a fixed 230400 and with its own interface
    // mode.
    if (Mode != 5) {
        const unsigned long baud = Baud(RadioBaud);
        steps.Write("com com%c %lu n 8 1 n off off\rserialconfig com%c %lu n 8 1 n off\recho com%c off\r"
                    "interfacemode com%c %s none off\r",
                    radio, baud, radio, baud, radio, radio, format);
    }
    steps.Write("ecutoff %u\rgloecutoff %u\r", unsigned{ElevationMask}, unsigned{ElevationMask});
    if (Mode == 4) {
        steps->Write(
            "assignomni user 15399625 1200\rassignlband omnistar 1539962500 1200\rhpstaticinit enable\r"
            "rtksource omnistar\rpsrdiffsource omnistar\r");
    } else if (Mode == 6) {
        steps->Write("pdpfilter enable\rpdpmode relative auto\rassignlbandbeam auto\rpppdynamics AUTO\r"
                     "pppsource TERRASTAR\rlog terrastarstatus ontime 5\r");
    } else {
        steps.Write("rtksource %s ANY\rpsrdiffsource RTK ANY\r", format);
        steps->Write("rtknetwork AUTO\r");
    }
    steps->Write("fix NONE\rrtkcommand use_defaults\rrtkdynamics DYNAMIC\rdatum WGS84\runlockoutall\r"
                 "nmeatalker AUTO\r");
    // Mode 6 has already sent its pdpfilter commands above, and Glide must not override them.
    if (Mode != 6) steps->Write(Glide ? "pdpfilter enable\rpdpmode relative auto\r" : "pdpfilter disable\r");
    steps->Write(Egnos ? "sbascontrol enable auto\r" : "sbascontrol disable\r");
    steps->Write("log gpgsv ontime 5\rlog gpgsa ontime 5\rlog hwmonitora once\rlog hwmonitora ontime 30\r");
    steps->Write("log gpzda once\rlog gpzda ontime 20\rlog lbandstata ontime 20\rlog portstatsa ontime 1\r");
    // A Rate of 0 would divide by zero and stands for 0.2 seconds; a Rate of 10 gives 0.1, sent as
    // 0.10.
    const double period = Rate == 0 ? 0.2 : 1.0 / Rate;
    if (!skipLogs) {
        if (Mode == 5) {
            if (RadioPort == 1 || RadioPort == 2) {
                steps.Write("com com%c 230400 n 8 1 n off off\rserialconfig com%c 230400 n 8 1 n off\r"
                            "echo com%c off\rrtkportmode com%c ALIGN\rinterfacemode com%c rtca novatel off\r"
                            "log com%c headingextb onnew\rlog gpvtg ontime %.2f\r",
                            radio, radio, radio, radio, radio, radio, period);
                steps->Write("log masterposa onnew\rlog heading2a onchanged\r");
            }
        } else if (IsLBandMode()) {
            steps.Write("log gpggalong ontime %.2f\rlog gpvtg ontime %.2f\rlog gpgst ontime 1.0\r", period,
                        period);
        } else {
            steps.Write(
                "log bestposa ontime %.2f\rlog %s ontime %.2f\rlog bslnxyza once\rlog bslnxyza ontime 60\r",
                period, Rate >= 10 ? "gpvtg" : "bestvela", period);
        }
        if (Mode != 5) {
            const PortRecord& output = OutputMessage.GPS;
            const char out = PortDigit(output.Port);
            // RTCA and NovatelLog take over the output port and replace the NMEA setup of
            // ConfigureOutputMessages. If both are set, RTCA wins.
            if (output.RTCA || output.NovatelLog) {
                if (output.Port == 1 || output.Port == 2) {
                    if (output.RTCA) {
                        steps.Write("movingbasestation enable\rcom com%c 230400 n 8 1 n off off\r"
                                    "serialconfig com%c 230400 n 8 1 n off\recho com%c off\r"
                                    "interfacemode com%c novatel rtca off\rlog com%c rtcaobs3 ontime %.2f\r"
                                    "log com%c rtcarefext ontime %.2f\r",
                                    out, out, out, out, out, period, out, period);
                    } else {
                        steps.Write("unlogall com%c\rcom com%c 230400 n 8 1 n off off\r"
                                    "serialconfig com%c 230400 n 8 1 n off\rinterfacemode com%c novatel "
                                    "novatel off\r",
                                    out, out, out, out);
                        static const char* const logs[] = {
                            "versionb ontime 60",    "rxstatusb ontime 60",       "rxconfigb ontime 60",
                            "hwmonitor ontime 10",   "bestposb ontime 1",         "bestvelb ontime 1",
                            "matchedposb onchanged", "rtkposb ontime 1",          "psrposb ontime 1",
                            "bslnxyzb onchanged",    "rtkdatab onchanged",        "rangecmpb ontime 1",
                            "refstationb onchanged", "rawephemb onchanged",       "glorawephemb onchanged",
                            "glorawalmb onchanged",  "basestationobsb onchanged", "baserangeb onchanged",
                            "rangeb ontime 1",       "almanacb onchanged",        "passcom2b onnew",
                            "passcom3b onnew",       "portstatsb ontime 60",      "ionutcb onchanged",
                            "trackstatb ontime 10",  "satvisb ontime 60"};
                        for (const char* log : logs)
                            steps.Write("log com%c %s\r", out, log);
                    }
                }
            } else {
                ConfigureOutputMessages(true);
            }
        }
    }
    // Must follow the unlockoutall above, which would release these satellites again. The loop
    // sends 24 commands, for numbers 38 to 61.
    if (DisableGlonass)
        for (unsigned satellite = 38; satellite <= 61; ++satellite)
            steps.Write("lockout %u\r", satellite);
    // Stores the configuration in the receiver, so a command added after this line would not be
    // part of what is saved.
    steps->Write("saveconfig\r");
    return true;
}

bool OEM::ConfigureTrimbleRover() {
    if (port_ == nullptr || Type != 8) return false;
    static const unsigned char packet[] = {0x02, 0x00, 0x64, 0x11, 0x00, 0x00, 0x00, 0x03,
                                           0x35, 0x01, 0x00, 0x07, 0x08, 0x06, 0x01, 0x01,
                                           0x00, 0x07, 0x01, 0x00, 0x00, 0xCD, 0x03};
    Steps steps(*this);
    // The packet is binary and contains zero bytes, the first right after the leading byte. The
    // length is therefore given explicitly; as a plain C string it would end after one byte.
    steps->Write(std::string(reinterpret_cast<const char*>(packet), sizeof packet));
    return true;
}

} // namespace GPS
