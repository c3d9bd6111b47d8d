/*
 * Keeps a job's trail in memory and on disk: the job record passes through one serialiser for
 * reading and writing, while points are appended to a text file as they are recorded and read back
 * on first need. Load sets a flag that makes later calls return at once. AddPoint loads first,
 * hands the point to the shared writer, then extends the list and the running area. That running
 * area and the full recomputation follow the same step rules, so both must change together. The
 * list can be shorter than the file, because trimming drops points from memory alone.
 */
#include "GPSTrail.h"

#include "GPSPointFile.h"
#include "GPSTrailWriter.h"
#include "UClock.h"
#include "UDBFileText.h"
#include "UFile.h"
#include "UItem.h"
#include "UPlatform.h"
#include "UShellServices.h"

#include <cmath>
#include <new>

bool GPSJobType::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeString(node, write, "Operator", &Operator, UString());
    UDBase::SerializeString(node, write, "Vehicle", &Vehicle, UString());
    UDBase::SerializeString(node, write, "Implement", &Implement, UString());
    return true;
}

GPSJobX::GPSJobX() {
    Start.SetNow();
}

namespace {

// The time of day is signed in the record but stored as bytes.
void SerializeTimeByte(UItem& node, uint8_t write, const char* key, int8_t& field) {
    // The casts keep the bit pattern: -1 is stored as 255 and comes back as -1.
    uint8_t value = static_cast<uint8_t>(field);
    UDBase::SerializeUInt8(node, write, key, &value, 0);
    if (!write) field = static_cast<int8_t>(value);
}

} // namespace

bool GPSJobX::Serialize(UItem& node, uint8_t write) {
    GPSJobType::Serialize(node, write);

    UItem& time = UDBase::OpenKey(node, UString("Time"));
    // Without this test, reading a record that has no start would replace the time set at
    // construction with the zero defaults.
    if (write || time.IndexOfName(UString("Start")) >= 0) {
        UItem& start = UDBase::OpenKey(time, UString("Start"));
        UDBase::SerializeInt16(start, write, "Year", &Start.Year, 0);
        UDBase::SerializeUInt8(start, write, "Month", &Start.Month, 0);
        UDBase::SerializeUInt8(start, write, "Day", &Start.Day, 0);
        SerializeTimeByte(start, write, "Hour", Start.Hour);
        SerializeTimeByte(start, write, "Minute", Start.Minute);
        SerializeTimeByte(start, write, "Second", Start.Second);
    }
    UDBase::SerializeDouble(time, write, "Elapsed", &Elapsed, 0.0);
    UDBase::SerializeDouble(time, write, "Engaged", &Engaged, 0.0);
    UDBase::SerializeDouble(time, write, "Applied", &Applied, 0.0);

    UItem& condition = UDBase::OpenKey(node, UString("Condition"));
    UDBase::SerializeDouble(condition, write, "WindSpeed", &Condition.WindSpeed, 0.0);
    UDBase::SerializeString(condition, write, "WindDir", &Condition.WindDir, UString());
    UDBase::SerializeDouble(condition, write, "Temperature", &Condition.Temperature, 0.0);
    UDBase::SerializeDouble(condition, write, "Humidity", &Condition.Humidity, 0.0);
    UDBase::SerializeString(condition, write, "Soil", &Condition.Soil, UString());

    UDBase::SerializeString(node, write, "Comment", &Comment, UString());

    UItem& bin = UDBase::OpenKey(node, UString("Bin"));
    if (write) {
        bin.SetCount(bins_.Count());
    } else {
        // A node with 12 bins is read as 8; the rest are ignored.
        const uint32_t n = bin.Count() < kMaxBins ? bin.Count() : kMaxBins;
        bins_.SetCount(n);
    }
    for (uint32_t i = 0; i < bins_.Count(); ++i)
        bins_.At(i).Setup().Serialize(bin.ChildAt(i), write);

    // Amounts sit in a list of their own, matched to the bins by position, so the bins must be
    // read first: their count drives this loop.
    UItem& applied = UDBase::OpenKey(node, UString("Applied"));
    if (write) applied.SetCount(bins_.Count());
    for (uint32_t j = 0; j < bins_.Count(); ++j) {
        double& amount = bins_.At(j).State().Applied;
        if (write) {
            applied.ChildAt(j).SetDouble(amount);
        } else {
            // A bin without an amount gets 0, and so does NaN or infinity, which would otherwise
            // spoil TotalApplied.
            amount = j < applied.Count() ? applied.ChildAt(j).GetDouble() : 0.0;
            if (!std::isfinite(amount)) amount = 0.0;
        }
    }
    return true;
}

double GPSJobX::TotalApplied() const {
    double total = 0.0;
    for (uint32_t i = 0; i < bins_.Count(); ++i)
        total += bins_.Get(i).State().Applied;
    return total;
}

// With d = 2, a width of 8 and half the sections on, this gives 2 x 8 x 0.5 = 8 square metres.
double TrailStepArea(const GPSPoint& from, double d) {
    return d * from.Second.x * from.Sections.FractionSet();
}

namespace {

double StepLength(const GPSPoint& a, const GPSPoint& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Walks the joined steps shorter than a jump, handing each step's start point and length to add.
template <class Add> void WalkJoinedSteps(const ULocus_TraversePoint& points, Add add) {
    const GPSPoint* previous = nullptr;
    for (uint32_t i = 0; i < points.Count(); ++i) {
        const GPSPoint& point = points.PointAt(i);
        // A point at the origin marks a gap: the point after it has no predecessor, so no step
        // spans the gap even if that point is joined.
        if (point.x == 0.0 && point.y == 0.0 && point.z == 0.0) {
            previous = nullptr;
            continue;
        }
        if (previous != nullptr && point.IsConnected()) {
            const double d = StepLength(*previous, point);
            if (d < GPSTrail::kMaxStep) add(*previous, d);
        }
        // Moves on even after an unjoined point or a jump, so the next step is measured from here.
        previous = &point;
    }
}

} // namespace

GPSTrail::GPSTrail(GPSTreeType* parent) : GPSTreeType(parent), Marks(this) {
    SetName(UString("Job"));
    Marks.SetName(UString("Mark"));
}

GPSTrail::GPSTrail(const GPSTrail& other)
    : GPSTreeType(other), ULocus_TraversePoint(other), GPSJobX(other), Marks(other.Marks),
      loaded_(other.loaded_), coveredArea_(other.coveredArea_) {
    Marks.SetParent(this);
}

GPSTrail& GPSTrail::operator=(const GPSTrail& other) {
    if (this == &other) return *this;
    GPSTreeType::operator=(other);
    ULocus_TraversePoint::operator=(other);
    GPSJobX::operator=(other);
    Marks = other.Marks;
    loaded_ = other.loaded_;
    coveredArea_ = other.coveredArea_;
    return *this;
}

UString GPSTrail::RecordPath() const {
    return Path().ConcatChars("\\Job.ini");
}

UString GPSTrail::TrailPath() const {
    return Path().ConcatChars("\\Job.path");
}

bool GPSTrail::CloseAppendFile() {
    return GPSTrailWriter::Instance().Close();
}

bool GPSTrail::SerializeRecord(UItem& node, uint8_t write) {
    return GPSJobX::Serialize(node, write);
}

// Once the points are loaded, the record and marks are not read again either. A record-only load
// leaves the flag clear, so a later call reads them afresh.
bool GPSTrail::Load(bool recordOnly) {
    if (loaded_) return true;

    UDBFileText record(RecordPath());
    record.Load();
    SerializeRecord(record, 0);
    Marks.Load();
    if (recordOnly) return true;

    // Set before the file is opened, so a job without a point file counts as loaded and empty;
    // AddPoint relies on this for its first point.
    loaded_ = true;
    Clear();
    UFile file;
    if (!file.Open(TrailPath(), UFile::ModeRead | UFile::ModeText)) return false;

    if (file.Size() > kWaitMessageSize && !UShellServices::WaitMessageShown()) {
        const UString dot(". ");
        const UString text1 =
            UShellServices::Translate(UString("Loading Coverage Map"))
                .Concat(dot)
                .Concat(UShellServices::Translate(UString("Please Wait")))
                .Concat(dot)
                .Concat(UShellServices::Translate(
                    UString("You may consider creating a new blank coverage map for faster operation")));
        const UString text2 = UShellServices::Translate(UString("Loading")).ConcatChars("...");
        UShellServices::ShowWaitMessage(text1, text2, UString(), 0);
    }
    // On the embedded system this unloads every trail, this one included.
    UShellServices::ReleaseTrails();
    // Unloading clears both the flag and the points, so the flag is set again here, and reading
    // must not start before the release.
    loaded_ = true;

    ReadPointFile(*this, file, true);
    file.Close();
    ComputeCoveredArea();
    UShellServices::HideWaitMessage();
    return true;
}

// Writes the record alone, since AddPoint has already put the points in their file. With just the
// record loaded, the file is still written but the result is false.
bool GPSTrail::Save() {
    if (!CreateDirectory()) return false;
    UDBFileText record(RecordPath());
    SerializeRecord(record, 1);
    const bool written = record.Save();
    return written && loaded_;
}

bool GPSTrail::Unload() {
    loaded_ = false;
    Clear();
    return true;
}

void GPSTrail::TrimForRecording() {
    const uint32_t n = Count();
    // Memory is checked only between 1001 and 1000000 points. With 1001 points, 499 are removed
    // and the newest 502 stay. The covered area is left alone and still includes the dropped
    // points.
    if (n > 1000 && (n > 1000000 || MemoryShort()) && n / 2 > 1) RemoveRange(0, n / 2 - 1);
}

bool GPSTrail::MemoryShort() {
    // The system builds its whole memory report for each reading: tens of microseconds, most of what a
    // point would cost the recording thread if read every time.
    const uint32_t now = TickMicroseconds();
    // The first call must read, as no earlier reading exists; after that the answer may be up to a
    // second old.
    if (!memoryRead_ || IsTimeUp(memoryReadAt_, kMemoryCheckMicroseconds, now)) {
        memoryShort_ = FreeMemoryMB() < 6;
        memoryRead_ = true;
        memoryReadAt_ = now;
    }
    return memoryShort_;
}

// Refusals come before any change to the file, list or area. Force skips the minimum distance, but
// not the origin test.
bool GPSTrail::AddPoint(const GPSPoint& point, bool force) {
    GPSTrailWriter& writer = GPSTrailWriter::Instance();
    const UString trailPath = TrailPath();
    // While the append file is open on this trail its folder is there: no need to look at the disk.
    if (!writer.IsOpenOn(trailPath)) CreateDirectory();
    // The result can be ignored: if the file cannot be opened, the trail is loaded and empty,
    // ready for recording.
    if (!loaded_) Load(false);

    if (point.x == 0.0 && point.y == 0.0) return false;

    double addedArea = 0.0;
    if (Count() > 0) {
        const GPSPoint& last = PointAt(Count() - 1);
        const double d = StepLength(last, point);
        if (!force && d < kMinStep) return false;
        // Same conditions as WalkJoinedSteps, using the previous point's width and sections.
        // Worked out before trimming and appending, which can move or remove the point that last
        // refers to.
        if (d < kMaxStep && point.IsConnected()) addedArea = TrailStepArea(last, d);
    }

    // The point goes to the file whole (not the partial copy) before it counts, so the file never lags
    // behind the list; the writer makes it durable shortly after.
    std::string line;
    FormatPointLine(point, line);
    line.push_back('\n');
    if (!writer.Append(trailPath, line)) return false;

    TrimForRecording();
    try {
        ULocus_TraversePoint::AddPoint() = point;
    } catch (const std::bad_alloc&) {
        // The file keeps the point; the list keeps the recent half.
        const uint32_t n = Count();
        if (n / 2 > 1) RemoveRange(0, n / 2 - 1);
    }
    // Added even when the list had no room for the point, because the file holds it.
    coveredArea_ += addedArea;
    return true;
}

double GPSTrail::CoveredArea() {
    if (!loaded_) Load(false);
    return coveredArea_;
}

double GPSTrail::ComputeCoveredArea() {
    double area = 0.0;
    // Fewer than two points make no step, so the area is 0.
    if (Count() >= 2)
        WalkJoinedSteps(*this, [&area](const GPSPoint& from, double d) { area += TrailStepArea(from, d); });
    coveredArea_ = area;
    return area;
}

// Counts joined steps whether or not sections were on, unlike the area.
double GPSTrail::DrivenLength() const {
    double length = 0.0;
    if (Count() >= 2) WalkJoinedSteps(*this, [&length](const GPSPoint&, double d) { length += d; });
    return length;
}
