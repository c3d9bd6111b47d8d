// Jobs: one piece of work done on a field, kept in a folder of its own below the field's "Job" folder.
// The job list restores the jobs from those folders and remembers the current one by name in its own
// file, "Job" + ProfileSuffix + ".ini" in the "Job" folder.
#pragma once

#include "ApplicationMap.h"
#include "GPSPoint.h"
#include "GPSTrail.h"
#include "GPSTreeType.h"
#include "UDateTime.h"

#include <cstdint>

class UItem;

class GPSJob : public GPSTrail {
public:
    explicit GPSJob(GPSTreeType* parent = nullptr);
    // The trail part and the application map; the copy's map belongs to the copy.
    GPSJob(const GPSJob& other);
    GPSJob& operator=(const GPSJob& other);
    ~GPSJob() override = default;

    [[nodiscard]] GPSJob* Clone() const override { return new GPSJob(*this); }

    // The record, then the map's "ApplicationMap" sub-tree.
    bool SerializeRecord(UItem& node, uint8_t write) override;

    // The date after "EHD:" in the job report: Start + Elapsed + the longest withholding period of the
    // bins' products.
    UDateTime EHDDate() const;

    ApplicationMap Map; // no name of its own: its folder is the job's
};

class GPSJobList : public GPSListTreeType<GPSJob> {
public:
    explicit GPSJobList(GPSTreeType* parent = nullptr);

    bool LoadList() override { return Load(); }
    // Once only: a job for every sub-folder, record and marks (not the trail); the job named by
    // "Current" becomes current. Answers whether the job list file was read.
    bool Load() override;
    // The field's folder + "\Job"; without a parent the list's own name.
    UString Path() const override;
    // The job list file only; the jobs save one by one.
    bool Save() override;

    // A name is free when no job holds it and nothing on disk is in its way.
    bool IsNameFree(const UString& name) override;

    // Appends a job, makes it current, names it "Job" + ProfileSuffix + the first free number, creates
    // its folder and writes its "Job.ini". Null, with the list as before, when no name is free or the
    // folder cannot be made.
    GPSJob* CreateJob();

    // Appends point to the current job's trail, joined to the one before when joined; an empty list
    // first gets a job of its own. False when the point was refused.
    bool RecordPoint(GPSPoint& point, bool joined, bool force);

    // Every job's trail unloaded; the records stay.
    bool UnloadTrails();
    // The current job's covered area, 0 without jobs.
    double CurrentCoveredArea();

    bool IsLoaded() const { return loaded_; }
    // The job list file.
    UString ListFilePath() const { return DescriptionPath(UString("Job")); }

protected:
    GPSJob* NewElement() override;

private:
    // Appends a job named "Job" + suffix + number; null (list unchanged) when no number is free.
    GPSJob* AddNamedJob(const UString& suffix);

    bool loaded_ = false;
};
