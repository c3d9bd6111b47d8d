// The ISO steering drivers on the virtual bus behind the coordinator: their frames as golden lists, the
// status decoding, the curvature code, the identification broadcasts and what happens without their
// settings, the parameter log, and the fault rules with each driver that reports faults.

#include "ISODrivers.h"
#include "ISOSteering.h"
#include "Process.h"

#include "OwnBusTest.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace CAN::ISO;

// 76 and 77 bytes of identification, and a second NAME, as a machine's maker would give them.
std::string HexRun(size_t count, uint8_t first) {
    // A space follows each pair, the last one included, and the identification tests rely on the
    // settings parser taking that trailing space. Values wrap after 0xFF because first + i is cut
    // to a byte.
    std::string text;
    // Two digits, the space and the terminator fill the four bytes exactly, so a longer format
    // would be cut short by snprintf.
    char pair[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X ", unsigned(uint8_t(first + i)));
        text += pair;
    }
    return text;
}

// Gives the same bytes as HexRun for the same arguments. The tests put HexRun's text in the
// settings and expect ByteRun's bytes on the bus, so the two must keep counting alike.
std::vector<uint8_t> ByteRun(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(uint8_t(first + i));
    return bytes;
}

// The value spelled by the text A1A2A3A4A5A6A7A8 that the Lexion tests put in the settings. On the
// bus it is expected with its most significant byte first.
constexpr uint64_t kSecondName = 0xA1A2A3A4A5A6A7A8ull;

// The frames of a broadcast: the connection frame at ms and the packets of 7 bytes (the last padded),
// each a gap after the frame before it.
std::vector<GoldenFrame> BroadcastFrames(uint32_t ms, uint32_t cm, uint32_t dt, const std::vector<uint8_t>& payload,
                                         uint32_t gap) {
    std::vector<GoldenFrame> frames;
    // Rounds up to whole packets of 7: 76 bytes give 82 / 7 = 11 and 77 bytes give 83 / 7 = 11, so
    // both payloads used here need eleven.
    const uint8_t packets = uint8_t((payload.size() + 6) / 7);
    // The second and third bytes hold the length, low byte first. The high byte is fixed at 0, so
    // this helper describes payloads of up to 255 bytes.
    frames.push_back({ms, cm, {0x20, uint8_t(payload.size()), 0, packets, 0xFF, 0xDA, 0xFE, 0x00}});
    for (uint8_t p = 0; p < packets; ++p) {
        // Packet numbers start at 1, not 0.
        std::vector<uint8_t> bytes{uint8_t(p + 1)};
        for (size_t i = 0; i < 7; ++i) {
            const size_t at = size_t(p) * 7 + i;
            // With 76 bytes the last packet starts at 70, so its seventh place would be byte 76
            // and is expected as 0xFF. With 77 bytes no place is left to pad.
            bytes.push_back(at < payload.size() ? payload[at] : 0xFF);
        }
        // With a start at 260 and a gap of 60, the first packet is due at 320 ms and the eleventh
        // at 260 + 660 = 920 ms.
        frames.push_back({ms + (p + 1u) * gap, dt, bytes});
    }
    return frames;
}

// In 20 ms cycles the broadcast's packets go out 60 ms apart: the first cycle at least 50 ms on.
constexpr uint32_t kPacketGap = 60;

// Takes the frames of one PDU format out of the list.
std::vector<HeardFrame> TakeFormat(std::vector<HeardFrame>& frames, uint8_t pf) {
    // Both lists keep the order in which the frames were heard. Packets and commands interleave on
    // the bus, so splitting them lets each be compared with a golden list of its own. The caller's
    // list shrinks to the frames that were not taken.
    std::vector<HeardFrame> taken, rest;
    for (const HeardFrame& heard : frames)
        (heard.frame.Identifier.PduFormat() == pf ? taken : rest).push_back(heard);
    frames.swap(rest);
    return taken;
}

// Installs the real driver maker and device factory for the length of one test and puts the
// previous ones back afterwards. The program's folder is moved to a temporary directory, so the
// drivers' log files land there and disappear with the fixture.
class IsoSteeringTest : public OwnBusTest {
protected:
    IsoSteeringTest() {
        previousMaker_ = Cordavik::SetIsoDriverMaker(&MakeDriver);
        previousDevices_ = Manager_ISO::SetDeviceFactory(&MakeDevice);
        char pattern[] = "/tmp/ordanix-iso-XXXXXX";
        if (mkdtemp(pattern) != nullptr) dir_ = pattern;
        // The file "ordanix" need not exist. Its folder is what counts, since the parameter log is
        // later expected in Log below dir_.
        platform::SetExecutablePathOverride((dir_ / "ordanix").string());
    }
    // This body runs before the base class is taken down, so the path override, the factory and
    // the maker have their former values again by the time the base is destroyed.
    ~IsoSteeringTest() override {
        platform::SetExecutablePathOverride("");
        Manager_ISO::SetDeviceFactory(previousDevices_);
        Cordavik::SetIsoDriverMaker(previousMaker_);
        // The overload with an error code does not report a failed removal by throwing, which
        // would end the program if it left a destructor.
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
    }

    // The coordinator opens with the steering type's driver: the claim goes out at 0 ms.
    void OpenWith(uint8_t steerType) {
        // The type must be set before the service that creates the driver. The tests here use 3
        // for the PVED, 4 for the AGCO MT, 6 for the Fendt, 11 for the Lexion, 12 for the Topcon
        // and 0 where no steering driver is to be bound.
        Vehicle().SteerType = steerType;
        Service();
    }
    // The ISO frames heard (the own bus's carry priority 0).
    std::vector<HeardFrame> TakeIso() {
        // Frames of priority 0 are taken from the record as well and then dropped, so a later Take
        // does not return them. The ISO frames expected in these tests have priorities 3, 6 and 7.
        std::vector<HeardFrame> frames;
        for (const HeardFrame& heard : Take())
            if (heard.frame.Identifier.Priority() != 0) frames.push_back(heard);
        return frames;
    }
    template <class D> D* Driver() {
        // Returns the first module of class D, or null when there is none, which the callers check
        // before they use it. The module stays in the coordinator's list, so the tests do not
        // delete it.
        auto& modules = coordinator_->IsoBus().Modules();
        for (uint32_t i = 0; i < modules.Count(); ++i)
            if (D* driver = dynamic_cast<D*>(modules.Get(i))) return driver;
        return nullptr;
    }
    // A reference into the live settings, so a test can fill them before OpenWith or change them
    // while the driver is running.
    IdentitySetup& Identity() { return coordinator_->Setup->Iso; }

    std::filesystem::path dir_;

private:
    Cordavik::IsoDriverMaker previousMaker_ = nullptr;
    Manager_ISO::DeviceFactory previousDevices_ = nullptr;
};

// The code is (k + 8032) x 4 with the fraction of k cut off first: 1.9 counts as 1 and gives 8033
// x 4 = 32132 = 0x7D84. Below the range the result stays at 0, and 8100, which would give 64528,
// is held at 0xFAFF = 64255.
TEST(IsoCurvature, CodeAndLimits) {
    const struct {
        double k;
        uint16_t code;
    } cases[] = {{0, 0x7D80},    {-8032, 0},    {-9000, 0},    {8031, 0xFAFC},
                 {8100, 0xFAFF}, {1.9, 0x7D84}, {-200, 0x7A60}};
    for (const auto& c : cases)
        EXPECT_EQ(CurvatureCode(c.k), c.code) << c.k;
}

// The text must hold exactly the number of bytes asked for. Spaces between pairs are optional and
// digits may be of either case, but a space inside a pair, a lone last digit or a non-hex letter
// makes the whole text invalid.
TEST(IsoSettings, HexBytesMustBeWhole) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ParseHexBytes(UString("01 0a FF"), 3, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 10, 255}));
    EXPECT_TRUE(ParseHexBytes(UString("010aff"), 3, bytes));
    for (const char* bad : {"", "01 0a", "01 0a ff 00", "01 0 aff", "01 0g ff", "010aff0"})
        EXPECT_FALSE(ParseHexBytes(UString(bad), 3, bytes)) << bad;
}

TEST(IsoDrivers, KnownNamesAndKindsMakeTheirDrivers) {
    // The second argument is a null pointer that serves only to name the expected class. The
    // unique_ptr takes the module before the cast, so it is freed whether or not the class
    // matches.
    const auto is = [](CAN::Module_ISO* module, auto* type) {
        std::unique_ptr<CAN::Module_ISO> owned(module);
        return dynamic_cast<decltype(type)>(module) != nullptr;
    };
    EXPECT_TRUE(is(MakeDevice(Module_AGCO_MT::kName), (Module_AGCO_MT*)nullptr));
    EXPECT_TRUE(is(MakeDevice(Module_Trimble_EZSteer::kName), (Module_Trimble_EZSteer*)nullptr));
    EXPECT_TRUE(is(MakeDevice(Module_Topcon_MDU::kName), (Module_Topcon_MDU*)nullptr));
    // The other drivers' NAMEs are ours to claim with, not devices to look up.
    for (uint64_t name :
         {Module_SD_PVED_CL::kName, Module_AGCO_Fendt::kName, Module_AGCO_Lexion::kName, uint64_t(7)}) {
        // An unlisted NAME, such as 7 here, still yields a module: a passive one whose TypeCode is
        // the NAME it was made for.
        std::unique_ptr<CAN::Module_ISO> made(MakeDevice(name));
        auto* passive = dynamic_cast<Module_Passive*>(made.get());
        ASSERT_NE(passive, nullptr);
        EXPECT_EQ(passive->TypeCode(), name);
    }
    // Each driver made for a kind must report the NAME constant of the Cordavik side. This ties
    // those constants to the ones the driver classes use, so changing one of a pair alone fails
    // here.
    const struct {
        Cordavik::IsoDriver kind;
        uint64_t name;
    } kinds[] = {
        {Cordavik::IsoDriver::SD_PVED_CL, Cordavik::kName_SD_PVED_CL},
        {Cordavik::IsoDriver::AGCO_MT, Cordavik::kName_AGCO_MT},
        {Cordavik::IsoDriver::AGCO_Fendt, Cordavik::kName_AGCO_Fendt},
        {Cordavik::IsoDriver::AGCO_Lexion, Cordavik::kName_AGCO_Lexion},
        {Cordavik::IsoDriver::Topcon_MDU, Cordavik::kName_Topcon_MDU},
    };
    for (const auto& k : kinds) {
        std::unique_ptr<CAN::Module_ISO> made(MakeDriver(k.kind));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->TypeCode(), k.name);
    }
}

TEST(IsoDrivers, CopyAndTransferKeepTheSteeringState) {
    Module_AGCO_Fendt fendt;
    fendt.Node = 45;
    fendt.LastSeen = 1234;
    fendt.StatusSeen = fendt.Ready = fendt.Engaged = true;
    fendt.Reading2 = -17;
    // The target starts as null and CopyTo makes the object. The test owns the copy and deletes it
    // below.
    ControlModule::Base* copy = nullptr;
    fendt.CopyTo(copy);
    // The static_cast takes for granted that the copy is a Control module, and the dynamic_cast
    // then checks that it really is a Fendt driver and not a sliced base object.
    auto* copied = dynamic_cast<Module_AGCO_Fendt*>(static_cast<ControlModule::Control*>(copy));
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->Engaged);
    EXPECT_EQ(copied->Value(), -17);
    delete copied;

    // With a null target TransferLink makes a new module, which must carry over the node address,
    // the time last seen and the status flag. The test owns this one too.
    CAN::Module* target = nullptr;
    fendt.TransferLink(target);
    auto* moved = dynamic_cast<Module_AGCO_Fendt*>(target);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Node, 45u);
    EXPECT_EQ(moved->LastSeen, 1234u);
    EXPECT_TRUE(moved->StatusSeen);
    // A target of another class is left as it is.
    Module_AGCO_MT other;
    // The Fendt has node 45 and the AGCO MT starts at 28, so finding 28 afterwards shows that
    // nothing was written across classes.
    CAN::Module* otherTarget = &other;
    fendt.TransferLink(otherTarget);
    EXPECT_EQ(other.Node, 28u);
    delete moved;
}

TEST_F(IsoSteeringTest, PvedClaimsThenCommandsEvery80Milliseconds) {
    OpenWith(3);
    auto* pved = Driver<Module_SD_PVED_CL>();
    ASSERT_NE(pved, nullptr);
    // One PVED driver fills both places, steering control and wheel angle.
    EXPECT_EQ(vehicle_.Modules.Control.Module(), pved);
    EXPECT_EQ(vehicle_.Modules.Angle.Module(), pved);
    // The address claim standard has a node wait 250 ms before other traffic, and 260 is the first
    // 20 ms cycle past that. Commands then follow at 340 and 420.
    Run(420);
    // The first two bytes are the curvature code, low byte first: 0x7D80 is a curvature of 0. The
    // third byte is 0xFC while disengaged and 0xFD while engaged.
    const std::vector<uint8_t> idle{0x80, 0x7D, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ExpectFrames(TakeIso(), {
                                {0, 0x18EEFF1C, {0x01, 0x02, 0x03, 0x01, 0x00, 0x86, 0x00, 0x29}},
                                {260, 0x0CAD131C, idle},
                                {340, 0x0CAD131C, idle},
                                {420, 0x0CAD131C, idle},
                            });
}

TEST_F(IsoSteeringTest, PvedStatusDecoding) {
    OpenWith(3);
    auto* pved = Driver<Module_SD_PVED_CL>();
    ASSERT_NE(pved, nullptr);
    // The reading reverses the curvature code: 0xFAFF / 4 = 16063, less 8032, is 8031. 0x7D83
    // still reads 0, since its lowest two bits are lost in the division. Bit 0 of the third byte
    // goes with both StatusOk and Fault2 in these rows, so 0x21 is a fault and StatusOk at once.
    const struct {
        uint8_t lo, hi, b;
        int16_t reading;
        bool lockout, fault, ok;
    } cases[] = {
        {0x80, 0x7D, 0x11, 0, false, false, true},    {0xFF, 0xFA, 0x10, 8031, false, false, false},
        {0x00, 0x00, 0x21, -8032, false, true, true}, {0x83, 0x7D, 0x50, 0, true, false, false},
        {0x80, 0x7D, 0x90, 0, false, false, false}, // negative as a signed byte: no lockout
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.b));
        Send(MakeId(3, 0xAC, 28, 19), {c.lo, c.hi, c.b});
        Run(20);
        EXPECT_EQ(pved->Reading, c.reading);
        EXPECT_EQ(pved->Lockout, c.lockout);
        EXPECT_EQ(pved->Fault, c.fault);
        EXPECT_EQ(pved->StatusOk, c.ok);
        EXPECT_EQ(pved->Fault2, c.ok);
        EXPECT_TRUE(pved->Ready);
        EXPECT_FALSE(pved->IsUnavailable());
    }
    // From another address, or to another node: not this valve's.
    Send(MakeId(3, 0xAC, 28, 20), {0x00, 0x00, 0x11});
    // Both foreign frames carry a raw curvature of 0, which would read as -8032 if the driver took
    // them. The last row left the reading at 0, so an unchanged 0 shows they were passed over.
    Send(MakeId(3, 0xAC, 29, 19), {0x00, 0x00, 0x11});
    Run(20);
    EXPECT_EQ(pved->Reading, 0);
}

TEST_F(IsoSteeringTest, PvedEngagedCommandCarriesTheCurvature) {
    OpenWith(3);
    auto* pved = Driver<Module_SD_PVED_CL>();
    ASSERT_NE(pved, nullptr);
    Send(MakeId(3, 0xAC, 28, 19), {0x80, 0x7D, 0x11});
    // Gets past the claim wait before engaging, so that the next command is due at 340 ms.
    Run(260);
    EXPECT_TRUE(vehicle_.DriveAtRate(true, -37.3, false));
    // The rate arrives about doubled and without its fraction: -37.3 becomes -74.
    EXPECT_EQ(pved->RateCommand, -74);
    // Empties the record, so that the list below holds just the one engaged command.
    Take();
    Run(80);
    // k = -74: (8032 - 74) x 4 = 31832 = 0x7C58.
    ExpectFrames(TakeIso(), {{340, 0x0CAD131C, {0x58, 0x7C, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}});
}

TEST_F(IsoSteeringTest, PvedParametersGoToABoundedLogInTheLogFolder) {
    OpenWith(3);
    auto* pved = Driver<Module_SD_PVED_CL>();
    ASSERT_NE(pved, nullptr);
    // After 0x0F 0xA1 come the parameter number in two bytes and the value in four, both low byte
    // first: 0x1234 is 4660 and 0x12345678 is 305419896.
    Send(MakeId(6, 0xEF, 28, 19), {0x0F, 0xA1, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12});
    Send(MakeId(6, 0xEF, 28, 19), {0x0F, 0xA1, 0x34, 0x12, 0x01, 0x00, 0xFF, 0xFF});
    Send(MakeId(6, 0xEF, 28, 19), {0x0F, 0xA1, 0x07});                      // padded with zeros
    Send(MakeId(6, 0xEF, 28, 19), {0x0F, 0xA2, 0x01, 0x00, 0x01, 0, 0, 0}); // another reply
    Run(20);
    // Three replies count, yet the list holds two entries, because a second value for number
    // 0x1234 replaces the first. The log instead gets a line for each reply.
    ASSERT_EQ(pved->Parameters.Count(), 2u);
    EXPECT_EQ(pved->Parameters.Get(0).Number, 0x1234);
    EXPECT_EQ(pved->Parameters.Get(0).Value, 0xFFFF0001u);
    EXPECT_EQ(pved->Parameters.Get(1).Number, 7);
    const std::filesystem::path log = dir_ / "Log" / "PVED_CL.csv";
    // The log writes the value as signed, so 0xFFFF0001 in the list is -65535 in the file.
    EXPECT_EQ(ReadBytes(log.string()), "4660,305419896\r\n4660,-65535\r\n7,0\r\n");

    // Past its limit the log starts over, keeping the older part beside it.
    WriteBytes(log.string(), std::string(Module_SD_PVED_CL::kLogLimitBytes, 'x'));
    Send(MakeId(6, 0xEF, 28, 19), {0x0F, 0xA1, 0x09, 0x00, 0x02, 0, 0, 0});
    Run(20);
    EXPECT_EQ(ReadBytes(log.string()), "9,2\r\n");
    EXPECT_EQ(std::filesystem::file_size(dir_ / "Log" / "PVED_CL.old.csv"),
              Module_SD_PVED_CL::kLogLimitBytes);
}

TEST_F(IsoSteeringTest, MtStatusAndCommand) {
    OpenWith(4);
    auto* mt = Driver<Module_AGCO_MT>();
    ASSERT_NE(mt, nullptr);
    EXPECT_EQ(vehicle_.Modules.Control.Module(), mt);
    Run(260);
    auto frames = TakeIso();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].frame.Identifier.Value(), 0x18EEFF1Cu);
    // The NAME leaves with its most significant byte first.
    EXPECT_EQ(ReadBE64(frames[0].frame), Module_AGCO_MT::kName);
    ExpectFrames({frames[1]}, {{260, 0x18EFF01C, {0xF0, 0x1F, 0x7D, 0x80, 0xFC, 0xFF, 0xFF, 0xFF}}});
    // Out of range on purpose: the code is held at 0, so the curvature bytes become 00 00. In this
    // driver's frames the curvature goes high byte first, unlike the PVED's.
    mt->RateCommand = -9000;
    Run(80);
    ExpectFrames(TakeIso(), {{340, 0x18EFF01C, {0xF0, 0x1F, 0x00, 0x00, 0xFC, 0xFF, 0xFF, 0xFF}}});

    // These rows fit one bit each in the status word: 0x4000 is Lockout, 0x1000 FlagB, 0x0040
    // Ready and 0x0010 Fault2. Fault works the other way round and is set when 0x0400 is missing,
    // as in 0x0041. Mode follows the lowest bits.
    const struct {
        uint16_t w;
        bool lockout, flagB, fault, ready, fault2, ok, statusB;
        uint8_t mode;
    } cases[] = {
        {0x0442, false, false, false, true, false, true, true, 2},
        {0x4000, true, false, true, false, false, false, false, 0},
        {0x1450, false, true, false, true, true, false, false, 0},
        {0x0041, false, false, true, true, false, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        // The word goes into bytes 4 and 5 high byte first. The curvature 0x7D84 before it stays
        // the same and reads (32132 / 4) - 8032 = 1.
        Send(MakeId(6, 0xEF, 28, 240), {0xF0, 0x20, 0x7D, 0x84, uint8_t(c.w >> 8), uint8_t(c.w)});
        Run(20);
        EXPECT_EQ(mt->Reading, 1);
        EXPECT_EQ(mt->Lockout, c.lockout);
        EXPECT_EQ(mt->FlagB, c.flagB);
        EXPECT_EQ(mt->Fault, c.fault);
        EXPECT_EQ(mt->Ready, c.ready);
        EXPECT_EQ(mt->Fault2, c.fault2);
        EXPECT_EQ(mt->StatusOk, c.ok);
        EXPECT_EQ(mt->StatusB, c.statusB);
        EXPECT_EQ(mt->Mode, c.mode);
    }
}

TEST_F(IsoSteeringTest, FendtIdentifiesItselfWhileTheMachineIsSilent) {
    const std::vector<uint8_t> payload = ByteRun(76, 0x10);
    // Set before opening, since the broadcast is expected as early as 260 ms.
    Identity().FendtIdentification = UString(HexRun(76, 0x10).c_str());
    OpenWith(6);
    auto* fendt = Driver<Module_AGCO_Fendt>();
    ASSERT_NE(fendt, nullptr);
    // The claim, the connection frame and the command at once; the 11 packets in the cycles after.
    Run(260 + 11 * kPacketGap);
    std::vector<HeardFrame> heard = TakeIso();
    std::vector<GoldenFrame> broadcast = BroadcastFrames(260, 0x18ECFF2C, 0x18EBFF2C, payload, kPacketGap);
    ExpectFrames(TakeFormat(heard, 0xEB), std::vector<GoldenFrame>(broadcast.begin() + 1, broadcast.end()));
    // The commands go on every 80 ms, so the list is cut to the first four frames. Taking the
    // minimum keeps a shorter list short, where a plain resize would fill it with empty frames.
    heard.resize(std::min<size_t>(heard.size(), 4));
    ExpectFrames(heard, {{0, 0x18EEFF2C, {0x00, 0x00, 0xA0, 0x08, 0x00, 0x17, 0x02, 0x20}},
                         {260, 0x18EEFF2C, {0x00, 0x00, 0xA0, 0x08, 0x00, 0x17, 0x02, 0x20}},
                         broadcast[0],
                         {260, 0x0CEFF02C, {5, 9, 6, 10, 0, 0}}});

    // Silent for 5 s: once more. A machine that speaks stops it.
    Run(5300 - (260 + 11 * kPacketGap));
    // The commands lie at 260 + 80 n. From 980 to 5300 ms that is n = 9 to 63, hence 55 of them.
    // 5300 is also the first such time more than 5 s after the announcement at 260.
    auto frames = TakeIso();
    EXPECT_EQ(frames.size(), 55u + 1 + 1) << "55 commands, the claim and the connection frame once more";
    const struct {
        uint32_t ms;
        uint32_t id;
    } firstTwo[] = {{5300, 0x18EEFF2C}, {5300, 0x18ECFF2C}};
    // Several frames share the time 5300, so each is searched for by time and identifier without
    // regard to its place in the list.
    for (const auto& f : firstTwo) {
        const bool found = std::any_of(frames.begin(), frames.end(), [&](const HeardFrame& h) {
            return h.ms == f.ms && h.frame.Identifier.Value() == f.id;
        });
        EXPECT_TRUE(found) << std::hex << f.id;
    }
    Run(11 * kPacketGap);
    frames = TakeIso();
    EXPECT_EQ(TakeFormat(frames, 0xEB).size(), 11u);
    // Bytes 4 and 5 hold the reading, high byte first: 0xFFF6 is -10. The status word is put
    // together from bytes 2 and 3 and then 6 and 7, giving 0x12340001.
    devices_ = [this] { Send(MakeId(6, 0xEF, 44, 240), {5, 0x0A, 0x12, 0x34, 0xFF, 0xF6, 0x00, 0x01}); };
    // Longer than the 5 s of silence that would bring the identification back, so hearing nothing
    // but commands shows that the machine's frames hold it off.
    Run(6000);
    devices_ = nullptr;
    for (const HeardFrame& heard : TakeIso())
        EXPECT_EQ(heard.frame.Identifier.Value(), 0x0CEFF02Cu) << heard.ms;
    EXPECT_EQ(fendt->Value(), -10);
    EXPECT_EQ(fendt->StatusWord, 0x12340001u);

    // Automatic: the rate times 50; otherwise the target.
    ASSERT_TRUE(vehicle_.DriveAtRate(true, -5, false));
    EXPECT_TRUE(fendt->Automatic);
    Run(80);
    auto commands = TakeIso();
    ASSERT_FALSE(commands.empty());
    // 0xFE0C is -500: 50 times -10, the -5 asked for having been doubled on the way as with the
    // PVED. The third byte is 7 while engaged and 6 otherwise.
    EXPECT_EQ(Bytes(commands.back().frame), (std::vector<uint8_t>{5, 9, 7, 10, 0xFE, 0x0C}));
    // Engaging without a rate switches back to the target. -1.9 is then sent as 0xFFFF = -1, cut
    // toward zero.
    ASSERT_TRUE(vehicle_.Engage(true, false));
    EXPECT_FALSE(fendt->Automatic);
    fendt->SetTarget(-1.9);
    Run(80);
    commands = TakeIso();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(Bytes(commands.back().frame), (std::vector<uint8_t>{5, 9, 7, 10, 0xFF, 0xFF}));
}

TEST_F(IsoSteeringTest, FendtWithoutItsIdentificationAnnouncesNothingMadeUp) {
    OpenWith(6);
    auto* fendt = Driver<Module_AGCO_Fendt>();
    ASSERT_NE(fendt, nullptr);
    Run(260);
    for (const HeardFrame& heard : TakeIso())
        EXPECT_NE(heard.frame.Identifier.PduFormat(), 0xEB) << "no broadcast";
    EXPECT_NE(std::string(fendt->StatusText().NarrowText()).find("Fendt identification not set"),
              std::string::npos)
        << fendt->StatusText().NarrowText();
    // A wrong length counts as missing.
    Identity().FendtIdentification = UString(HexRun(75, 0).c_str());
    // Runs to 5360 ms, past the 5300 at which a repeated announcement would be due. The 75 bytes
    // are one short of the 76 needed, so no connection frame may appear.
    Run(5100);
    for (const HeardFrame& heard : TakeIso())
        EXPECT_NE(heard.frame.Identifier.PduFormat(), 0xEC);
}

TEST_F(IsoSteeringTest, LexionIdentificationAndCurvature) {
    const std::vector<uint8_t> payload = ByteRun(77, 0x40);
    Identity().LexionIdentification = UString(HexRun(77, 0x40).c_str());
    Identity().LexionName = UString("A1A2A3A4A5A6A7A8");
    OpenWith(11);
    auto* lexion = Driver<Module_AGCO_Lexion>();
    ASSERT_NE(lexion, nullptr);
    // The command is 32147 plus a tenth of the target, cut toward zero: -55 gives -5 and so 32142.
    lexion->TargetCommand = -55;
    Run(420);
    const std::vector<uint8_t> request{0x00, 0xEE, 0x00};
    const std::vector<GoldenFrame> broadcast =
        BroadcastFrames(260, 0x1CECFF1C, 0x1CEBFF1C, payload, kPacketGap);
    // 32142 = 0x7D8E; the first command period only starts the 100 ms schedule.
    std::vector<HeardFrame> heard = TakeIso();
    // The packets at 320 and 380 ms fall into this first run. They are kept aside and joined below
    // with the nine from 440 to 920 ms, so the broadcast can be compared as a whole.
    std::vector<HeardFrame> packets = TakeFormat(heard, 0xEB);
    // Two identities show here: the driver claims address 0xF6 under its own NAME at once, then
    // 0x1C under the NAME from the settings at 260. The commands come from 0x1C. At 340 just 80 of
    // the 100 ms have passed, so the first one goes out at 420.
    ExpectFrames(heard, {
                            {0, 0x18EEFFF6, {0x00, 0x00, 0xA0, 0x08, 0x00, 0x17, 0x02, 0x21}},
                            {260, 0x18EAFFFE, request},
                            {260, 0x18EEFF1C, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8}},
                            {260, 0x18EAFF1C, request},
                            broadcast[0],
                            {260, 0x18EAFF1C, request},
                            {420, 0x0CAD131C, {0x8E, 0x7D, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                        });
    // The packets go on in the cycles after.
    Run(11 * kPacketGap + 260 - 420);
    std::vector<HeardFrame> later = TakeIso();
    for (const HeardFrame& packet : TakeFormat(later, 0xEB))
        packets.push_back(packet);
    ExpectFrames(packets, std::vector<GoldenFrame>(broadcast.begin() + 1, broadcast.end()));
    EXPECT_EQ(kSecondName, 0xA1A2A3A4A5A6A7A8ull);

    // The status: the angle, the override the role asks, and no fault while not engaged.
    Send(MakeId(6, 0xAC, 28, 19), {0x9D, 0x7D, 0x40});
    Run(20);
    // The reading is ten times the distance from 32147 = 0x7D93: 0x7D9D is 32157, which gives 100.
    EXPECT_EQ(lexion->Value(), 100);
    EXPECT_TRUE(vehicle_.IsOverride());
    // 0xFFFF would read (65535 - 32147) x 10 = 333880, far beyond 16 bits. The third byte drops
    // 0x40, which ends the override, and sets 0x04 for an engaged machine.
    Send(MakeId(6, 0xAC, 28, 19), {0xFF, 0xFF, 0x04});
    Run(20);
    EXPECT_EQ(lexion->Value(), 32767) << "limited, not wrapped";
    EXPECT_FALSE(vehicle_.IsOverride());
    EXPECT_TRUE(lexion->EngagedSeen);
}

TEST_F(IsoSteeringTest, LexionWithoutItsSecondNameSendsNoCommand) {
    Identity().LexionIdentification = UString(HexRun(77, 0x40).c_str());
    OpenWith(11);
    auto* lexion = Driver<Module_AGCO_Lexion>();
    ASSERT_NE(lexion, nullptr);
    Run(1000);
    const auto frames = TakeIso();
    ASSERT_EQ(frames.size(), 1u) << "only its own claim";
    EXPECT_EQ(frames[0].frame.Identifier.Value(), 0x18EEFFF6u);
    EXPECT_NE(std::string(lexion->StatusText().NarrowText()).find("Lexion NAME not set"), std::string::npos);
    // The same status lets a Lexion with its NAME set be engaged in the fault test below, so here
    // the refusal comes from the missing NAME.
    Send(MakeId(6, 0xAC, 28, 19), {0x93, 0x7D, 0x04});
    Run(20);
    EXPECT_FALSE(lexion->CanEngage()) << "it could not send a command";
    EXPECT_FALSE(vehicle_.Engage(true, false));
    // With the NAME but without the identification: the claims and requests, no broadcast.
    Identity().LexionName = UString("A1A2A3A4A5A6A7A8");
    Identity().LexionIdentification = UString();
    Run(100);
    for (const HeardFrame& heard : TakeIso()) {
        EXPECT_NE(heard.frame.Identifier.PduFormat(), 0xEC);
        EXPECT_NE(heard.frame.Identifier.PduFormat(), 0xEB);
    }
}

TEST_F(IsoSteeringTest, TopconEstimateFollowsTurnsAndTheReference) {
    OpenWith(12);
    auto* mdu = Driver<Module_Topcon_MDU>();
    ASSERT_NE(mdu, nullptr);
    EXPECT_EQ(vehicle_.Modules.Control.Module(), mdu);
    Run(300);
    EXPECT_TRUE(TakeIso().size() == 1u) << "it only claims";
    // 825 counts: 825 x 20 / 55 / 15 = 20 degrees.
    Send(CAN::ID(0x16006F68u), {0x39, 0x03});
    coordinator_->Service();
    EXPECT_NEAR(mdu->Estimate.Value(), 20.0, 0.05);
    // Drawn toward the reference (0) by 0.2 x seconds of the gap per tick.
    AdvanceMs(500);
    // Half a second draws 0.2 x 0.5 x 20 = 2 degrees off the estimate, leaving 18.
    coordinator_->Service();
    EXPECT_NEAR(mdu->Estimate.Value(), 18.0, 0.05);
    EXPECT_EQ(mdu->Value(), int16_t(std::trunc(mdu->Estimate.Value() * 100)));
    // After a full second the estimate is expected right on the new reference. A pull of 0.2 per
    // second would have moved it by just 2.6 of the 13 degrees.
    mdu->Set(5.0, 0.0);
    AdvanceMs(1000);
    coordinator_->Service();
    EXPECT_DOUBLE_EQ(mdu->Estimate.Value(), 5.0);
    // 300 degrees is taken as 300 - 360 = -60, and Value gives it in hundredths.
    mdu->Set(300.0, 0.0);
    AdvanceMs(1000);
    coordinator_->Service();
    EXPECT_NEAR(mdu->Estimate.Value(), -60.0, 1e-9);
    EXPECT_EQ(mdu->Value(), -6000);
    // Each frame turns by -32768 x 20 / 55 / 15, about -794 degrees, and twenty make nearly
    // -15900. In hundredths that does not fit 16 bits, so Value has to stay within 20000 either
    // way.
    for (int i = 0; i < 20; ++i)
        Send(CAN::ID(0x16006F68u), {0x00, 0x80}); // -32768 counts each
    Service();
    EXPECT_GE(mdu->Value(), -20000);
    EXPECT_LE(mdu->Value(), 20000);
    EXPECT_DOUBLE_EQ(mdu->ConvertAngle(1.5, true), 150.0);
    EXPECT_DOUBLE_EQ(mdu->ConvertAngle(150.0, false), 1.5);
}

TEST_F(IsoSteeringTest, TrimbleIsMadeByItsClaimAndNeverBound) {
    OpenWith(0);
    uint8_t name[8];
    WriteName(Module_Trimble_EZSteer::kName, name);
    // The claim comes from address 90 and goes to all nodes. The factory looks its NAME up and
    // makes the driver, which takes 90 as its node.
    device_.Send(CAN::Frame(MakeId(6, 0xEE, 0xFF, 90), 0, 8, name));
    Service();
    auto* trimble = Driver<Module_Trimble_EZSteer>();
    ASSERT_NE(trimble, nullptr);
    EXPECT_EQ(trimble->Node, 90u);
    EXPECT_EQ(vehicle_.Modules.Control.Module(), nullptr);
    Send(MakeId(6, 0xEF, 90, 83), {83, 3, 0x20, 0, 0xFF, 0xFF, 0xFF, 0xFE});
    Run(1000);
    EXPECT_EQ(trimble->Reading, -2);
    for (const HeardFrame& heard : TakeIso())
        EXPECT_EQ(heard.frame.Identifier.PduFormat(), 0xEE) << "no command while not engaged";
    // -12.7 is sent as -1200, that is -12 x 100, in the last four bytes with the low byte first:
    // 50 FB FF FF.
    trimble->SetRate(-12.7, false);
    // Set by hand, since the module fills no role and so cannot be engaged through the vehicle.
    trimble->Engaged = true;
    Run(400);
    const auto frames = TakeIso();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].frame.Identifier.Value(), 0x18EF535Au);
    EXPECT_EQ(Bytes(frames[0].frame), (std::vector<uint8_t>{90, 0x10, 9, 0, 0x50, 0xFB, 0xFF, 0xFF}));
    EXPECT_EQ(frames[1].ms - frames[0].ms, 200u);
}

// A fault a device reports keeps it from being engaged, and drops an engagement with the failure beep.
TEST_F(IsoSteeringTest, AFaultyValveIsNotEngagedAndDropsOut) {
    // One row is one way a driver can report a fault. The ok and faulty frames share an identifier
    // and differ in the status bits, or for the Fendt also in length.
    struct Case {
        const char* driver;
        uint8_t steerType;
        CAN::ID status;
        std::vector<uint8_t> ok;
        std::vector<uint8_t> faulty;
        bool faultBlocksEngage; // the Lexion reports its fault only while engaged
    };
    const Case cases[] = {
        {"PVED-CL", 3, MakeId(3, 0xAC, 28, 19), {0x80, 0x7D, 0x11}, {0x80, 0x7D, 0x21}, true},
        {"AGCO MT fault",
         4,
         MakeId(6, 0xEF, 28, 240),
         {0xF0, 0x20, 0x7D, 0x80, 0x04, 0x40},
         {0xF0, 0x20, 0x7D, 0x80, 0x00, 0x40},
         true},
        {"AGCO MT fault2",
         4,
         MakeId(6, 0xEF, 28, 240),
         {0xF0, 0x20, 0x7D, 0x80, 0x04, 0x40},
         {0xF0, 0x20, 0x7D, 0x80, 0x04, 0x50},
         true},
        {"Fendt", 6, MakeId(6, 0xEF, 44, 240), {5, 0x0A, 0, 0, 0, 0}, {5, 0x1A}, true},
        {"Lexion", 11, MakeId(6, 0xAC, 28, 19), {0x93, 0x7D, 0x04}, {0x93, 0x7D, 0x00}, false},
    };
    // Without its second NAME the Lexion could not be engaged at all and its row would fail before
    // any fault was tried.
    Identity().LexionName = UString("A1A2A3A4A5A6A7A8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        const auto status = [&](const std::vector<uint8_t>& bytes) {
            // The data is zeroed to the full 8 bytes while the frame keeps its real length, so the
            // two-byte Fendt fault is sent as a short frame.
            uint8_t data[8] = {};
            std::copy(bytes.begin(), bytes.end(), data);
            device_.Send(CAN::Frame(c.status, 0, uint8_t(bytes.size()), data));
            Run(20);
        };
        Vehicle().SteerType = c.steerType;
        // Drops the previous row's driver after the new type is set, so the next service makes the
        // right one. The control pointer is read after that, because one from an earlier row would
        // be stale.
        coordinator_->ResetModules();
        Service();
        ControlModule::Control* control = vehicle_.Modules.Control.Get();
        ASSERT_NE(control, nullptr);
        Run(300);
        if (c.faultBlocksEngage) {
            status(c.ok);
            // The good status comes first, so the refusal can be put down to the fault and not to
            // a device that has not been heard yet.
            status(c.faulty);
            EXPECT_FALSE(control->CanEngage());
            EXPECT_FALSE(vehicle_.Engage(true, false));
            EXPECT_FALSE(control->IsPowered());
        }
        status(c.ok);
        ASSERT_TRUE(control->CanEngage());
        ASSERT_TRUE(vehicle_.Engage(true, false));
        // Repeated after engaging, so the device has confirmed its state before the fault strikes.
        status(c.ok);
        EXPECT_TRUE(vehicle_.IsEngaged(false));
        // Forgets the beeps of engaging, so that the failure beep must be the one sound left.
        beeps_.clear();
        status(c.faulty);
        EXPECT_FALSE(control->IsPowered());
        EXPECT_FALSE(vehicle_.IsEngaged(false));
        EXPECT_EQ(beeps_, std::vector<int>{ControlNode::kFailureBeep});
        // The commands after it say disengaged.
        Take();
        Run(200);
        for (const HeardFrame& heard : TakeIso()) {
            const auto& data = heard.frame.Data;
            // Covers the PVED and the Lexion, which both command in this format with 0xFC for
            // disengaged.
            if (heard.frame.Identifier.PduFormat() == 0xAD) {
                EXPECT_EQ(data[2], 0xFC);
            }
            if (c.steerType == 4 && heard.frame.Identifier.PduFormat() == 0xEF) {
                EXPECT_EQ(data[4], 0xFC);
            }
            if (c.steerType == 6 && heard.frame.Identifier.Value() == 0x0CEFF02Cu) {
                EXPECT_EQ(data[2], 6);
            }
        }
    }
}

} // namespace
