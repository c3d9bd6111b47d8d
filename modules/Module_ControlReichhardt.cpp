/*
 * Drives a steering controller by position: a requested angle or count becomes a demand around the
 * centre count 32128, and the last demand is repeated as a command frame from Update. The
 * controller's replies supply the measured position, the engaged and fault bits and the limit.
 * SetMeasuredAngle slowly adapts a bias between outside angles and reported counts, and that bias
 * shifts both the demand sent and the angle reading. SetEngage starts a watch that Update ends,
 * either because the power state has followed or by switching off after a timeout.
 */
#include "Module_ControlReichhardt.h"

#include "UClock.h"
#include "UItem.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cmath>

namespace CAN::Ordanix {

namespace {

constexpr uint8_t kLeadByte = 3;
// Values of byte 1, which tells the kinds of frame apart: commands, position reports, parameter
// reads, their replies and parameter writes.
constexpr uint8_t kCommand = 0;
constexpr uint8_t kPosition = 1;
constexpr uint8_t kRead = 0x20;
constexpr uint8_t kReply = 0x21;
constexpr uint8_t kWrite = 0x22;
constexpr double kCountsPerDegree = 800.0 / 20.0;
// The bias follows the measured angle with a time constant of 100 s, and not across gaps of 1 s.
constexpr double kBiasRate = 0.01;
constexpr uint32_t kAngleGapMicroseconds = 1000000;

// Non-finite input gives 0 and the clamp comes before the cast, because converting an out-of-range
// double to int32_t is undefined.
int32_t Truncated(double value) {
    return std::isfinite(value) ? int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0)) : 0;
}

} // namespace

// One static set, so all instances write to the same values.
Module_ControlReichhardt::Diagnostics Module_ControlReichhardt::Display;

CAN::ID Module_ControlReichhardt::ControllerId() {
    // To the address the controller sends from, from the address it sends to.
    const uint32_t code = uint32_t(TypeCode());
    // Type code 0xEF1C03 gives extension 0x3031C: the two low address bytes 1C and 03 change
    // places.
    return CAN::ID(kStandardPart, (code & 0x30000) | ((code >> 8) & 0xFF) | ((code & 0xFF) << 8));
}

bool Module_ControlReichhardt::SendFrame(uint8_t (&bytes)[8]) {
    bytes[0] = kLeadByte;
    return Send(CAN::Frame(ControllerId(), 0, 8, bytes));
}

// The position goes out high byte first. Byte 4 is 0xF1 while engaged and 0xF0 when not; the flag
// adds 4, giving 0xF5 or 0xF4.
bool Module_ControlReichhardt::SendCommand(bool flag) {
    uint8_t bytes[8] = {0,
                        kCommand,
                        uint8_t(drive_.positionDemand >> 8),
                        uint8_t(drive_.positionDemand),
                        uint8_t(0xF0 | (drive_.engaged ? 1 : 0) | (flag ? 4 : 0)),
                        0xFF,
                        0xFF,
                        0xFF};
    return SendFrame(bytes);
}

// The value fills bytes 4 to 7, most significant first: 3500 goes out as 00 00 0D AC.
bool Module_ControlReichhardt::WriteParameter(uint8_t index, uint8_t operation, uint32_t value) {
    uint8_t bytes[8] = {0,
                        kWrite,
                        index,
                        operation,
                        uint8_t(value >> 24),
                        uint8_t(value >> 16),
                        uint8_t(value >> 8),
                        uint8_t(value)};
    return SendFrame(bytes);
}

double Module_ControlReichhardt::ConvertAngle(double value, bool towardsModule) {
    return towardsModule ? value * kCountsPerDegree : value / kCountsPerDegree;
}

void Module_ControlReichhardt::SetDemand(double counts) {
    // Positive counts lower the demand: 10 degrees are 400 counts, so with no bias the demand is
    // 31728. Adding 0.5 before the floor rounds to the nearest count.
    const double demand = std::floor(kCentre + 0.5 - counts + drive_.bias);
    drive_.positionDemand =
        std::isfinite(demand) ? uint16_t(std::clamp(demand, 0.0, double(kMaxPosition))) : kCentre;
    Display.CommandedPosition = int32_t(kCentre) - int32_t(drive_.positionDemand);
}

// Commands.

bool Module_ControlReichhardt::SetEngage(uint8_t mode) {
    if (mode != 0) {
        drive_.engaged = true;
        drive_.positionDemand = kCentre;
        // The bias starts from the last measured angle instead of creeping there at 1 percent a
        // second. The demand itself stays at the plain centre until the next SetRate or SetTarget.
        const double seed = ConvertAngle(drive_.lastAngle, true);
        if (std::isfinite(seed)) drive_.bias = seed;
        SendCommand(true);
        drive_.engageWatch = true;
        drive_.engageTime = TickMicroseconds();
    } else {
        // Cleared before the send, because SendCommand takes the engage bit from this field.
        drive_.engaged = false;
        CAN::DisengageScope disengage;
        SendCommand(false);
        drive_.engageWatch = false;
    }
    return IsPowered();
}

bool Module_ControlReichhardt::SetRate(double percent, bool skip) {
    if (skip) return true;
    const int16_t rate = int16_t(RoundWithin(percent, 100.0));
    LastTarget = rate;
    // The percent figure is converted as if it were degrees: 5 becomes 200 counts, a demand of
    // 31928 with no bias.
    SetDemand(std::isfinite(percent) ? ConvertAngle(percent, true) : 0.0);
    SendCommand(false);
    LastRate = rate;
    return true;
}

bool Module_ControlReichhardt::SetTarget(double value) {
    LastTarget = int16_t(RoundWithin(value, 32767.0));
    // The value is already in counts, so it skips ConvertAngle. The unrounded value is used;
    // LastTarget only keeps a rounded copy.
    SetDemand(std::isfinite(value) ? value : 0.0);
    SendCommand(false);
    LastRate = 0;
    return true;
}

void Module_ControlReichhardt::Recentre() {
    // This repeats the demand already computed; the cleared bias first shows in the next
    // SetDemand.
    SendCommand(true);
    drive_.bias = 0;
}

void Module_ControlReichhardt::SetMeasuredAngle(double degrees) {
    if (!std::isfinite(degrees)) return;
    // Kept even when the bias does not adapt below, since SetEngage seeds from it. An input of 9
    // degrees is stored as 10, which is 400 counts.
    drive_.lastAngle = degrees * 10.0 / 9.0;
    const double counts = ConvertAngle(drive_.lastAngle, true);
    const uint32_t now = TickMicroseconds();
    if (angleClockStarted_ && !IsTimeUp(angleTime_, kAngleGapMicroseconds, now)) {
        // Unsigned subtraction keeps the elapsed time right when the 32-bit microsecond clock
        // wraps.
        const double elapsed = double(uint32_t(now - angleTime_)) / 1e6;
        // With 400 counts measured outside, 300 reported, no bias and 0.1 s elapsed, the bias
        // grows by 100 * 0.1 * 0.01 = 0.1 count.
        drive_.bias += (counts - drive_.measuredPosition - drive_.bias) * elapsed * kBiasRate;
    }
    angleClockStarted_ = true;
    angleTime_ = now;
    Display.Bias = Truncated(drive_.bias);
    Display.AngleCounts = Truncated(counts);
}

bool Module_ControlReichhardt::RequestSetup() {
    uint8_t bytes[8] = {0, kRead, kLimitParameter, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return SendFrame(bytes);
}

bool Module_ControlReichhardt::DownloadSetup() {
    // Never reconfigure a controller that steers.
    if (IsPowered() || IsModeActive() || drive_.engaged) return false;
    Send(CAN::Frame(CAN::ID(kRequestCode, 0), 0, 0));
    // A stored limit of 12000 goes out as 10000.
    const uint32_t limit = std::min<uint32_t>(SetupCopy().Limit, kMaxLimit);
    WriteParameter(0, 0xF7, 0xFFFFFFFF);
    WriteParameter(0, 0xF5, 200);
    WriteParameter(kLimitParameter, 0xF5, limit);
    WriteParameter(9, 0xF5, 3500);
    return true;
}

bool Module_ControlReichhardt::SetLinkedModules(CAN::Module* switchModule, CAN::Module* angleModule) {
    (void)switchModule;
    (void)angleModule;
    return false;
}

bool Module_ControlReichhardt::Start() {
    // Cleared first, so that the command sent by Recentre carries no engage bit.
    drive_.engaged = false;
    Recentre();
    WriteParameter(5, 0xF1, 1200);
    WriteParameter(6, 0xF1, 1200);
    RequestSetup();
    return true;
}

// Frames of the controller.

bool Module_ControlReichhardt::Receive(const CAN::Frame& frame) {
    // 0x3B is the low six bits of kStandardPart; the priority bits above them are not compared.
    if ((frame.Identifier.Standard() & 0x3F) != 0x3B || frame.Length < 8 || frame.Remote) return false;
    const uint8_t* b = frame.Data;
    if (b[1] == kPosition) {
        const int32_t raw = int32_t(uint32_t(b[6]) << 8 | b[7]);
        drive_.measuredPosition = double(int32_t(kCentre) - raw);
        // The same rounding as in SetDemand, so a reported position equal to the demand reads back
        // as the demanded counts while the bias is unchanged. A result outside int16_t becomes
        // -32768.
        const double angle = std::floor(kCentre + 0.5 - raw + drive_.bias);
        AngleReading = angle >= -32768.0 && angle <= 32767.0 ? int16_t(angle) : int16_t(-32768);
        // Both states are two-bit fields in which only 01 counts as set; 10 and 11 read as not
        // engaged and no fault.
        StatusWord = (b[5] & 0x03) == 0x01 ? kEngagedManual : 0;
        ErrorWord = ((b[4] >> 2) & 0x03) == 0x01 ? kFaultBit : 0;
        StatusTime = TickMicroseconds();
        Display.MeasuredPosition = Truncated(drive_.measuredPosition);
    } else if (b[1] == kReply && b[2] == kLimitParameter) {
        std::lock_guard<std::mutex> guard(setupLock_);
        ValveSetup.Limit = uint16_t(uint32_t(b[6]) << 8 | b[7]);
        ValveSetup.Blank = 0;
    }
    return true;
}

bool Module_ControlReichhardt::Update() {
    const uint32_t now = TickMicroseconds();
    // The first call only starts the timer, so periodic commands begin one period later.
    if (!drive_.timerStarted) {
        drive_.timerStarted = true;
        drive_.sendTimer = now;
        return true;
    }
    if (PeriodPassed(drive_.sendTimer, kCommandMicroseconds, now)) SendCommand(false);
    if (drive_.engageWatch) {
        // The watch serves switching on only, as SetEngage(0) clears it. Once the power state
        // matches, a later loss of power is not handled here.
        if (IsPowered() == drive_.engaged) {
            drive_.engageWatch = false;
        } else if (IsTimeUp(drive_.engageTime, kEngageWatchMicroseconds, now)) {
            SetEngage(0);
            drive_.engageWatch = false;
        }
    }
    return true;
}

// Copies and settings.

void Module_ControlReichhardt::Assign(const Module_Control& other) {
    Module_Control::Assign(other);
    const auto* controller = dynamic_cast<const Module_ControlReichhardt*>(&other);
    // The engage state, bias and timers move over together; the clock of the measured angle does
    // not, so adaptation keeps this object's own timing.
    if (controller != nullptr && controller != this) drive_ = controller->drive_;
}

void Module_ControlReichhardt::CopyTo(ControlModule::Base*& target) {
    CopyControllerInto<Module_ControlReichhardt>(*this, target);
}

bool Module_ControlReichhardt::Serialize(UItem& node, uint8_t write) {
    return SerializeSetup(node, write);
}

UString Module_ControlReichhardt::StatusText() {
    return OwnBusStatusText("ValveReichhardt", *this);
}

} // namespace CAN::Ordanix
