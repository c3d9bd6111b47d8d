#pragma once

// The run screen's status strip, drawn with the widget layer: tiles for satellites, accuracy, correction
// age, speed, swath number and covered area, a steering bar and a text panel with the off-line distances,
// the steering status texts and a rotating caption. Beside it the alert box and the compass.
//
// The refresh takes its values in one record (GUI_HeaderValues) that the main screen fills from the
// guidance data, so that the tiles are tested without an engine.

#include "GUIFrame.h"
#include "HeaderFormat.h"
#include "UString.h"

#include <cstdint>

struct GuideAlert;

class GUI_Header_Tag : public GUIObject {
public:
    struct Row {
        UString Green;
        UString Red;
        uint32_t GreenTexture = 0;
        uint32_t RedTexture = 0;
        bool Alarm = false;
        UString Text;
    };

    void Prepare(GUIView*) override {}
    void Draw(GUIView* view) override;

    Row Rows[2];

private:
    bool loaded_ = false;
};

class GUI_Header_Bar : public GUIObject {
public:
    void Draw(GUIView* view) override;
    double Value = 0; // -1 .. +1 fills the bar
};

class GUI_Header_Text : public GUIObject {
public:
    void Draw(GUIView* view) override;

    bool Show = false;
    HeaderFormat::Distance Vehicle;
    HeaderFormat::Distance Implement;
    UString VehicleStatus;
    UString ImplementStatus;
    UString Caption;
    UString Value;
    // What the implement extension below the panel shows.
    bool ImplementGuidance = false;
    bool UseWAS = false;
    double WheelAngle = 0; // degrees
    bool ImplementFault = false;
};

// What one refresh of the header reads.
struct GUI_HeaderValues {
    struct Receiver {
        bool Configured = false;
        bool Valid = false;       // with degraded fixes allowed
        bool StrictValid = false; // with degraded fixes refused
        uint32_t Gps = 0;
        uint32_t Glonass = 0;
        uint32_t Beidou = 0;
        double CorrectionAge = 0; // s
        double Horizontal = 0;    // m
        double Vertical = 0;      // m
    };

    uint32_t Now = 0; // microseconds
    bool Engage = false;
    bool Metric = true;
    bool Fine = false; // the vehicle page's accuracy check: centimetres with one decimal
    bool ImplementGuidance = false;
    bool ImplementOnly = false;
    bool VerticalForImplement = false; // levelling: the implement row shows the vertical accuracy
    bool Simulate = false;
    double VehicleXte = 0;   // m
    double ImplementXte = 0; // m
    double DemandedAngle = 0; // degrees
    double Speed = 0;         // m/s
    Receiver Receivers[2];    // vehicle, implement
    bool TrailLoaded = false;
    double CoveredArea = 0; // m², with the strip since the last point
    int32_t PathNumber = 0;
    UString VehicleStatus;
    UString ImplementStatus;
    UString Farm;
    UString Field;
    bool FieldHasPerimeter = false;
    double FieldArea = 0; // m²
    UString Job;
    double SwathWidth = 0;
    double SwathOffset = 0;
    double OffsetX = 0; // the vehicle receiver's GNSS offset
    double OffsetY = 0;
    bool UseWAS = false;
    double WheelAngle = 0;
    bool ImplementFault = false;
};

class GUI_Header : public GUIFrame {
public:
    GUI_Header();

    void Prepare(GUIView* view) override;
    void Layout() override;
    void Click(GUIEvent& event) override;
    void Refresh() override;
    void Refresh(const GUI_HeaderValues& values);

    // What a click opens: left half the GPS page, right half the job page; set by the main screen.
    std::function<void()> OpenGPSPage;
    std::function<void()> OpenJobPage;
    // Fills the values for the 200 ms refresh; without it the refresh keeps the tiles.
    std::function<void(GUI_HeaderValues&)> Gather;

    GUI_Header_Tag Satellites;
    GUI_Header_Tag Accuracy;
    GUI_Header_Tag Correction;
    GUI_Header_Tag Speed;
    GUI_Header_Tag Swath;
    GUI_Header_Tag Coverage;
    GUI_Header_Bar Bar;
    GUI_Header_Text Text;

    UString Captions[6]; // "Farm", "Field", "Job", "Swath Width", "Width", "Offset", translated

private:
    HeaderFormat::Smoother smoother_;
};

class GUI_Alert : public GUIObject {
public:
    void Draw(GUIView* view) override;
    void Refresh() override;

    // What the drawing reads: the alert, the distance warning's settings and the field's trigger mode.
    std::function<const GuideAlert*()> Alert;
    bool WarningOn = false;
    double WarningDistance = 0;
    int TriggerMode = 0;
    bool ColourMode = false;
    // The text the last draw showed.
    UString Text;
};

class GUI_Compass : public GUIObject {
public:
    void Draw(GUIView* view) override;
    double Angle = 0; // degrees

private:
    uint32_t texture_ = 0;
    bool loaded_ = false;
};
