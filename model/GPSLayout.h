// Layouts: the guidance set-up of a field (swath width and offsets, runlines with the choice of the current
// one, boundaries, and the trigger, alert and plot-section settings used for marking and planting), and the
// list of further named layouts a field may hold.
//
// A layout lives in its own folder:
//
//   Region.ini        settings (sections "Swath", "Trigger" and "Runline")
//   Runline.path      runlines
//   Perimeter.shp     boundaries as a shapefile pair, or, in older trees, as the point file
//   Perimeter.shx     Perimeter.path (only read; boundaries are always saved as the pair)
//
// Older trees are migrated when they are loaded: "Layout.ini" becomes "Region.ini" and a field's "Layout"
// folder becomes "Region".
#pragma once

#include "GPSPerimeter.h"
#include "GPSPoint.h"
#include "GPSRunline.h"
#include "GPSTreeType.h"
#include "MapLayout.h"
#include "UArray.h"
#include "UString.h"

#include <cstdint>

class UItem;

class GPSLayout : public GPSTreeType {
public:
    // One plot section of a planting pass.
    struct _ZPV_Section {
        bool Active = false;
        double Distance = 0.0; // metres
        int32_t plotNo = 0;    // running number among the active sections, -1 when inactive
    };

    // Settings of the trigger marks and the alert. Codes and distances mean what their users make of them.
    struct Trigger {
        struct CountSettings {
            bool Enable = false;
            int32_t On = 0;
            int32_t Off = 0;
        };
        struct AlertSettings {
            bool Enable = false;
            double Dist = 0.0; // metres
            double Time = 0.0;
            double Duration = 0.0;
        };

        Trigger() = default;
        // Every field, and the plot sections copied whole.
        Trigger(const Trigger&) = default;
        // Every field except the plot sections, which the target keeps.
        Trigger& operator=(const Trigger& other);

        uint8_t Mode = 0;
        uint8_t StartMode = 0;
        bool Perimeter = false;
        double Start = 0.0; // metres
        double Dist = 0.0;  // metres
        double End = 0.0;   // metres
        uint8_t RunlineNo = 0;
        uint16_t Swath_Count = 50;
        CountSettings Count;
        AlertSettings Alert;
        UArray<_ZPV_Section> ZPV;
    };

    // Named "Region", 8 m swath, no runlines, no boundaries.
    GPSLayout();
    // Everything, the parent included.
    GPSLayout(const GPSLayout&) = default;
    // The name, swath, trigger settings without plot sections, runlines with their index sets and
    // boundaries. The target keeps its parent, its plot sections and its runline selection (AdaptiveFlag,
    // ParallelNo, AdaptiveNo).
    GPSLayout& operator=(const GPSLayout& other);

    // "Region.ini" in the layout's folder, renamed from "Layout.ini" when only that exists. False, with
    // every field as it was, when the file cannot be read; keys missing from the file take their defaults.
    bool ReadSettings();
    // Writes "Region.ini", creating the folder when needed. False when the file could not be written.
    bool SaveSettings();

    // Settings, runlines and boundaries. Every part is read that can be; false when any of them is
    // missing or unreadable.
    bool Load() override;
    // Settings, runlines and boundaries, each replacing its file only when written completely. Every
    // part is attempted; false when any of them failed.
    bool Save() override;

    // Active sections get 0, 1, 2 ... in order, inactive ones -1.
    void NumberZPVSections();

    // Moves every runline point and every boundary point by the offset's position (its second vector is
    // not applied), then saves through the virtual Save. Gives that save's result.
    bool ApplyOffset(const GPSPoint& offset);

    // The number of the current runline of the active set (adaptive or main), falling back on the set's
    // first runline, whose number is then kept. -1 when the active set has no runline.
    int16_t CurrentRunlineNo();
    bool HasCurrentRunline() { return CurrentRunlineNo() >= 0; }
    // The current runline, or runline 0 when there is none (an empty list gains one).
    GPSRunline& CurrentRunline();
    // Grid metres per ground metre at the current runline: 1 where the current field asks for no point
    // scale factor, or when there is no runline point to take it at.
    double GridScaleFactor();
    // The lateral grid distance of the n-th parallel pass.
    double ParallelDistance(double n) { return GridScaleFactor() * n * Width; }
    // The pass pattern of the current runline (nothing without one) as finished paths. A cancel flag set
    // by another party ends the build; while one is given, window events are handled between passes. With
    // clip the passes are cut to the boundaries.
    void MakeMapLayout(MapLayout& paths, const std::atomic<bool>* cancel, bool clip);
    // The same for the given runline.
    void MakeRunlinePaths(GPSRunline& runline, MapLayout& paths, const std::atomic<bool>* cancel, bool clip);
    // The pattern as pass pieces: parallel passes to both sides (at most 1500 each, and 90 s in all), the
    // rings of a spiral, or the pieces of an adaptive line. A Width below 0.1 m becomes 0.1 m.
    void BuildPaths(GPSRunline& runline, ULocus_TraversePointDetailList& details,
                    const std::atomic<bool>* cancel, bool clip);
    // The rings of a spiral runline (types 4 and 5) joined into one spiral, with any loops.
    void BuildSpiralPaths(GPSRunline& runline, ULocus_TraversePointDetailList& details);
    // Appends the pieces and marks of one pass of the current runline, named by header's pass number.
    // The trigger marks follow trigger, the settings of the layout being built. False when the pass cannot
    // be generated.
    bool BuildPassPath(ULocus_TraversePointDetailList& details, const GPSPerimeterList& perimeters,
                       const MapLayoutPathDetail& header, bool clip, const Trigger& trigger);
    // Trees, variety changes or plot-section starts of one pass at the offset, appended to the marks of
    // the last detail (an empty list gains one). Only for straight A-B runlines.
    void PlaceTriggerMarks(ULocus_TraversePointDetailList& details, const GPSPerimeterList& perimeters,
                           int32_t passNumber, double offset, const Trigger& trigger);

    // Makes the adaptive (flag set) or the main set active and gives its current number. Without commit
    // the previous set is made active again; with commit a number found is kept as the set's number.
    int16_t SelectAdaptive(bool flag, bool commit);

    double Width = 8.0; // metres
    double Offset = 0.0;
    double OffsetPermanent = 0.0;
    Trigger TriggerSettings;
    double Spare = 20.0; // copied with the layout; neither stored nor read
    GPSRunlineList Runlines;
    GPSPerimeterList Perimeters;
    bool AdaptiveFlag = false;
    uint32_t ParallelNo = 0;
    uint32_t AdaptiveNo = 0;

private:
    // Set while the folder holds a boundary pair that could not be read: saving the empty list over it
    // would destroy the operator's boundaries.
    bool keepUnreadablePerimeters_ = false;

    // Moves the settings between the fields and a settings tree; write not 0 writes.
    void SerializeSettings(UItem& root, uint8_t write);
    UString FilePath(const char* name) const;
};

// The further layouts of a field, each in a sub-folder of the field's "Region" folder.
class GPSLayoutList : public GPSListTreeType<GPSLayout> {
public:
    GPSLayoutList() = default;
    explicit GPSLayoutList(GPSTreeType* parent) : GPSListTreeType<GPSLayout>(parent) {}

    // The parent's folder + "\Region", or + "\Region\" + name when the list has a name; the name alone
    // without a parent.
    UString Path() const override;
    // Renames the parent's "Layout" folder to "Region" when only the former exists, then fills the list
    // from the sub-folders.
    bool LoadList() override;
};
