// The NTRIP client against a real caster (RTKLIB's str2str) and a scripted one on 127.0.0.1, with the
// correction port on a pseudo-terminal. Against str2str time is the system's; with the scripted caster
// the fake clock drives the time-outs.
#include "CasterPeers.h"
#include "NTRIPClient.h"
#include "PortMap.h"
#include "Process.h"
#include "PseudoTerminal.h"
#include "TempFolderTest.h"
#include "TestFiles.h"
#include "TimeSource.h"
#include "UDBFileText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr uint8_t OutputPort = 21;

class NtripTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(pty_.Path().empty());
        map_.Set(OutputPort, pty_.Path());
        client_.setup.URL = UString("127.0.0.1");
        client_.setup.OutputPort = UCommPortSetup(OutputPort, 38400);
        client_.setup.Enabled = true;
    }
    // Services the client as the cycle does until the condition holds, within a real-time bound.
    bool Until(const std::function<bool()>& condition,
               std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            client_.Service();
            if (condition()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    // What reaches the correction port while the client is served as the cycle serves it, until want
    // bytes came or the real-time bound passed.
    std::string Corrections(size_t want, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + bound;
        while (got.size() < want && std::chrono::steady_clock::now() < end) {
            client_.Service();
            got += pty_.Drain();
            std::this_thread::yield();
        }
        return got;
    }
    // The client set to log in to str2str as rover with the password, asking for the mount point.
    void LogInTo(const caster::Str2Str& str2str, const char* mount, const char* password = "secret") {
        client_.setup.URLPortNo = str2str.CasterPort();
        client_.setup.Username = UString("rover");
        client_.setup.Password = UString(password);
        client_.setup.StreamName = UString(mount);
    }
    int Error() { return client_.state.ErrorCode; }
    int Connection() { return client_.state.ConnectionState; }
    std::string Text() { return client_.state.ErrorText().NarrowText(); }

    Pty pty_;
    platform::PortMap map_;
    platform::ScopedPortMap installedMap_{map_};
    NTRIP::Client client_;
};

std::string RandomBytes(size_t n) {
    std::mt19937 generator(7);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Feeds the caster on a thread of its own, 8 KiB every 20 ms: str2str drops what its clients' sockets do
// not take, so a peer that writes faster than it relays loses bytes before they reach the client.
// str2str drops what its client does not take as fast as it is fed, so the feeder sends the next 8 KiB
// only while no more than window bytes are ahead of what the test has taken (progress, which the test's
// thread moves on); the wait for it is bounded.
std::thread FeedPaced(caster::Str2Str& str2str, const std::string& data, const std::atomic<size_t>& progress,
                      size_t window) {
    EXPECT_TRUE(str2str.Feed("")); // the feeder's connection, on this thread
    return std::thread([&str2str, &data, &progress, window] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (size_t at = 0; at < data.size(); at += 8192) {
            while (at > progress.load() + window && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!str2str.Feed(data.substr(at, 8192))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

const char* const TableFields = "Ident;RTCM 3.2;1004(1);2;GPS+GLO;SNIP;AUS;0.00;0.00;0;0;str2str;none;N;N;0;";

TEST_F(NtripTest, RealCasterStreamsTheBytesUnchangedToTheCorrectionPort) {
    caster::Str2Str str2str("rover", "secret", "Rtcm3Mixed", TableFields);
    ASSERT_TRUE(str2str.Running());
    LogInTo(str2str, "Rtcm3Mixed");
    ASSERT_TRUE(Until([&] { return Connection() == 2; })) << Text();
    EXPECT_EQ(Text(), "Connected");
    EXPECT_TRUE(client_.state.IsReceiving());
    const std::string data = RandomBytes(6000);
    ASSERT_TRUE(str2str.Feed(data));
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < data.size() && std::chrono::steady_clock::now() < end) {
        client_.Service();
        got += pty_.Receive(data.size() - got.size(), std::chrono::milliseconds(5));
    }
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    EXPECT_GE(client_.state.BytesReceived, data.size());
    EXPECT_EQ(Error(), 0);
    client_.Disconnect();
    EXPECT_EQ(Text(), "Disconnected");
    EXPECT_EQ(client_.state.BytesReceived, 0u);
}

TEST_F(NtripTest, RealCasterRefusesAWrongPassword) {
    caster::Str2Str str2str("rover", "secret", "TEST", TableFields);
    ASSERT_TRUE(str2str.Running());
    LogInTo(str2str, "TEST", "wrong");
    ASSERT_TRUE(Until([&] { return Error() != 0 && Error() != 5; })) << Text();
    EXPECT_EQ(Text(), "Invalid Server Login");
    EXPECT_EQ(Connection(), 0);
    EXPECT_FALSE(client_.state.IsReceiving());
    EXPECT_NE(client_.state.LastAttemptTime, 0u);
}

TEST_F(NtripTest, RealCasterSourceTableFillsTheStreamList) {
    caster::Str2Str str2str("", "", "Rtcm3Mixed", TableFields);
    ASSERT_TRUE(str2str.Running());
    client_.setup.URLPortNo = str2str.CasterPort();
    client_.setup.StreamList.AddNew().Name = UString("old");
    client_.setup.StreamListRequest = true;
    ASSERT_TRUE(Until([&] { return !client_.setup.StreamListRequest; }));
    ASSERT_EQ(client_.setup.StreamList.Count(), 1u);
    const NTRIP::Client::Setup::Stream& stream = client_.setup.StreamList.At(0);
    EXPECT_EQ(stream.Name, UString("Rtcm3Mixed")); // letter case as the caster gave it
    EXPECT_EQ(stream.Owner, UString("Ident"));
    EXPECT_EQ(stream.Encoding, UString("RTCM 3.2"));
    EXPECT_EQ(stream.Type, UString("GPS+GLO"));
    EXPECT_EQ(Text(), "Disconnected");
}

// A mount point the caster does not have: str2str answers with its source table and closes. The table
// replaces the stream list (an old entry goes, a retry adds nothing), the state says why, and the
// attempt is repeated no sooner than any other failed one.
TEST_F(NtripTest, RealCasterAnswersAWrongMountPointWithItsTable) {
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource installed(clock);
    clock.SetMonotonicMicroseconds(100000000);
    caster::Str2Str str2str("rover", "secret", "Rtcm3Mixed", TableFields);
    ASSERT_TRUE(str2str.Running());
    LogInTo(str2str, "Wrong");
    client_.setup.StreamList.AddNew().Name = UString("old");
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        const uint32_t before = client_.state.LastAttemptTime;
        ASSERT_TRUE(Until([&] {
            const uint32_t last = client_.state.LastAttemptTime;
            return last != before && last != 0;
        })) << Text();
        EXPECT_EQ(Text(), "Mount Point Not In Caster Table");
        EXPECT_EQ(Connection(), 0);
        EXPECT_FALSE(client_.state.IsReceiving());
        ASSERT_EQ(client_.setup.StreamList.Count(), 1u);
        EXPECT_EQ(client_.setup.StreamList.At(0).Name, UString("Rtcm3Mixed"));
        const uint32_t failed = client_.state.LastAttemptTime;
        clock.Advance(4999000);
        client_.Service();
        EXPECT_EQ(client_.state.LastAttemptTime, failed) << "retried before the reconnect pause";
        EXPECT_EQ(Connection(), 0);
        clock.Advance(1000);
    }
    EXPECT_EQ(client_.setup.StreamList.Count(), 1u);
    EXPECT_EQ(pty_.Drain(), "");
}

// A burst larger than the pseudo-terminal holds, while its reader does not read for a while: nothing is
// lost, and the cycle never waits for the port.
TEST_F(NtripTest, RealCasterBurstReachesASlowReaderByteForByte) {
    caster::Str2Str str2str("rover", "secret", "Burst", TableFields);
    ASSERT_TRUE(str2str.Running());
    LogInTo(str2str, "Burst");
    ASSERT_TRUE(Until([&] { return Connection() == 2; })) << Text();
    const std::string data = RandomBytes(262144);
    // At most the client's queue ahead of the reader.
    std::atomic<size_t> taken{0};
    std::thread feeder = FeedPaced(str2str, data, taken, CorrectionPort::QueueBytes);
    // The reader holds off until well more than the pseudo-terminal takes has come, then reads less at a
    // time than the client takes in at the most.
    ASSERT_TRUE(Until([&] { return client_.state.BytesReceived >= 12 + 60000; }, std::chrono::seconds(10)));
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.size() < data.size() && std::chrono::steady_clock::now() < end) {
        client_.Service();
        pollfd handle{pty_.Master(), POLLIN, 0};
        char buffer[1500];
        if (poll(&handle, 1, 0) > 0) {
            const ssize_t n = read(pty_.Master(), buffer, sizeof buffer);
            if (n > 0) got.append(buffer, static_cast<size_t>(n));
        }
        taken = got.size();
    }
    feeder.join();
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    EXPECT_EQ(client_.state.BytesDropped, 0u);
}

// A port that takes nothing for longer than the queue holds: the oldest waiting bytes go, the newest
// 64 KiB reach the port once it reads again, and the state counts what was lost.
TEST_F(NtripTest, RealCasterBurstPastTheQueueDropsTheOldestAndCountsThem) {
    caster::Str2Str str2str("rover", "secret", "Burst", TableFields);
    ASSERT_TRUE(str2str.Running());
    LogInTo(str2str, "Burst");
    ASSERT_TRUE(Until([&] { return Connection() == 2; })) << Text();
    const std::string data = RandomBytes(200000);
    // Paced by what the client has taken from the caster (not by the port, which takes nothing).
    std::atomic<size_t> received{0};
    std::thread feeder = FeedPaced(str2str, data, received, 32768);
    const bool all = Until(
        [&] {
            received = client_.state.BytesReceived;
            return client_.state.BytesReceived >= 12 + data.size();
        },
        std::chrono::seconds(20));
    feeder.join();
    ASSERT_TRUE(all);
    const std::string got = Corrections(data.size(), std::chrono::seconds(2));
    ASSERT_GT(got.size(), CorrectionPort::QueueBytes);
    const size_t first = got.size() - CorrectionPort::QueueBytes; // what the pseudo-terminal held
    EXPECT_TRUE(got.compare(0, first, data, 0, first) == 0);
    EXPECT_TRUE(got.compare(first, std::string::npos, data, data.size() - CorrectionPort::QueueBytes) == 0);
    EXPECT_EQ(client_.state.BytesDropped, data.size() - got.size());
    client_.Disconnect();
    EXPECT_EQ(client_.state.BytesDropped, 0u);
}

// The position upload reaches the caster's side (str2str passes it back to its feeder); the upload's
// 10 s follow the fake clock.
TEST_F(NtripTest, RealCasterReceivesThePositionEveryTenSeconds) {
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource installed(clock);
    clock.SetMonotonicMicroseconds(100000000);
    caster::Str2Str str2str("rover", "secret", "VRS", TableFields, true);
    ASSERT_TRUE(str2str.Running());
    ASSERT_TRUE(str2str.Feed("")); // the feeder connection the uploads come back on
    LogInTo(str2str, "VRS");
    const std::string first =
        "$GPGGA,120000.00,2730.0000000,S,15315.0000000,E,4,12,0.80,+0030.0000,M,+0.0,M,1.0,0000*5C";
    client_.SetPositionSentence(UString(first.c_str()));
    ASSERT_TRUE(Until([&] { return Connection() == 2; })) << Text();
    EXPECT_EQ(str2str.Relayed("\r\n"), first + "\r\n");
    const std::string second =
        "$GPGGA,120010.00,2730.0001000,S,15315.0000000,E,4,12,0.80,+0030.0000,M,+0.0,M,1.0,0000*5C";
    client_.SetPositionSentence(UString(second.c_str()));
    clock.Advance(9999000);
    client_.Service();
    EXPECT_EQ(client_.state.PositionSentence.NarrowText(), second); // not yet due
    clock.Advance(1000);
    client_.Service();
    EXPECT_EQ(str2str.Relayed("\r\n"), second + "\r\n");
}

class ScriptedTest : public NtripTest {
protected:
    void SetUp() override {
        NtripTest::SetUp();
        clock_.SetMonotonicMicroseconds(100000000);
        client_.setup.URLPortNo = caster_.Port();
        client_.setup.StreamName = UString("MOUNT");
    }
    // Connects and returns the request the caster read.
    std::string Connect() {
        EXPECT_TRUE(Until([&] { return caster_.Pending(); }));
        EXPECT_TRUE(caster_.Accept());
        client_.Service();
        return caster_.Request();
    }
    void Advance(uint32_t milliseconds) { clock_.Advance(uint64_t{milliseconds} * 1000); }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installedClock_{clock_};
    caster::Scripted caster_;
};

TEST_F(ScriptedTest, RequestTextAndCredentials) {
    client_.setup.Username = UString("user");
    client_.setup.Password = UString("pass");
    EXPECT_EQ(Connect(),
              "GET /MOUNT HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: NTRIP BrevolanNtripClient/20111010\r\n"
              "Accept: */*\r\nConnection: close\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n");
    // Until a reply is accepted the request counts as timing out.
    EXPECT_EQ(Text(), "Timeout");
    EXPECT_EQ(Connection(), 1);
    client_.Disconnect();
    client_.setup.Password = UString();
    EXPECT_NE(Connect().find("Authorization: Basic dXNlcjo=\r\n"), std::string::npos);
    client_.Disconnect();
    client_.setup.Username = UString();
    EXPECT_EQ(Connect().find("Authorization"), std::string::npos);

    EXPECT_EQ(NTRIP::Client::PercentEncode("my caster.example-1_a"), "my%20caster.example-1_a");
    EXPECT_EQ(NTRIP::Client::PercentEncode("\xe9:"), "%e9%3a");
    EXPECT_EQ(NTRIP::Client::PercentEncode(std::string(600, ' ').c_str()).size(), 507u); // no split escape
    EXPECT_EQ(NTRIP::Client::EncodeCredentials(UString("a"), UString("bc")), "YTpiYw==");
}

TEST_F(ScriptedTest, ControlCharactersAreRefusedBeforeAnythingIsSent) {
    const std::vector<std::function<void(NTRIP::Client::Setup&)>> edits = {
        [](NTRIP::Client::Setup& s) { s.StreamName = UString("MOUNT\r\nX-Injected: 1"); },
        [](NTRIP::Client::Setup& s) { s.URL = UString("127.0.0.1\n"); },
        [](NTRIP::Client::Setup& s) { s.Username = UString("user\r"); },
        [](NTRIP::Client::Setup& s) { s.Password = UString(std::u16string(u"pa\0ss", 5)); },
    };
    for (const auto& edit : edits) {
        NTRIP::Client::Setup saved = client_.setup;
        edit(client_.setup);
        client_.Service();
        EXPECT_EQ(Text(), "Invalid Server Setting");
        EXPECT_FALSE(client_.state.IsReceiving());
        EXPECT_FALSE(caster_.Pending());
        client_.Disconnect();
        client_.setup.StreamName = saved.StreamName;
        client_.setup.URL = saved.URL;
        client_.setup.Username = saved.Username;
        client_.setup.Password = saved.Password;
    }
}

TEST_F(ScriptedTest, LowerCaseStatusAndTheDataInTheSameReadAreKept) {
    Connect();
    const std::string data = "\xd3\x00\x13" + RandomBytes(40);
    ASSERT_TRUE(caster_.Send("icy 200 ok\r\n" + data));
    ASSERT_TRUE(Until([&] { return Connection() == 2; }));
    EXPECT_EQ(Corrections(data.size()), data);
    EXPECT_EQ(client_.state.BytesReceived, 12 + data.size());
}

TEST_F(ScriptedTest, ReplySplitAcrossReads) {
    Connect();
    ASSERT_TRUE(caster_.Send("IC"));
    ASSERT_TRUE(Until([&] { return client_.state.BytesReceived == 2; }));
    EXPECT_EQ(Connection(), 1);
    ASSERT_TRUE(caster_.Send("Y 200 OK\r"));
    ASSERT_TRUE(Until([&] { return Connection() == 2; }));
    ASSERT_TRUE(caster_.Send("\nDATA"));
    EXPECT_EQ(Corrections(4), "DATA");
    EXPECT_EQ(client_.state.BytesReceived, 16u);
}

TEST_F(ScriptedTest, HttpStatusLineEndsAsTimeoutAndIsRetriedFiveSecondsLater) {
    Connect();
    ASSERT_TRUE(caster_.Send("HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\n\r\n"));
    ASSERT_TRUE(Until([&] { return client_.state.BytesReceived > 0; }));
    Advance(9900);
    client_.Service();
    EXPECT_EQ(Text(), "Timeout");
    EXPECT_EQ(Connection(), 1);
    Advance(100);
    client_.Service();
    EXPECT_EQ(Text(), "Timeout");
    EXPECT_EQ(Connection(), 0);
    Advance(4900);
    client_.Service();
    EXPECT_FALSE(caster_.Pending());
    Advance(100);
    EXPECT_TRUE(Until([&] { return caster_.Pending(); }));
}

// A mount-point request answered by a source table that does not end within the reply time: no stream,
// nothing of the table reaches the correction port, an unfinished table changes no list; a later answer
// with a whole table replaces the list.
TEST_F(ScriptedTest, ASourceTableInAnswerToTheMountPointIsNeverAStream) {
    client_.setup.StreamList.AddNew().Name = UString("kept");
    Connect();
    ASSERT_TRUE(caster_.Send("SOURCETABLE 200 OK\r\nServer: test\r\n\r\nSTR;Other;x;RTCM 3;"));
    ASSERT_TRUE(Until([&] { return client_.state.BytesReceived > 0; }));
    Advance(9999);
    client_.Service();
    EXPECT_EQ(Connection(), 1);
    Advance(1);
    client_.Service();
    EXPECT_EQ(Connection(), 0);
    EXPECT_EQ(Text(), "Mount Point Not In Caster Table");
    EXPECT_FALSE(client_.state.IsReceiving());
    (void)caster_.Send("1004;2;GPS;x;AUS;0;0\r\nENDSOURCETABLE\r\n");
    EXPECT_EQ(Corrections(1, std::chrono::milliseconds(100)), "");
    ASSERT_EQ(client_.setup.StreamList.Count(), 1u);
    EXPECT_EQ(client_.setup.StreamList.At(0).Name, UString("kept"));

    Advance(4999);
    client_.Service();
    EXPECT_FALSE(caster_.Pending());
    Advance(1);
    Connect();
    ASSERT_TRUE(
        caster_.Send("SOURCETABLE 200 OK\r\n\r\nSTR;Other;x;RTCM 3;1004;2;GPS\r\nENDSOURCETABLE\r\n"));
    ASSERT_TRUE(Until([&] { return Connection() == 0; }));
    EXPECT_EQ(Text(), "Mount Point Not In Caster Table");
    ASSERT_EQ(client_.setup.StreamList.Count(), 1u);
    EXPECT_EQ(client_.setup.StreamList.At(0).Name, UString("Other"));
    EXPECT_EQ(Corrections(1, std::chrono::milliseconds(100)), "");
}

TEST_F(ScriptedTest, UnauthorisedFromTheScriptedCaster) {
    Connect();
    ASSERT_TRUE(caster_.Send("HTTP/1.0 401 Unauthorized\r\n"));
    ASSERT_TRUE(Until([&] { return Connection() == 0; }));
    EXPECT_EQ(Text(), "Invalid Server Login");
}

TEST_F(ScriptedTest, SilenceShowsTimeoutAndKeepsTheConnection) {
    Connect();
    ASSERT_TRUE(caster_.Send("ICY 200 OK\r\n"));
    ASSERT_TRUE(Until([&] { return Connection() == 2; }));
    Advance(4999);
    client_.Service();
    EXPECT_EQ(Text(), "Connected");
    Advance(1);
    client_.Service();
    EXPECT_EQ(Text(), "Timeout");
    EXPECT_TRUE(client_.state.IsReceiving());
    ASSERT_TRUE(caster_.Send("more"));
    ASSERT_TRUE(Until([&] { return Error() == 0; }));
    EXPECT_EQ(Text(), "Connected");
    EXPECT_EQ(Corrections(4), "more");
}

TEST_F(ScriptedTest, ClosedConnectionIsLostAndReconnectsFiveSecondsLater) {
    Connect();
    ASSERT_TRUE(caster_.Send("ICY 200 OK\r\n"));
    ASSERT_TRUE(Until([&] { return Connection() == 2; }));
    caster_.Drop();
    ASSERT_TRUE(Until([&] { return Connection() == 0; }));
    EXPECT_EQ(Text(), "Network Connection Error");
    Advance(4999);
    client_.Service();
    EXPECT_FALSE(caster_.Pending());
    Advance(1);
    // The correction port, closed with the connection, opens again with the next one.
    Connect();
    ASSERT_TRUE(caster_.Send("ICY 200 OK\r\nagain"));
    EXPECT_EQ(Corrections(5), "again");
}

TEST_F(ScriptedTest, PositionUploadEveryTenSeconds) {
    Connect();
    ASSERT_TRUE(caster_.Send("ICY 200 OK\r\n"));
    const UString gga(
        "$GPGGA,120000.00,4000.0000000,N,09000.0000000,W,4,12,0.80,+0030.0000,M,+0.0,M,0.0,0000*4B");
    client_.SetPositionSentence(gga);
    ASSERT_TRUE(Until([&] { return Connection() == 2; }));
    EXPECT_EQ(caster_.ReceiveLine(), std::string(gga.NarrowText()) + "\r\n");
    EXPECT_EQ(client_.state.SentSentence, gga);
    client_.SetPositionSentence(gga);
    Advance(9999);
    client_.Service();
    EXPECT_EQ(client_.state.PositionSentence, gga); // not due yet
    Advance(1);
    client_.Service();
    EXPECT_TRUE(client_.state.PositionSentence.IsEmpty());
    EXPECT_EQ(caster_.ReceiveLine(), std::string(gga.NarrowText()) + "\r\n");
}

TEST_F(ScriptedTest, SourceTableKeepsLetterCaseAndShortRecords) {
    client_.setup.StreamListRequest = true;
    EXPECT_TRUE(Until([&] { return caster_.Pending(); }));
    ASSERT_TRUE(caster_.Accept());
    client_.Service();
    EXPECT_EQ(caster_.Request().rfind("GET / HTTP/1.0\r\n", 0), 0u);
    ASSERT_TRUE(caster_.Send("SOURCETABLE 200 OK\r\nServer: test\r\n\r\nCAS;caster;2101;x\r\n"
                             "str;vrsLower;ident;RTCM 3.1;1004;2;GPS;net;AUS;0;0\r\nSTR;Short;only\r\n"));
    client_.Service();
    EXPECT_TRUE(client_.setup.StreamListRequest);
    ASSERT_TRUE(caster_.Send("ENDSOURCETABLE\r\n"));
    ASSERT_TRUE(Until([&] { return !client_.setup.StreamListRequest; }));
    ASSERT_EQ(client_.setup.StreamList.Count(), 2u);
    EXPECT_EQ(client_.setup.StreamList.At(0).Name, UString("vrsLower"));
    EXPECT_EQ(client_.setup.StreamList.At(0).Type, UString("GPS"));
    EXPECT_EQ(client_.setup.StreamList.At(1).Name, UString("Short"));
    EXPECT_EQ(client_.setup.StreamList.At(1).Owner, UString("only"));
    EXPECT_TRUE(client_.setup.StreamList.At(1).Encoding.IsEmpty());
    EXPECT_EQ(Text(), "Disconnected");
}

TEST_F(ScriptedTest, PortSettingsAndEnable) {
    Connect();
    ASSERT_TRUE(caster_.Send("ICY 200 OK\r\n"));
    ASSERT_TRUE(Until([&] { return Connection() == 2; }));
    client_.setup.OutputPort.Port = 0;
    ASSERT_TRUE(caster_.Send("abcd"));
    ASSERT_TRUE(Until([&] { return client_.state.BytesReceived == 16; }));
    EXPECT_EQ(pty_.Receive(1, std::chrono::milliseconds(50)), ""); // counted, not written
    client_.setup.Enabled = false;
    client_.Service();
    EXPECT_EQ(Text(), "Disconnected");
    EXPECT_EQ(client_.state.BytesReceived, 0u);
}

TEST_F(ScriptedTest, UnknownHostAndRefusedConnectionRetryEveryFiveSeconds) {
    client_.setup.URL = UString();
    client_.Service();
    EXPECT_EQ(Text(), "Network Connection Error");
    const uint32_t first = client_.state.LastAttemptTime;
    Advance(4999);
    client_.Service();
    EXPECT_EQ(client_.state.LastAttemptTime, first);
    Advance(1);
    client_.Service();
    EXPECT_NE(client_.state.LastAttemptTime, first);

    client_.Disconnect();
    client_.setup.URL = UString("localhost"); // through the look-up thread
    client_.setup.URLPortNo = caster::FreePort();
    ASSERT_TRUE(Until([&] { return Connection() == 0; }));
    EXPECT_EQ(Text(), "Network Connection Error");
}

class CredentialTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        platform::SetExecutablePathOverride((dir_ / "ordanix").string());
    }
    void TearDown() override {
        platform::SetExecutablePathOverride("");
        TempFolderTest::TearDown();
    }
};

TEST_F(CredentialTest, StoredSealedNeverPlain) {
    NTRIP::Client::Setup setup;
    setup.URL = UString("caster.example");
    setup.Username = UString("farmer");
    setup.Password = UString("Pa55word");
    setup.StreamList.AddNew().Name = UString("Mount1");
    setup.OutputPort = UCommPortSetup(3, 19200);
    setup.Enabled = true;
    {
        UDBFileText file(PathOf("settings.ini"));
        ASSERT_TRUE(setup.Serialize(file, 1));
        ASSERT_TRUE(file.Save());
    }
    const std::string text = ReadBytes(dir_ / "settings.ini");
    EXPECT_EQ(text.find("farmer"), std::string::npos);
    EXPECT_EQ(text.find("Pa55word"), std::string::npos);
    EXPECT_NE(text.find("sealed:"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat((dir_ / "Settings" / "Credentials.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    NTRIP::Client::Setup read;
    UDBFileText file(PathOf("settings.ini"));
    ASSERT_TRUE(file.Load());
    ASSERT_TRUE(read.Serialize(file, 0));
    EXPECT_EQ(read.Username, UString("farmer"));
    EXPECT_EQ(read.Password, UString("Pa55word"));
    EXPECT_EQ(read.URL, UString("caster.example"));
    EXPECT_EQ(read.OutputPort.Port, 3);
    EXPECT_EQ(read.OutputPort.Baud, 19200u);
    ASSERT_EQ(read.StreamList.Count(), 1u);
    EXPECT_EQ(read.StreamList.At(0).Name, UString("Mount1"));
    EXPECT_TRUE(read.Enabled);
    EXPECT_EQ(read.URLPortNo, 2101);

    // Another installation's key: the sealed values do not open and read as empty.
    std::filesystem::remove(dir_ / "Settings" / "Credentials.key");
    NTRIP::Client::Setup other;
    other.Serialize(file, 0);
    EXPECT_TRUE(other.Username.IsEmpty());
    EXPECT_TRUE(other.Password.IsEmpty());
}

TEST_F(CredentialTest, PlainValueIsUsedAndSealedAtTheNextSave) {
    WriteBytes(dir_ / "old.ini", "\"Username\" = \"farmer\"\r\n\"Password\" = \"open\"\r\n");
    UDBFileText file(PathOf("old.ini"));
    ASSERT_TRUE(file.Load());
    NTRIP::Client::Setup setup;
    setup.Serialize(file, 0);
    EXPECT_EQ(setup.Username, UString("farmer"));
    EXPECT_EQ(setup.Password, UString("open"));
    ASSERT_TRUE(setup.Serialize(file, 1));
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadBytes(dir_ / "old.ini").find("open"), std::string::npos);
}

} // namespace
