// The sensor log: the CSV file byte for byte against a golden file, its name from the receiver's date, a
// second file of the same second beside the first, a failed write reported; the sample queues; the
// guidance cycle's sampling, the automatic write five seconds after the last disengagement and what
// counts as one, the graph's pause, and a sample taken from the thread's live objects.
#include "GuideMain.h"

#include "GuideFlags.h"
#include "Process.h"
#include "TempFolderTest.h"
#include "TestFiles.h"
#include "TimeSource.h"
#include "UClock.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFlushBound = 10000; // ms: the writer thread is real

// The samples of the golden file (tests/data/guidance/SensorLog.csv).
std::vector<DataItem> GoldenSamples() {
    // Fields that a sample below leaves unset keep what DataItem's constructor gives them, and the
    // golden file fixes those too. A new default in DataItem therefore changes the expected bytes.
    std::vector<DataItem> samples(3);
    // Neighbouring fields carry different values, such as controller words 1 to 6, so two swapped
    // columns show up as a difference in the text.
    DataItem& a = samples[0];
    a.Time = 1234567;
    a.VehiclePoint[0] = 604123.4564;
    a.VehiclePoint[1] = 5339876.1236;
    a.VehiclePoint[2] = 185.0004;
    a.Position[0] = 604121.25;
    a.Position[1] = 5339874.5;
    a.Position[2] = 184.75;
    a.Longitude = 16.4123456789;
    a.Latitude = 48.2012345678;
    // Both receiver blocks are filled by position. Moving a member of that struct shifts the
    // values without a compile error as long as the types still convert, and then the golden
    // comparison fails.
    a.Vehicle = {604123.9, 5339877.0, 230.125, 73015.5f, 1.1111f, -12.34f, 0.012f,
                 0.025f,   1.8f,      4,       1,        12,      7,       3};
    a.Implement = {604118.0, 5339870.0, 229.5, 73015.4f, 1.0f, 181.5f, 0.02f, 0.04f, 2.1f, 5, 2, 10, 5, 0};
    a.Status = DataItem::kEngaged;
    a.Speed = 1.1f;
    a.CourseHeading = 12.5f;
    a.Heading = 12.26f;
    a.XTrack = -0.0345f;
    a.HeadingError = 1.255f;
    a.YawRate = -0.75f;
    a.WheelDemand = -3.45f;
    a.WheelAngle = -2.125f;
    a.Valve = -1;
    a.Integral = 0.5f;
    a.Nav[DataItem::kNavPitch] = 1.5f;
    a.Nav[DataItem::kNavPitchAcceleration] = 1.25f;
    a.Nav[DataItem::kNavPitchRate] = -0.125f;
    a.Nav[DataItem::kNavPitchZero] = 0.0125f;
    a.Nav[DataItem::kNavStateYawRate] = -0.75f;
    a.Nav[DataItem::kNavYawZero] = 0.002f;
    a.Nav[DataItem::kNavRoll] = 7.0f; // not written
    a.SteeringDiagnostic = 22.0f;     // not written
    a.Flags = 0x81;
    a.Temperature = 41.5f;
    a.ImplementHeightError = 0.012;
    a.ImplementHeightDemand = 0.0;
    a.ImplementTilt = -0.5;
    a.ImplementTiltDemand = 0.25;
    a.ImplementSpeed = 1.0;
    for (uint16_t i = 0; i < 6; ++i)
        a.ControllerWords[i] = uint16_t(i + 1);

    // The second sample covers signs and limits: negative coordinates, headings close to 180 on
    // either side, and disengagement words, which the first sample leaves at their defaults.
    DataItem& b = samples[1];
    b.Time = 4294967;
    b.VehiclePoint[0] = -1.0;
    b.VehiclePoint[1] = -2.0005;
    b.Position[0] = -0.5;
    b.Position[1] = 0.25;
    b.Position[2] = -3.0;
    b.Longitude = -0.5;
    b.Latitude = -33.25;
    b.Vehicle = {-1.0, -2.0, 0.0, 5.0f, 0.0f, 179.96f, 9.999f, 99.5f, 0.0f, 0, 999, 0, 0, 0};
    b.Speed = -2.5f;
    b.CourseHeading = -179.95f;
    b.Heading = 180.0f;
    b.XTrack = 12.0f;
    b.HeadingError = -0.005f;
    b.YawRate = 15.0f;
    b.WheelDemand = 50.0f;
    b.Valve = 1;
    b.Integral = -1.0f;
    b.Nav[DataItem::kNavPitch] = -2.0f;
    b.Nav[DataItem::kNavPitchRate] = 0.5f;
    b.Nav[DataItem::kNavPitchZero] = -0.25f;
    b.Nav[DataItem::kNavStateYawRate] = 15.0f;
    b.Nav[DataItem::kNavYawZero] = -0.0125f;
    b.Flags = 0x1F;
    b.Temperature = -5.25f;
    b.DisengageControl = 0x00012345;
    b.DisengageState = 0x8000;
    b.DisengageModuleState = 0x0004;
    b.ImplementHeightError = -0.125;
    b.ImplementHeightDemand = 0.5;
    b.ImplementTilt = 3.5;
    b.ImplementTiltDemand = -1.0;
    b.ImplementSpeed = -2.5;
    // 65535 would come out as -1 if a controller word were printed as a signed 16-bit number.
    const uint16_t words[6] = {65535, 0, 256, 1, 4096, 7};
    std::copy(std::begin(words), std::end(words), b.ControllerWords);
    return samples; // the third all zero
}

// Builds the job that the file tests share. Folder is the program's folder, and the writer adds
// "Data" to it. Time alone decides the file name: 07:08:09.500 on 5 March 2024 gives
// 20240305_070809, without the milliseconds.
SensorLog::Write GoldenWrite(const UString& folder) {
    SensorLog::Write write;
    write.Folder = folder;
    write.Time = UDateTime(2024, 3, 5, 7, 8, 9, 500);
    write.Left = -3000;
    write.Zero = 12;
    write.Right = 3100;
    write.AntennaHeight = 2.5;
    write.Caption = UString("Ordanix 4.2 (test)");
    write.Samples = GoldenSamples();
    return write;
}

// The comparison is byte for byte, line ends included, so an editor or checkout that converts the
// line ends of the golden file makes the test fail.
std::string Golden() {
    return ReadBytes(std::filesystem::path(TestDataDir()) / "guidance" / "SensorLog.csv");
}

// The files of a folder, by name.
std::set<std::string> FilesIn(const std::filesystem::path& folder) {
    // With the error code a missing folder gives an empty set instead of an exception. Tests that
    // delete "Data" rely on this to read "no folder yet" as "no files yet".
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// Counts line ends, so the header line is included: n samples give n + 1, and a log without
// samples gives 1.
size_t Lines(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// Uses a SensorLog on its own, without the guidance cycle. Jobs are handed over with Queue and
// written by another thread, so each test waits in Flush before it looks at the folder or at
// Results.
class SensorLogFile : public TempFolderTest {
protected:
    UString Folder() const { return UString(dir_.c_str()); }
    std::filesystem::path Data() const { return dir_ / "Data"; }

    SensorLog log_;
};

TEST_F(SensorLogFile, TheHeaderAndRowsAreWrittenByteForByte) {
    const std::string golden = Golden();
    // Without this check, an empty golden text and an empty result would compare as equal.
    ASSERT_FALSE(golden.empty());
    // The text is checked first without any file, so a fault in the formatting can be told apart
    // from one in the writer.
    EXPECT_EQ(SensorLog::CsvText(GoldenWrite(Folder())), golden);
    // Through the writer: into the program's "Data" folder, made when missing.
    ASSERT_TRUE(log_.Queue(GoldenWrite(Folder())));
    ASSERT_TRUE(log_.Flush(kFlushBound));
    EXPECT_EQ(ReadBytes(Data() / "20240305_070809.csv"), golden);
    const SensorLog::Outcome outcome = log_.Results();
    EXPECT_EQ(outcome.Written, 1u);
    EXPECT_EQ(outcome.Failed, 0u);
    EXPECT_EQ(std::string(outcome.LastFile.NarrowText()), (Data() / "20240305_070809.csv").string());
}

// Queues three jobs with the same time but 3, 1 and 0 samples. The differing lengths show which
// job went into which file: the first keeps the plain name, the later ones get _2 and _3 in the
// order of queuing, and none overwrites another.
TEST_F(SensorLogFile, LogsOfTheSameSecondKeepApart) {
    for (size_t samples : {3u, 1u, 0u}) {
        SensorLog::Write write = GoldenWrite(Folder());
        write.Samples.resize(samples);
        ASSERT_TRUE(log_.Queue(std::move(write)));
    }
    ASSERT_TRUE(log_.Flush(kFlushBound));
    EXPECT_EQ(FilesIn(Data()), (std::set<std::string>{"20240305_070809.csv", "20240305_070809_2.csv",
                                                      "20240305_070809_3.csv"}));
    EXPECT_EQ(ReadBytes(Data() / "20240305_070809.csv"), Golden());
    EXPECT_EQ(Lines(ReadBytes(Data() / "20240305_070809_2.csv")), 2u);
    EXPECT_EQ(Lines(ReadBytes(Data() / "20240305_070809_3.csv")), 1u);
}

TEST_F(SensorLogFile, AWriteThatFailsIsReported) {
    // "Data" is a file: the folder cannot be made.
    WriteBytes(Data(), "not a folder");
    // Queue still answers true here. The folder is made later by the writer, so this kind of
    // failure appears in Results and not in the return value.
    ASSERT_TRUE(log_.Queue(GoldenWrite(Folder())));
    ASSERT_TRUE(log_.Flush(kFlushBound));
    SensorLog::Outcome outcome = log_.Results();
    EXPECT_EQ(outcome.Written, 0u);
    EXPECT_EQ(outcome.Failed, 1u);
    EXPECT_FALSE(outcome.LastError.IsEmpty());
    EXPECT_EQ(ReadBytes(Data()), "not a folder");
    // Without a program folder nothing is handed over.
    EXPECT_FALSE(log_.Queue(GoldenWrite(UString())));
    // The refused job counts as a failure at once, with no Flush in between: one from the writer
    // before, one from here.
    EXPECT_EQ(log_.Results().Failed, 2u);
}

TEST(SensorLogName, YearMonthDayUnderscoreHoursMinutesSeconds) {
    // Single digits are padded to two, and 999 ms are cut off, not rounded up to second 10.
    EXPECT_EQ(std::string(SensorLog::FileName(UDateTime(2024, 3, 5, 7, 8, 9, 999)).NarrowText()),
              "20240305_070809");
    EXPECT_EQ(std::string(SensorLog::FileName(UDateTime(2031, 12, 31, 23, 59, 58, 0)).NarrowText()),
              "20311231_235958");
    // Nonsense from a receiver makes digits, never a path.
    EXPECT_EQ(std::string(SensorLog::FileName(UDateTime(2000, 0, 0, -1, 0, 0, 0)).NarrowText()),
              "20000000_000000");
}

TEST(SensorLogQueue, KeepsTheNewestSamplesInOrder) {
    SensorLog log;
    // The block is longer than the queue itself, and each Time equals its index, so the time read
    // back tells which samples survived.
    std::vector<DataItem> block(SensorLog::kSlowCapacity + 100);
    for (uint32_t i = 0; i < block.size(); ++i)
        block[i].Time = i;
    EXPECT_FALSE(log.Slow.PushSamples(block.data(), 0));
    ASSERT_TRUE(log.Slow.PushSamples(block.data(), 10));
    // With the ten from before, kSlowCapacity + 110 samples have been pushed. The oldest 110 go:
    // those ten and the block's first hundred, which leaves Time 100 at index 0.
    ASSERT_TRUE(log.Slow.PushSamples(block.data(), uint32_t(block.size())));
    ASSERT_EQ(log.Slow.SampleCount(), SensorLog::kSlowCapacity);
    DataItem sample;
    ASSERT_TRUE(log.Slow.SampleAt(0, sample));
    EXPECT_EQ(sample.Time, 100u);
    ASSERT_TRUE(log.Slow.SampleAt(SensorLog::kSlowCapacity - 1, sample));
    EXPECT_EQ(sample.Time, block.size() - 1);
    EXPECT_FALSE(log.Slow.SampleAt(SensorLog::kSlowCapacity, sample));
    const std::vector<DataItem> all = log.Slow.Samples();
    ASSERT_EQ(all.size(), SensorLog::kSlowCapacity);
    EXPECT_EQ(all[1].Time, 101u);
    EXPECT_EQ(log.Slow.SampleCount(), SensorLog::kSlowCapacity); // a copy empties nothing
}

// The guidance cycle on the test's thread, on the fake clock, with the program folder in a temporary one.
class SensorLogCycle : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The log's folder is found from the program's path, so this must be in place before a log
        // is written. The override outlives the fixture object, which is why TearDown takes it
        // back.
        platform::SetExecutablePathOverride((dir_ / "ordanix").string());
        clock_.SetMonotonicMicroseconds(100000000);
        modes_.Simulate(true);
        main_ = std::make_unique<GuideMain>();
        // Sample counts in the tests start after this cycle: 100 further cycles give 100 fast
        // samples, not 101.
        Thread().Cycle();
    }
    void TearDown() override {
        // The engine goes first, while its folder and the path override are still there.
        main_.reset();
        platform::SetExecutablePathOverride("");
        TempFolderTest::TearDown();
    }

    // The thread is not started in these tests; they call Cycle themselves. That is why they can
    // read and set its live objects between cycles without a lock.
    GuideThread& Thread() { return main_->Thread(); }
    SensorLog& Log() { return Thread().Log(); }
    VehicleState& Vehicle() { return Thread().VehicleNode().State(); }
    std::filesystem::path Data() const { return dir_ / "Data"; }

    // Cycles 20 ms apart for a time.
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest cycle, so that a product such as 0.99999 from a
        // difference of two times still gives one cycle. The clock moves before each cycle, so
        // each one sees a new time.
        for (int i = int(seconds * 50 + 0.5); i > 0; --i) {
            clock_.Advance(20000);
            Thread().Cycle();
        }
    }
    // The files written so far.
    std::set<std::string> Files() {
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a set.
        EXPECT_TRUE(Log().Flush(kFlushBound));
        return FilesIn(Data());
    }

    // The order matters: the clock is declared before the object that installs it and before the
    // engine, so it is destroyed after both.
    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    RunModes modes_;
    std::unique_ptr<GuideMain> main_;
};

TEST_F(SensorLogCycle, SamplesEvery20And100MillisecondsAndTheFileHoldsTheSlowOnes) {
    // 2 s are 100 cycles: one fast sample in each, one slow sample in every fifth. The file then
    // has 20 rows and the header, 21 lines.
    Run(2.0);
    EXPECT_EQ(Log().Fast.SampleCount(), 100u);
    EXPECT_EQ(Log().Slow.SampleCount(), 20u);
    ASSERT_TRUE(Thread().WriteLogCsv());
    const std::set<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Lines(ReadBytes(Data() / *files.begin())), 21u);
    // The queue keeps its samples after a write.
    EXPECT_EQ(Log().Slow.SampleCount(), 20u);
    // A paused graph gets nothing new; the file goes on.
    Log().GraphPaused = true;
    // The slow queue grows by ten during the pause while the fast one stands still. Afterwards 0.1
    // s adds just five fast samples, so the paused second is not made up for.
    Run(1.0);
    EXPECT_EQ(Log().Fast.SampleCount(), 100u);
    EXPECT_EQ(Log().Slow.SampleCount(), 30u);
    Log().GraphPaused = false;
    Run(0.1);
    EXPECT_EQ(Log().Fast.SampleCount(), 105u);
}

TEST_F(SensorLogCycle, TheFileIsNamedAfterTheTimeReceiversDate) {
    struct Case {
        const char* name;
        int16_t year; // as the receiver gives it
        bool implementOnly;
        const char* file;
    } cases[] = {
        {"the year from 2000", 24, false, "20240305_070809.csv"},
        {"a year in full", 2026, false, "20260305_070809.csv"},
        {"the implement's receiver when only it has a port", 25, true, "20250102_030405.csv"},
    };
    GuideData& data = main_->Data();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Data());
        // A port number of 0 stands for a receiver without a port. The two receivers get different
        // dates below, so the file name reveals which one was asked.
        data.Ports.At(0).settings = UCommPortSetup(c.implementOnly ? 0 : 7, 115200);
        data.Ports.At(1).settings = UCommPortSetup(c.implementOnly ? 8 : 0, 115200);
        // The ports were changed in the façade's data; the thread works on its own settings and
        // sees the change after this hand-over.
        Thread().ExchangeSettings(GuideThread::Direction::IntoThread);
        Thread().Receiver(0)->utc = UDateTime(c.year, 3, 5, 7, 8, 9, 250);
        Thread().Receiver(1)->utc = UDateTime(c.year, 1, 2, 3, 4, 5, 0);
        ASSERT_TRUE(Thread().WriteLogCsv());
        EXPECT_EQ(Files(), std::set<std::string>{c.file});
    }
}

// Each case checks both sides of the five seconds and then that no second file follows. In the
// last case the gaps between disengagements are 2.5 s and 4.5 s, so each one restarts the wait and
// a single file is written after the third.
TEST_F(SensorLogCycle, TheAutomaticWriteFollowsTheLastDisengagementByFiveSeconds) {
    Log().RecordDisengagements = true;
    struct Case {
        const char* name;
        std::vector<double> at; // seconds from now, one disengagement each
        uint16_t state;
        uint32_t control;
        bool written;
    } cases[] = {
        {"reason word 1 alone", {0.5}, 0x0001, 0, false},
        {"the link fault", {0.5}, VehicleState::kLinkLost, 0, true},
        {"another bit with bit 0", {0.5}, 0x0003, 0, true},
        {"the 32-bit word", {0.5}, 0, 0x00000100, true},
        {"three within five seconds", {0.5, 3.0, 7.5}, VehicleState::kLinkLost, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file, so that a count of one belongs to this case.
        std::filesystem::remove_all(Data());
        double now = 0;
        for (double at : c.at) {
            Run(at - now);
            now = at;
            // Set between two cycles, as a driver or the engine would leave them; the single cycle
            // that follows takes them.
            Vehicle().DisengageState = c.state;
            Vehicle().DisengageControl = c.control;
            Run(0.02);
            now += 0.02;
            // Sampled and cleared.
            EXPECT_EQ(Vehicle().DisengageState, 0);
            EXPECT_EQ(Vehicle().DisengageControl, 0u);
        }
        // Counted from the cycle that took the disengagement, this ends at 4.94 s, still too
        // early. The next 0.1 s brings it to 5.04 s, when the file must be there.
        Run(4.94);
        EXPECT_TRUE(Files().empty());
        Run(0.1);
        EXPECT_EQ(Files().size(), c.written ? 1u : 0u);
        Run(6.0);
        EXPECT_EQ(Files().size(), c.written ? 1u : 0u);
    }
    // Without the status page's recording nothing is written.
    std::filesystem::remove_all(Data());
    Log().RecordDisengagements = false;
    Vehicle().DisengageState = VehicleState::kLinkLost;
    Run(6.0);
    EXPECT_TRUE(Files().empty());
}

TEST_F(SensorLogCycle, ASampleTakesTheLiveValuesAndTheReasonsOnce) {
    GuideNode_Vehicle& node = Thread().VehicleNode();
    GPS::OEM& receiver = *Thread().Receiver(0);
    receiver.utc = UDateTime(24, 6, 1, 13, 45, 7, 300);
    receiver.grid.course = UDegree(100);
    receiver.grid.speed = 2.5;
    receiver.quality = 4;
    receiver.sigma = UVector::Coord3(0.01, 0.02, 0.03);
    receiver.dop = UVector::Coord3(0.6, 0.6, 0.8);
    receiver.satellites.usedGps = 9;
    receiver.radios.At(0).age = 2.7;
    node.Guide.TrackerA.SegmentHeading = UDegree(-90);
    node.Engage(true, false);
    VehicleState& s = node.State();
    s.StatusFlags = 0x05;
    s.DisengageState = 0x8001;
    s.DisengageModuleState = 0x0002;
    s.DisengageControl = 0x10;
    s.Measured.Angle = 3.0;
    node.Guide.Integral = 0.5;

    DataItem d;
    Thread().FillSample(d);
    // 100000 here: SetUp put the clock at 100 s and this test does not move it.
    EXPECT_EQ(d.Time, uint32_t(clock_.MonotonicMicroseconds() / 1000));
    EXPECT_EQ(d.Status, DataItem::kEngaged);
    // The time of day is written as digits, hhmmss: 13 * 10000 + 45 * 100 + 7.3 = 134507.3.
    EXPECT_FLOAT_EQ(d.Vehicle.Time, 134507.3f);
    EXPECT_FLOAT_EQ(d.Vehicle.Heading, -170.0f); // 100 - (-90), wrapped
    EXPECT_FLOAT_EQ(d.Vehicle.Speed, 2.5f);
    // The root of 0.6² + 0.8² is 1.0, so one horizontal value goes in with the vertical one. All
    // three together would give about 1.17.
    EXPECT_FLOAT_EQ(d.Vehicle.Pdop, 1.0f);
    EXPECT_FLOAT_EQ(d.Vehicle.VAccuracy, 0.03f);
    // The radio's age of 2.7 is cut to whole units, not rounded to 3.
    EXPECT_EQ(d.Vehicle.RadioLatency, 2);
    EXPECT_EQ(d.Vehicle.SatsGps, 9);
    // The measured angle less the guidance integral: 3.0 - 0.5 = 2.5.
    EXPECT_FLOAT_EQ(d.WheelAngle, 2.5f);
    EXPECT_EQ(d.Flags, 0x05);
    EXPECT_EQ(d.DisengageState, 0x8001);
    EXPECT_EQ(d.DisengageModuleState, 0x0002);
    EXPECT_EQ(d.DisengageControl, 0x10u);
    // Taking a sample clears the reasons in the vehicle's state, so one disengagement appears in
    // one sample and is not counted again by the next.
    EXPECT_EQ(s.DisengageState, 0);
    EXPECT_EQ(s.DisengageModuleState, 0);
    EXPECT_EQ(s.DisengageControl, 0u);
    // The same item is filled again, so the reason left in it from the first call must be
    // overwritten with zero.
    Thread().FillSample(d);
    EXPECT_EQ(d.DisengageState, 0);
    // The file's first line: the thread's own steering calibration and the version caption.
    node.Setup().Sensor.Left.Value = -2500.7;
    node.Setup().Sensor.Zero.Value = 40000; // beyond 16 bits: taken as such
    node.Setup().Sensor.Right.Value = 2600.9;
    SensorLog::SetVersionCaption(UString("Ordanix 9"));
    ASSERT_TRUE(Thread().WriteLogCsv());
    // The caption is static and would carry over into later tests. It can be reset before the
    // Flush in Files because the job already carries its own caption.
    SensorLog::SetVersionCaption(UString());
    const std::set<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(*files.begin(), "20240601_134507.csv");
    const std::string text = ReadBytes(Data() / *files.begin());
    EXPECT_NE(text.find("Out2,-2500,-25536,2600;Ordanix 9\r\n"), std::string::npos);
}

} // namespace
