// The ISO sprayer drivers on the virtual bus: the EUSprayer's curvature command, speed message, boom
// messages and width-request chain, and the Jacto driver's sections, status, clock frames and layout.

#include "ISOSprayer.h"

#include "ApplicatorType.h"
#include "GPSReceiver.h"
#include "ISODrivers.h"
#include "ImplementSetup.h"
#include "OwnBusTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using CAN::ISO::Machine;
using CAN::ISO::Module_EUSprayer;
using CAN::ISO::Module_Jacto_Spray;

// Priority 3 to address 0x13 from 0x1C, the sprayer's own address 28.
constexpr uint32_t kCurvature = 0x0CAD131C;
constexpr uint32_t kSpeed = 0x18EF601C;
// The boom messages leave from 0x62 and not from the claimed 0x1C; the boom answers from 0x61 to
// 0x62, as FromBoom below sends it.
constexpr uint32_t kBoom = 0x18EF6162;

// A receiver that is valid only to callers who accept an inadequate position; a strict caller gets
// false whatever the flag says.
class TestReceiver : public GPS::Receiver {
public:
    bool IsValid(bool allowInadequate) override { return allowInadequate && valid; }
    bool valid = true;
};

// Gives both drivers an implement record, a GPS receiver and the ISO driver factories. These hang
// on hooks outside the fixture, so what the constructor installs the destructor must take out.
class SprayerTest : public OwnBusTest {
protected:
    SprayerTest() {
        CAN::ISO::InstallDrivers();
        CAN::CurrentSetup::InstallImplementRecord(&data_.Implements.At(0));
        CAN::CurrentSetup::InstallMainReceiver(&receiver_);
        // The machine report is shared state that outlives a test, so it is set back to its
        // defaults before each one; otherwise an ImplementChanged or a direction from an earlier
        // test would still stand.
        Machine() = CAN::ISO::MachineReport();
        Applicator().Bins.At(0);
    }
    // This body runs before the members are destroyed, so the global pointers to receiver_ and to
    // the implement record are gone before the objects they point to.
    ~SprayerTest() override {
        CAN::CurrentSetup::InstallMainReceiver(nullptr);
        CAN::CurrentSetup::InstallImplementRecord(nullptr);
        Cordavik::SetIsoDriverMaker(nullptr);
        CAN::ISO::Manager_ISO::SetDeviceFactory(nullptr);
    }

    ApplicatorType& Applicator() { return data_.Implements.At(0).Applicator; }
    ApplicatorState& Application() { return Applicator().State(); }
    // Finds the first module of the wanted type on the ISO bus, or null if the bus has none, which
    // is how the tests see whether the driver was made.
    template <class T> T* IsoModule() {
        auto& modules = coordinator_->IsoBus().Modules();
        for (uint32_t i = 0; i < modules.Count(); ++i)
            if (T* module = dynamic_cast<T*>(modules.Get(i))) return module;
        return nullptr;
    }
    // Keeps the order in which the frames were heard, so the result can be compared directly with
    // an expected sequence.
    std::vector<HeardFrame> Of(const std::vector<HeardFrame>& frames, uint32_t id) {
        std::vector<HeardFrame> of;
        for (const HeardFrame& heard : frames)
            if (heard.frame.Identifier.Value() == id) of.push_back(heard);
        return of;
    }

    TestReceiver receiver_;
};

class EUSprayerTest : public SprayerTest {
protected:
    // The steer type must be set before Open for this driver to be made. 260 ms outlast the 250 ms
    // claim wait, and Take then drops the claim and the first commands, so a test starts with an
    // empty list.
    Module_EUSprayer& Claimed() {
        Vehicle().SteerType = 10;
        Open();
        Module_EUSprayer* sprayer = IsoModule<Module_EUSprayer>();
        EXPECT_NE(sprayer, nullptr);
        Run(260);
        Take();
        return *sprayer;
    }
    // The curvature goes in data 0 and 1, low byte first, and the state bits in data 2. In the
    // tests below bit 0 reports a fault, bit 6 a lockout, and 0x10 alone is enough to engage.
    void GuidanceStatus(uint16_t raw, uint8_t bits) {
        Send(CAN::ID(0x0CAC1C13), {uint8_t(raw), uint8_t(raw >> 8), bits, 0, 0, 0, 0, 0});
        Service();
    }
    // The state bits sit in data 1. 0x45 raises a fault and reports reverse, and 0x00 reports
    // forward.
    void MachineStatus(uint8_t bits) {
        Send(CAN::ID(0x18EF1C60), {0, bits, 0, 0, 0, 0, 0, 0});
        Service();
    }
    // The frame is as long as the list given, which lets a test send a short one.
    void FromBoom(std::initializer_list<uint8_t> bytes) {
        Send(CAN::ID(0x18EF6261), bytes);
        Service();
    }
};

// A rate is sent as mantissa times a power of ten. 12.34 becomes 12340 with -3; 700 takes -1,
// since 70000 would not fit 16 bits; 6553 already goes unscaled; 1e6 stops at 65535. Negative and
// NaN give zero.
TEST(EUSprayerRate, MantissaAndExponent) {
    const struct {
        double rate;
        uint16_t mantissa;
        int8_t exponent;
    } cases[] = {{12.34, 12340, -3}, {700, 7000, -1},     {0.00005, 0, 0},   {0.0001, 0, -3},
                 {6553, 6553, 0},    {655.2, 65520, -2},  {65535, 65535, 0}, {1e6, 65535, 0},
                 {-3, 0, 0},         {std::nan(""), 0, 0}};
    for (const auto& c : cases) {
        // Both start at 1, so an expected 0 proves that the function wrote it.
        uint16_t mantissa = 1;
        int8_t exponent = 1;
        CAN::ISO::EncodeRate(c.rate, mantissa, exponent);
        EXPECT_EQ(mantissa, c.mantissa) << c.rate;
        EXPECT_EQ(exponent, c.exponent) << c.rate;
    }
}

TEST_F(EUSprayerTest, ClaimsAs28ThenSendsCurvatureEvery20MsAndTheBoomAndSpeedEverySecond) {
    Vehicle().SteerType = 10;
    Service();
    ASSERT_NE(IsoModule<Module_EUSprayer>(), nullptr);
    // The module on the ISO bus and the one in the control role must be the same object, so that
    // engaging the vehicle reaches this driver.
    EXPECT_EQ(vehicle_.Modules.Control.Module(), IsoModule<Module_EUSprayer>());
    Run(260);
    std::vector<HeardFrame> frames = Take();
    // The claim with the sprayer's NAME, most significant byte first.
    ExpectFrames(Of(frames, 0x18EEFF1C), {{0, 0x18EEFF1C, {0xFC, 0x07, 0x95, 0x0E, 0x00, 0x17, 0x00, 0x93}}});
    // 80 7D is 0x7D80 or 32128 low byte first, the value for no curvature. It goes out with the
    // claim standing, as the first command.
    ExpectFrames(Of(frames, kCurvature), {{260, kCurvature, {0x80, 0x7D, 0, 0, 0, 0, 0, 0}}});

    // Setting a rate makes it go out at once, at 280 ms, and again with the one-second set at
    // 1260. 12340 is 0x3034, so the bytes are 34 30, and the exponent -3 is 0xFD.
    Applicator().Bins.At(0).Setup().Rate.Area = 12.34;
    Run(1000);
    frames = Take();
    // 1000 ms at one frame per 20 ms.
    EXPECT_EQ(Of(frames, kCurvature).size(), 50u);
    ExpectFrames(Of(frames, kSpeed), {{1260, kSpeed, {0, 4, 0, 0, 0}}});
    ExpectFrames(Of(frames, kBoom), {
                                        {280, kBoom, {34, 255, 0, 0x34, 0x30, 0xFD}},
                                        {1260, kBoom, {1, 0, 0, 0, 0, 0, 0, 0}},
                                        {1260, kBoom, {2, 0, 0, 0, 0, 0, 0, 0}},
                                        {1260, kBoom, {34, 255, 0, 0x34, 0x30, 0xFD}},
                                        {1260, kBoom, {35, 0, 0, 0, 0}},
                                    });
}

TEST_F(EUSprayerTest, TheCurvatureCarriesTargetAndRateAndTheEngagedByte) {
    Module_EUSprayer& sprayer = Claimed();
    // The sum is target x 4 plus the stored rate x 4, cut toward zero, plus 32128. In the first
    // case the rate -3.7 is stored as -7, so 42.4 - 28 = 14.4 gives 14 and 32142. The result is
    // held within 0 to 64255.
    const struct {
        double target, rate;
        uint16_t curvature;
    } cases[] = {
        {10.6, -3.7, 32142}, // trunc(42.4 - 28) + 32128
        {0, 100, 32928},     // 200 x 4
        {-1e6, 0, 0},        // limited
        {1e6, 0, 64255},     //
        {-0.3, 0, 32127},    // trunc(-1.2)
    };
    for (const auto& c : cases) {
        sprayer.SetTarget(c.target);
        sprayer.SetRate(c.rate, false);
        Run(20);
        std::vector<HeardFrame> frames = Of(Take(), kCurvature);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(CAN::ReadLE16(frames[0].frame, 0), c.curvature) << c.target << " " << c.rate;
        EXPECT_EQ(frames[0].frame.Data[2], 0);
    }
    sprayer.SetRate(0, false);
    sprayer.SetTarget(0);

    EXPECT_FALSE(sprayer.SetEngage(1)) << "no status yet";
    GuidanceStatus(32200, 0x15);
    EXPECT_EQ(sprayer.Reading2, 18); // 32200 x 0.25 - 8032
    EXPECT_TRUE(sprayer.Fault2);
    EXPECT_FALSE(sprayer.SetEngage(1)) << "a device reporting a fault is not engaged";
    // The same status with bit 0 cleared: the fault is gone and the device is ready, where 0x15 a
    // moment ago was refused.
    GuidanceStatus(32200, 0x14);
    EXPECT_TRUE(sprayer.StatusOk);
    EXPECT_TRUE(sprayer.Ready);
    // Empties the list so that the frame found after engaging can only be the one the engagement
    // caused.
    Take();
    ASSERT_TRUE(vehicle_.Engage(true, false));
    Service();
    EXPECT_TRUE(sprayer.IsEngaged(false));
    // The change goes out at once, not after 20 ms.
    ExpectFrames(Of(Take(), kCurvature), {{NowMs(), kCurvature, {0x80, 0x7D, 1, 0, 0, 0, 0, 0}}});

    // A fault while engaged disengages it.
    MachineStatus(0x45);
    EXPECT_TRUE(sprayer.StatusB);
    EXPECT_TRUE(sprayer.FlagC);
    EXPECT_TRUE(sprayer.Fault);
    EXPECT_FALSE(sprayer.IsEngaged(false));
    EXPECT_FALSE(vehicle_.IsEngaged(false)) << "the role sees the controller drop out";
    EXPECT_TRUE(Machine().DirectionValid);
    EXPECT_EQ(Machine().Direction, -1);
    MachineStatus(0x00);
    EXPECT_EQ(Machine().Direction, 1);
    // 0x14 with bit 6 added. The lockout alone is enough to refuse the engagement.
    GuidanceStatus(32200, 0x54);
    EXPECT_TRUE(sprayer.Lockout);
    EXPECT_FALSE(sprayer.SetEngage(1));
}

// Data 4 of the speed message follows the engagement: 0 at rest, 5 in the first message after
// engaging, 1 while it lasts, 9 in the first after release, then 0 again.
TEST_F(EUSprayerTest, TheSpeedMessageCarriesFiveOnceAfterEngagingAndNineOnceAfterRelease) {
    Module_EUSprayer& sprayer = Claimed();
    receiver_.grid.speed = 2.5;
    GuidanceStatus(32128, 0x10);
    std::vector<uint8_t> codes;
    // Runs one period of the speed message, expects exactly one, checks the speed of 2.5 sent as
    // 2500 in data 2 and 3, and notes the code in data 4.
    const auto second = [&] {
        Run(1000);
        std::vector<HeardFrame> frames = Of(Take(), kSpeed);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(CAN::ReadLE16(frames[0].frame, 2), 2500u);
        codes.push_back(frames[0].frame.Data[4]);
    };
    second();
    ASSERT_TRUE(vehicle_.Engage(true, false));
    second();
    EXPECT_TRUE(sprayer.IsEngaged(false));
    second();
    vehicle_.Engage(false, false);
    second();
    second();
    EXPECT_EQ(codes, (std::vector<uint8_t>{0, 5, 1, 9, 0}));
    // Data 1 is 4 while the receiver gives a position and falls to 0 without one; the message
    // itself keeps going out every second.
    receiver_.valid = false;
    Run(1000);
    std::vector<HeardFrame> frames = Of(Take(), kSpeed);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frame.Data[1], 0);
}

// Plays the boom's side of the exchange: a status starts the question for the section count, the
// count starts the question for section 1, and each width answered leads to the next question
// until the count is reached.
TEST_F(EUSprayerTest, TheWidthChainAsksForEachSectionAndSyncsTheImplementOnce) {
    Module_EUSprayer& sprayer = Claimed();
    ApplicatorSetup& setup = Applicator().Setup();
    setup.Widths.SetCount(4);
    for (uint32_t i = 0; i < 4; ++i)
        setup.Widths.Get(i) = 3.0;
    // Picks out the questions 32, 33 and 38, so the periodic section, rate and master messages on
    // the same identifier do not disturb the comparison. Take empties the list, so each call
    // returns what was asked since the last one.
    const auto requests = [&] {
        std::vector<std::vector<uint8_t>> out;
        for (const HeardFrame& heard : Of(Take(), kBoom))
            if (heard.frame.Data[0] == 32 || heard.frame.Data[0] == 33 || heard.frame.Data[0] == 38)
                out.push_back(Bytes(heard.frame));
        return out;
    };
    FromBoom({17, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(requests(), (std::vector<std::vector<uint8_t>>{{32, 1, 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(Application().StatusBlock1[6], 7);
    FromBoom({17, 1, 2, 3, 4, 5, 6, 7});
    FromBoom({18, 9, 9, 9, 9, 9, 9, 8});
    EXPECT_TRUE(requests().empty()) << "the count is asked for once";
    EXPECT_EQ(Application().StatusBlock2[6], 8);

    // The count is in data 5. It must arrive before the widths, because sections beyond it are
    // ignored.
    FromBoom({32, 0, 0, 0, 0, 4, 0, 0});
    EXPECT_EQ(sprayer.SectionCount(), 4);
    // 600 x 0.005 m = 3 m each.
    for (uint8_t k = 1; k <= 4; ++k)
        FromBoom({33, k, 0, 0, 0, 0, 0x58, 0x02});
    // The count brought the question for section 1 and the first three widths those for 2 to 4.
    // The fourth width brings none.
    EXPECT_EQ(requests(), (std::vector<std::vector<uint8_t>>{{33, 1, 0, 0, 0, 0, 0, 0},
                                                             {33, 2, 0, 0, 0, 0, 0, 0},
                                                             {33, 3, 0, 0, 0, 0, 0, 0},
                                                             {33, 4, 0, 0, 0, 0, 0, 0}}));
    const UArray<JactoSectionType>& sections = data_.Implements.At(0).State().Sections;
    ASSERT_EQ(sections.Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(sections.Get(i).Width, 3.0);
        EXPECT_EQ(sections.Get(i).NozzleCount, 1);
    }
    EXPECT_TRUE(Machine().ImplementChanged) << "the widths were new";

    // The same layout again changes nothing; 38 reads millimetres, and a narrower boom is a change.
    Machine().ImplementChanged = false;
    for (uint8_t k = 1; k <= 4; ++k)
        FromBoom({33, k, 0, 0, 0, 0, 0x58, 0x02});
    EXPECT_FALSE(Machine().ImplementChanged);
    // 0x0BB8 is 3000 mm and so the same 3 m that 600 x 0.005 m gave; the two messages must agree
    // on the width for this not to count as a change.
    FromBoom({38, 4, 0, 0, 0, 0, 0xB8, 0x0B}); // 3000 mm
    EXPECT_FALSE(Machine().ImplementChanged);
    FromBoom({38, 4, 0, 0, 0, 0, 0xB0, 0x04}); // 1200 mm
    EXPECT_TRUE(Machine().ImplementChanged);
    // Sections the count did not announce, and short frames, are ignored.
    FromBoom({33, 5, 0, 0, 0, 0, 0x58, 0x02});
    FromBoom({33, 1, 0});
    EXPECT_EQ(sections.Count(), 4u);

    // Index 255 stands for the whole boom: 0x04D2 is 1234, and with exponent -2 that is 12.34.
    FromBoom({34, 255, 0, 0xD2, 0x04, 0xFE});
    EXPECT_DOUBLE_EQ(Applicator().Bins.At(0).State().Counter.Measured, 12.34);
    // Index 2 on the bus is the second section, at position 1 in the list; 7 with exponent 1 is
    // 70.
    FromBoom({34, 2, 0, 0x07, 0x00, 0x01});
    EXPECT_FLOAT_EQ(sprayer.Sections().Get(1).Rate, 70.0f);
}

TEST_F(EUSprayerTest, ChangedSectionsRateAndMasterGoOutAtOnce) {
    Claimed();
    // Message 1 carries the first 56 sections in seven bytes, low byte first, so 0xA501 becomes 01
    // A5. Section bit 60 falls to message 2 as bit 60 - 56 = 4 of its first byte, which is 0x10.
    Application().SectionOutput = Bits256(0x0000A501);
    Application().SectionOutput.Set(60, true);
    Run(20);
    ExpectFrames(Of(Take(), kBoom), {{NowMs(), kBoom, {1, 0x01, 0xA5, 0, 0, 0, 0, 0}},
                                     {NowMs(), kBoom, {2, 0x10, 0, 0, 0, 0, 0, 0}}});
    // Master and rate change together and each brings its own message: 7000 is 0x1B58 with
    // exponent -1, or 0xFF, and the master state shows as 5 in message 35. The sections did not
    // change and are not repeated.
    Application().ApplicationOn2 = 1;
    Applicator().Bins.At(0).Setup().Rate.Area = 700;
    Run(20);
    ExpectFrames(Of(Take(), kBoom),
                 {{NowMs(), kBoom, {34, 255, 0, 0x58, 0x1B, 0xFF}}, {NowMs(), kBoom, {35, 5, 0, 0, 0}}});
    Run(20);
    EXPECT_TRUE(Of(Take(), kBoom).empty());
}

// Jacto.

class JactoTest : public SprayerTest {
protected:
    // The applicator type selects this driver, so it is set before a test opens the bus.
    JactoTest() { Implement().Applicator.Type = 6; }
    // The driver takes its NAME from the setup as text, so the name has to be in place before Open
    // for the claim to have stood after 260 ms.
    Module_Jacto_Spray& Started(const char* name = "00002040509507FC") {
        coordinator_->Setup->Iso.JactoName = name;
        Open();
        Module_Jacto_Spray* sprayer = IsoModule<Module_Jacto_Spray>();
        EXPECT_NE(sprayer, nullptr);
        Run(260);
        Take();
        return *sprayer;
    }
    // A frame to 0x10, the driver's address, with the sender in the low byte. To below is the
    // reverse, from 0x10 to the given address: To(85) is 0x18EF5510.
    void From(uint8_t source, std::initializer_list<uint8_t> bytes) {
        Send(CAN::ID(0x18EF1000u | source), bytes);
        Service();
    }
    static constexpr uint32_t To(uint8_t address) { return 0x18EF0010u | uint32_t(address) << 8; }
    // Sources 0x53 to 0x56 report two sections each. The width's upper bits share a byte with the
    // nozzle count: 2 nozzles at 300 cm give 0x21 above the low byte 0x2C.
    void Layout(uint8_t nozzles) {
        // Eight sections of 3 m with the given nozzles each (0x12C = 300 cm).
        const uint8_t high = uint8_t(nozzles << 4 | 0x01);
        for (uint8_t source = 0x53; source <= 0x56; ++source)
            From(source, {0x2C, high, 0x2C, high});
    }
};

TEST_F(JactoTest, WithoutItsNameTheDriverStaysSilentAndSaysWhy) {
    coordinator_->Setup->Iso.JactoName = "";
    Open();
    Module_Jacto_Spray* sprayer = IsoModule<Module_Jacto_Spray>();
    ASSERT_NE(sprayer, nullptr);
    // A request for claims to all nodes, which a named node would have to answer; without a name
    // even this brings no frame.
    Send(CAN::ID(0x18EAFF05), {0x00, 0xEE, 0x00});
    Run(2000);
    EXPECT_TRUE(Take().empty());
    EXPECT_NE(std::string(sprayer->StatusText().NarrowText()).find("JactoName"), std::string::npos);

    // The name is read again while running, so entering it is enough for a claim from address 16
    // within 20 ms, without opening the bus anew.
    coordinator_->Setup->Iso.JactoName = "00002040509507FC";
    Run(20);
    std::vector<HeardFrame> frames = Take();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frame.Identifier.Value(), 0x18EEFF10u);
    EXPECT_EQ(CAN::ReadBE64(frames[0].frame), 0x00002040509507FCull);
}

TEST_F(JactoTest, TheLayoutIsTakenOnceAllEightSectionsHaveReported) {
    Module_Jacto_Spray& sprayer = Started();
    // 0x31 holds 3 nozzles and the width's upper 1, so both sections are 0x12C or 3 m wide, with 3
    // and 2 nozzles. The driver knows them at once, but the implement record waits for the other
    // six.
    From(0x53, {0x2C, 0x31, 0x2C, 0x21});
    EXPECT_DOUBLE_EQ(sprayer.SectionAt(0).Width, 3.00);
    EXPECT_EQ(sprayer.SectionAt(0).NozzleCount, 3);
    EXPECT_EQ(sprayer.SectionAt(1).NozzleCount, 2);
    const UArray<JactoSectionType>& sections = data_.Implements.At(0).State().Sections;
    EXPECT_EQ(sections.Count(), 8u);
    EXPECT_EQ(sections.Get(0).NozzleCount, 0) << "not before all eight";
    EXPECT_FALSE(Machine().ImplementChanged);

    ApplicatorSetup& setup = Applicator().Setup();
    // 16 x 1.5 m is 24 m, the same width and nozzle count as the eight sections of 3 m with two
    // nozzles that Layout(2) reports.
    setup.Widths.SetCount(16);
    for (uint32_t i = 0; i < 16; ++i)
        setup.Widths.Get(i) = 1.5;
    Layout(2);
    EXPECT_TRUE(Machine().ImplementChanged);
    EXPECT_EQ(sections.Get(7).NozzleCount, 2);
    EXPECT_DOUBLE_EQ(sections.Get(7).Width, 3.0);
    Machine().ImplementChanged = false;
    Layout(2);
    EXPECT_FALSE(Machine().ImplementChanged) << "24 m and 16 nozzles, as set up";
    // One 3 among the 2s is enough to mark the implement as changed again.
    From(0x58, {2, 2, 2, 3});
    EXPECT_TRUE(Machine().ImplementChanged);
    From(0x57, {});
    From(0x53, {1, 2, 3});
    EXPECT_EQ(sprayer.SectionAt(0).NozzleCount, 2) << "a short frame is ignored";
}

TEST_F(JactoTest, SectionFramesCarryEachSectionsNozzlesAndGoAtOnceOnAChange) {
    Started();
    Layout(2);
    // Lets the half-second status go out and be dropped, so the next 20 ms show just the frames
    // the change caused.
    Run(500);
    Take();
    // Sections 0 and 1 fully on, the first nozzle of section 5.
    Application().SectionOutput = Bits256(0x40F);
    Run(20);
    ExpectFrames(Take(),
                 {{NowMs(), To(85), {3, 0, 3, 0, 0, 0, 0, 0}}, {NowMs(), To(86), {0, 0, 1, 0, 0, 0, 0, 0}}});
}

TEST_F(JactoTest, StatusEveryHalfSecondAndTheClockEverySecond) {
    Started();
    // The time goes out as the decimal number 143509 and the date as 261217, day last in neither
    // but first in no field: year, month, day.
    receiver_.utc = UDateTime(26, 12, 17, 14, 35, 9, 0);
    receiver_.grid.speed = 5.0; // 9.7297 knots
    Applicator().Bins.At(0).Setup().Rate.Area = 123.9;
    Application().ApplicationOn = 1;
    Run(1000);
    std::vector<HeardFrame> frames = Take();
    // 143509 = 0x023095; 261217 = 0x03FC61.
    const std::vector<uint8_t> clock = {0x95, 0x30, 0x72, 0x09, 0x02, 0x61, 0xFC, 0x03};
    // In the clock frame the low two bytes of the time come first and its high byte follows in
    // data 4, with the speed between them. The date fills the last three bytes, low byte first.
    std::vector<GoldenFrame> golden;
    // The status set is due twice in the second. The rate 123.9 is cut to 123, and data 3 of the
    // last frame goes from 0 to 1 between the two rounds.
    for (uint32_t at : {500u, 1000u}) {
        golden.push_back({at, To(85), {0, 0, 0, 0, 0, 0, 0, 0}});
        golden.push_back({at, To(86), {0, 0, 0, 0, 0, 0, 0, 0}});
        golden.push_back({at, To(87), {123, 0, 0xFF, 0, 0, 1, 0, 0}});
        golden.push_back({at, To(88), {0, 100, 0xFF, uint8_t(at == 500 ? 0 : 1), 0, 0, 0, 0}});
    }
    golden.push_back({1000, To(89), clock});
    for (uint8_t address : {90, 91, 92})
        golden.push_back({1000, To(address), {0, 0, 0, 0, 0, 0, 0, 0}});
    // The times above count from the end of Started, which has already run 260 ms.
    for (GoldenFrame& frame : golden)
        frame.ms += 260;
    ExpectFrames(frames, golden);
}

TEST_F(JactoTest, MasterAngleAndDirectionFromTheSprayer) {
    Started();
    Layout(2);
    ApplicatorSetup& setup = Applicator().Setup();
    // All sixteen nozzles start enabled in both masks, so the bits the sprayer switches off can be
    // read straight from the result.
    setup.SwitchEnable = Bits256(0xFFFF);
    setup.SwitchForce = Bits256(0xFFFF);
    // Master on, sections 1 and 3 off: nozzles 2-3 and 6-7.
    From(0x52, {0x34, 0x12, 0xF5, 0x10});
    EXPECT_EQ(Application().ApplicationOn, 1);
    // 0xF5 has bits 1 and 3 clear. At two nozzles per section these are bits 2, 3, 6 and 7, or
    // 0xCC, and 0xFFFF without them is 0xFF33.
    EXPECT_EQ(setup.SwitchEnable.ToULong(), 0xFF33u);
    EXPECT_EQ(setup.SwitchForce.ToULong(), 0xFF33u);
    EXPECT_DOUBLE_EQ(Applicator().Bins.At(0).State().Counter.Measured, 0x1234);
    // Without bit 4 of data 3 only the measured value.
    From(0x52, {0x01, 0x00, 0x00, 0x00});
    // Data 2 and 3 are zero here, which would read as master off and all sections off; with bit 4
    // of data 3 clear they are not applied.
    EXPECT_EQ(Application().ApplicationOn, 1);
    EXPECT_DOUBLE_EQ(Applicator().Bins.At(0).State().Counter.Measured, 1);

    // The angle is signed and in tenths, low byte first: 0xFF9C is -100 and so -10.0. The 0x02 in
    // the last byte reports reverse.
    Send(CAN::ID(0x1DFFFFFF), {0x9C, 0xFF, 0, 0, 0, 0, 0, 0x02});
    Service();
    EXPECT_DOUBLE_EQ(Machine().Angle, -10.0);
    EXPECT_EQ(Machine().Direction, -1);
    // Bit 2 means forward and bit 1 reverse, and reverse wins when both are set, as in 0x06. With
    // neither the direction is 0, which still counts as a valid report.
    const struct {
        uint8_t byte;
        int8_t direction;
    } cases[] = {{0x04, 1}, {0x00, 0}, {0x06, -1}};
    for (const auto& c : cases) {
        From(0x61, {c.byte});
        EXPECT_TRUE(Machine().DirectionValid);
        EXPECT_EQ(Machine().Direction, c.direction) << int(c.byte);
    }
}

} // namespace
