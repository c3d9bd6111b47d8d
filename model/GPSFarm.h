// Farms and fields: the top of the farm data tree.
//
//   data folder\Farm\Farm<sfx>.ini                 "Farm": the current farm
//   data folder\Farm\<farm>\Farm<sfx>.ini          "Field": the current field, "Zone"
//   data folder\Farm\<farm>\<field>\Field<sfx>.ini "NoPSF"
//   data folder\Farm\<farm>\<field>\...            the field's layout files, "Region", "Mark.path", "Job"
//
// Loading is two-level: the farm list reads every farm and every field's own description at once, while a
// field's layouts, jobs and marks come with GPSField::LoadAll, first for the current field, then for the
// others on the field-preload thread (GPSFarmList::PreloadFields).
//
// Threads: the tree is the GUI thread's, except for the preload. The preload holds the farm list's lock
// (GPSFarmList::Lock) while it loads a field, one field at a time, and never loads a field that is already
// loaded or is the current field of the current farm. While the preload may run, the GUI thread holds the
// same lock whenever it adds, renames or removes farms or fields, or reaches a field other than the
// current one.
#pragma once

#include "GPSJob.h"
#include "GPSLayout.h"
#include "GPSMarkList.h"
#include "GPSPoint.h"
#include "GPSTreeType.h"
#include "GuideModel.h"
#include "UShellServices.h"
#include "UString.h"
#include "UVector.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class GPSField : public GPSLayout {
public:
    // Named "Field".
    GPSField();
    // The copy's layouts, jobs and marks belong to the copy.
    GPSField(const GPSField& other);
    // Layout part, meridian, NoPSF, area, loaded flag, jobs, marks and layouts; the target keeps its place
    // in the tree.
    GPSField& operator=(const GPSField& other);

    // The field's own description file only; NoPSF takes its default when the file cannot be read.
    bool Load() override;
    // The description file, the layout part and the job list file, then the area. The layout list and
    // the marks are saved by their own owners.
    bool Save() override;

    // Layout part, layout list, job list and marks, then the area; true only when all four loaded.
    // Marks the field loaded in any case, so that the preload does not read it over again.
    bool LoadAll();
    bool IsLoaded() const { return loaded_.load(); }

    // Area from the boundaries; square metres.
    double UpdateArea();
    // The area stored by the last UpdateArea.
    double GetArea() const { return Area; }
    GPSLayout& Layout() { return *this; }

    // The boundaries' box, or the current job's trail when there is no valid boundary; with extend set
    // the corners are widened instead of replaced. False when neither has points.
    bool GetBounds(UVector::Coord2& min, UVector::Coord2& max, bool extend);
    // Shifts the field's layout and every layout of its list, then saves the field.
    bool ApplyOffset(const GPSPoint& offset);

    int16_t CentralMeridian = 3; // whole degrees of longitude
    bool NoPSF = false;
    double Area = 0.0; // square metres
    GPSLayoutList Layouts;
    GPSJobList Jobs;
    GPSJobList* JobList; // always this field's own Jobs
    GPSMarkList Marks;

private:
    void Adopt();

    std::atomic<bool> loaded_{false};
};

class GPSFarm : public GPSTreeType {
public:
    // Named "Farm", Zone 0, no fields.
    GPSFarm();
    GPSFarm(const GPSFarm& other);
    GPSFarm& operator=(const GPSFarm& other);

    // The field list (each field's own description), then the farm's file. False when that file cannot
    // be read; the fields stay loaded.
    bool Load() override;
    // The farm's file only; the fields are saved one by one.
    bool Save() override;

    // The farm's folder, then each field's. False when any of them could not be made.
    bool CreateDirectory();
    // Sum of the fields' stored areas; square metres.
    double TotalArea();
    // Union of the fields' boxes; min and max stay as they were when no field has one.
    bool GetBounds(UVector::Coord2& min, UVector::Coord2& max);
    // Every field's ApplyOffset, then the farm's save, whose result it gives.
    bool ApplyOffset(const GPSPoint& offset);

    uint16_t Zone = 0;
    // No folder of its own: the fields lie in the farm's folder.
    GPSListTreeType<GPSField> Fields;
};

class GPSFarmList : public GPSListTreeType<GPSFarm> {
public:
    // The root: its name is the whole folder, data folder + "\Farm".
    GPSFarmList() = default;
    GPSFarmList(const GPSFarmList&) = delete;
    GPSFarmList& operator=(const GPSFarmList&) = delete;

    // Every farm folder, then the root's file. True when that file names the current farm.
    bool Load() override;
    // The root's file only.
    bool Save() override;

    // The lock that keeps the GUI thread and the preload apart (see the head of this file).
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(mutex_); }

    // The field preload: LoadAll on every field not yet loaded, farms in list order, fields in list
    // order, skipping the current field of the current farm. Checks stop before each field and reports
    // (field index / field count + farm index) / farm count, and 1.0 at the end unless stopped.
    void PreloadFields(const std::atomic<bool>& stop, const std::function<void(double)>& progress);

    // Every field's job trails unloaded, under the lock; the records stay.
    void UnloadTrails();

private:
    std::recursive_mutex mutex_;
};

// The guidance data's view of a farm list: its current farm and that farm's current field; installed with
// UShellServices::SetTrailReleaser it also releases the list's trails.
class GPSFarmSource : public GuideFarmSource, public UTrailReleaser {
public:
    explicit GPSFarmSource(GPSFarmList& farms) : farms_(farms) {}
    void UnloadAllTrails() override { farms_.UnloadTrails(); }
    GPSFarm* CurrentFarm() override { return &farms_.Current(); }
    GPSField* CurrentField() override { return &farms_.Current().Fields.Current(); }
    bool CurrentFieldNoPSF() override { return CurrentField()->NoPSF; }

private:
    GPSFarmList& farms_;
};
