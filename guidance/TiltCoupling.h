#pragma once

// The tilt-coupling calibration's solution: after one driven circle, the nav unit's yaw gain (the whole
// turns over the heading change measured) and the couplings of the heading rate into the two tilt axes.

namespace TiltCoupling {

struct Result {
    bool Valid = false; // a heading change to solve for
    int Turns = 0;      // whole turns, toward zero
    double YawGain = 0;
    double CouplingYZ = 0;
    double CouplingXZ = 0;
};

// change: the heading change in degrees; x, y: the integrated tilt changes; reference: the tilt reference
// at the start.
inline Result Solve(double change, double x, double y, double reference) {
    Result r;
    if (!(change >= 0.001 || change <= -0.001)) return r;
    r.Valid = true;
    const double w = change < 0 ? change - 180 : change + 180;
    r.Turns = int(w / 360);
    r.YawGain = r.Turns * 360 / change;
    const double q = r.YawGain * change;
    if (q > 0.001 || q < -0.001) {
        r.CouplingYZ = (-y - reference) / q;
        r.CouplingXZ = -x / q;
    }
    return r;
}

} // namespace TiltCoupling
