/*
 * Runs a steering valve through numbered parameters: two bytes ask for one, four bytes write one,
 * and replies carry the number and its value. Update repeats the spool demand, polls the status
 * and readings, and advances two paced sequences, one for engaging and one for setup. Receive
 * turns status replies into StatusWord, which the engage watch in Update checks, and passes other
 * parameters to ReadBack. DownloadSetup and ReadBack are inverse conversions between the stored
 * setup and the valve's scales, so a change to one needs the matching change in the other.
 */
#include "Module_ControlSD.h"

#include "CurrentSetup.h"
#include "UClock.h"
#include "UItem.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cmath>

namespace CAN::Ordanix {

namespace {

constexpr uint32_t kEngagePause = 50;     // ms between engage writes
constexpr uint32_t kStartPause = 50;      // ms between the start writes
constexpr uint32_t kReadPause = 100;      // ms around each read of the read-back
constexpr uint32_t kWritePause = 100;     // ms after each download write
constexpr uint32_t kSlowWritePause = 200; // ms after the input writes and the store
constexpr uint8_t kMirroredSteerType = 5;
// 311 and 312 must come before 313, because ReadBack works out minimum, maximum and offset when
// 313 arrives, from the two values kept before it.
constexpr uint16_t kReadBack[] = {311, 312, 313, 1537, 1024, 1026, 1296, 1027, 2320};

int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return std::clamp(value, low, high);
}

// An output value in the valve's 0..30000 scale.
uint16_t Percentile(int64_t value) {
    // 65535 maps to 30000 and 13107 to 6000; negative input, as from a minimum smaller than the
    // offset, gives 0.
    return uint16_t(Clamp(value * 30000 / 65535, 0, 30000));
}

} // namespace

CAN::ID Module_ControlSD::ValveId() {
    // To the address the valve sends from, from the address it sends to.
    const uint32_t code = uint32_t(TypeCode());
    // Type code 0xEF011D gives 0x31D01, and the implement's 0xEF011E gives 0x31E01.
    const uint32_t extension = (code & 0x30000) | ((code >> 8) & 0xFF) | ((code & 0xFF) << 8);
    return CAN::ID(kStandardPart, extension);
}

CAN::Frame Module_ControlSD::ReadFrame(uint16_t parameter) {
    // Low byte first, so parameter 4096 goes out as 00 10.
    const uint8_t data[2] = {uint8_t(parameter), uint8_t(parameter >> 8)};
    return CAN::Frame(ValveId(), 0, 2, data);
}

CAN::Frame Module_ControlSD::WriteFrame(uint16_t parameter, uint16_t value) {
    const uint8_t data[4] = {uint8_t(parameter), uint8_t(parameter >> 8), uint8_t(value),
                             uint8_t(value >> 8)};
    return CAN::Frame(ValveId(), 0, 4, data);
}

bool Module_ControlSD::ReadParameter(uint16_t parameter) {
    return Send(ReadFrame(parameter));
}

bool Module_ControlSD::WriteParameter(uint16_t parameter, uint16_t value) {
    return Send(WriteFrame(parameter, value));
}

bool Module_ControlSD::WriteStartWord() {
    return WriteParameter(kStartParameter, 2048);
}

// Centre and span belong together and test the same condition. The resulting ranges are 7500 to
// 22500 normally and 1250 to 11250 for the implement scale.
int32_t Module_ControlSD::ScaleCentre() {
    return IsImplementController() && CAN::CurrentSetup::ImplementControlType() == kImplementScaleControlType
               ? 6250
               : 15000;
}

int32_t Module_ControlSD::ScaleSpan() {
    return IsImplementController() && CAN::CurrentSetup::ImplementControlType() == kImplementScaleControlType
               ? 5000
               : 7500;
}

bool Module_ControlSD::IsOutputOn() {
    // A reversed output swaps the two direction bits, so this and IsOutput1On keep their sides.
    return (StatusWord & (ValveSetup.Output.Reverse ? 0x0002 : 0x0001)) != 0;
}

bool Module_ControlSD::IsOutput1On() {
    return (StatusWord & (ValveSetup.Output.Reverse ? 0x0001 : 0x0002)) != 0;
}

// Commands.

bool Module_ControlSD::SetEngage(uint8_t mode) {
    // Whatever is left of an earlier engage must not follow the new command.
    engageSteps_.Clear();
    if (mode == 0) {
        valve_.engaged = false;
        valve_.grace = 0;
        // A switch-off goes out at once and leaves no demand behind.
        valve_.spoolDemand = 0;
        {
            CAN::DisengageScope disengage;
            WriteParameter(kEngageParameter, 0);
        }
        engageSteps_.Pause(kEngagePause);
        valve_.watchExpected = 0;
        valve_.watchMask = 0;
        return IsPowered();
    }
    engageSteps_.Add(WriteFrame(kModeParameter, mode == 1 ? 1 : 0), kEngagePause);
    // Must agree with ComposeStatus, which reports manual or automatic from bit 0x0002 of the
    // valve's status.
    valve_.watchExpected = mode == 1 ? kEngagedManual : kEngagedAuto;
    engageSteps_.Pause(kEngagePause);
    engageSteps_.Add(WriteFrame(kStartParameter, 0xFFFF), kEngagePause);
    engageSteps_.Add(WriteFrame(kEngageParameter, 1), kEngagePause);
    valve_.engaged = true;
    // Starting at 1 rather than 0 keeps the first replies without the engaged bit from counting as
    // a first miss, which would make ComposeStatus write the engage again while these steps are
    // still waiting.
    valve_.grace = 1;
    valve_.watchMask = kWatchMask;
    valve_.watchTime = TickMicroseconds();
    engageSteps_.Advance(*this);
    return IsPowered();
}

bool Module_ControlSD::SetRate(double percent, bool skip) {
    if (skip) return true;
    LastRate = int16_t(RoundWithin(percent, 32767.0));
    // 100 percent gives 32767 and 50 percent gives 16383 after truncation. Clamping precedes the
    // cast, and non-finite input demands 0.
    const double demand = std::isfinite(percent) ? std::clamp(percent * 327.67, -32767.0, 32767.0) : 0.0;
    valve_.spoolDemand = int16_t(std::trunc(demand));
    // The cast keeps the two's complement bits: -16383 is sent as 0xC001.
    WriteParameter(kSpoolDemand, uint16_t(valve_.spoolDemand));
    LastTarget = 0;
    return true;
}

bool Module_ControlSD::SetTarget(double value) {
    LastTarget = int16_t(RoundWithin(value, 32767.0));
    // The target is taken as a spool demand directly, without the percent scaling of SetRate.
    valve_.spoolDemand = LastTarget;
    WriteParameter(kSpoolDemand, uint16_t(valve_.spoolDemand));
    LastRate = 0;
    return true;
}

bool Module_ControlSD::SetLinkedModules(CAN::Module* switchModule, CAN::Module* angleModule) {
    (void)switchModule;
    (void)angleModule;
    return false;
}

bool Module_ControlSD::Start() {
    // Both writes are queued ahead of the reads that RequestSetup adds, and its Advance sets the
    // whole sequence going.
    setupSteps_.Add(WriteFrame(kStartParameter, 2048), kStartPause);
    setupSteps_.Add(WriteFrame(1299, 0), kStartPause);
    RequestSetup();
    return true;
}

bool Module_ControlSD::RequestSetup() {
    setupSteps_.Pause(kReadPause);
    // The reads are spaced out; each answer arrives later through Receive, so the setup is not yet
    // refreshed on return.
    for (uint16_t parameter : kReadBack)
        setupSteps_.Add(ReadFrame(parameter), kReadPause);
    setupSteps_.Advance(*this);
    return true;
}

bool Module_ControlSD::DownloadSetup() {
    // Never reconfigure a valve that steers.
    if (IsPowered() || IsModeActive() || valve_.engaged) return false;
    Send(CAN::Frame(CAN::ID(kRequestCode, 0), 0, 0));
    // One copy serves the whole download, so all queued values come from the same setup.
    const ControlModule::Control::Setup setup = SetupForDownload();
    const bool implement = IsImplementController();
    const uint8_t steerType = CAN::CurrentSetup::SteerType();
    // Widened to signed 64 bits so that differences such as min - offset can go negative and
    // products cannot overflow.
    const int64_t min = setup.Output.Min;
    const int64_t max = setup.Output.Max;
    const int64_t offset = setup.Output.Offset;
    const bool reverse = setup.Output.Reverse;
    const int64_t centre = ScaleCentre();
    const int64_t span = ScaleSpan();
    const auto write = [this](uint16_t parameter, int64_t value, uint32_t pause = kWritePause) {
        // The frame is built now and only its sending is delayed. The pauses of a vehicle download
        // add up to 4.9 s, so true means queued, not finished.
        setupSteps_.Add(WriteFrame(parameter, uint16_t(value)), pause);
    };

    setupSteps_.Pause(kWritePause);
    write(256, 5);
    write(272, 5);
    write(258, 150);
    write(274, 150);
    // A third of the scale used by Percentile: a minimum of 13107 gives 2000 here and 6000 there.
    const int64_t low = Clamp(min * 10000 / 65535, 0, 30000);
    write(260, low);
    write(276, low);
    write(257, 2000);
    write(273, 2000);
    write(259, 333);
    write(275, 333);
    // The offset narrows one side and widens the other. With Min 13107 and Offset 655, parameter
    // 263 gets 5700 and 281 gets 6299. The pair for the other direction is written as 0, so values
    // from an earlier download do not remain.
    if (!reverse) {
        write(263, Percentile(min - offset));
        write(264, Percentile(max - offset));
        write(265, 0);
        write(266, 0);
    } else {
        write(265, Percentile(min + offset));
        write(266, Percentile(max + offset));
        write(263, 0);
        write(264, 0);
    }
    write(267, 0);
    if (!reverse) {
        write(279, 0);
        write(280, 0);
        write(281, Percentile(min + offset));
        write(282, Percentile(max + offset));
    } else {
        write(281, 0);
        write(282, 0);
        write(279, Percentile(min - offset));
        write(280, Percentile(max - offset));
    }
    write(283, 0);
    // Follows the scale through its centre value; changing 6250 in ScaleCentre alone would break
    // this choice.
    write(304, centre == 6250 ? 3 : 6);
    write(305, 2000);
    const int64_t sign = reverse ? -1 : 1;
    const auto volts = [&](int64_t x) {
        // With the 15000 scale, Min 13107 and Offset 4369, parameter 311 becomes 15000 - 1000 =
        // 14000 and 313 becomes 15000 + 2000 = 17000. Reversal mirrors both about the centre, to
        // 16000 and 13000.
        return Clamp(centre + sign * (x * span / 65535), centre - span, centre + span);
    };
    write(311, volts(offset - min));
    write(312, volts(offset - max));
    write(313, volts(offset + min));
    write(314, volts(offset + max));
    write(315, volts(offset));
    if (implement) {
        write(1536, 0);
        write(1538, 0);
    } else {
        write(1280, 0);
        write(1536, 1);
        write(1538, steerType == kMirroredSteerType ? 3 : 1);
    }
    // Reversal swaps the end values and leaves 1298 in the middle. ReadBack recognises it by
    // 0x7FFF in 1296.
    if (IsInputReversed()) {
        write(1296, 0x7FFF, kSlowWritePause);
        write(1298, 0x3FFF, kSlowWritePause);
        write(1297, 0, kSlowWritePause);
    } else {
        write(1296, 0, kSlowWritePause);
        write(1298, 0x3FFF, kSlowWritePause);
        write(1297, 0x7FFF, kSlowWritePause);
    }
    // An error span of 400 gives 8192. The floor of 100 rules out division by zero, and the cap of
    // 20000 means that a span of 100 reads back as 163.
    write(1024, std::min<int64_t>(3276800 / std::max<int64_t>(setup.Output.ErrorSpan, 100), 20000));
    write(1026, setup.Output.Threshold);
    write(1537, setup.Limit);
    write(288, 1);
    write(300, 1);
    write(528, 1);
    write(1539, 1);
    write(576, 1);
    write(592, implement || steerType == kMirroredSteerType ? 1 : 0);
    write(1027,
          implement && setup.ManualRate > 0 ? std::min<int64_t>(setup.ManualRate * 32767 / 100, 32767) : 0);
    // Queued last, so that it follows all the other writes of the download.
    write(kStoreParameter, 1, kSlowWritePause);
    setupSteps_.Advance(*this);
    return true;
}

// Replies.

void Module_ControlSD::ComposeStatus(uint16_t value) {
    // Built in a local and assigned once at the end, so StatusWord does not pass through
    // half-composed values.
    uint16_t status = 0;
    if (value & 0x0004) status |= 0x0001;
    if (value & 0x0008) status |= 0x0002;
    // The vehicle valve also sets 0x0020, the bit read by IsEngageSwitchOn; for the implement this
    // line leaves it out.
    if (value & 0x0040) status |= IsImplementController() ? 0x0004 : 0x0024;
    if (value & 0x0080) status |= 0x0008;
    if (value & 0x0800) status |= 0x0010;
    const uint16_t engagedBits = (value & 0x0002) ? kEngagedManual : kEngagedAuto;
    if (value & 0x0001) {
        status |= engagedBits;
        valve_.grace = 0;
    } else if (valve_.engaged) {
        // True only for the first reply without the engaged bit after one that had it, so the
        // engage is written again at most once per loss.
        const bool firstMiss = valve_.grace == 0;
        // Held at its top: a counter that wrapped would re-arm the valve and show it engaged again.
        if (valve_.grace < UINT8_MAX) ++valve_.grace;
        if (firstMiss && (value & 0x0400)) {
            WriteParameter(kStartParameter, 0x0400);
            WriteParameter(kEngageParameter, 1);
        }
        // Short dropouts stay hidden: after a confirmed engage nine misses still show as engaged
        // and the tenth does not. After SetEngage, which starts at 1, it is eight.
        if (valve_.grace < kGraceReplies) status |= engagedBits;
    }
    StatusWord = status;
}

void Module_ControlSD::ReadBack(uint16_t parameter, uint16_t value) {
    const int64_t centre = ScaleCentre();
    const int64_t span = ScaleSpan();
    const int64_t v = value;
    // ValveSetup changes only under this lock, held across all fields of a reply, so another
    // holder does not see a new minimum with an old offset.
    std::lock_guard<std::mutex> guard(setupLock_);
    ControlModule::Control::Setup& setup = ValveSetup;
    switch (parameter) {
    case 311:
        scratch1_ = int32_t((centre - v) * 65535 / span);
        break;
    case 312:
        scratch2_ = int32_t((centre - v) * 65535 / span);
        break;
    case 313: {
        const int64_t u = (v - centre) * 65535 / span;
        // Undoes the download: 311 = 14000 left 8738 in scratch1_, and 313 = 17000 gives u =
        // 17476. Half the difference is the offset 4369, and adding 8738 returns the minimum
        // 13107.
        const int64_t h = (u - scratch1_) / 2;
        int64_t l = h + scratch1_;
        // A mirrored setup gives the same sizes with the signs turned, here -13107, so the sign
        // alone reveals the reversal.
        setup.Output.Reverse = l < 0;
        if (l < 0) l = -l;
        setup.Output.Min = uint16_t(Clamp(l, 0, 65535));
        int64_t l2 = h + scratch2_;
        if (setup.Output.Reverse) l2 = -l2;
        setup.Output.Max = uint16_t(Clamp(l2, 0, 65535));
        setup.Output.Offset = int16_t(Clamp(setup.Output.Reverse ? -h : h, -32767, 32767));
        break;
    }
    case 1024:
        // A span of 0 has no error span: the reply is refused.
        if (v == 0) return;
        setup.Output.ErrorSpan = uint16_t(std::min<int64_t>(3276800 / v, 32768));
        break;
    case 1026:
        setup.Output.Threshold = value;
        break;
    case 1027:
        // Rounded because the download truncates: 50 percent is sent as 16383, which is 49.998
        // percent and would otherwise read back as 49.
        setup.ManualRate =
            v == 0 ? 0 : uint8_t(std::floor(std::clamp(v * 100.0 / 32767.0, 0.0, 100.0) + 0.5));
        break;
    case 1296: {
        const bool reversed = value == 0x7FFF;
        setup.Working[0] = 0;
        setup.Working[1] = reversed ? 0x7FFF : 0x8001;
        setup.Working[2] = reversed ? 0x8001 : 0x7FFF;
        break;
    }
    case 1537:
        setup.Limit = value;
        break;
    default:
        // Unknown parameters leave the setup and its Blank mark as they were.
        return;
    }
    setup.Blank = setup.Output.ErrorSpan == 0 && setup.Output.Min == 0;
}

bool Module_ControlSD::Receive(const CAN::Frame& frame) {
    if ((frame.Identifier.Standard() & 0x3F) != 0x3B || frame.Length < 4 || frame.Remote) return false;
    // Parameter and value are both low byte first, the layout that WriteFrame uses.
    const uint16_t parameter = ReadLE16(frame, 0);
    const uint16_t value = ReadLE16(frame, 2);
    switch (parameter) {
    case kReading1Parameter:
        Readings[0] = int16_t(value) * 0.001;
        break;
    case kReading2Parameter:
        SecondReading = int16_t(value) * 0.001;
        break;
    case kSpoolDemand:
        // The reply to the spool demand serves as the angle reading, and it renews StatusTime
        // although StatusWord stays unchanged.
        AngleReading = int16_t(value);
        StatusTime = TickMicroseconds();
        break;
    case kEngageParameter:
    case kStartParameter:
        ComposeStatus(value);
        StatusTime = TickMicroseconds();
        break;
    default:
        ReadBack(parameter, value);
        break;
    }
    return true;
}

bool Module_ControlSD::Update() {
    const uint32_t now = TickMicroseconds();
    // The first call only starts the timers; the sequences below still advance.
    if (!valve_.timersStarted) {
        valve_.timersStarted = true;
        valve_.fastTimer = valve_.slowTimer = now;
    } else {
        if (PeriodPassed(valve_.slowTimer, kSlowMicroseconds, now)) {
            ReadParameter(kReading1Parameter);
            ReadParameter(kReading2Parameter);
        }
        if (PeriodPassed(valve_.fastTimer, kFastMicroseconds, now)) {
            // The demand is repeated even when unchanged, and the status read beside it paces the
            // grace count in ComposeStatus.
            WriteParameter(kSpoolDemand, uint16_t(valve_.spoolDemand));
            ReadParameter(kStartParameter);
        }
        if (valve_.watchMask != 0) {
            // A stale status counts as 0, so an old engaged state cannot confirm a new engage.
            const uint16_t status = StatusFresh() ? StatusWord : 0;
            if ((status & valve_.watchMask) == valve_.watchExpected) {
                valve_.watchMask = 0;
            } else if (IsTimeUp(valve_.watchTime, kEngageWatchMicroseconds, now)) {
                // An engage not confirmed in time is withdrawn, which also clears the demand and
                // the steps still waiting.
                SetEngage(0);
                valve_.watchMask = 0;
            }
        }
    }
    engageSteps_.Advance(*this);
    setupSteps_.Advance(*this);
    return true;
}

// Copies and settings.

void Module_ControlSD::Assign(const Module_Control& other) {
    Module_Control::Assign(other);
    const auto* valve = dynamic_cast<const Module_ControlSD*>(&other);
    // Engage state, watch, timers and demand are taken over, but not the queued steps or the
    // scratch values. The cast also accepts the implement class, as it derives from this one.
    if (valve != nullptr && valve != this) valve_ = valve->valve_;
}

void Module_ControlSD::CopyTo(ControlModule::Base*& target) {
    CopyControllerInto<Module_ControlSD>(*this, target);
}

bool Module_ControlSD::Serialize(UItem& node, uint8_t write) {
    return SerializeSetup(node, write);
}

UString Module_ControlSD::StatusText() {
    return OwnBusStatusText("ValveSD", *this);
}

} // namespace CAN::Ordanix
