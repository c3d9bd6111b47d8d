// The receiver poll on a pseudo-terminal: the line reader, the reading of every waiting line with its
// bound, presence, the watchdog with its log, and the adequacy rules.
#include "GPSOEM.h"
#include "NmeaText.h"
#include "PortMap.h"
#include "Process.h"
#include "UPlatform.h"
#include "PseudoTerminal.h"
#include "TempFolderTest.h"
#include "TestFiles.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Puts quality and satellites into the two GGA fields that the adequacy cases vary and keeps
// everything else fixed. The text has no line ending, so callers add "\r" when it goes through the
// port and pass it as it is for replay. Its last character belongs to the checksum, which the
// bad-checksum lines rely on.
std::string Gga(unsigned quality, unsigned satellites = 12) {
    return Nmea("GPGGA,120000.00,4000.0,N,09000.0,W," + std::to_string(quality) + "," +
                std::to_string(satellites) + ",0.8,30.0,M,40.0,M,,");
}

// Counts the lines the receiver is given and what the port open asks of it.
class CountingOEM : public GPS::OEM {
public:
    uint16_t ParseSentence(char* line, uint16_t zone) override {
        // The copy is taken before the base parser gets the mutable buffer, so the tests compare
        // what the line reader delivered, whatever parsing does to the buffer.
        lines.push_back(line);
        return OEM::ParseSentence(line, zone);
    }
    bool EndSession() override {
        // Stands in for the base method and reports success, so the count rises with each call and
        // the tests can tell a new session from a mere change of settings.
        ++sessions;
        return true;
    }
    std::vector<std::string> lines;
    int sessions = 0;
};

// Joins a receiver to a real port object on a pseudo-terminal, with a fake clock, so bytes travel
// the true path while time moves only when a test advances it.
class ReceiverTest : public TempFolderTest {
protected:
    static constexpr uint8_t PortNumber = 9;

    void SetUp() override {
        TempFolderTest::SetUp();
        ASSERT_FALSE(pty_.Path().empty());
        // The receiver only knows port numbers; this entry leads number 9 to the pseudo-terminal.
        // It has to be there before the first poll, which opens the port.
        map_.Set(PortNumber, pty_.Path());
        // Points the program's path into the test's own folder, which is where Log() looks for the
        // time-out file.
        platform::SetExecutablePathOverride((dir_ / "ordanix").string());
        platform::CalendarTime utc;
        utc.Year = 2024;
        utc.Month = 3;
        utc.Day = 5;
        utc.Hour = 10;
        utc.Minute = 20;
        utc.Second = 30;
        clock_.SetUtc(utc);
        // Starts at 100 s. Advance moves this and the UTC time together, so 10 s later the log
        // shows 10:20:40.
        clock_.SetMonotonicMicroseconds(100000000);
        receiver_.Type = 0;
        receiver_.AllowFloat = 1;
        // The limit for the deviation: the adequacy cases accept 0.5 and reject 0.5001.
        receiver_.X = 0.5;
        port_.settings = UCommPortSetup(PortNumber, 115200);
        receiver_.SetPort(&port_);
    }
    void TearDown() override {
        port_.Close();
        platform::SetExecutablePathOverride("");
        TempFolderTest::TearDown();
    }

    // Sends bytes and waits until the port's ring holds all of them.
    void Arrive(const std::string& bytes) {
        // Taken before sending, so the wait covers just the new bytes even if older ones are still
        // unread. Without the wait a poll could see half a burst and the expected results would
        // depend on timing. A failed ASSERT here leaves only this helper, not the calling test.
        const uint32_t before = port_.BytesAvailable();
        pty_.Send(bytes);
        ASSERT_TRUE(Eventually([&] { return port_.BytesAvailable() >= before + bytes.size(); }));
    }
    void OpenPort() {
        // Opening is a side effect of polling: the first poll finds no line, returns 0 and leaves
        // the port open. Arrive needs this done first.
        EXPECT_EQ(receiver_.Poll(0, UString()), 0);
        ASSERT_TRUE(port_.IsOpen());
    }
    // The guidance cycle's reading: polls until 0 or the limit status.
    std::vector<uint16_t> Cycle() {
        std::vector<uint16_t> results;
        for (;;) {
            const uint16_t result = receiver_.Poll(0, UString());
            // The closing status is stored too, so a cycle with 20 updates yields 21 entries.
            results.push_back(result);
            if (result == 0 || result == GPS::Receiver::PollLimitReached) return results;
        }
    }
    std::string Log() const {
        // The flush comes first so that the read sees finished entries. It is an EXPECT because
        // ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(FlushTimeoutLogs(10000));
        return ReadBytes(dir_ / "Log" / "OrdanixTimeout_GPS.txt");
    }

    // Declaration order matters: members are destroyed in reverse, so each scoped installer goes
    // before the map or clock it refers to, and the receiver before its port.
    Pty pty_;
    platform::PortMap map_;
    platform::ScopedPortMap installedMap_{map_};
    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installedClock_{clock_};
    GPS::Port port_;
    CountingOEM receiver_;
};

TEST_F(ReceiverTest, LinesAreAssembledFromFragments) {
    OpenPort();
    EXPECT_EQ(receiver_.sessions, 1);
    const std::string gga = Gga(4);
    const std::string zda = Nmea("GPZDA,081411.000,05,03,2024,,");
    // The first 20 characters have no "\r", so the poll returns 0 and the fragment must survive
    // until the rest arrives.
    Arrive("\n" + gga.substr(0, 20));
    EXPECT_EQ(receiver_.Poll(0, UString()), 0);
    EXPECT_TRUE(receiver_.lines.empty());
    Arrive(gga.substr(20) + "\r\n" + zda.substr(0, 7) + "{~}" + zda.substr(7) + "\r");
    // One poll stops at the first line that gives an update, so the second sentence, already
    // waiting, needs a poll of its own.
    EXPECT_EQ(receiver_.Poll(0, UString()), 0x0153);
    EXPECT_EQ(receiver_.Poll(0, UString()), 0x0020); // the line feed went, and so did "{~}"
    ASSERT_EQ(receiver_.lines.size(), 2u);
    EXPECT_EQ(receiver_.lines[0], gga);
    EXPECT_EQ(receiver_.lines[1], zda);
    EXPECT_EQ(receiver_.present, 1);
    EXPECT_EQ(receiver_.sessions, 1);
}

TEST_F(ReceiverTest, ALongLineIsCutIntoPiecesOf600) {
    OpenPort();
    // 1300 characters give 600 + 600 + 100. The first two pieces end at the size limit, the last
    // at the "\r". None is an update, so a single poll goes through all three and returns 0.
    Arrive(std::string(1300, 'A') + "\r");
    const std::vector<uint16_t> results = Cycle();
    ASSERT_EQ(receiver_.lines.size(), 3u);
    EXPECT_EQ(receiver_.lines[0].size(), 600u);
    EXPECT_EQ(receiver_.lines[1].size(), 600u);
    EXPECT_EQ(receiver_.lines[2].size(), 100u);
    EXPECT_EQ(results, std::vector<uint16_t>{0});
}

// Lines without an update must not leave the rest waiting for the next cycle.
TEST_F(ReceiverTest, OneCycleReadsEveryWaitingLine) {
    OpenPort();
    std::string badChecksum = Gga(4);
    // Swaps the last digit for one that is sure to differ, so the checksum cannot match by chance.
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    std::string burst;
    for (int i = 0; i < 20; ++i) {
        burst += "$PSTI,030,120000.000,A*00\r\n"; // not known: no update
        burst += badChecksum + "\r\n";
        burst += Gga(4) + "\r\n";
    }
    Arrive(burst);
    const std::vector<uint16_t> results = Cycle();
    // 20 rounds of three lines make 60 lines, of which only the 20 good ones return a result; the
    // final 0 makes 21.
    EXPECT_EQ(results.size(), 21u);
    EXPECT_EQ(results.front(), 0x0153);
    EXPECT_EQ(results.back(), 0);
    EXPECT_EQ(receiver_.lines.size(), 60u);
    EXPECT_EQ(port_.BytesAvailable(), 0u);
}

TEST_F(ReceiverTest, AFloodEndsTheCycleAtTheBound) {
    OpenPort();
    std::string flood;
    const uint32_t total = GPS::Receiver::MaxLinesPerCycle + 50;
    for (uint32_t i = 0; i < total; ++i)
        flood += "$PSTI,030*00\r";
    Arrive(flood);
    // No line here is an update, so the bound is reached inside one poll and the cycle has a
    // single result. The 50 lines left over stay in the port for the next cycle.
    EXPECT_EQ(Cycle(), std::vector<uint16_t>{GPS::Receiver::PollLimitReached});
    EXPECT_EQ(receiver_.lines.size(), GPS::Receiver::MaxLinesPerCycle);
    EXPECT_EQ(Cycle(), std::vector<uint16_t>{0}); // the next cycle reads the rest
    EXPECT_EQ(receiver_.lines.size(), total);
}

TEST_F(ReceiverTest, PresenceFallsAndTheWatchdogLogsAndReopens) {
    OpenPort();
    Arrive(Gga(4) + "\r");
    Cycle();
    EXPECT_EQ(receiver_.present, 1);
    EXPECT_EQ(receiver_.adequate, 1);
    EXPECT_TRUE(receiver_.GetStatusText().IsEmpty());
    EXPECT_TRUE(receiver_.IsValid(false));

    // 1.499 s after the last line presence still holds; the next millisecond makes 1.5 s and it
    // falls, so the boundary itself counts as expired.
    clock_.Advance(1499000);
    Cycle();
    EXPECT_EQ(receiver_.present, 1);
    clock_.Advance(1000);
    Cycle();
    EXPECT_EQ(receiver_.present, 0);
    EXPECT_EQ(receiver_.adequate, 0);
    EXPECT_STREQ(receiver_.GetStatusText().NarrowText(), "No GPS");
    EXPECT_FALSE(receiver_.IsValid(true));

    // 1.5 s + 8.499 s = 9.999 s, one millisecond short of the watchdog's period.
    clock_.Advance(8499000);
    Cycle();
    EXPECT_TRUE(Log().empty());
    clock_.Advance(1000); // 10 s after the last line
    Cycle();
    EXPECT_EQ(Log(), "2024/03/05 10:20:40\r\n10.000s\r\n");
    EXPECT_FALSE(port_.IsOpen());
    EXPECT_STREQ(receiver_.GetStatusText().NarrowText(), "GPS COM Error");

    clock_.Advance(10000000);
    Cycle(); // opens the port again, and 10 s have passed once more
    // Only the newer entry is expected, so the file holds the latest time-out rather than a
    // growing list.
    EXPECT_EQ(Log(), "2024/03/05 10:20:50\r\n10.000s\r\n");
    Cycle();
    EXPECT_TRUE(port_.IsOpen());
    EXPECT_EQ(receiver_.sessions, 3); // opened after each time-out
    Arrive(Gga(4) + "\r");
    EXPECT_EQ(Cycle().front(), 0x0153);
    EXPECT_EQ(receiver_.present, 1);
}

TEST_F(ReceiverTest, APortOfZeroIsAComErrorAndLogsOnlyAfter10Seconds) {
    port_.settings = UCommPortSetup(0, 115200);
    receiver_.Poll(0, UString());
    EXPECT_STREQ(receiver_.GetStatusText().NarrowText(), "GPS COM Error");
    // No line has arrived in this test, yet the same limit applies: nothing at 9.999 s, an entry
    // at 10 s.
    clock_.Advance(9999000);
    receiver_.Poll(0, UString());
    EXPECT_TRUE(Log().empty());
    clock_.Advance(1000);
    receiver_.Poll(0, UString());
    EXPECT_EQ(Log(), "2024/03/05 10:20:40\r\n10.000s\r\n");
}

TEST_F(ReceiverTest, AReplayTextIsParsedWithThePortClosed) {
    port_.settings = UCommPortSetup(0, 115200);
    EXPECT_EQ(receiver_.Poll(0, UString(Gga(4).c_str())), 0x0153);
    EXPECT_FALSE(port_.IsOpen());
    EXPECT_EQ(receiver_.present, 1);
    EXPECT_EQ(receiver_.adequate, 1);
    EXPECT_EQ(receiver_.Poll(0, UString("$PSTI,1*00")), 0); // a replay line without update is just that

    // Without SetPort even a good replay line gives 0 and the error status; a port object must be
    // bound, though it need not be open.
    GPS::OEM unbound;
    EXPECT_EQ(unbound.Poll(0, UString(Gga(4).c_str())), 0);
    EXPECT_STREQ(unbound.GetStatusText().NarrowText(), "GPS COM Error");
}

TEST_F(ReceiverTest, AChangedPortSettingReopensThePort) {
    OpenPort();
    port_.settings.Baud = 38400;
    receiver_.Poll(0, UString());
    EXPECT_TRUE(port_.IsOpen());
    EXPECT_EQ(port_.GetBaud(), 38400u);
    EXPECT_EQ(receiver_.sessions, 1); // open before the poll and after it: no new session
}

// ---- adequacy ----

struct Step {
    uint32_t afterMs; // since the step before
    unsigned quality;
    unsigned satellites;
    double sigma;
    bool adequate;
};

// The steps of a case run in order on one receiver, so a step's result can depend on the lines
// before it.
struct AdequacyCase {
    const char* name;
    uint8_t allowFloat;
    double time;
    int32_t type;
    int32_t mode;
    std::vector<Step> steps;
};

TEST_F(ReceiverTest, AdequacyRules) {
    // The hold counts from the last good line, not the last line. In the float case the steps fall
    // at 500, 1000, 1500 and 1999 ms, all held, and at 2000 ms it ends. Too few satellites or too
    // large a deviation end adequacy at once, 100 ms after a good line.
    const AdequacyCase cases[] = {
        {"fixed RTK is adequate from the first line",
         0,
         2.0,
         0,
         1,
         {{0, 4, 12, 0.02, true}, {200, 4, 12, 0.02, true}, {3000, 4, 12, 0.02, true}}},
        {"a float fix holds for Time after the last fixed line, then falls while lines keep coming",
         0,
         2.0,
         0,
         1,
         {{0, 4, 12, 0.02, true},
          {500, 5, 12, 0.02, true},
          {500, 5, 12, 0.02, true},
          {500, 5, 12, 0.02, true},
          {499, 5, 12, 0.02, true},
          {1, 5, 12, 0.02, false},
          {500, 5, 12, 0.02, false},
          {500, 4, 12, 0.02, true}}},
        {"a poor fix never makes the receiver adequate",
         0,
         2.0,
         0,
         1,
         {{0, 5, 12, 0.02, false}, {100, 5, 12, 0.02, false}, {3000, 1, 12, 0.02, false}}},
        {"a hold of 0.2 s or less is none",
         0,
         0.2,
         0,
         1,
         {{0, 4, 12, 0.02, true}, {100, 5, 12, 0.02, false}, {100, 4, 12, 0.02, true}}},
        {"float allowed: differential is enough, a GPS fix holds",
         1,
         2.0,
         0,
         1,
         {{0, 2, 12, 0.02, true}, {100, 1, 12, 0.02, true}, {1900, 1, 12, 0.02, false}}},
        {"too few satellites", 1, 2.0, 0, 1, {{0, 4, 12, 0.02, true}, {100, 4, 3, 0.02, false}}},
        {"a deviation equal to the limit is adequate, above it is not",
         1,
         2.0,
         0,
         1,
         {{0, 4, 12, 0.5, true}, {100, 4, 12, 0.5001, false}}},
        {"Topcon in the Omnistar mode needs at least differential",
         1,
         2.0,
         1,
         4,
         {{0, 4, 12, 0.02, true}, {100, 1, 12, 0.02, false}}},
        {"as engaged counts as float allowed", 2, 2.0, 0, 1, {{0, 5, 12, 0.02, true}}},
    };
    port_.settings = UCommPortSetup(0, 115200);
    for (const AdequacyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new receiver for each case keeps a hold from leaking into the next. The clock runs on,
        // which does no harm as the steps are relative.
        GPS::OEM r;
        r.SetPort(&port_);
        r.Type = c.type;
        r.Mode = c.mode;
        r.AllowFloat = c.allowFloat;
        r.Time = c.time;
        r.X = 0.5;
        r.Satellites = 4;
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(index++);
            // Widened before the multiplication, which turns milliseconds into microseconds.
            clock_.Advance(uint64_t{step.afterMs} * 1000u);
            // Set before the poll, because adequacy is judged during it.
            r.sigma.x = step.sigma;
            r.Poll(0, UString(Gga(step.quality, step.satellites).c_str()));
            EXPECT_EQ(r.adequate, step.adequate ? 1 : 0);
            if (step.adequate) {
                EXPECT_EQ(r.wasAdequate, 1);
            }
        }
    }
    GPS::Receiver r;
    // Values 1 and 2 lower the required quality to 2; 0 and 3 both give 17, so a value beyond the
    // known ones is as strict as no float.
    const std::pair<uint8_t, uint8_t> required[] = {{0, 17}, {1, 2}, {2, 2}, {3, 17}};
    for (const auto& [allowFloat, quality] : required) {
        r.AllowFloat = allowFloat;
        EXPECT_EQ(r.RequiredQuality(), quality);
    }
}

} // namespace
