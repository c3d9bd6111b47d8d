#pragma once

// A guidance façade over a farm tree in a fresh folder (farm "Home", field "Paddock"), in simulate mode,
// its thread on the fake clock.

#include "GPSFarm.h"
#include "GuideEngine.h"
#include "TempFolderTest.h"

class FacadeTest : public TempFolderTest, protected GuideEngine {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        modes.Simulate(true);
        main.Farms.SetName(UString((dir_ / "Farm").c_str()));
        main.Farms.AddNew().SetName("Home");
        main.Farms.Current().Fields.AddNew().SetName("Paddock");
    }
    // Stopping saves what was recorded: into the folder while it is still there.
    void TearDown() override {
        main.Stop();
        TempFolderTest::TearDown();
    }

    GPSField& Field() { return *main.CurrentField(); }
    VehicleState& Vehicle() { return main.CurrentVehicle()->State(); }
    ImplementTypeStatic& Implement() { return *main.CurrentImplement(); }
};
