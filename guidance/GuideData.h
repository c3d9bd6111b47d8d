#pragma once

// The guidance data: the GUI thread's view of the guidance engine and the home of its settings. It holds the
// vehicle, implement and product lists and the way to the farm tree (its model part, GuideModel), the farm
// list itself, the receivers' and the serial box link's port settings, the base stations, the NTRIP client
// and the published copies of the guidance thread's live state.
//
// Threads: the pages use it on the GUI thread. The guidance thread reads and writes it only in the
// hand-over, while the GUI thread that asked for it waits (GuideThread::RequestSettingsReload), so the two
// never run on it at once. Pages that edit it beside the hand-over take the façade's lock
// (UCriticalClass<GuideData>). The NTRIP client is the exception: the guidance cycle serves it every cycle,
// and it locks itself (pages hold its lock around every use of its setup and state).

#include "CanView.h"
#include "GPSBase.h"
#include "GPSFarm.h"
#include "GPSReceiver.h"
#include "GuideModel.h"
#include "GuideNode_Implement.h"
#include "GuideNode_Vehicle.h"
#include "NTRIPClient.h"
#include "NavStatusLive.h"
#include "PCManager.h"
#include "UArray.h"
#include "UComm.h"

#include <cstdint>

class UItem;

// What the steering setup page shows of the nodes' controllers, published with the snapshot so that the
// page never reads a module the guidance thread is writing.
struct SteeringLive {
    bool OutputOn[2][2] = {};      // vehicle, implement: first and second valve output on
    bool AngleSensorOwnZero = false; // the vehicle's angle sensor keeps its own zero
    bool OwnController = false;      // the vehicle's controller is one of the maker's own
    uint16_t TrackedIn[3] = {};      // its tracked-vehicle readings: inputs, outputs, angles
    uint16_t TrackedOut[3] = {};
    int16_t TrackedAngle[3] = {};
    uint16_t ControllerWords[3] = {}; // its demand, actual and integral words
    // The tilt pages': vehicle and implement. Tilt is the nav unit's X axis; the zeros are the nodes'
    // working copies; uncorrected is the tilt before its zero.
    bool NavModule[2] = {};
    double TiltZero[2] = {};
    double TiltUncorrected[2] = {};
    double SecondZero = 0; // the vehicle's Y axis
    double SecondUncorrected = 0;
    double NavRawTilt[2] = {}; // the filter's reference (the accelerometers' tilt), rate, the sensor's
    double NavTiltRate[2] = {}; // temperature and the forward axis's reference
    double NavTemperature[2] = {};
    double NavForwardRaw[2] = {};
    // The status page's nav figures: tilt and second tilt less their zeros, the vehicle's yaw (less its
    // zero), rate and zero, the implement's yaw rate, the calibrated flags and the antenna heights.
    double NavTilt[2] = {};
    double NavSecondTilt[2] = {};
    double NavHeading = 0;
    double NavHeadingRate[2] = {};
    double NavHeadingZero = 0;
    bool NavCalibrated[2] = {};
    bool NavHeadingUsable = false;
    double AntennaHeight[2] = {};
    // The vehicle node's tilt-coupling run.
    bool CouplingActive = false;
    double CouplingX = 0;
    double CouplingY = 0;
    double CouplingHeading = 0;
};

class GuideData : public GuideModel {
public:
    // Reaches the farm tree through its own farm list.
    GuideData();
    ~GuideData();

    // The guidance settings block of the main settings file. Gives true.
    bool Serialize(UItem& node, uint8_t write);
    // The products as the node's items. Gives true.
    bool SerializeProducts(UItem& node, uint8_t write);
    // The current implement's bin levels as the items of the node's "Bin" child; reading keeps the number
    // of bins. Gives true.
    bool SerializeBins(UItem& node, uint8_t write);
    // "Base.ini" in the data folder into the base stations and back (the system manager's load and save).
    // A file that cannot be read changes nothing; false then, and when the file could not be written.
    bool LoadBaseStations();
    bool SaveBaseStations();
    // The node setup of the current vehicle (0) or the current implement (any other).
    NodeSetup& GetNodeSetup(uint8_t which);

    PCManager Interface; // the "PC" settings and the published interface-module state; never services a bus
    GuideNode_Vehicle::GuideState VehicleGuide;
    GuideNode_Implement::GuideState ImplementGuide;
    GuideLayoutState LayoutState;
    bool VehicleEngaged = false; // steering engaged at the last publish
    bool ImplementEngaged = false;
    SteeringLive Steering;
    NavStatusLive NavStatus;     // the status page's raw nav readings and their neighbours
    CanView Can;                 // the CAN page's view of the roles at the last publish
    GPSFarmList Farms;
    UArray<GPS::Port> Ports;           // the receivers' port settings: 0 vehicle, 1 implement
    UArray<GPS::Receiver> Receivers;   // settings and published states: 0 vehicle, 1 implement
    GPS::Receiver BaseReceiver;        // the base-station receiver's settings ("GPSBase")
    GPS::BaseList BaseStations;        // the operator's base stations, "Base.ini"
    UCommPortSetup MerivanePort{0, 0}; // the serial box link's port
    NTRIP::Client Ntrip;               // the correction client ("NTRIP"), served by the guidance cycle
    uint64_t SnapshotTime = 0;         // microseconds of the performance counter at the last publish
    // The receiver drivers' status texts at the last publish ("GPS COM Error", "No GPS", "GPS
    // Inadequate" or empty): 0 vehicle, 1 implement.
    UString ReceiverStatusText[2];

private:
    GPSFarmSource farmSource_{Farms};
};
