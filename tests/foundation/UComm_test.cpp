/*
 * Exercises the serial port class end to end, with a pseudo-terminal as the device and a port map
 * that leads a port number to it. Bytes sent from the far end are picked up by a reader thread,
 * which feeds the ring, the callback and the monitor, while the test thread reads, writes and
 * closes. Tests therefore wait for a visible effect, such as a byte count, before they go on.
 * Where time matters, a fake clock moved by a message pump or a recording sleeper replaces real
 * waiting. The port table is shared by the whole process, so each test has to leave its entries
 * free.
 */
#include "MessagePump.h"
#include "PortMap.h"
#include "PseudoTerminal.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UComm.h"
#include "UDeviceTerminal.h"
#include "UItem.h"
#include "UPlatform.h"

#include "PseudoTerminal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Upper limit in real time for waits on the reader thread. It is reached only when something
// expected does not happen, so a passing test does not pay for it.
constexpr auto Bound = 5s;

// A traffic monitor that records what it is told.
class Recorder : public UDeviceTerminal {
public:
    // Detaching here, and not only in a base destructor, matters: by the time a base destructor
    // runs, the lock and the strings below are gone, while the reader thread might still be
    // delivering.
    ~Recorder() override { Detach(); }

    void Received(const uint8_t* data, uint32_t length) override {
        std::lock_guard<std::mutex> guard(lock_);
        received_.append(reinterpret_cast<const char*>(data), length);
        changed_.notify_all();
    }
    // Block writes arrive here too, because the base class hands a written block on byte by byte.
    // Nothing waits for written text, so there is no notify.
    void WrittenByte(uint8_t byte) override {
        std::lock_guard<std::mutex> guard(lock_);
        written_.push_back(static_cast<char>(byte));
    }
    void LineStateChanged() override {
        std::lock_guard<std::mutex> guard(lock_);
        ++lineStates_;
        changed_.notify_all();
    }

    // The predicate is checked under the lock before sleeping, so bytes that came in before the
    // call count as well. False means the limit passed first.
    bool WaitReceived(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, Bound, [&] { return received_.size() >= count; });
    }
    bool WaitLineStates(int count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, Bound, [&] { return lineStates_ >= count; });
    }
    std::string WrittenText() {
        std::lock_guard<std::mutex> guard(lock_);
        return written_;
    }
    size_t ReceivedCount() {
        std::lock_guard<std::mutex> guard(lock_);
        return received_.size();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::string received_;
    std::string written_;
    int lineStates_ = 0;
};

// Takes only blocks; a single byte reaches it as a block of one through the base class.
class Collector : public UCommCallback {
public:
    void OnReceive(const uint8_t* data, uint32_t length) override {
        std::lock_guard<std::mutex> guard(lock_);
        data_.append(reinterpret_cast<const char*>(data), length);
        arrived_.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        return arrived_.wait_for(guard, Bound, [&] { return data_.size() >= count; });
    }
    std::string Data() {
        std::lock_guard<std::mutex> guard(lock_);
        return data_;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::string data_;
};

// Each window-message pass moves the fake clock on, so waits that poll end by the clock alone.
class ClockPump : public platform::MessagePump {
public:
    ClockPump(platform::FakeTimeSource& clock, uint32_t stepMilliseconds)
        : clock_(clock), step_(stepMilliseconds) {}
    void ProcessPending() override {
        ++calls;
        // The clock moves before the hook runs, so on call n the hook sees n steps already passed.
        // The product is widened to 64 bits before the clock gets it in microseconds.
        clock_.Advance(uint64_t{step_} * 1000u);
        if (onCall) onCall(calls);
    }
    int calls = 0;
    std::function<void(int)> onCall;

private:
    platform::FakeTimeSource& clock_;
    uint32_t step_;
};

class UCommTest : public ::testing::Test {
protected:
    static constexpr uint8_t PortNumber = 5;

    void SetUp() override {
        ASSERT_FALSE(pty_.Path().empty());
        map_.Set(PortNumber, pty_.Path());
        ClearGuiThread();
    }

    // Opens the test port; waits sleep on the data event unless the test wants window messages.
    void OpenPort(UComm& comm, uint16_t options, bool messageWait = false) {
        comm.SetMessageWait(messageWait);
        ASSERT_TRUE(comm.Open(PortNumber, 115200, options));
    }

    // The order of these members counts: installed_ is built from map_ and so comes after it, and
    // it is destroyed first, while the map still exists.
    Pty pty_;
    platform::PortMap map_;
    platform::ScopedPortMap installed_{map_};
};

// ---- port map ----

TEST(PortMapTest, EntriesOverrideTheDefaultPath) {
    platform::PortMap map;
    // Without an entry, port n leads to the device numbered n - 1, so port 12 gives ttyS11.
    EXPECT_EQ(map.DevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(map.DevicePath(12), "/dev/ttyS11");

    const size_t taken = map.Parse("3=/dev/pts/5, COM4 = /dev/ttyUSB0\n"
                                   "[Ports]\n; comment\n# comment\n"
                                   "com7=/dev/ttyACM1\n"
                                   "0=/dev/zero,129=/dev/null,5=relative/path,x=/dev/a,6=,8/dev/b\n");
    // Only 3, COM4 and com7 count. Commas and line ends both separate entries, and the prefix is
    // optional in either case. Numbers 0 and 129, a relative path, a name without a number, an
    // empty path and an entry without an equals sign are passed over, so 5 and 6 keep their
    // defaults.
    EXPECT_EQ(taken, 3u);
    EXPECT_EQ(map.DevicePath(3), "/dev/pts/5");
    EXPECT_EQ(map.DevicePath(4), "/dev/ttyUSB0");
    EXPECT_EQ(map.DevicePath(7), "/dev/ttyACM1");
    EXPECT_EQ(map.DevicePath(5), "/dev/ttyS4");
    EXPECT_EQ(map.DevicePath(6), "/dev/ttyS5");

    // An empty path removes the entry and brings the default back.
    map.Set(3, "");
    EXPECT_EQ(map.DevicePath(3), "/dev/ttyS2");
}

TEST(PortMapTest, SettingsFileIsReadAndAMissingOneReported) {
    char folder[] = "/tmp/portmap-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array and not a pointer to a literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/Ports.ini";
    FILE* out = fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // The carriage return before each line feed must not end up in the path, which the exact
    // comparison below would show.
    fputs("[Ports]\r\nCOM2=/dev/ttyUSB1\r\n", out);
    fclose(out);

    platform::PortMap map;
    EXPECT_TRUE(map.LoadFile(file));
    EXPECT_EQ(map.DevicePath(2), "/dev/ttyUSB1");
    EXPECT_FALSE(map.LoadFile(std::string(folder) + "/missing.ini"));
    unlink(file.c_str());
    rmdir(folder);
}

// ---- reading ----

struct ReadCase {
    const char* name;
    uint16_t options;
    std::string sent;
    std::vector<std::string> lines;
};

TEST_F(UCommTest, LineReadingFollowsTheOptionBits) {
    // With no options CR and LF each end a line, so a CR LF pair yields an extra empty one;
    // dropping either byte leaves one end per pair. In the filter case the literal is split after
    // \x80 because the following B is a hex digit and would be read into the escape. The length of
    // 8 counts the final CR.
    const ReadCase cases[] = {
        {"CR LF gives an empty second line", 0, "$GPGGA,1,2*7F\r\n", {"$GPGGA,1,2*7F", ""}},
        {"dropped line feeds", UCommOption::DropLineFeeds, "$GPGGA,1\r\n$GPVTG\r\n", {"$GPGGA,1", "$GPVTG"}},
        {"dropped carriage returns", UCommOption::DropCarriageReturns, "A\r\nB\r\n", {"A", "B"}},
        {"bytes outside 32 to 127 are left out",
         0,
         std::string("A\x80"
                     "B\tC\x01\x7f\r",
                     8),
         {"ABC\x7f"}},
        {"lone CR and lone LF both end lines", 0, "A\rB\nC\r", {"A", "B", "C"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        UComm comm;
        OpenPort(comm, c.options);
        pty_.Send(c.sent);
        // Lines are read straight after sending, with no wait for the bytes, so the reads
        // themselves have to wait for what has not arrived yet.
        for (const std::string& line : c.lines)
            EXPECT_EQ(std::string(comm.ReadLine().NarrowText()), line);
        EXPECT_FALSE(comm.IsTimedOut());
    }
}

TEST_F(UCommTest, LineCharsStopAtTheLengthAndLeaveTheRest) {
    UComm comm;
    OpenPort(comm, 0);
    pty_.Send("ABCDEFG\r");
    char buffer[5];
    // Filling the buffer with a non-zero byte makes a missing terminator show. Five bytes are
    // needed for a length of 4, since the terminator is written past the counted characters.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_TRUE(comm.ReadLineChars(buffer, 4));
    EXPECT_STREQ(buffer, "ABCD");
    EXPECT_TRUE(comm.ReadLineChars(buffer, 4));
    EXPECT_STREQ(buffer, "EFG");
    // The second read also consumed the CR, so nothing waits, and an empty port does not count as
    // standing at a line end.
    EXPECT_TRUE(comm.AtEnd());
    EXPECT_FALSE(comm.AtEndOfLine());
}

TEST_F(UCommTest, ClosedPortReadsNothingAndWritesNothing) {
    UComm comm;
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.ReadChar(), 0);
    EXPECT_TRUE(comm.ReadLine().IsEmpty());
    EXPECT_FALSE(comm.ReadLineChars(buffer, 3));
    // Even a refused read ends the buffer with a zero, so a caller that ignores the answer finds
    // an empty string.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(comm.BytesAvailable(), 0u);
    EXPECT_TRUE(comm.AtEnd());
    EXPECT_FALSE(comm.WriteChars("A"));
    EXPECT_EQ(comm.WriteBlock("A", 1), 0u);
    EXPECT_EQ(comm.LineStatus(), 0);
}

// The wait step handles window messages; the pump moves the fake clock, so the 10 s time-out passes
// without real waiting.
TEST_F(UCommTest, ReadTimeOutsFollowTheClock) {
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time(clock);
    ClockPump pump(clock, 100);
    platform::SetMessagePump(&pump);

    {
        UComm comm;
        OpenPort(comm, 0, true);
        EXPECT_EQ(comm.ReadChar(), 0);
        EXPECT_TRUE(comm.IsTimedOut());
        EXPECT_FALSE(comm.IsCancelled());
        // The default time-out is 10 s and each pass moves the clock 100 ms, which makes exactly
        // 100 passes.
        EXPECT_EQ(pump.calls, 100);
    }
    {
        pump.calls = 0;
        UComm comm;
        OpenPort(comm, UCommOption::NoWait, true);
        EXPECT_EQ(comm.ReadChar(), 0);
        EXPECT_TRUE(comm.ReadLine().IsEmpty());
        // Without waiting, an empty port answers at once: the pump never runs, and this does not
        // count as a time-out.
        EXPECT_EQ(pump.calls, 0);
        EXPECT_FALSE(comm.IsTimedOut());
    }
    {
        // No time-out: only a cancel ends the read, here after 30 s of clock time.
        pump.calls = 0;
        UComm comm;
        OpenPort(comm, UCommOption::NoTimeout, true);
        // The hook runs inside the wait itself, so the cancel arrives while the read is pending.
        // 300 passes of 100 ms are 30 s, three times the default time-out.
        pump.onCall = [&](int calls) {
            if (calls == 300) comm.SetCancel();
        };
        EXPECT_EQ(comm.ReadChar(), 0);
        EXPECT_EQ(pump.calls, 300);
        EXPECT_TRUE(comm.IsCancelled());
        EXPECT_FALSE(comm.IsTimedOut());
        // The hook holds a reference to this block's port and must not outlive it.
        pump.onCall = nullptr;
    }
    {
        // A line read with its own time-out returns what came before it.
        pump.calls = 0;
        UComm comm;
        OpenPort(comm, 0, true);
        pty_.Send("$GPG");
        // The bytes arrive in real time but the clock runs in pump passes. Reading before they are
        // there would spend passes on their arrival and make the counts below uncertain.
        ASSERT_TRUE(Eventually([&] { return comm.BytesAvailable() == 4; }));
        EXPECT_EQ(std::string(comm.ReadLineText(3).NarrowText()), "$GPG");
        EXPECT_TRUE(comm.IsTimedOut());
        EXPECT_EQ(pump.calls, 30);
        // Into a buffer the same, and the time-out makes the answer false.
        pty_.Send("$GPV");
        ASSERT_TRUE(Eventually([&] { return comm.BytesAvailable() == 4; }));
        char buffer[8];
        EXPECT_FALSE(comm.ReadLineInto(buffer, 7, 2));
        EXPECT_STREQ(buffer, "$GPV");
        // The count was not reset: 30 passes for the 3 s read and 20 more for the 2 s read.
        EXPECT_EQ(pump.calls, 50);
    }
    // The pump is a local object, so it has to be uninstalled before it goes out of scope.
    platform::SetMessagePump(nullptr);
}

TEST_F(UCommTest, NoWaitLineReadEndsWhenNothingWaits) {
    UComm comm;
    OpenPort(comm, UCommOption::NoWait);
    pty_.Send("AB");
    // A read that does not wait takes only what is there, so all the bytes have to be in before it
    // starts, or it would end early.
    ASSERT_TRUE(Eventually([&] { return comm.BytesAvailable() == 2; }));
    char buffer[8];
    EXPECT_TRUE(comm.ReadLineChars(buffer, 7)); // neither cancelled nor timed out
    EXPECT_STREQ(buffer, "AB");
    pty_.Send("CD\r");
    ASSERT_TRUE(Eventually([&] { return comm.BytesAvailable() == 3; }));
    EXPECT_EQ(std::string(comm.ReadLine().NarrowText()), "CD");
}

TEST_F(UCommTest, CloseEventIsResetOnOpenAndSetOnClose) {
    UEventFlag event;
    // Set beforehand, so that finding it clear after the open shows that the open reset it.
    event.Set();
    UComm comm;
    comm.SetCloseEvent(&event);
    OpenPort(comm, 0);
    EXPECT_FALSE(event.Wait(0));
    comm.Close();
    EXPECT_TRUE(event.Wait(0));
    comm.Close(); // closed already: nothing to tell
    EXPECT_EQ(event.OwnerCount(), 1u);

    // An event destroyed while the port points at it empties the pointer; the close then signals nothing
    // (a signal would touch freed memory).
    auto gone = std::make_unique<UEventFlag>();
    comm.SetCloseEvent(gone.get());
    // Pointing the port at another event takes it off the first one's owners, so that event can
    // later be destroyed without touching this port.
    EXPECT_EQ(event.OwnerCount(), 0u);
    OpenPort(comm, 0);
    gone.reset();
    EXPECT_EQ(comm.CloseEvent(), nullptr);
    comm.Close();
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(UCommTest, CancelFromAnotherThreadEndsAWaitingRead) {
    UComm comm;
    OpenPort(comm, UCommOption::NoTimeout);
    pty_.Send("abc");
    ASSERT_TRUE(Eventually([&] { return comm.BytesAvailable() == 3; }));
    std::string line = "unset";
    std::thread reader([&] { line = comm.ReadLine().NarrowText(); });
    // An empty ring shows that the reader has taken all three bytes and found no line end.
    // Cancelling earlier could end the read with part of the text still waiting.
    ASSERT_TRUE(Eventually([&] { return comm.BytesAvailable() == 0; }));
    comm.SetCancel();
    reader.join();
    EXPECT_EQ(line, "abc");
    EXPECT_TRUE(comm.IsCancelled());

    // ReadBlock has no time-out but a cancel ends it too.
    std::thread blockReader([&] {
        char buffer[16];
        EXPECT_EQ(comm.ReadBlock(buffer, sizeof buffer), 0u);
    });
    // The cancel from above is still set and ends this read without data. If starting a read
    // cleared it, the thread would wait for bytes that never come and this join would hang.
    blockReader.join();
    comm.ClearCancel();
    EXPECT_FALSE(comm.IsCancelled());
}

// ---- the ring and receive-side flow control ----

TEST_F(UCommTest, RingHolds64KiBCountsTheRestAndSendsXoffAndXon) {
    UComm comm;
    Recorder monitor;
    OpenPort(comm, UCommOption::ReceiveXonXoff);
    monitor.Attach(comm.portEntry);

    // Since 65536 is not a multiple of 251, bytes one ring length apart differ, so a newer byte
    // written over an older one would show in the final comparison.
    std::string sent(70000, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i % 251);
    pty_.Send(sent);
    // The monitor gets all 70000 bytes, including the 4464 that the ring has no room for.
    ASSERT_TRUE(monitor.WaitReceived(sent.size()));
    // The drop count is waited for separately, as the monitor having its bytes does not show that
    // the ring has been dealt with.
    ASSERT_TRUE(Eventually([&] { return comm.DroppedBytes() == 70000u - UComm::RingSize; }));
    EXPECT_EQ(comm.BytesAvailable(), UComm::RingSize);
    EXPECT_EQ(pty_.Receive(1), "\x13");
    EXPECT_EQ(comm.LineStatus() & UCommLine::XoffSent, UCommLine::XoffSent);

    // XON only once fewer than 16384 bytes wait.
    std::vector<char> taken(UComm::RingSize);
    // This read leaves exactly 16384 bytes, which is not yet below the threshold, so the peer
    // stays held. The single byte read next brings it to 16383 and releases the peer.
    const uint32_t aboveThreshold = UComm::RingSize - UComm::XonThreshold;
    EXPECT_EQ(comm.ReadBlock(taken.data(), aboveThreshold), aboveThreshold);
    EXPECT_EQ(comm.LineStatus() & UCommLine::XoffSent, UCommLine::XoffSent);
    EXPECT_EQ(comm.ReadBlock(taken.data() + aboveThreshold, 1), 1u);
    EXPECT_EQ(comm.LineStatus() & UCommLine::XoffSent, 0);
    EXPECT_EQ(pty_.Receive(1), "\x11");
    EXPECT_TRUE(monitor.WaitLineStates(2));

    // The oldest bytes were kept, the newest dropped.
    const uint32_t rest = comm.BytesAvailable();
    // The three reads add up to the whole ring: 49152, 1 and 16383 bytes make 65536.
    EXPECT_EQ(comm.ReadBlock(taken.data() + aboveThreshold + 1, rest), rest);
    EXPECT_EQ(std::string(taken.data(), taken.size()), sent.substr(0, UComm::RingSize));
}

// Closing while the peer is held off must let it go again, though writes refuse once a close runs.
TEST_F(UCommTest, ClosingAfterXoffSendsXon) {
    platform::RecordingSleeper sleeper;
    platform::ScopedSleeper sleeping(sleeper);
    UComm comm;
    OpenPort(comm, UCommOption::ReceiveXonXoff);
    // Exactly the threshold is sent, so the hold has to start on reaching it and not only beyond
    // it.
    pty_.Send(std::string(UComm::XoffThreshold, 'x'));
    ASSERT_TRUE(Eventually([&] { return (comm.LineStatus() & UCommLine::XoffSent) != 0; }));
    EXPECT_EQ(pty_.Receive(1), "\x13");
    comm.Close();
    EXPECT_EQ(pty_.Receive(1), "\x11");
    // The close asks for one pause of 100 ms and no other.
    EXPECT_EQ(sleeper.Requests(), (std::vector<uint32_t>{100}));
}

TEST_F(UCommTest, FlushInputDiscardsWhatWaits) {
    UComm comm;
    OpenPort(comm, 0);
    pty_.Send("old data\r\n");
    // All ten bytes have to be in before the flush; a late one would survive it and end up in
    // front of the new line.
    ASSERT_TRUE(Eventually([&] { return comm.BytesAvailable() == 10; }));
    comm.FlushInput();
    EXPECT_EQ(comm.BytesAvailable(), 0u);
    pty_.Send("new\r");
    EXPECT_EQ(std::string(comm.ReadLine().NarrowText()), "new");
}

// ---- writing ----

struct WriteCase {
    const char* name;
    uint16_t options;
    const char* text;
    std::string wire;
};

TEST_F(UCommTest, WrittenLineEndsFollowTheOptionBits) {
    // Each byte is converted once, on its own. With both options CR LF becomes LF CR, and the LF
    // made from a CR is not turned back.
    const WriteCase cases[] = {
        {"unchanged", 0, "A\r\n", "A\r\n"},
        {"CR sent as LF", UCommOption::SendCrAsLf, "A\r\n", "A\n\n"},
        {"LF sent as CR", UCommOption::SendLfAsCr, "A\n", "A\r"},
        {"both swap", UCommOption::SendCrAsLf | UCommOption::SendLfAsCr, "A\r\n", "A\n\r"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        UComm comm;
        Recorder monitor;
        OpenPort(comm, c.options);
        monitor.Attach(comm.portEntry);
        EXPECT_TRUE(comm.WriteChars(c.text));
        EXPECT_EQ(pty_.Receive(c.wire.size()), c.wire);
        // The monitor is told the bytes as they went out, after the conversion, and not as the
        // caller gave them.
        EXPECT_EQ(monitor.WrittenText(), c.wire);
    }
}

TEST_F(UCommTest, WriteStringSendsTheNarrowText) {
    UComm comm;
    OpenPort(comm, 0);
    EXPECT_TRUE(comm.WriteString(UString(u"caf\u00e9\r\n")));
    // The accented letter goes out as the single byte E9, so the text is six bytes long and not
    // the seven of UTF-8.
    EXPECT_EQ(pty_.Receive(6), "caf\xe9\r\n");
    EXPECT_TRUE(comm.WriteChars(""));
    EXPECT_EQ(comm.UnsentBytes(), 0u);
}

TEST_F(UCommTest, LineDelayPausesBeforeTheNextByte) {
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time(clock);
    platform::RecordingSleeper sleeper(&clock);
    platform::ScopedSleeper sleeping(sleeper);

    UComm comm;
    OpenPort(comm, 0);
    comm.SetLineDelay(0.5);
    EXPECT_TRUE(comm.WriteChar('A'));
    EXPECT_TRUE(comm.WriteChar('\r'));
    // The pause is owed after the CR but not slept until another byte follows, so a last line
    // costs no delay.
    EXPECT_TRUE(sleeper.Requests().empty());
    EXPECT_TRUE(comm.WriteChar('B'));
    // The 500 ms are slept in slices of at most 200 ms.
    EXPECT_EQ(sleeper.Requests(), (std::vector<uint32_t>{200, 200, 100}));
    EXPECT_EQ(pty_.Receive(3), "A\rB");

    // A pause already spent needs no sleep; only the part still owed is slept.
    sleeper.Clear();
    EXPECT_TRUE(comm.WriteChar('\n'));
    clock.Advance(600000);
    EXPECT_TRUE(comm.WriteChar('C'));
    EXPECT_TRUE(comm.WriteChar('\r'));
    // The clock takes microseconds: 350 ms of the 500 have gone by, so 150 remain. The 600 ms
    // further up covered the whole pause, which is why this is the only sleep on record.
    clock.Advance(350000);
    EXPECT_TRUE(comm.WriteChar('D'));
    EXPECT_EQ(sleeper.Requests(), (std::vector<uint32_t>{150}));
    EXPECT_EQ(pty_.Receive(4), "\nC\rD");
}

TEST_F(UCommTest, WriteThatCannotGoOutWholeIsReportedAndCounted) {
    UComm comm;
    OpenPort(comm, 0);
    // Nobody reads the far end, so the pseudo-terminal fills and the write gives up after 500 ms.
    const std::string big(256 * 1024, 'x');
    const uint32_t sent = comm.WriteBlock(big.data(), static_cast<uint32_t>(big.size()));
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, big.size());
    EXPECT_EQ(comm.UnsentBytes(), big.size() - sent);
    EXPECT_FALSE(comm.WriteChars("more"));
    // The count adds up over writes: the four bytes of the refused text join those left from the
    // big block.
    EXPECT_EQ(comm.UnsentBytes(), big.size() - sent + 4);
}

// ---- transmit-side flow control ----

TEST_F(UCommTest, ReceivedXoffHoldsWritesUntilXonOrFiveSeconds) {
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time(clock);
    platform::RecordingSleeper sleeper(&clock);
    platform::ScopedSleeper sleeping(sleeper);

    UComm comm;
    Recorder monitor;
    OpenPort(comm, UCommOption::TransmitXonXoff);
    monitor.Attach(comm.portEntry);

    pty_.Send("\x13");
    // The XOFF is handled on the reader thread. Writing before that is seen would send the byte at
    // once and record no sleep.
    ASSERT_TRUE(monitor.WaitLineStates(1));
    EXPECT_EQ(comm.LineStatus() & UCommLine::OutputStopped, UCommLine::OutputStopped);
    // The peer never sends XON: after 5 s the byte goes anyway.
    EXPECT_TRUE(comm.WriteChar('A'));
    EXPECT_EQ(sleeper.TotalMilliseconds(), 5000u);
    EXPECT_EQ(pty_.Receive(1), "A");
    // Giving up the wait also clears the stopped state, so later bytes do not each wait another 5
    // s.
    EXPECT_EQ(comm.LineStatus() & UCommLine::OutputStopped, 0);

    sleeper.Clear();
    pty_.Send("\x13\x11");
    // Three bytes because the XOFF from the first part is still unread. Once the third, the XON,
    // is in the ring, the write must find output running again.
    ASSERT_TRUE(Eventually([&] { return comm.BytesAvailable() == 3; }));
    EXPECT_TRUE(comm.WriteChar('B'));
    EXPECT_TRUE(sleeper.Requests().empty());
    EXPECT_EQ(pty_.Receive(1), "B");
    // The flow bytes stay in the received data.
    EXPECT_EQ(comm.ReadRawByte(), 0x13);
    EXPECT_EQ(comm.ReadRawByte(), 0x13);
    EXPECT_EQ(comm.ReadRawByte(), 0x11);
}

// ---- callbacks, monitors and the port table ----

TEST_F(UCommTest, MonitorOnlyPortFeedsCallbackAndMonitorButNotTheRing) {
    UComm comm;
    Collector callback;
    Recorder monitor;
    comm.SetCallback(&callback);
    OpenPort(comm, UCommOption::MonitorOnly);
    monitor.Attach(comm.portEntry);
    pty_.Send("$GPRMC\r\n");
    ASSERT_TRUE(callback.WaitFor(8));
    ASSERT_TRUE(monitor.WaitReceived(8));
    EXPECT_EQ(callback.Data(), "$GPRMC\r\n");
    EXPECT_EQ(comm.BytesAvailable(), 0u);
    // The callback is declared after the port and so destroyed before it; the port must not keep
    // pointing at it. The monitor detaches itself.
    comm.SetCallback(nullptr);
}

TEST_F(UCommTest, TakeOverFromTheTerminalButNotFromAReceiver) {
    UComm terminal;
    OpenPort(terminal, UCommOption::MonitorOnly);
    UDevicePortType& entry = UDeviceManager::Entry(PortNumber - 1);
    EXPECT_EQ(entry.holder, &terminal);
    EXPECT_EQ(terminal.portEntry, &entry);

    UComm receiver;
    OpenPort(receiver, 0);
    // Opening the port for receiving closed the monitor-only holder and moved the table entry to
    // the new one.
    EXPECT_FALSE(terminal.IsOpen());
    EXPECT_EQ(terminal.portEntry, nullptr);
    EXPECT_EQ(entry.holder, &receiver);

    UComm other;
    other.SetMessageWait(false);
    // A receiving holder is not displaced, and the failed open leaves the newcomer without a table
    // entry.
    EXPECT_FALSE(other.Open(PortNumber, 115200, UCommOption::MonitorOnly));
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(other.portEntry, nullptr);
    EXPECT_TRUE(receiver.IsOpen());

    receiver.Close();
    EXPECT_EQ(entry.holder, nullptr);
    EXPECT_TRUE(other.Open(PortNumber, 115200, 0));
}

TEST_F(UCommTest, TakeOverWhileTheTerminalWritesOnItsOwnThread) {
    std::atomic<bool> done{false};
    // Something has to read the far end all the time, or the pseudo-terminal would fill up and the
    // writer would stall. The short limit lets the thread notice the end.
    std::thread drain([&] {
        while (!done.load())
            pty_.Receive(4096, 20ms);
    });
    for (int round = 0; round < 20; ++round) {
        auto terminal = std::make_unique<UComm>();
        OpenPort(*terminal, UCommOption::MonitorOnly);
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            while (!stop.load())
                terminal->WriteChars("x");
        });
        UComm receiver;
        OpenPort(receiver, 0);
        // The writer is stopped only after the take-over, so the port is closed under a thread
        // that is still writing. The terminal object itself must live until that thread is joined.
        stop.store(true);
        writer.join();
        EXPECT_FALSE(terminal->IsOpen());
        // Destroying the displaced port must not clear the table entry, which belongs to the
        // receiver by now.
        terminal.reset();
        EXPECT_EQ(UDeviceManager::Entry(PortNumber - 1).holder, &receiver);
    }
    done.store(true);
    drain.join();
}

TEST_F(UCommTest, PortNumbersOutOfRangeOpenThePortOne) {
    // Both numbers fall back to port 1, so that is the one mapped to the test device.
    map_.Set(1, pty_.Path());
    for (uint8_t port : {uint8_t{0}, uint8_t{200}}) {
        UComm comm;
        comm.SetMessageWait(false);
        EXPECT_TRUE(comm.Open(port, 9600, 0));
        EXPECT_EQ(comm.GetPort(), 1);
        EXPECT_EQ(std::string(comm.Description().NarrowText()), "COM1 at 9600 baud");
    }
}

TEST_F(UCommTest, SettingsChangesReopenAndDescriptionNamesThem) {
    UComm comm;
    OpenPort(comm, 0);
    EXPECT_EQ(comm.LineStatus(), 0x30);
    map_.Set(3, pty_.Path());
    // Opening an open port again moves it. Port 3 leads to the same pseudo-terminal, and the port
    // now holds entry 2 in place of entry 4.
    EXPECT_TRUE(comm.Open(3, 115200, 0));
    EXPECT_EQ(std::string(comm.Description().NarrowText()), "COM3 at 115200 baud");
    EXPECT_EQ(comm.portEntry, &UDeviceManager::Entry(2));

    // With false the change closes the port and leaves it closed; with true it is opened again,
    // but only if it was open before.
    comm.SetBaud(4800, false);
    EXPECT_FALSE(comm.IsOpen());
    comm.SetBaud(9600, true); // was closed: stays closed
    EXPECT_FALSE(comm.IsOpen());
    // Takes no arguments: it opens with the port number and rate kept from before.
    EXPECT_TRUE(comm.OpenOrPrompt());
    comm.SetBaud(19200, true);
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_EQ(comm.GetBaud(), 19200u);

    comm.SetBaud(12345, true); // not a rate the device takes
    EXPECT_FALSE(comm.IsOpen());
    // The old connection is closed before the new rate is tried, so a refused rate leaves the port
    // closed and its table entry free.
    EXPECT_EQ(comm.portEntry, nullptr);
}

TEST_F(UCommTest, FailedOpenIsReportedToTheCallbackWhenPrompting) {
    class Errors : public UCommCallback {
    public:
        void OnError(const char* text) override { texts.push_back(text); }
        std::vector<std::string> texts;
    } errors;
    class CancelBox : public platform::MessageBoxSink {
    public:
        uint32_t Show(const std::u16string&, const std::u16string& caption, uint32_t flags,
                      uint32_t) override {
            ++shown;
            EXPECT_EQ(caption, u"Communications Error");
            EXPECT_EQ(flags, 0x0422u);
            // Retry once, then cancel: the first answer leads to a second attempt, and the second
            // ends the loop.
            return shown < 2 ? platform::MessageButton::Retry : platform::MessageButton::Cancel;
        }
        int shown = 0;
    } box;
    platform::SetMessageBoxSink(&box);
    map_.Set(9, "/dev/ordanix-no-such-port");
    UComm comm;
    comm.SetCallback(&errors);
    EXPECT_FALSE(comm.Open(9, 4800, 0));
    EXPECT_TRUE(errors.texts.empty());
    comm.SetRetryPrompt(true);
    EXPECT_FALSE(comm.OpenOrPrompt());
    EXPECT_EQ(box.shown, 2);
    // One report for each failed attempt made with the prompt on; the plain open before it
    // reported nothing.
    ASSERT_EQ(errors.texts.size(), 2u);
    EXPECT_EQ(errors.texts[0], "Unable to open communications port 9 at baud rate 4800");
    platform::SetMessageBoxSink(nullptr);
}

// Monitors and callbacks come and go while the reader thread delivers: once detached, none is called
// again, so it may be deleted at once.
TEST_F(UCommTest, MonitorAndCallbackAreNeverUsedAfterTheyAreGone) {
    class Watch : public UDeviceTerminal {
    public:
        explicit Watch(std::atomic<int>& late) : late_(late) {}
        ~Watch() override { Detach(); }
        void Received(const uint8_t*, uint32_t) override {
            calls.fetch_add(1);
            // A call that takes a while, so a detach that did not wait for it would show.
            const auto until = std::chrono::steady_clock::now() + 20us;
            while (std::chrono::steady_clock::now() < until) {
            }
            // The flag is set only after the detach has returned, so a delivery that sees it here
            // was still running or began too late.
            if (gone.load()) late_.fetch_add(1);
        }
        std::atomic<bool> gone{false};
        std::atomic<int> calls{0};

    private:
        std::atomic<int>& late_;
    };
    class Sink : public UCommCallback {
    public:
        explicit Sink(std::atomic<int>& late) : late_(late) {}
        void OnReceive(const uint8_t*, uint32_t) override {
            const auto until = std::chrono::steady_clock::now() + 20us;
            while (std::chrono::steady_clock::now() < until) {
            }
            if (gone.load()) late_.fetch_add(1);
        }
        std::atomic<bool> gone{false};

    private:
        std::atomic<int>& late_;
    };

    UComm comm;
    OpenPort(comm, UCommOption::MonitorOnly);
    std::atomic<bool> stop{false};
    // A steady flow keeps the reader thread delivering while monitors come and go. The port is
    // monitor-only, so the unread bytes do not pile up in the ring.
    std::thread peer([&] {
        const std::string burst(64, 'n');
        while (!stop.load())
            pty_.Send(burst);
    });
    std::atomic<int> late{0};
    int delivered = 0;
    for (int i = 0; i < 200; ++i) {
        auto watch = std::make_unique<Watch>(late);
        auto sink = std::make_unique<Sink>(late);
        watch->Attach(comm.portEntry);
        comm.SetCallback(sink.get());
        // Every twentieth round waits for a delivery, so that some are sure to happen; the others
        // detach at once, at whatever point the reader thread has reached.
        if (i % 20 == 0) Eventually([&] { return watch->calls.load() > 0; });
        watch->Detach();
        // Set after the detach and not before, or deliveries that are still allowed would be
        // counted as late. The callback below follows the same order.
        watch->gone.store(true);
        comm.SetCallback(nullptr);
        sink->gone.store(true);
        delivered += watch->calls.load();
    }
    stop.store(true);
    peer.join();
    EXPECT_EQ(late.load(), 0);
    // Without any deliveries the zero above would prove nothing.
    EXPECT_GT(delivered, 0);
}

TEST_F(UCommTest, MonitorMovesBetweenPortsAndLeavesWhenDestroyed) {
    UDevicePortType& a = UDeviceManager::Entry(10);
    UDevicePortType& b = UDeviceManager::Entry(11);
    {
        Recorder monitor;
        monitor.Attach(&a);
        EXPECT_EQ(a.Monitor(), &monitor);
        monitor.Attach(&b);
        // A monitor watches one port at a time, so attaching to the second takes it off the first.
        EXPECT_EQ(a.Monitor(), nullptr);
        EXPECT_EQ(b.Monitor(), &monitor);
        EXPECT_EQ(monitor.Entry(), &b);

        Recorder next;
        b.SetMonitor(&next);
        // Replacing a monitor also clears the old one's own link. When it is destroyed later, it
        // has no entry left to detach from and cannot remove its successor.
        EXPECT_EQ(monitor.Entry(), nullptr);
        EXPECT_EQ(next.Entry(), &b);
    }
    EXPECT_EQ(b.Monitor(), nullptr);
}

TEST(UDeviceTerminalTest, BlocksReachTheByteOperations) {
    class Bytes : public UDeviceTerminal {
    public:
        void ReceivedByte(uint8_t byte) override { received.push_back(static_cast<char>(byte)); }
        void WrittenByte(uint8_t byte) override { written.push_back(static_cast<char>(byte)); }
        std::string received, written;
    } bytes;
    // Only the byte operations are overridden here, so the text can arrive only if the base class
    // splits blocks into bytes in order.
    bytes.Received(reinterpret_cast<const uint8_t*>("ab"), 2);
    bytes.Written(reinterpret_cast<const uint8_t*>("xyz"), 3);
    bytes.LineStateChanged();
    EXPECT_EQ(bytes.received, "ab");
    EXPECT_EQ(bytes.written, "xyz");
}

TEST(UCommCallbackTest, ByteGoesToOnReceiveAsABlockOfOne) {
    Collector collector;
    EXPECT_TRUE(collector.OnReceiveByte('q'));
    EXPECT_TRUE(collector.OnCommEvent());
    EXPECT_EQ(collector.Data(), "q");
}

// ---- stored settings ----

TEST(UCommPortSetupTest, SerializeReadsMissingKeysAsTheyWereAndWritesPortFirst) {
    UStringValue section;
    section.ChildByPath(UString("Baud")).SetText(UString("4800"));
    UCommPortSetup read(3, 9600);
    // Zero as the last argument reads from the section and 1 writes to it. The section has no Port
    // key, so the 3 given at construction stays while Baud is replaced.
    EXPECT_TRUE(UCommPortSetup::Serialize(read, section, 0));
    EXPECT_EQ(read.Port, 3);
    EXPECT_EQ(read.Baud, 4800u);

    UStringValue written;
    UCommPortSetup setup(2, 115200);
    EXPECT_TRUE(UCommPortSetup::Serialize(setup, written, 1));
    // Exactly two children, checked by position, since the order in which the keys are written is
    // part of what is tested.
    ASSERT_EQ(written.Count(), 2u);
    EXPECT_EQ(std::string(written.ChildAt(0).Name().NarrowText()), "Port");
    EXPECT_EQ(written.ChildAt(0).GetUInt8(), 2);
    EXPECT_EQ(std::string(written.ChildAt(1).Name().NarrowText()), "Baud");
    EXPECT_EQ(written.ChildAt(1).GetUInt32(), 115200u);
}

} // namespace
