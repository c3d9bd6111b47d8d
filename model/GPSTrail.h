// The driven trail of a job: a tree node (the job's folder), the list of recorded points and the job
// record at once. The points live in "Job.path" in the job's folder; every recorded point is written to
// that file at once, and made durable in the background within a quarter second (GPSTrailWriter), so a
// power cut loses at most that much. The points are read on first need; the record ("Job.ini") and the
// job's marks come with the job list.
//
// One append file serves every trail of the program; it stays open on the trail recorded last. GUI
// thread only.
#pragma once

#include "ApplicatorType.h"
#include "BinType.h"
#include "GPSMarkList.h"
#include "GPSPoint.h"
#include "GPSTreeType.h"
#include "UDateTime.h"
#include "ULocus.h"
#include "UString.h"

#include <cstdint>

class UItem;

// Who did the job, with which vehicle and implement.
struct GPSJobType {
    // "Operator", "Vehicle", "Implement" on node. Gives true.
    bool Serialize(UItem& node, uint8_t write);

    UString Operator;
    UString Vehicle;
    UString Implement;
};

// The job record: parties, times, weather, comment and the bins with their applied amounts. The job
// description file "Job.ini" holds it.
class GPSJobX : public GPSJobType, public ApplicatorJob {
public:
    // At most this many bins are read back.
    static constexpr uint32_t kMaxBins = 8;

    struct ConditionType {
        double WindSpeed = 0.0; // km/h
        UString WindDir;
        double Temperature = 0.0; // degrees Celsius
        double Humidity = 0.0;    // percent
        UString Soil;
    };

    // Start is the local date and time now.
    GPSJobX();
    GPSJobX(const GPSJobX&) = default;
    GPSJobX& operator=(const GPSJobX&) = default;
    ~GPSJobX() override = default;

    // The whole record on node. Reading keeps Start when "Time" has no "Start"; milliseconds are not
    // stored. Gives true.
    bool Serialize(UItem& node, uint8_t write);

    // Litres applied over all bins.
    double TotalApplied() const;

    double& AppliedHours() override { return Applied; }
    BinList& Bins() override { return bins_; }
    const BinList& Bins() const { return bins_; }

    UDateTime Start;
    double Elapsed = 0.0; // hours the job has run
    double Engaged = 0.0; // hours engaged
    double Applied = 0.0; // hours applying
    ConditionType Condition;
    UString Comment;

private:
    BinList bins_;
};

class GPSTrail : public GPSTreeType, public ULocus_TraversePoint, public GPSJobX {
public:
    // Steps this long or longer are jumps: they count toward neither area nor length.
    static constexpr double kMaxStep = 1000.0;
    // Unforced points closer than this to the last one are refused.
    static constexpr double kMinStep = 0.1;
    // How often a recording trail reads the free memory, at most: the reading costs more than a point.
    static constexpr uint32_t kMemoryCheckMicroseconds = 1000000;
    // "Job.path" files larger than this show the wait message while they load.
    static constexpr uint32_t kWaitMessageSize = 10000;

    explicit GPSTrail(GPSTreeType* parent = nullptr);
    // Points, name, record, loaded flag, covered area and marks; the copy's marks belong to the copy.
    GPSTrail(const GPSTrail& other);
    GPSTrail& operator=(const GPSTrail& other);
    ~GPSTrail() override = default;

    [[nodiscard]] GPSTrail* Clone() const override { return new GPSTrail(*this); }

    // Record ("Job.ini") and marks, and unless recordOnly the points of "Job.path". True at once when the
    // points are loaded already; false when "Job.path" cannot be opened (the trail is then loaded and
    // empty).
    using GPSTreeType::Load;
    bool Load(bool recordOnly);
    // Writes "Job.ini". True when the points are loaded and the file was written.
    bool Save() override;

    // Records one point: written to "Job.path" and appended to the list. Refused with false at (0, 0),
    // closer than kMinStep to the last point unless forced, when the file cannot be opened or written, and
    // when making earlier points durable failed; a refused point adds no area.
    bool AddPoint(const GPSPoint& point, bool force);
    using ULocus_TraversePoint::AddPoint;

    // Loads the points when needed; square metres.
    double CoveredArea();
    // Recomputes the covered area from the points, stores and answers it.
    double ComputeCoveredArea();
    // Metres driven along joined steps.
    virtual double DrivenLength() const;
    double Length() const override { return DrivenLength(); }

    virtual void RemovePoint(uint32_t index) { RemoveAt(index); }
    virtual void RemovePoints(uint32_t start, uint32_t count) { RemoveRange(start, count); }

    // The record's serialiser; a job adds its application map.
    virtual bool SerializeRecord(UItem& node, uint8_t write);

    // Loaded flag cleared and points removed; the record stays.
    bool Unload();

    bool IsLoaded() const { return loaded_; }
    UString RecordPath() const; // Path + "\Job.ini"
    UString TrailPath() const;  // Path + "\Job.path"

    // Makes the points recorded durable and closes the shared append file; the pages close it before they
    // delete a farm, field or job folder. False when a point could not be written or synced.
    static bool CloseAppendFile();

    GPSMarkList Marks; // the job's own marked points, "Mark.path" in the job's folder

private:
    // Drops the oldest points under memory pressure or past a million points.
    void TrimForRecording();
    // Whether the free memory was short when last read; read again once kMemoryCheckMicroseconds have
    // passed.
    bool MemoryShort();

    bool loaded_ = false;
    double coveredArea_ = 0.0;
    bool memoryRead_ = false;
    bool memoryShort_ = false;
    uint32_t memoryReadAt_ = 0; // TickMicroseconds
};

// Area added by a step of d metres from a point: d x its width x the share of its sections that are on.
double TrailStepArea(const GPSPoint& from, double d);
