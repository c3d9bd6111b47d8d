// The receiver's reset, memory and tuning commands, the Omnistar port commands and the sleep session.
#include "GPSOEM.h"

#include <string>

namespace GPS {

// Puts the receiver back to the rover configuration. Only a Topcon is also restarted, after that
// configuration has been written.
bool OEM::Reset() {
    if (port_ == nullptr) return false;
    Steps steps(*this);
    ConfigureRover(false);
    if (IsTopcon()) steps->Write("set,/par/reset,yes\r");
    return true;
}

// Applies to receivers of Type 2 only; the others get false and no command.
bool OEM::PassOmnistarCommand() {
    if (port_ == nullptr || Type != 2) return false;
    Steps steps(*this);
    if (Mode == 4) {
        std::string text =
            "\rdmbulb,/dev/ser/a\rdmbulb,/dev/ser/b\rset,/par/bulb/mode,omni\r"
            "set,/par/omni/beam/chan,user\rset,/par/omni/beam/cfnom,1539962500\r"
            "set,/par/omni/beam/srnom,1200\rset,/par/omni/vbssd,on\rset,/par/omni/hpstatic,off\r";
        // Two ports times five messages append ten commands, the first being
        // embulb,/dev/ser/a,/msg/nmea/GGA:0.2.
        for (const char* port : {"a", "b"})
            for (const char* message : {"GGA:0.2", "VTG:0.2", "GST:1.0", "GSV:10.0", "GSA:10.0"})
                text += std::string("embulb,/dev/ser/") + port + ",/msg/nmea/" + message + "\r";
        steps->Write(std::move(text));
    } else {
        // In the other modes port a is echoed to port b. The string that ends the echo is set
        // first, so it is in place before the echo starts.
        steps->Write("\rset,bulb/dev/ser/a/eoff,#BULB#\rset,bulb/dev/ser/a/imode,none\r"
                     "set,bulb/dev/ser/a/echo,/dev/ser/b\r");
    }
    return true;
}

// A receiver that is not a Topcon has nothing to end here, so that counts as success.
bool OEM::EndSession() {
    if (port_ == nullptr) return false;
    if (!IsTopcon()) return true;
    Steps steps(*this);
    steps->Write("\r");
    if (IsLBandMode()) {
        steps->Pause(3000);
        // Stops the session that ScheduleSleep may have set up and gives port c its echo back,
        // which ScheduleSleep had pointed at /dev/null with the port in command mode.
        steps->Write("set,/par/sess/mode,off\rset,/par/sess/active,n\rset,/par/dev/ser/c/echo,/cur/term\r"
                     "set,/par/dev/ser/c/imode,echo\r");
    } else {
        steps->Pause(200);
        steps->Write("out,,nmea/ZDA:1.0\rout,,jps/RP:1.0\r");
    }
    return true;
}

// Builds one sleep command and either sends it at once or stores it in the receiver as a job for a
// later time of day.
bool OEM::ScheduleSleep() {
    if (port_ == nullptr || !IsTopcon() || !IsLBandMode()) return false;
    Steps steps(*this);
    steps->Write("\rset,/par/sess/mode,off\rset,/par/sess/active,n\rset,/par/dev/ser/c/echo,/dev/null\r"
                 "set,/par/dev/ser/c/imode,cmd\r");
    char command[64];
    if (PreStart) {
        char day[8] = "";
        // A day outside 1 to 7 leaves the text empty, so the wake-up time has no day. Day 3 at
        // 6:05 gives set,/par/sleep,on:3d6h5m0s.
        if (PreStartTime.Day >= 1 && PreStartTime.Day <= 7)
            std::snprintf(day, sizeof day, "%ud", PreStartTime.Day);
        std::snprintf(command, sizeof command, "set,/par/sleep,on:%s%uh%um%us", day,
                      unsigned(uint8_t(PreStartTime.Hour)), unsigned(uint8_t(PreStartTime.Minute)), 0u);
    } else {
        std::snprintf(command, sizeof command, "set,/par/sleep,on");
    }
    const bool midnight = utc.Hour == 0 && utc.Minute == 0 && utc.Second == 0;
    // Written as a negated comparison so that a NaN delay also sleeps at once, as does any delay
    // below 5 minutes. A utc of exactly 00:00:00 gives no start time to count from and is handled
    // the same way.
    if (!(DelayOff >= 5.0) || midnight) {
        steps->Write(command);
        steps->Write("\r");
    } else {
        // The limit of 300 minutes is written back to the member, so it stays in force after this
        // call.
        if (DelayOff > 300.0) DelayOff = 300.0;
        // Whole minutes are added to the present minute and carried into the hour, wrapping at
        // midnight. At 23:15 with a delay of 90 the sum is 105, so the job runs at 0:45.
        const unsigned minutes = static_cast<unsigned>(DelayOff) + unsigned(uint8_t(utc.Minute));
        const unsigned hour = (minutes / 60 + unsigned(uint8_t(utc.Hour))) % 24;
        steps.Write("set,/par/sess/job/0,{%uh%um%us,0,1,/dev/null}\rset,/par/sess/cmds/0,\"%s\"\r", hour,
                    minutes % 60, 0u, command);
        // The session is activated only after its job and command have been stored.
        steps->Write("set,/par/sess/active,{y}\rset,/par/sess/mode,on\r");
    }
    steps->Pause(1500);
    return true;
}

// A NovAtel loses only its almanacs and ephemerides. Any other receiver gets default port rates
// and then has its whole NVRAM initialised.
bool OEM::ResetNvram() {
    if (port_ == nullptr) return false;
    Steps steps(*this);
    if (IsNovatel()) {
        steps->Write("freset gpsalmanac\rfreset gpsephem\rfreset gloalmanac\rfreset gloephem\r");
        return true;
    }
    steps->Write("\r");
    if (Type == 2) {
        steps->Write("%Set the default baud rate to 115200%set,/par/dev/ser/a/rate&def,115200\r");
        // Gives the receiver time to take in one port's rate before the next command arrives.
        steps->Pause(1000);
        steps->Write("set,/par/dev/ser/b/rate&def,115200\r");
        steps->Pause(1000);
        steps->Write("set,dev/ser/c/rate,153600\rset,/par/dev/ser/c/rate&def,153600\r");
    } else {
        steps->Write("%Set the default baud rate to 19200%set,/par/dev/ser/a/rate&def,19200\r");
        steps->Pause(1000);
        steps->Write("set,/par/dev/ser/b/rate&def,19200\r");
    }
    steps->Pause(2000);
    steps->Write("%NVRAM reset%init,/dev/nvm/a\r");
    return true;
}

// Returns true without sending anything for a receiver that is not a Topcon or is in L-band mode.
// The text between percent signs is a label in front of each command.
bool OEM::ApplyTuning() {
    if (port_ == nullptr) return false;
    if (!IsTopcon() || IsLBandMode()) return true;
    Steps steps(*this);
    std::string text = "%Set Code Multipath%set,/par/raw/corr/ca/code,mpnew\r"
                       "%Set Carrier Multipath%set,/par/raw/corr/ca/carrier,normal\r";
    // The static loop suits an antenna that does not move, so it is on for a base and off for a
    // rover.
    text += IsBase ? "%Set Loops%set,raw/clp/loops,on\r%Set Static Loop%set,/par/raw/clp/static,on\r"
                   : "%Set Loops%set,raw/clp/loops,off\r%Set Static Loop%set,/par/raw/clp/static,off\r";
    // With a single frequency the L2 loop has no use and tracking is limited to L1.
    text += SingleFreq
                ? "%Set L2 Common Loops off%set,raw/clp2/loop,off\r%Set to L1 only%set,/par/lock/pcode,off\r"
                : "%Set L2 Common Loops on%set,raw/clp2/loop,on\r%Set to L1 and L2%set,/par/lock/pcode,on\r";
    text += "%Set Cinderella%set,/par/opts/cind,on\r";
    steps->Write(std::move(text));
    return true;
}

} // namespace GPS
