#pragma once

// The guidance engine's rolling record of what the vehicle, its receivers and its steering did: one sample
// every 100 ms for the last 150 s (written to a CSV file in the program's "Data" folder on request, or by
// itself five seconds after a disengagement while the status page records them), and one every 20 ms for
// the last 60 s, which the graph page reads.
//
// Threads: the guidance thread samples and asks for the writes; the graph page reads the fast queue,
// each queue operation under the queue's own lock; the files are formatted and written by a thread of
// the log's own, so that the guidance cycle never waits on the disk.

#include "UDateTime.h"
#include "UQueue.h"
#include "UString.h"
#include "UWorkQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>

#include <mutex>
#include <string>
#include <vector>

// One sample.
struct DataItem {
    // What is kept of a receiver.
    struct Receiver {
        double X = 0, Y = 0, Z = 0; // grid position
        float Time = 0;             // time of day as hhmmss.s
        float Speed = 0;            // m/s
        float Heading = 0;          // degrees
        float HAccuracy = 0, VAccuracy = 0, Pdop = 0;
        uint8_t Quality = 0;
        uint16_t RadioLatency = 0; // s
        uint16_t SatsGps = 0, SatsGlonass = 0, SatsBeidou = 0;
    };
    // The places of the nav values; the file writes the pitch values and the yaw rate and zero.
    enum : uint8_t {
        kNavPitch,
        kNavRoll,
        kNavYaw,
        kNavPitchAcceleration,
        kNavRollAcceleration,
        kNavPitchRate,
        kNavRollRate,
        kNavYawRate,
        kNavPitchZero,
        kNavYawZero,
        kNavStateYawRate, // the vehicle state's
        kNavValues
    };
    static constexpr uint32_t kEngaged = 0x8000;
    static constexpr uint8_t kNavReady = 0x80;

    uint32_t Time = 0;   // tick clock, ms
    uint32_t Status = 0; // kEngaged while the vehicle steers
    double Longitude = 0, Latitude = 0;
    Receiver Vehicle;            // heading relative to the guided segment
    Receiver Implement;          // heading as the receiver gives it
    double Position[3] = {};     // the vehicle's reference point
    double VehiclePoint[3] = {}; // the vehicle-point frame
    float Speed = 0;             // signed forward speed, m/s
    float CourseHeading = 0;     // degrees
    float Heading = 0;           // degrees
    float XTrack = 0;            // m
    float HeadingError = 0;      // degrees
    float YawRate = 0;           // degrees per second
    float Integral = 0;
    float WheelDemand = 0;        // degrees (the demanded value without a wheel-angle sensor)
    float WheelAngle = 0;         // measured, less the integral term
    float SteeringDiagnostic = 0; // the steering law's angle limit; not written
    float WheelZero = 0;          // always 0
    float Valve = 0;              // -1, 0 or +1
    uint8_t Flags = 0;            // kNavReady and the vehicle state's five latched flags
    float Temperature = 0;
    float Nav[kNavValues] = {};
    uint16_t DisengageState = 0;
    uint16_t DisengageModuleState = 0;
    uint32_t DisengageControl = 0;
    double ThirdCrossTrack = 0; // always 0
    double ImplementHeightError = 0, ImplementTilt = 0, ImplementHeightDemand = 0, ImplementTiltDemand = 0;
    double ImplementSpeed = 0;        // signed forward speed, m/s
    uint16_t ControllerWords[6] = {}; // the own steering controller's extended words
};

// A sample queue that overwrites its oldest sample when full.
template <unsigned N> class SampleQueue : public UQueue<DataItem, N, 1> {
public:
    // Appends the samples, keeping the last N of a longer block; false only for none.
    bool PushSamples(const DataItem* samples, uint32_t n) { return this->PushBlock(samples, n); }
    uint32_t SampleCount() const { return this->Count(); }
    // A copy of the i-th oldest sample; false when i is not below the count.
    bool SampleAt(uint32_t i, DataItem& sample) const { return this->Peek(i, sample); }
    // Every sample held, oldest first, under one hold of the lock; the queue keeps them.
    std::vector<DataItem> Samples() const {
        std::lock_guard<const UCriticalSection> guard(*this);
        std::vector<DataItem> samples(this->Count());
        for (uint32_t i = 0; i < samples.size(); ++i)
            this->Peek(i, samples[i]);
        return samples;
    }
};

class SensorLog {
public:
    static constexpr uint32_t kSlowCapacity = 1500;
    static constexpr uint32_t kFastCapacity = 3000;
    static constexpr uint32_t kSlowMicroseconds = 100000;
    static constexpr uint32_t kFastMicroseconds = 20000;
    // The automatic write follows the last disengagement by this.
    static constexpr uint32_t kWriteDelayMicroseconds = 5000000;
    // Writes waiting for the writer beyond this are refused.
    static constexpr uint32_t kPendingLimit = 4;

    using SlowQueue = SampleQueue<kSlowCapacity>;
    using FastQueue = SampleQueue<kFastCapacity>;

    // One file: what its first line holds, and the samples.
    struct Write {
        UString Folder;   // the program folder; the file goes to its "Data" folder
        UDateTime Time;   // the receiver's date and time of day, the year in full
        int16_t Left = 0; // the vehicle's steering-sensor calibration values
        int16_t Zero = 0;
        int16_t Right = 0;
        double AntennaHeight = 0; // m, for the pitch's lateral shift
        UString Caption;          // the program's version caption
        std::vector<DataItem> Samples;
    };

    // How the writes ended so far.
    struct Outcome {
        uint32_t Written = 0;
        uint32_t Failed = 0; // not written, or refused
        UString LastFile;    // the last file written
        UString LastError;   // what went wrong last
    };

    SensorLog() = default;
    SensorLog(const SensorLog&) = delete;
    SensorLog& operator=(const SensorLog&) = delete;

    // The sampler's step at now (tick microseconds), once per guidance cycle. disengaged: the vehicle
    // state holds a disengage reason that counts. fill fills a sample (at most once per step). True when
    // the automatic write is due.
    bool Step(uint32_t now, bool disengaged, const std::function<void(DataItem&)>& fill);

    // Hands a write to the writer: false when the program folder is unknown or too many writes wait.
    bool Queue(Write write);
    // Waits, at most bound, until every write handed over has ended; false when the bound ran out.
    bool Flush(int32_t boundMilliseconds);
    Outcome Results() const;

    // The file's name without its folder and extension: year, month, day, underscore, hours, minutes,
    // seconds.
    static UString FileName(const UDateTime& time);
    // The whole file, byte for byte.
    static std::string CsvText(const Write& write);

    // The version caption the shell sets at start-up, written into every file's first line.
    static void SetVersionCaption(const UString& caption);
    static UString VersionCaption();

    SlowQueue Slow;
    FastQueue Fast;
    // The status page's disengagement recording (set for the run) and the graph page's pause.
    std::atomic<bool> RecordDisengagements{false};
    std::atomic<bool> GraphPaused{false};

private:
    // Writes one file and notes how it went; the writer's thread.
    void WriteOne(const Write& write);
    // Writes one file; false with the reason in error.
    static bool WriteFile(const Write& write, UString& file, UString& error);

    // The sampler's, guidance thread only.
    bool started_ = false;
    uint32_t slowTime_ = 0;
    uint32_t fastTime_ = 0;
    uint32_t activityTime_ = 0;
    bool activity_ = false;

    mutable std::mutex lock_; // the outcome's
    Outcome outcome_;
    // Last: going, it writes what still waits, before the members the writes use go.
    UWorkQueue writer_;
};
