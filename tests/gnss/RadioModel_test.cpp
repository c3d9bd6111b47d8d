// The correction radios: "Radio.ini", the three command sets against scripted radios on a
// pseudo-terminal (detection, status, channels, frequencies, packet checksums), the worker thread, and
// the access paths through the receivers.
#include "GPSReceiver.h"
#include "PortMap.h"
#include "PortRecorder.h"
#include "ScriptedModem.h"
#include "PseudoTerminal.h"
#include "RadioDev.h"
#include "RadioModel.h"
#include "Sleeper.h"
#include "TempFolderTest.h"
#include "TestFiles.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The fixtures map this number to the pseudo-terminal's path before opening the port, because Open
// takes a port number and not a path.
constexpr uint8_t PortNumber = 23;

using Kind = RadioKind;

// Joins a port at 19200 baud to a scripted radio over a pseudo-terminal. A test that talks to a
// radio calls Use first, since neither the radio nor its sleeper exists until then; the tests of
// plain conversions and of a null port do without it.
class RadioTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(pty_.Path().empty());
        map_.Set(PortNumber, pty_.Path());
        ASSERT_TRUE(port_.Open(PortNumber, 19200, 0));
    }
    void TearDown() override { port_.Close(); }

    void Use(Kind kind) {
        radio_ = std::make_unique<FakeRadio>(kind);
        sleeper_ = std::make_unique<RadioSleeper>(pty_, port_, *radio_, clock_, PortNumber);
        installedSleeper_ = std::make_unique<platform::ScopedSleeper>(*sleeper_);
    }

    // Members are destroyed from the bottom up, so the sleeper is uninstalled before it is
    // destroyed, and it goes before the radio, port and terminal it was built on. Keep that order
    // when adding a member.
    Pty pty_;
    platform::PortMap map_;
    platform::ScopedPortMap installedMap_{map_};
    platform::FakeTimeSource clock_;
    GPS::Port port_;
    std::unique_ptr<FakeRadio> radio_;
    std::unique_ptr<RadioSleeper> sleeper_;
    std::unique_ptr<platform::ScopedSleeper> installedSleeper_;
};

// The model is not told which radio is there: Connect finds it and leaves the answer in
// setup.RadioType, where the detection tests expect 0 for Satel, 1 for Adl and 2 for Pdl. Connect
// also changes the port's rate, and Disconnect has to restore the 19200 the fixture opened with.
TEST_F(RadioTest, SatelIsFoundByItsOkAndReadByText) {
    Use(Kind::Satel);
    RadioDev path(&port_);
    RadioModel_PDL model(&path);
    ASSERT_TRUE(model.Connect());
    EXPECT_EQ(port_.GetBaud(), 38400u); // a direct path talks at 38400
    EXPECT_EQ(model.setup.RadioType, 0);
    EXPECT_EQ(model.setup.Channel, 3);
    EXPECT_FALSE(model.setup.NoChannel);
    EXPECT_DOUBLE_EQ(model.setup.Channels.At(3).Rx, 450.125);
    EXPECT_EQ(model.setup.Modulation, 1);
    EXPECT_TRUE(model.setup.FEC);
    EXPECT_TRUE(model.setup.Scramble);
    model.ReadStatus();
    EXPECT_DOUBLE_EQ(model.status.Signal, 51.0);
    // This radio's channels run from 0 to 14. A number outside them reads as 0 and does not leave
    // the 3 found on connection.
    radio_->answers["SL$F?"] = "15";
    EXPECT_EQ(model.ReadChannel(), 0); // 15 is past the channels
    // The number is larger than 4294967295, the most that 32 unsigned bits hold. The result is 2,
    // the same value a RadioData has when its file is missing, and not the 1 read on connection.
    radio_->answers["SL@S?"] = "5115120000";
    EXPECT_EQ(model.ReadModulation(), 2); // a number past any code is no code
    model.ReadAll();
    EXPECT_TRUE(model.setup.RepeaterMode);
    EXPECT_DOUBLE_EQ(model.setup.RepeaterDelay, 0.25);
    ASSERT_TRUE(model.Disconnect());
    EXPECT_EQ(port_.GetBaud(), 19200u); // back at the saved rate
}

// WriteChannelTable corrects the model's own table before sending it, so the caller finds the
// corrected values in setup afterwards. A width of 20 becomes 25, a receive frequency of 0 becomes
// 450.1, and a transmit frequency of 460 gives way to the receive frequency of 455.55.
TEST_F(RadioTest, SatelTableIsCorrectedAndProgrammed) {
    Use(Kind::Satel);
    RadioDev path(&port_);
    RadioModel_PDL model(&path);
    ASSERT_TRUE(model.Connect());
    model.setup.Channels.At(0).Width = 20.0;
    model.setup.Channels.At(0).Rx = 0.0;
    model.setup.Channels.At(1).Width = 12.5;
    model.setup.Channels.At(1).Rx = 455.55;
    model.setup.Channels.At(1).Tx = 460.0;
    // Drops the commands Connect sent, so that index 0 below is the first command of the table
    // write.
    radio_->texts.clear();
    ASSERT_TRUE(model.WriteChannelTable());
    EXPECT_EQ(model.setup.Channels.At(0).Width, 25.0);
    EXPECT_EQ(model.setup.Channels.At(0).Rx, 450.1);
    EXPECT_EQ(model.setup.Channels.At(1).Tx, 455.55);
    ASSERT_GE(radio_->texts.size(), 3u);
    // The number of channels goes first, then a line per channel with a two-digit index, the
    // frequency to six decimals and the width to three.
    EXPECT_EQ(radio_->texts[0], "SL$C=15");
    EXPECT_EQ(radio_->texts[1], "SL$L=I00,N000000,F450.100000,W25.000,P00000");
    EXPECT_EQ(radio_->texts[2], "SL$L=I01,N000001,F455.550000,W12.500,P00000");
    radio_->texts.clear();
    model.setup.Channel = 20;
    radio_->answers["SL$F?"] = "0";
    EXPECT_TRUE(model.WriteChannel()); // 20 selects channel 0
    EXPECT_EQ(radio_->texts[0], "SL$D=0");
    EXPECT_EQ(radio_->texts[1], "SL$A=1");
}

TEST_F(RadioTest, AdlXdlIsFoundWhenNoOkComesAndReadByPackets) {
    Use(Kind::Adl);
    // The answers are keyed by command code and must be in place before Connect, which already
    // reads the channel and its frequency. The frequency is in hertz: 450125000 reads as 450.125
    // MHz.
    radio_->values[0x04] = 1;         // channel 0, counted from 1
    radio_->values[0x3A] = 450125000; // after the channel byte
    // Negative readings travel as 16-bit two's complement: -100 is held as 65436 and -90 as 65446.
    // The model reports the second without its sign, as 90.
    radio_->values[0x46] = static_cast<uint16_t>(-100);
    radio_->values[0x47] = static_cast<uint16_t>(-90);
    // Tenths of a degree, with the fraction dropped: 235 reads as 23.
    radio_->values[0x50] = 235;
    radio_->values[0x06] = 5;
    RadioDev path(&port_);
    RadioModel_PDL model(&path);
    ASSERT_TRUE(model.Connect());
    EXPECT_EQ(model.setup.RadioType, 1);
    EXPECT_EQ(model.setup.Channel, 0);
    EXPECT_NEAR(model.setup.Channels.At(0).Rx, 450.125, 1e-9);
    EXPECT_EQ(model.setup.LinkBaud, 8000);
    model.ReadStatus();
    EXPECT_DOUBLE_EQ(model.status.Signal, 60.0);
    EXPECT_EQ(model.status.SignalNoise, 90);
    EXPECT_EQ(model.status.Temperature, 23);
    // The last channel here is 15, one more than on the Satel. Counted from 1, an answer of 16 is
    // channel 15, and 17 falls back to 0.
    radio_->values[0x04] = 17;
    EXPECT_EQ(model.ReadChannel(), 0); // 16 is past the channels
    radio_->values[0x04] = 16;
    EXPECT_EQ(model.ReadChannel(), 15);
    EXPECT_EQ(radio_->badChecksums, 0);
}

TEST_F(RadioTest, PdlMemoryFrequenciesAndTableWrite) {
    Use(Kind::Pdl);
    // Unlike the Adl, this radio answers with the channel number itself, so 2 is channel 2.
    radio_->values[0x04] = 2;
    // A channel takes six bytes from offset 11, three for receive and then three for transmit, so
    // channel 2 starts at 23. The bytes fit steps of 0.0125 MHz: 0x0276 is 630, 0x58 is 2 * 44,
    // and (630 * 64 + 44) * 0.0125 - 54.45 = 450.1.
    radio_->memory_[2 * 6 + 11] = 0x02; // receive 450.1 MHz
    radio_->memory_[2 * 6 + 12] = 0x76;
    radio_->memory_[2 * 6 + 13] = 0x58;
    // The top of the 16-bit range, expected below as a signal of 100.
    radio_->values[0x52] = 65535;
    radio_->values[0x51] = 128;
    radio_->values[0x50] = 80;
    RadioDev path(&port_);
    RadioModel_PDL model(&path);
    ASSERT_TRUE(model.Connect());
    EXPECT_EQ(model.setup.RadioType, 2);
    EXPECT_EQ(model.setup.Channel, 2);
    EXPECT_NEAR(model.setup.Channels.At(2).Rx, 450.1, 1e-9);
    EXPECT_EQ(model.setup.Channels.At(2).Tx, 0.0); // three zero bytes: 0, not -54.45
    model.ReadStatus();
    EXPECT_DOUBLE_EQ(model.status.Signal, 100.0);
    EXPECT_EQ(model.status.SignalNoise, 45);
    EXPECT_EQ(model.status.Temperature, 29);

    // Current channel tuned to 0 MHz: the table write moves it to the first channel in band.
    model.setup.Channel = 0;
    // Leaves channel 4 as the one place the current channel can move to.
    for (uint8_t c = 0; c < 15; ++c)
        model.setup.Channels.At(c).Rx = c == 4 ? 430.0 : 0.0;
    radio_->packets.clear();
    ASSERT_TRUE(model.WriteChannelTable());
    EXPECT_EQ(model.setup.Channel, 4);
    // Packets are kept as hex text, the command code first and its data after it. The selection
    // has to be the very first packet, ahead of the table's own writes.
    EXPECT_EQ(radio_->packets.front(), "0304"); // select channel 4
    EXPECT_EQ(radio_->memory_[4 * 6 + 11], 0x02);
    uint8_t bytes[3];
    // The expected bytes come from the model's encoder. For 430 MHz they are 0x02, 0x5D, 0x48:
    // (605 * 64 + 36) * 0.0125 - 54.45 = 430.
    RadioModel_PDL::EncodeFrequency(430.0, true, bytes);
    EXPECT_EQ(radio_->memory_[4 * 6 + 12], bytes[1]);
    EXPECT_EQ(radio_->memory_[0 * 6 + 11], 0); // 0 MHz is three zero bytes
    EXPECT_EQ(radio_->badChecksums, 0);
    // A channel in band stays.
    radio_->packets.clear();
    ASSERT_TRUE(model.WriteChannelTable());
    EXPECT_NE(radio_->packets.front().substr(0, 2), "03");

    // Changes are stored when the connection ends.
    radio_->packets.clear();
    ASSERT_TRUE(model.Disconnect());
    // The whole list is compared, so these two packets and no others may go out, with the storing
    // ahead of the 1D00 that ends the connection.
    EXPECT_EQ(radio_->packets, (std::vector<std::string>{"1E", "1D00"}));
}

TEST_F(RadioTest, ChecksumsAndFrequencyCodes) {
    const uint8_t signal[] = {0x52};
    // The checksum of a single byte is its bitwise complement: 0x52 + 0xAD = 0xFF. A two's
    // complement would give 0xAE.
    EXPECT_EQ(RadioModel_PDL::Checksum(signal, 1), 0xAD);
    uint8_t bytes[3];
    RadioModel_PDL::EncodeFrequency(450.1, true, bytes);
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[1], 0x76);
    EXPECT_EQ(bytes[2], 0x58);
    EXPECT_NEAR(RadioModel_PDL::DecodeFrequency(bytes[0], bytes[1], bytes[2], true), 450.1, 1e-9);
    RadioModel_PDL::EncodeFrequency(0.0, true, bytes);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2], 0);
    EXPECT_EQ(RadioModel_PDL::DecodeFrequency(0, 0, 0, true), 0.0);
    // One step above 450.1, so a code that rounded to anything coarser would not give it back.
    RadioModel_PDL::EncodeFrequency(450.1125, true, bytes);
    const double step = RadioModel_PDL::DecodeFrequency(bytes[0], bytes[1], bytes[2], true);
    EXPECT_NEAR(step, 450.1125, 1e-9); // the code's step is 12.5 kHz
}

TEST_F(RadioTest, WorkerThreadRunsOperationsAndLeavesCommandMode) {
    Use(Kind::Pdl);
    // Set before Start, because from then on the worker thread talks to the radio and not the
    // test's own.
    sleeper_->RadioOnWorker();
    RadioDev path(&port_);
    {
        // The model lives in an inner block so that its destructor has stopped the worker before
        // the radio's packets are examined. Nothing is then still adding to them.
        RadioModel_PDL model(&path);
        ASSERT_TRUE(model.Start());
        // The wait is bounded in real time, as the worker is a real thread. It also ends early if
        // the worker stops without becoming ready.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!model.IsReady() && model.IsRunning() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        ASSERT_TRUE(model.IsReady());
        EXPECT_TRUE(model.RunOperation(RadioModel::ReadTable));
        RadioData::Setup setup;
        model.GetSetup(setup);
        EXPECT_EQ(setup.RadioType, 2);
        EXPECT_GE(setup.Channels.Count(), 15u);
        RadioData::Status status;
        model.GetStatus(status);
    }
    EXPECT_EQ(radio_->packets.back(), "1D00"); // the destructor's stop ran the disconnection
    EXPECT_EQ(radio_->badChecksums, 0);
}

// Start succeeds even with no port, because connecting is left to the worker. The failure shows
// only as a worker that ends and was never ready.
TEST_F(RadioTest, FailedConnectionEndsTheThreadWithoutReady) {
    RadioDev none(nullptr);
    RadioModel_PDL model(&none);
    platform::RecordingSleeper sleeper;
    platform::ScopedSleeper installed(sleeper);
    ASSERT_TRUE(model.Start());
    // Has to come before the test returns: the sleeper is declared after the model and so is
    // destroyed first, while a worker still running could be using it.
    EXPECT_TRUE(model.Stop(5000));
    EXPECT_FALSE(model.IsReady());
    EXPECT_FALSE(model.RunOperation(RadioModel::ReadTable)); // bounded: the worker has ended
}

// A model whose operations only count, on the real worker thread: the table read holds until a second
// request has been handed over meanwhile.
class CountingModel : public RadioModel {
public:
    CountingModel() : RadioModel(nullptr) {}
    // The worker calls this class's overrides and fields, so it must be stopped while they still
    // exist. In the base destructor they would already be gone.
    ~CountingModel() override { Stop(StopMilliseconds); }
    bool Connect() override { return true; }
    bool ReadChannelTable() override {
        reads.fetch_add(1);
        reading.store(true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Seeing WriteTable in operation_ proves that the second request arrived while the first
        // was still being carried out. The time limit turns a lost request into a failed check and
        // not a hang.
        while (operation_.load() != WriteTable && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return true;
    }
    bool WriteChannelTable() override {
        writes.fetch_add(1);
        return true;
    }
    // Atomic because the worker writes them while the test's thread reads them.
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
    std::atomic<bool> reading{false};
};

// A request made while the one before is being carried out is neither lost nor reported done early.
TEST(RadioWorker, ARequestMadeDuringAnotherIsCarriedOutAndReportedOnce) {
    CountingModel model;
    ASSERT_TRUE(model.Start());
    // One limit of five seconds covers both waits below.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!model.IsReady() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_TRUE(model.IsReady());
    std::atomic<bool> firstDone{false};
    // RunOperation blocks until its operation is done, and this read does not finish until the
    // write is requested. It therefore needs a thread of its own.
    std::thread first([&] { firstDone.store(model.RunOperation(RadioModel::ReadTable)); });
    while (!model.reading.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_TRUE(model.reading.load());
    EXPECT_TRUE(model.RunOperation(RadioModel::WriteTable));
    EXPECT_EQ(model.writes.load(), 1) << "reported done without being carried out";
    first.join();
    EXPECT_TRUE(firstDone.load());
    // Still 1: the second request did not make the worker repeat the read.
    EXPECT_EQ(model.reads.load(), 1);
    EXPECT_TRUE(model.IsReady());
    EXPECT_TRUE(model.RunOperation(RadioModel::WriteTable));
    EXPECT_EQ(model.writes.load(), 2);
}

// A model whose table read holds the worker until the test lets it go; the radio refuses channel 9.
class HoldingModel : public RadioModel {
public:
    HoldingModel() : RadioModel(nullptr) {}
    ~HoldingModel() override { Stop(StopMilliseconds); }
    bool Connect() override {
        // Gives the test a value to recognise in the copy GetSetup returns while the worker is
        // held.
        setup.Channel = 3;
        return true;
    }
    bool ReadStatus() override {
        status.Signal = 42;
        return true;
    }
    bool ReadChannelTable() override {
        holding.store(true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!release.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        // Records why the loop ended. Had GetStatus or GetSetup waited for this operation, the
        // test could not have set release in time, the loop would have run out, and this would
        // stay false.
        released.store(release.load());
        return true;
    }
    bool WriteChannel() override {
        channelSeen.store(setup.Channel);
        return setup.Channel != 9;
    }
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::atomic<bool> released{false};
    std::atomic<int> channelSeen{-1};
};

// Polls a condition in real time. It is asked once more after the loop, so a condition that comes
// true right at the limit still counts.
template <class F> bool Within5s(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    return done();
}

// The page follows requests by ticket without waiting; the copies of the settings and status never wait
// for an operation the worker is busy with; a set-up given goes with the next request; the radio's own
// answer is the request's result.
TEST(RadioWorker, RequestsAreFollowedByTicketAndCarryTheSetupGiven) {
    HoldingModel model;
    // Ticket 0 means the request was not taken, whether no worker runs, another request is waiting
    // or the worker has ended.
    EXPECT_EQ(model.RequestOperation(RadioModel::ReadTable), 0u) << "no worker yet";
    ASSERT_TRUE(model.Start());
    ASSERT_TRUE(Within5s([&] { return model.IsReady(); }));
    const uint32_t read = model.RequestOperation(RadioModel::ReadTable);
    ASSERT_NE(read, 0u);
    ASSERT_TRUE(Within5s([&] { return model.holding.load(); }));

    RadioData::Status status;
    model.GetStatus(status);
    EXPECT_EQ(status.Signal, 42.0);
    RadioData::Setup setup;
    model.GetSetup(setup);
    EXPECT_EQ(setup.Channel, 3);
    EXPECT_FALSE(model.IsDone(read));
    setup.Channel = 5;
    model.SetSetup(setup);
    // Taken although the read is still held: one operation may be running and one waiting. The
    // next request finds the waiting place occupied and gets 0.
    const uint32_t write = model.RequestOperation(RadioModel::WriteCurrentChannel);
    ASSERT_NE(write, 0u);
    EXPECT_EQ(model.RequestOperation(RadioModel::WriteCurrentChannel), 0u) << "one request waits at a time";
    model.release.store(true);

    ASSERT_TRUE(Within5s([&] { return model.IsDone(write); }));
    EXPECT_TRUE(model.released.load()) << "the copies waited for the worker's operation";
    // An earlier ticket stays done after a later one has finished.
    EXPECT_TRUE(model.IsDone(read));
    bool ok = false;
    EXPECT_TRUE(model.IsDone(write, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(model.channelSeen.load(), 5);

    // WriteChannel returns false for 9, so the ticket is done but its result is false. As ok still
    // holds true from before, the check shows that IsDone wrote it.
    setup.Channel = 9;
    model.SetSetup(setup);
    const uint32_t refused = model.RequestOperation(RadioModel::WriteCurrentChannel);
    ASSERT_TRUE(Within5s([&] { return model.IsDone(refused); }));
    EXPECT_TRUE(model.IsDone(refused, &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(model.channelSeen.load(), 9);

    ASSERT_TRUE(model.Stop(5000));
    EXPECT_EQ(model.RequestOperation(RadioModel::ReadTable), 0u) << "the worker has ended";
}

// Runs the access paths with no radio at the far end: the recorder collects what the port writes,
// and the sleeper records the waits without a test having to sit through them. The 115200 baud
// used here reappears in the Novatel commands.
class PathTest : public ::testing::Test {
protected:
    void SetUp() override {
        map_.Set(PortNumber, pty_.Path());
        clock_.SetMonotonicMicroseconds(1000000);
        ASSERT_TRUE(port_.Open(PortNumber, 115200, 0));
        // Marked after the opening, so that the first Take holds just what the path sends.
        recorder_.Mark();
    }
    void TearDown() override { port_.Close(); }

    Pty pty_;
    PtyDrain drain_{pty_.Master()};
    platform::PortMap map_;
    platform::ScopedPortMap installedMap_{map_};
    platform::FakeTimeSource clock_;
    platform::RecordingSleeper sleeper_;
    platform::ScopedSleeper installedSleeper_{sleeper_};
    PortRecorder recorder_{clock_, PortNumber};
    GPS::Port port_;
};

TEST_F(PathTest, TopconPathNamesThePortByLetter) {
    // The stored port may be a letter or a number counted from 0, so 2 is c. The 7 has no port of
    // its own here and gives c as well.
    for (const uint8_t stored : {uint8_t('c'), uint8_t(2), uint8_t(7)}) {
        RadioDev_Topcon path(&port_);
        path.SetReceiverPort(stored);
        ASSERT_TRUE(path.Begin());
        // Begin sets #OFF# as the text that ends the pass-through, and End sends the same text
        // ahead of its first command. The two must stay alike.
        EXPECT_EQ(recorder_.Take(),
                  "\rdm\rset,dev/ser/c/echo,/cur/term\rset,dev/ser/c/imode,echo\r"
                  "set,cur/term/eoff,#OFF#\rset,cur/term/imode,echo\rset,cur/term/echo,/dev/ser/c\r");
        ASSERT_TRUE(path.End());
        EXPECT_EQ(recorder_.Take(),
                  "#OFF#set,cur/term/imode,cmd\rset,cur/term/echo,/dev/null\rset,dev/ser/c/echo,/dev/null\r");
    }
    // Begin and End together wait 3500 ms, and the loop runs three times.
    EXPECT_NEAR(double(sleeper_.TotalMilliseconds()), 3 * 3500.0, 10.0);
    EXPECT_FALSE(RadioDev_Topcon(nullptr).Begin());
}

TEST_F(PathTest, NovatelPathSendsHex) {
    RadioDev_Novatel path(&port_);
    path.SetReceiverPort('c');
    ASSERT_TRUE(path.Begin());
    EXPECT_EQ(recorder_.Take(),
              "\runlogall all_ports\rcom thisport 115200 n 8 1 n off off\r"
              "serialconfig thisport 115200 n 8 1 n off\recho thisport off\r"
              "interfacemode thisport novatel novatel off\rinterfacemode com3 tcom1 novatel off\r");
    const uint8_t packet[] = {0x01, 0x52, 0xAD};
    ASSERT_TRUE(path.WriteBlock(packet, 3));
    // Bytes go as two hex digits each, preceded by their count, while text goes quoted in a send
    // command. Port c is the third and so becomes com3.
    EXPECT_EQ(recorder_.Take(), "sendhex com3 3 0152ad\r");
    ASSERT_TRUE(path.WriteByte(0x0A));
    EXPECT_EQ(recorder_.Take(), "sendhex com3 1 0a\r");
    ASSERT_TRUE(path.WriteText("SL@R?"));
    EXPECT_EQ(recorder_.Take(), "send com3 \"SL@R?\"\r");
    ASSERT_TRUE(path.End());
    EXPECT_EQ(
        recorder_.Take(),
        "\rcom thisport 115200 n 8 1 n on off\rserialconfig thisport 115200 n 8 1 n off\r"
        "echo thisport on\rinterfacemode thisport novatel novatel on\rinterfacemode com3 cmr none off\r");
}

TEST_F(PathTest, DirectPathSendsNothingToBeginOrEnd) {
    RadioDev path(&port_);
    EXPECT_FALSE(path.IsPassThrough());
    EXPECT_TRUE(path.Begin());
    EXPECT_TRUE(path.End());
    EXPECT_EQ(recorder_.Take(), "");
    EXPECT_EQ(path.Port(), PortNumber);
    EXPECT_EQ(path.Baud(), 115200u);
}

class RadioFileTest : public TempFolderTest {};

// The values saved differ from the defaults checked at the end, Modulation 2 and LinkBaud 9600, so
// a field that was not read back would show.
TEST_F(RadioFileTest, RadioIniRoundTrip) {
    RadioData data;
    data.setup.Title = UString("Home");
    data.setup.Modulation = 3;
    data.setup.LinkBaud = 4800;
    data.setup.CSMA = true;
    data.setup.RepeaterMode = true;
    data.setup.RepeaterDelay = 0.25;
    // Saved as channel number -1. On loading, that sets NoChannel again and leaves Channel at 0.
    data.setup.NoChannel = true;
    data.setup.FEC = true;
    for (int i = 0; i < 3; ++i) {
        RadioData::RadioChannel& channel = data.setup.Channels.At(static_cast<uint32_t>(i));
        channel.Rx = 450.0 + i;
        channel.Tx = 451.0 + i;
        channel.Width = i == 1 ? 12.5 : 25.0;
        channel.Title = UString::Format("Ch %d", i);
    }
    ASSERT_TRUE(data.Save(PathOf("Radio.ini")));
    const std::string text = ReadBytes(dir_ / "Radio.ini");
    // The test never sets this rate, so it is the one a new RadioData starts with.
    EXPECT_NE(text.find("\"Baud\" = 38400"), std::string::npos);
    EXPECT_NE(text.find("\"ChannelNo\" = -1"), std::string::npos);
    // Channel sections are named by index from 0, so "2" is the third and last.
    EXPECT_NE(text.find("\"2\" {"), std::string::npos);

    RadioData read;
    ASSERT_TRUE(read.Load(PathOf("Radio.ini")));
    EXPECT_EQ(read.setup.Title, UString("Home"));
    EXPECT_EQ(read.setup.Modulation, 3);
    EXPECT_EQ(read.setup.LinkBaud, 4800);
    EXPECT_TRUE(read.setup.CSMA);
    EXPECT_TRUE(read.setup.RepeaterMode);
    EXPECT_EQ(read.setup.RepeaterDelay, 0.25);
    EXPECT_TRUE(read.setup.NoChannel);
    EXPECT_EQ(read.setup.Channel, 0);
    EXPECT_FALSE(read.setup.FEC); // not in the file
    ASSERT_EQ(read.setup.Channels.Count(), 3u);
    EXPECT_EQ(read.setup.Channels.At(1).Width, 12.5);
    EXPECT_EQ(read.setup.Channels.At(2).Tx, 453.0);
    EXPECT_EQ(read.setup.Channels.At(2).Title, UString("Ch 2"));

    // A failed load still leaves usable defaults behind.
    RadioData missing;
    EXPECT_FALSE(missing.Load(PathOf("none.ini")));
    EXPECT_EQ(missing.setup.Modulation, 2);
    EXPECT_EQ(missing.setup.LinkBaud, 9600);
}

} // namespace
