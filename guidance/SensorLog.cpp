/*
 * Samples the vehicle at two rates, tells when an automatic write is due and turns a block of
 * samples into a CSV file. Step fills the queues but writes nothing itself: the caller passes a
 * Write to Queue, which posts WriteOne to the writer's thread, where WriteFile picks a free name
 * and stores the text from CsvText. The outcome is shared between the threads under lock_; the
 * version caption, common to all logs, has a lock of its own.
 */
#include "SensorLog.h"

#include "UClock.h"
#include "UDirectory.h"
#include "UFile.h"
#include "UPlatform.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// The names stand in the order in which AppendSample writes the values, so a column added to one
// needs the same place in the other. There is no line break at the end because CsvText continues
// this line with the calibration values and the caption.
const char kHeader[] =
    ";V4time,Gx,Gy,Gz,Vx,Vy,Vz,VgpsTime,Longitude,Latitude,Vgpsx,Vgpsy,Vgpsz,VgpsSpeed,VgpsHeading,"
    "VgpsQuality,"
    "VgpsHAccuracy,VgpsVAccuracy,VgpsPDOP,VgpsSatsGPS,VgpsSatsGlonass,VgpsSatsBeidou,VgpsRadioLatency,"
    "IgpsTime,"
    "Igpsx,Igpsy,Igpsz,IgpsSpeed,IgpsHeading,IgpsQuality,IgpsHAccuracy,IgpsVAccuracy,IgpsPDOP,IgpsSatsGPS,"
    "IgpsSatsGlonass,IgpsSatsBeidou,IgpsRadioLatency,status,velocityVehicle,headingVehicleGPS,headingVehicle,"
    "xTrack,xHeading,xRate,wheelDemand,wheelAngle,valve,wheelZero,integralOffset,angle.y(m),angle.y,accel.y,"
    "diff.y,rate.y,zero.y,rate.z,zero.z,flags,temp,disengageControl,disengageState,disengageModuleState,"
    "GPS3_XTE,I_xHeight,I_HeightDemand,I_xTilt,I_TiltDemand,I_Speed,JDTrack_In0,Out0,In1,Out1,In2,Out2";

// The columns of a receiver from its time on.
void AppendReceiver(std::string& line, const DataItem::Receiver& r) {
    // Starts with a comma because it continues a line already begun. Speeds are turned from m/s
    // into km/h: 2.5 is written as 9.0.
    line +=
        UString::Format(",%06.1lf,%.3lf,%.3lf,%.3lf,%.1f,%.1f,%u,%.3f,%.3f,%.3f,%u,%u,%u,%u", double(r.Time),
                        r.X, r.Y, r.Z, double(r.Speed) * 3.6, double(r.Heading), unsigned(r.Quality),
                        double(r.HAccuracy), double(r.VAccuracy), double(r.Pdop), unsigned(r.SatsGps),
                        unsigned(r.SatsGlonass), unsigned(r.SatsBeidou), unsigned(r.RadioLatency))
            .NarrowText();
}

// Appends one line of the file. The vehicle's receiver is written out here instead of through
// AppendReceiver, because longitude and latitude stand between its time and its grid position.
void AppendSample(std::string& line, const DataItem& d, double antennaHeight) {
    const DataItem::Receiver& v = d.Vehicle;
    line += UString::Format(
                "%.3lf,%.3lf,%.3lf,%.3lf,%.3lf,%.3lf,%.3lf,%06.1lf,%.10lf,%.10lf,%.3lf,%.3lf,%.3lf",
                d.Time / 1000.0, d.VehiclePoint[0], d.VehiclePoint[1], d.VehiclePoint[2], d.Position[0],
                d.Position[1], d.Position[2], double(v.Time), d.Longitude, d.Latitude, v.X, v.Y, v.Z)
                .NarrowText();
    line += UString::Format(",%.1f,%.1f,%u,%.3f,%.3f,%.3f,%u,%u,%u,%u", double(v.Speed) * 3.6,
                            double(v.Heading), unsigned(v.Quality), double(v.HAccuracy), double(v.VAccuracy),
                            double(v.Pdop), unsigned(v.SatsGps), unsigned(v.SatsGlonass),
                            unsigned(v.SatsBeidou), unsigned(v.RadioLatency))
                .NarrowText();
    AppendReceiver(line, d.Implement);
    const double pitch = d.Nav[DataItem::kNavPitch];
    const double pitchAcceleration = d.Nav[DataItem::kNavPitchAcceleration];
    // The casts to unsigned long match the %08lx conversions, as uint32_t is not that type on
    // every platform.
    line += UString::Format(",%08lx,%.1f,%.1f,%.1f,%.3f,%.2f,%.3f,%.1f,%.3f,%+.0f,%.3f,%.3f",
                            static_cast<unsigned long>(d.Status), double(d.Speed) * 3.6,
                            double(d.CourseHeading), double(d.Heading), double(d.XTrack),
                            double(d.HeadingError), double(d.YawRate), double(d.WheelDemand),
                            double(d.WheelAngle), double(d.Valve), double(d.WheelZero), double(d.Integral))
                .NarrowText();
    // The first value is the sideways shift of the antenna in metres: a pitch of 2 degrees at a
    // height of 3 m gives 0.105. The height comes with the write, so one value holds for all
    // samples of a file.
    line += UString::Format(",%.3f,%.3f,%.3f,%.3f,%.3f,%.4f,%.3f,%.3f",
                            std::sin(pitch * std::numbers::pi / 180.0) * antennaHeight, pitch,
                            pitchAcceleration, pitch - pitchAcceleration,
                            double(d.Nav[DataItem::kNavPitchRate]), double(d.Nav[DataItem::kNavPitchZero]),
                            double(d.Nav[DataItem::kNavStateYawRate]), double(d.Nav[DataItem::kNavYawZero]))
                .NarrowText();
    line += UString::Format(",%02x,%.3f,%08lx,%04x,%04x,%.3f,%.3f,%.3f,%.3f,%.3f,%.1f", unsigned(d.Flags),
                            double(d.Temperature), static_cast<unsigned long>(d.DisengageControl),
                            unsigned(d.DisengageState), unsigned(d.DisengageModuleState), d.ThirdCrossTrack,
                            d.ImplementHeightError, d.ImplementHeightDemand, d.ImplementTilt,
                            d.ImplementTiltDemand, d.ImplementSpeed * 3.6)
                .NarrowText();
    const uint16_t* w = d.ControllerWords;
    // The words are interleaved to suit the In/Out column pairs: 0 and 3, 1 and 4, 2 and 5.
    line += UString::Format(",%u,%u,%u,%u,%u,%u\n", unsigned(w[0]), unsigned(w[3]), unsigned(w[1]),
                            unsigned(w[4]), unsigned(w[2]), unsigned(w[5]))
                .NarrowText();
}

// A static inside a function is built at its first use, so the caption can be set even while other
// files' globals are still being initialised.
std::mutex& CaptionLock() {
    static std::mutex lock;
    return lock;
}

// Hands out a reference, so CaptionLock must be held for as long as the caller uses it.
UString& Caption() {
    static UString caption;
    return caption;
}

// Two files asked for in the same second keep apart: the next one gets a number.
constexpr uint32_t kMaxSuffix = 999;

} // namespace

bool SensorLog::Step(uint32_t now, bool disengaged, const std::function<void(DataItem&)>& fill) {
    // The first call only starts the clocks; the queues get their first samples one period later.
    if (!started_) {
        started_ = true;
        slowTime_ = fastTime_ = activityTime_ = now;
    }
    bool due = false;
    if (RecordDisengagements) {
        // Each step with a disengagement restarts the delay. One lasting from 10 s to 12 s makes
        // the write due at about 17 s, and another at 15 s moves that to about 20 s. Clearing
        // activity_ then makes it due only once.
        if (disengaged) {
            activity_ = true;
            activityTime_ = now;
        } else if (activity_ && IsTimeUp(activityTime_, kWriteDelayMicroseconds, now)) {
            activity_ = false;
            due = true;
        }
    }
    DataItem sample;
    bool filled = false;
    // The clock stands still during a pause, so the first step after a longer one samples at once.
    // The slow queue goes on regardless.
    if (!GraphPaused && IsTimeUp(fastTime_, kFastMicroseconds, now)) {
        fill(sample);
        filled = true;
        Fast.PushSamples(&sample, 1);
        // Set to now, not advanced by a period: after a gap of 50 ms one sample is taken, with no
        // catching up.
        fastTime_ = now;
    }
    if (IsTimeUp(slowTime_, kSlowMicroseconds, now)) {
        // When both rates fall due in one step, the sample already filled serves both queues.
        if (!filled) fill(sample);
        Slow.PushSamples(&sample, 1);
        slowTime_ = now;
    }
    return due;
}

bool SensorLog::Queue(Write write) {
    // Counts a refusal as a failed write and returns false, so that it can stand directly in a
    // return statement.
    const auto refuse = [this](const char* why) {
        std::lock_guard<std::mutex> guard(lock_);
        ++outcome_.Failed;
        outcome_.LastError = UString(why);
        return false;
    };
    if (write.Folder.IsEmpty()) return refuse("The program folder is unknown");
    // Held through a shared pointer, so that copying the task does not copy the samples.
    auto shared = std::make_shared<Write>(std::move(write));
    const bool posted = writer_.Post([this, shared] { WriteOne(*shared); }, kPendingLimit);
    // The refusal is evaluated only when the post failed.
    return posted || refuse("Too many sensor logs wait to be written");
}

bool SensorLog::Flush(int32_t boundMilliseconds) {
    return writer_.Flush(boundMilliseconds);
}

SensorLog::Outcome SensorLog::Results() const {
    std::lock_guard<std::mutex> guard(lock_);
    return outcome_;
}

void SensorLog::WriteOne(const Write& write) {
    UString file, error;
    const bool ok = WriteFile(write, file, error);
    // Locked only after the disk work, so that Results and a refusal in Queue never wait for a
    // file.
    std::lock_guard<std::mutex> guard(lock_);
    if (ok) {
        ++outcome_.Written;
        outcome_.LastFile = file;
    } else {
        ++outcome_.Failed;
        outcome_.LastError = error;
    }
}

bool SensorLog::WriteFile(const Write& write, UString& file, UString& error) {
    const UString folder = write.Folder.ConcatChars("/Data");
    if (!MakeDirectories(folder)) {
        error = UString("Cannot create the folder ").Concat(folder);
        return false;
    }
    const UString base = folder.ConcatChars("/").Concat(FileName(write.Time));
    file = base.ConcatChars(".csv");
    // Tries the plain name, then _2, _3 and so on up to _999; if that exists too, the write fails
    // rather than overwrite a file.
    for (uint32_t n = 2; FileExists(file); ++n) {
        if (n > kMaxSuffix) {
            error = UString("No free name for ").Concat(base);
            return false;
        }
        file = base.Concat(UString::Format("_%u.csv", n));
    }
    UFile out;
    if (!out.Open(file, UFile::ModeWrite | UFile::ModeBinary | UFile::ModeAtomic)) {
        error = UString("Cannot create ").Concat(file);
        return false;
    }
    const std::string text = CsvText(write);
    out.WriteBlock(text.data(), static_cast<uint32_t>(text.size()));
    // Only a successful commit counts as written, so LastFile never names a file that failed here.
    if (!out.Commit()) {
        error = UString("Cannot write ").Concat(file);
        return false;
    }
    return true;
}

UString SensorLog::FileName(const UDateTime& t) {
    // A negative part becomes 0, since -1 as unsigned would print as 4294967295 and spoil the
    // name. Hour 9, minute 5 and second 2 give 090502.
    const auto field = [](int value) { return static_cast<unsigned>(std::max(value, 0)); };
    return UString::Format("%02u%02u%02u_%02u%02u%02u", field(t.Year), field(t.Month), field(t.Day),
                           field(t.Hour), field(t.Minute), field(t.Second));
}

std::string SensorLog::CsvText(const Write& write) {
    std::string text = kHeader;
    // Calibration values of 100, 512 and 900 give ",100,512,900;" with the caption right behind.
    // Without samples this line is the whole file.
    text += UString::Format(",%d,%d,%d;", int(write.Left), int(write.Zero), int(write.Right)).NarrowText();
    text += write.Caption.NarrowText();
    text += "\r\n";
    for (const DataItem& sample : write.Samples)
        AppendSample(text, sample, write.AntennaHeight);
    return text;
}

void SensorLog::SetVersionCaption(const UString& caption) {
    std::lock_guard<std::mutex> guard(CaptionLock());
    Caption() = caption;
}

UString SensorLog::VersionCaption() {
    std::lock_guard<std::mutex> guard(CaptionLock());
    // The returned copy is made before the guard lets go of the lock.
    return Caption();
}
