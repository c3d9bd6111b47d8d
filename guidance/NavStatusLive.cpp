/*
 * Copies the vehicle filter's biases and tilt zero, the steering cross-track and the nav unit's
 * raw readings into the status page's record, overwriting every field of it at each call.
 */
#include "NavStatusLive.h"

#include "GuideNode_Implement.h"
#include "GuideNode_Vehicle.h"
#include "Module_Korvex.h"

void PublishNavStatus(NavStatusLive& live, GuideNode_Vehicle& vehicle, GuideNode_Implement& implement) {
    const NavFilter& nav = vehicle.Nav;
    const NavFilter::Axis* axes[3] = {&nav.X, &nav.Y, &nav.Z};
    for (int i = 0; i < 3; ++i)
        live.RateZero[i] = axes[i]->Bias;
    live.TiltOffset = nav.X.Zero;
    live.SteeringXTrack = vehicle.Guide.TrackerA.XTrack + implement.Setup().Offset;

    // The controller bound as the vehicle's nav module, or the one whose nav unit feeds its filter.
    auto* box = dynamic_cast<CAN::Ordanix::Module_Korvex*>(vehicle.Modules.Nav.Get());
    if (box == nullptr) box = CAN::Ordanix::KorvexNav.Get();
    live.RawPresent = box != nullptr;
    // Without a controller a fresh NavReadings is copied, so values from an earlier call do not
    // linger on the page.
    const CAN::Ordanix::Module_Korvex::NavReadings readings =
        box != nullptr ? box->NavUnitReadings() : CAN::Ordanix::Module_Korvex::NavReadings{};
    for (int i = 0; i < 3; ++i) {
        live.RawRate[i] = readings.Rate[i];
        live.RawAcceleration[i] = readings.Acceleration[i];
        live.RawAngle[i] = readings.Angle[i];
    }
}
