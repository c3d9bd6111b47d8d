/*
 * Loads and saves vehicle settings, converts between steering-sensor readings and wheel angles,
 * and carries a body's frame to another point on it. One Serialize routine per record serves both
 * directions, chosen by the write flag, with each key beside its field and missing-key value. The
 * vehicle's routine runs the node setup's, which runs the frame setup's, all on the same node.
 * Corrections to loaded values are made only when reading, after the fields concerned are filled.
 */
#include "VehicleSetup.h"

#include "UItem.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// The slopes of 1 survive when neither side counts; the mapping is then a plain shift by the zero
// point.
struct Slopes {
    double left = 1;
    double right = 1;
    bool leftAbove = false; // the left side lies above the zero point
};

// Slopes of the two sides of a three-point calibration, in output per input. A side counts only when its
// angle is set (not 0) and its input lies more than 1 from the zero point's; a side that does not count
// takes the other's slope.
Slopes CalibrationSlopes(const AngleCalibration::Point& zero, const AngleCalibration::Point& left,
                         const AngleCalibration::Point& right, double AngleCalibration::Point::*in,
                         double AngleCalibration::Point::*out) {
    Slopes s;
    // The angle marks a point as set whichever quantity is the input. The distance test also keeps
    // the divisor below away from zero.
    const bool haveLeft = left.Angle != 0 && std::fabs(left.*in - zero.*in) > 1;
    const bool haveRight = right.Angle != 0 && std::fabs(right.*in - zero.*in) > 1;
    if (haveLeft) {
        s.left = (left.*out - zero.*out) / (left.*in - zero.*in);
        // Sensor readings may fall towards the right, so the side cannot be told from the sign
        // alone. When only the right point counts this stays false, which does no harm because
        // both slopes are then equal.
        s.leftAbove = left.*in > zero.*in;
    }
    if (haveRight) s.right = (right.*out - zero.*out) / (right.*in - zero.*in);
    if (haveLeft && !haveRight) s.right = s.left;
    if (haveRight && !haveLeft) s.left = s.right;
    return s;
}

// The member pointers pick which quantity goes in and which comes out, so one routine serves both
// directions. With Zero at 0 degrees and reading 100, Left at -40 and -700, Right at 40 and 1300,
// the slopes are 20 and 30: angle 10 gives 400, angle -10 gives -100, and reading 400 gives 10
// again.
double Interpolate(const AngleCalibration& c, double AngleCalibration::Point::*in,
                   double AngleCalibration::Point::*out, double input, double limit) {
    const Slopes s = CalibrationSlopes(c.Zero, c.Left, c.Right, in, out);
    const double d = input - c.Zero.*in;
    const bool onLeft = s.leftAbove ? d > 0 : d < 0;
    return ClampSymmetric(c.Zero.*out + d * (onLeft ? s.left : s.right), limit);
}

// Indexed by the colour enum of VehicleSetup, so the order must match it. These names are also the
// stored text, and renaming one makes files holding the old name load as Green.
const char* const kColorNames[] = {"Green", "Red", "Yellow", "Blue", "Grey", "Orange"};

} // namespace

bool FrameSetup::Serialize(UItem& node, uint8_t write) {
    UItem& offset = UDBase::SubKey(node, "GPSOffset", write);
    UDBase::SerializeDouble(offset, write, "x", &GPSOffset.x, 0);
    UDBase::SerializeDouble(offset, write, "y", &GPSOffset.y, 0);
    UDBase::SerializeDouble(offset, write, "z", &GPSOffset.z, 0);
    return true;
}

bool AngleCalibration::Serialize(UItem& node, uint8_t write) {
    // The pairs hold pointers to this object's own points, so a read fills the members directly.
    for (auto [key, point] :
         {std::pair{"Zero", &Zero}, std::pair{"Left", &Left}, std::pair{"Right", &Right}}) {
        UItem& child = UDBase::SubKey(node, key, write);
        UDBase::SerializeDouble(child, write, "Angle", &point->Angle, 0);
        UDBase::SerializeDouble(child, write, "Value", &point->Value, 0);
    }
    return true;
}

double InterpolateCalibration(const AngleCalibration& calibration, double angle) {
    using P = AngleCalibration::Point;
    // The limit keeps the result within int16_t, the type of a wheel angle's Raw reading.
    return Interpolate(calibration, &P::Angle, &P::Value, angle, 32766);
}

double InterpolateCalibrationAngle(const AngleCalibration& calibration, double value) {
    using P = AngleCalibration::Point;
    return Interpolate(calibration, &P::Value, &P::Angle, value, 90);
}

bool NodeSetup::Serialize(UItem& node, uint8_t write) {
    FrameSetup::Serialize(node, write);

    UItem& speed = UDBase::SubKey(node, "Speed", write);
    UDBase::SerializeDouble(speed, write, "Max", &Speed.Max, 25);
    UDBase::SerializeDouble(speed, write, "Min", &Speed.Min, 3);
    UDBase::SerializeDouble(speed, write, "MinTime", &Speed.MinTime, 0);
    UDBase::SerializeDouble(speed, write, "Curve", &Speed.Curve, 20);

    UItem& gain = UDBase::SubKey(node, "Gain", write);
    UDBase::SerializeDouble(gain, write, "XTrack", &Gain.XTrack, 1);
    UDBase::SerializeDouble(gain, write, "XHeading", &Gain.XHeading, 1.5);
    UDBase::SerializeDouble(gain, write, "XHRate", &Gain.XHRate, 0);

    UItem& reverse = UDBase::SubKey(node, "Reverse", write);
    UDBase::SerializeDouble(reverse, write, "XTrack", &Reverse.XTrack, 1);
    UDBase::SerializeDouble(reverse, write, "XHeading", &Reverse.XHeading, 1);

    UDBase::SerializeBool(UDBase::SubKey(node, "Integral", write), write, "Enable", &Integral.Enable, false);

    UItem& nav = UDBase::SubKey(node, "Nav", write);
    UDBase::SerializeBool(nav, write, "NoYaw", &Nav.NoYaw, false);
    UDBase::SerializeBool(nav, write, "NoTilt", &Nav.NoTilt, false);
    UDBase::SerializeDouble(UDBase::SubKey(nav, "Y", write), write, "Gain", &Nav.YGain, 1);
    UDBase::SerializeDouble(UDBase::SubKey(nav, "X", write), write, "Zero", &Nav.XZero, 0);
    UDBase::SerializeDouble(UDBase::SubKey(nav, "Y", write), write, "Zero", &Nav.YZero, 0);
    UItem& coupling = UDBase::SubKey(nav, "Coupling", write);
    UDBase::SerializeDouble(coupling, write, "YZ", &Nav.Coupling.YZ, 0);
    UDBase::SerializeDouble(coupling, write, "XZ", &Nav.Coupling.XZ, 0);

    UItem& gps = UDBase::SubKey(node, "GPS", write);
    UDBase::SerializeUInt8(gps, write, "Quality", &GPS.Quality, 17);
    UItem& accuracy = UDBase::SubKey(gps, "Accuracy", write);
    UDBase::SerializeDouble(accuracy, write, "X", &GPS.Accuracy.X, 0.04);
    UDBase::SerializeDouble(accuracy, write, "Y", &GPS.Accuracy.Y, 0.04);
    UDBase::SerializeDouble(accuracy, write, "Z", &GPS.Accuracy.Z, 0.5);

    UDBase::SerializeDouble(node, write, "LookAhead", &LookAhead, 0);

    UItem& sensor = UDBase::SubKey(node, "Sensor", write);
    if (!write && sensor.HasName(UString("Steering")))
        Sensor.Serialize(UDBase::SubKey(sensor, "Steering", write), write);
    else
        Sensor.Serialize(sensor, write);

    UDBase::SerializeBool(UDBase::SubKey(node, "Hitch", write), write, "DisengageUp", &Hitch.DisengageUp,
                          false);
    ValveTemp.Serialize(UDBase::SubKey(node, "ValveTemp", write), write);

    // Gains out of range are reset, couplings are limited: a YGain of 1.6 becomes 1, not 1.5,
    // while a coupling of 0.7 becomes 0.5. This has to follow the reads above, and a write stores
    // the values as they are.
    if (!write) {
        if (Gain.XTrack < 0.1) Gain.XTrack = 1;
        if (Reverse.XTrack < 0.1) Reverse.XTrack = 1;
        if (Nav.YGain < 0.5 || Nav.YGain > 1.5) Nav.YGain = 1;
        Nav.Coupling.YZ = ClampSymmetric(Nav.Coupling.YZ, 0.5);
        Nav.Coupling.XZ = ClampSymmetric(Nav.Coupling.XZ, 0.5);
    }
    return true;
}

// The offset is an inherited member, so it is set here. It holds for new vehicles only: a node
// read without the key gives 0 for y, not 0.75.
VehicleSetup::VehicleSetup() {
    GPSOffset = UVector::Coord3(0, 0.75, 0);
}

bool VehicleSetup::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeString(node, write, "Title", &Title, UString());
    UDBase::SerializeDouble(node, write, "Width", &Width, 2);
    // Length must be read before HitchLength, because the check below compares the two.
    UDBase::SerializeDouble(node, write, "Length", &Length, 3);
    UDBase::SerializeDouble(node, write, "HitchLength", &HitchLength, 1);
    // Older pages stored the vehicle length again as the hitch length.
    if (!write && HitchLength == Length) HitchLength = 1;

    NodeSetup::Serialize(node, write);

    // The number under the older key goes straight into Type, where 1 is Tracked and 0
    // FrontWheelSteer. Writing uses "Type" alone.
    if (!write && !node.HasName(UString("Type")))
        UDBase::ReadUInt8(node, "Tracked", &Type, FrontWheelSteer);
    else
        UDBase::SerializeUInt8(node, write, "Type", &Type, FrontWheelSteer);
    UDBase::SerializeUInt8(node, write, "SteerType", &SteerType, 1);
    UDBase::SerializeUInt8(node, write, "DisplayMode", &DisplayMode, 0);
    UDBase::SerializeBool(node, write, "WhippyLine", &WhippyLine, false);

    if (write) {
        // A value past Orange, such as 9, is written as Green instead of indexing beyond the
        // table.
        const char* name = kColorNames[Color <= Orange ? Color : uint8_t(Green)];
        UDBase::WriteText(node, "Color", &name);
    } else {
        UString text;
        UDBase::GetString(node, "Color", &text);
        text = text.LowerCase();
        // Green is the fallback for a missing or unknown name, which is why the loop can start at
        // Red. Both sides are lower-cased, so "RED" matches too.
        Color = Green;
        for (uint8_t c = Red; c <= Orange; ++c)
            if (text == UString(kColorNames[c]).LowerCase()) Color = c;
    }

    UDBase::SerializeDouble(UDBase::SubKey(node, "Steer", write), write, "TurnRate", &TurnRate, 15);
    Control.Serialize(UDBase::SubKey(node, "Control", write), write);

    // The node setup has already used this key for its reverse gains; the vehicle's two switches
    // go beside them.
    UItem& reverse = UDBase::SubKey(node, "Reverse", write);
    UDBase::SerializeBool(reverse, write, "Enable", &ReverseEnable, true);
    UDBase::SerializeBool(reverse, write, "Swap", &ReverseSwap, false);

    // Hitch here is the vehicle's own record, which hides the node setup's. DisengageUp was
    // handled there under the same key, so only AssertedDown is left.
    UDBase::SerializeBool(UDBase::SubKey(node, "Hitch", write), write, "AssertedDown", &Hitch.AssertedDown,
                          false);
    return true;
}

// How much of the body lies behind the reference point depends on the type: half the length, all
// of it or none. With Length 3 and HitchLength 1 the results are -2.5 for Tracked, -4 for
// RearWheelSteer and Articulated, and -1 otherwise, unknown types included.
double VehicleSetup::HitchPosition() const {
    switch (Type) {
    case Tracked:
        return -0.5 * Length - HitchLength;
    case RearWheelSteer:
    case Articulated:
        return -Length - HitchLength;
    default:
        return -HitchLength;
    }
}

// A tracked vehicle counts whatever its SteerType; for the other types SteerType alone decides.
bool VehicleSetup::WithoutWheelAngle() const {
    return Type == Tracked || SteerType == 0 || SteerType == 4 || SteerType == 8;
}

// The turns are applied in the order x, y, z, and changing it changes the result. The heading is
// negated because RotateZ turns counter-clockwise: at heading 90 an offset of (0, 1, 0) becomes
// (1, 0, 0), so forward points east.
void FrameState::AtOffset(FrameState& result, const UVector::Coord3& offset) const {
    const UVector::Coord3 turned = offset.RotateX(URadian(UDegree(Attitude.x)))
                                       .RotateY(URadian(UDegree(Attitude.y)))
                                       .RotateZ(URadian(UDegree(-Attitude.z)));
    // The body's rotation vector. The z angle turns clockwise, the x and y angles counter-clockwise, so
    // the z rate enters negated; then a level frame's velocity at the offset is the rate of change of the
    // offset position above.
    const double wx = URadian(UDegree(Rate.x)).Value();
    const double wy = URadian(UDegree(Rate.y)).Value();
    const double wz = -URadian(UDegree(Rate.z)).Value();
    const UVector::Coord3& r = offset;
    // Cross product of the rotation vector and the offset. The offset is taken unturned because
    // Velocity has y as forward speed, not northing. At a z rate of 90 degrees per second wz is
    // about -1.57, so a point 1 m ahead gains about 1.57 m/s to the right.
    const UVector::Coord3 spin(wy * r.z - wz * r.y, wz * r.x - wx * r.z, wx * r.y - wy * r.x);

    // All three values are worked out before result is touched, since it may be this frame. Its
    // rates, antenna point and wheel angles are left as they were.
    const UVector::Coord3 position = *this + turned;
    const UVector::Coord3 velocity = Velocity + spin;
    const UVector::Coord3 attitude = Attitude;
    result.Assign(position);
    result.Velocity = velocity;
    result.Attitude = attitude;
}

// The base's setup and state pointers are left alone, so they keep pointing at this object's own
// storage. The hitch's DisengageUp reference likewise stays bound to this setup, while the flag
// behind it is copied with the node setup.
VehicleTypeStatic& VehicleTypeStatic::operator=(const VehicleTypeStatic& other) {
    OwnSetup = other.OwnSetup;
    OwnState = other.OwnState;
    Observer = other.Observer;
    return *this;
}
