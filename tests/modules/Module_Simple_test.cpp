// The small own-bus modules on the virtual bus: the switch, angle, temperature, lightbar, spray,
// external-input and cane-yield drivers, discovered by their announcements, bound to their roles and
// started: what they ask for, what they read, what they send, their texts, settings and copies.

#include "Module_Simple.h"
#include "UItem.h"

#include "OwnBusTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

namespace {

using namespace CAN::Ordanix;

// A table of nine modules, each on a node of its own, carries most of these tests: an announcement
// makes the own bus create the module, a role binds it, and its start asks the device for its
// periodic message. Report then plays the device, so a reading travels from raw bytes through the
// module to the role or the test. Commands go the other way and are checked as frames. Tests on
// one module use Started, which also clears the start's frames, while those on all of them use
// DiscoverAll and loop over the table. Copies share the original's port and must lose it before
// they are destroyed.
uint32_t Id(uint16_t code, uint32_t node) {
    return CAN::ID(code, node).Value();
}

// One module of each kind, each on its own node.
struct Row {
    uint32_t type;
    uint32_t node;
    const char* prefix;
    std::vector<uint8_t> request; // the periodic request after the stop; empty for none
};

// A request is two words, low byte first: the period in milliseconds and the message code. {0xD0,
// 0x07, 16, 0} asks for message 16 every 2000 ms. The node 0x21234 is wider than 16 bits on
// purpose, since one test depends on its upper part being cut off.
const Row kRows[] = {
    {64, 0x1D05, "Switch", {100, 0, 17, 0}},
    {65, 0x1E05, "Switch", {100, 0, 17, 0}},
    {16, 0x21234, "Sensor", {20, 0, 16, 0}},
    {18, 0x1D12, "Temperature", {0xD0, 0x07, 16, 0}},
    {32, 0x1D20, "Lightbar", {}},
    {112, 0x1D70, "Spray", {200, 0, 17, 0}},
    {113, 0x1D71, "Spray", {200, 0, 17, 0}},
    {66, 0x1D42, "HitchSwitch", {200, 0, 17, 0}},
    {96, 0x1D60, "YieldCane", {100, 0, 16, 0}},
};

class SimpleTest : public OwnBusTest {
protected:
    // Every module of the table announced and served for a second.
    void DiscoverAll() {
        Open();
        for (const Row& row : kRows)
            Announce(row.node, row.type);
        Service();
    }
    // One module announced, started and quiet.
    template <class T> T& Started(uint32_t type, uint32_t node) {
        Open();
        Announce(node, type);
        Service();
        // The start and its repetition by the link's first update are over after this, so Take
        // removes their frames and later checks find just the test's own.
        Run(200);
        Take();
        T* module = Module<T>(node);
        EXPECT_NE(module, nullptr);
        return *module;
    }
    // Looks a module up by node and then casts it, so the result is null both for an unknown node
    // and for a module of another class. The binding tests therefore check the class along with
    // the address.
    template <class T> T* Module(uint32_t node) {
        auto& modules = coordinator_->OwnBus().Modules();
        for (uint32_t i = 0; i < modules.Count(); ++i)
            if (modules.Get(i) != nullptr && modules.Get(i)->Node == node)
                return dynamic_cast<T*>(modules.Get(i));
        return nullptr;
    }
    // Sends as the device would and runs one service pass, so the module has decoded the frame
    // when this returns.
    void Report(uint16_t code, uint32_t node, std::initializer_list<uint8_t> bytes) {
        Send(CAN::ID(code, node), bytes);
        Service();
    }
};

TEST_F(SimpleTest, EachModuleStopsItsMessagesAndAsksForItsOwnWithoutHoldingTheCycle) {
    Open();
    for (const Row& row : kRows) {
        SCOPED_TRACE(::testing::Message() << "type " << row.type);
        // The module of the previous row is removed and its frames are dropped, so the golden list
        // holds this row alone.
        coordinator_->ResetModules();
        Take();
        const uint32_t start = NowMs();
        Announce(row.node, row.type);
        Service();
        Run(1000);
        // Started when the role binds it, and again by the link's first update; the implement's role
        // does not start its spray modules.
        const int starts = row.type == 112 || row.type == 113 ? 1 : 2;
        std::vector<GoldenFrame> golden;
        for (int i = 0; i < starts; ++i) {
            golden.push_back({start, Id(1, row.node), {}});
            // The request follows the stop at the same moment, without the pauses a navigation
            // unit keeps. For the lightbar, which has no request, the stop stands alone.
            if (!row.request.empty()) golden.push_back({start, Id(1, row.node), row.request});
        }
        ExpectFrames(OfNode(Take(), row.node), golden);
    }
    // No sleep was asked for, so none of the starts blocked the cycle.
    EXPECT_TRUE(sleeper_.Requests().empty());
}

TEST_F(SimpleTest, TheRolesBindEachModuleByItsTypeCode) {
    DiscoverAll();
    EXPECT_EQ(vehicle_.Modules.Switch.Module(), Module<Module_Switch>(0x1D05));
    EXPECT_EQ(implement_.Modules.Switch.Module(), Module<Module_Switch_Implement>(0x1E05));
    EXPECT_EQ(vehicle_.Modules.Angle.Module(), Module<Module_Angle>(0x21234));
    EXPECT_EQ(vehicle_.Modules.Temperature.Module(), Module<Module_Temperature>(0x1D12));
    EXPECT_EQ(vehicle_.Modules.Lightbar.Module(), Module<Module_Lightbar>(0x1D20));
    EXPECT_EQ(implement_.Modules.Spray.Module(), Module<Module_Mistraven>(0x1D70));
    EXPECT_EQ(implement_.Modules.Spray2.Module(), Module<Module_Mistraven_1>(0x1D71));
    EXPECT_EQ(vehicle_.Modules.ExtInput.Module(), Module<Module_ExtInput>(0x1D42));
    EXPECT_EQ(vehicle_.Modules.Yield.Module(), Module<Module_YieldCane>(0x1D60));
    for (const Row& row : kRows)
        EXPECT_NE(Module<CAN::Module_Ordanix>(row.node), nullptr) << row.type;

    // What the roles read goes through the function interfaces.
    Report(17, 0x1D05, {0x20, 0x00});
    Report(16, 0x21234, {0x2E, 0xFB});
    Report(16, 0x1D12, {0xC4, 0x09});
    // Bit 0x20 alone engages without overriding.
    EXPECT_TRUE(vehicle_.IsEngageSwitchOn());
    EXPECT_FALSE(vehicle_.IsOverride());
    EXPECT_EQ(vehicle_.AngleSensorValue(), -1234);
    EXPECT_DOUBLE_EQ(vehicle_.Temperature(), 25.0);
    EXPECT_EQ(implement_.Modules.Spray->SectionCount(), 5);
}

TEST_F(SimpleTest, TheVehicleControllerIsToldTheBoundAngleSensorAndSwitch) {
    Open();
    Announce(0x21234, 16);
    Announce(0x1D05, 64);
    Announce(0x1D01, 48);
    Service();
    Run(1000);
    const std::vector<HeardFrame> heard = Take();
    // Later frames overwrite earlier ones, so this returns the words of the last frame with the
    // code, or an empty list if there was none.
    const auto last = [&heard](uint16_t code) {
        std::vector<uint16_t> words;
        for (const HeardFrame& frame : heard)
            if (frame.frame.Identifier == CAN::ID(code, 0x1D01)) words = Words(frame.frame);
        return words;
    };
    // The first word matches the code of the message the module reports with, not its type: the
    // switch has type 64 and is announced with 17. From the node 0x21234 just 0x1234 fits into the
    // second word.
    EXPECT_EQ(last(176), (std::vector<uint16_t>{16, 0x1234, 0})) << "the low 16 bits of the node";
    EXPECT_EQ(last(178), (std::vector<uint16_t>{17, 0x1D05, 0}));
}

TEST_F(SimpleTest, OnTheSharedWireAnIsoDevicesProprietaryReplyMakesNoModuleWhileIsoDevicesAreServed) {
    Open();
    // A boom's section-count reply: proprietary A, first four bytes 32, 0, 0, 0.
    const CAN::ID reply(0x18EF6261u);
    // The ISO bus takes the device over; the reset further down removes it, so the pointer must
    // not be used after that.
    auto* device = new TestIsoModule(1);
    coordinator_->IsoBus().Add(device);
    Send(reply, {32, 0, 0, 0, 0, 4, 0, 0});
    Service();
    EXPECT_EQ(coordinator_->OwnBus().Modules().Count(), 0u);
    ASSERT_EQ(device->Received.size(), 1u) << "the frame is the ISO bus's";
    EXPECT_EQ(device->Received[0].Data[5], 4);
    // The outside controllers are still found by their identifiers.
    Send(CAN::ID(0x0CEF011Du), {32, 0, 0, 0});
    Service();
    ASSERT_EQ(coordinator_->OwnBus().Modules().Count(), 1u);
    EXPECT_EQ(coordinator_->OwnBus().Modules().Get(0)->TypeCode(), 0xEF011Du);

    // With no ISO device served, the data bytes name the type as before.
    coordinator_->ResetModules();
    ASSERT_EQ(coordinator_->IsoBus().Modules().Count(), 0u);
    Send(reply, {32, 0, 0, 0, 0, 4, 0, 0});
    Service();
    // The first four bytes read as type 32, a lightbar, and the node is the low 18 bits of the
    // identifier: 0x18EF6261 gives 0x36261.
    EXPECT_NE(Module<Module_Lightbar>(0x36261), nullptr);
}

// Bit 0x20 is the engage switch and bit 0x10 the override. The word 0xFFCF has every bit but these
// two, which shows that no other bit leaks into either answer.
TEST_F(SimpleTest, SwitchInputs) {
    Module_Switch& box = Started<Module_Switch>(64, 0x1D05);
    const struct {
        uint16_t word;
        bool engage;
        bool override;
    } cases[] = {{0x0030, true, true}, {0x0010, false, true}, {0x0020, true, false}, {0xFFCF, false, false}};
    for (const auto& c : cases) {
        Report(17, 0x1D05, {uint8_t(c.word), uint8_t(c.word >> 8)});
        EXPECT_EQ(box.IsEngageSwitchOn(), c.engage) << std::hex << c.word;
        EXPECT_EQ(box.IsOverride(), c.override) << std::hex << c.word;
        EXPECT_FALSE(box.IsInput3On());
        EXPECT_FALSE(box.IsInput4On());
    }
    // Both frames carry 0x30, which would change Input if taken: the first is one byte short of a
    // word and the second has the wrong code.
    Report(17, 0x1D05, {0x30});
    Report(16, 0x1D05, {0x30, 0x00});
    EXPECT_EQ(box.Input, 0xFFCF) << "a short frame and other codes change nothing";
}

// The number of whole words in a frame decides what is updated: the first is the signed angle, the
// others go to Words.
TEST_F(SimpleTest, AngleWordsByLength) {
    Module_Angle& angle = Started<Module_Angle>(16, 0x21234);
    Report(16, 0x21234, {0x00, 0x80, 0x02, 0x00, 0x03, 0x00});
    EXPECT_EQ(angle.Value(), -32768);
    EXPECT_EQ(angle.Words[0], 2);
    EXPECT_EQ(angle.Words[1], 3);
    // Four bytes hold two words, so Words[1] keeps the 3 of the longer frame before.
    Report(16, 0x21234, {0x10, 0x00, 0x20, 0x00});
    EXPECT_EQ(angle.Value(), 16);
    EXPECT_EQ(angle.Words[0], 32);
    EXPECT_EQ(angle.Words[1], 3);
    // One byte holds no whole word, and message 17 is not the angle's, so the value stays 16.
    Report(16, 0x21234, {0x05});
    Report(17, 0x21234, {0x07, 0x00});
    EXPECT_EQ(angle.Value(), 16);
    EXPECT_EQ(angle.State(), false);
    EXPECT_FALSE(angle.HasOwnConversion());
}

TEST_F(SimpleTest, TemperatureIsHundredthsOfADegree) {
    Module_Temperature& sensor = Started<Module_Temperature>(18, 0x1D12);
    EXPECT_DOUBLE_EQ(sensor.Temperature(), 0.0) << "before the first reading";
    // 0xFF38 is -200 as a signed word, hence -2.0; a single byte afterwards leaves that reading in
    // place.
    Report(16, 0x1D12, {0x38, 0xFF});
    EXPECT_DOUBLE_EQ(sensor.Temperature(), -2.0);
    Report(16, 0x1D12, {0x01});
    EXPECT_DOUBLE_EQ(sensor.Temperature(), -2.0);
}

// A claim whose NAME is a small type code makes a module that owns frames by its extension, not the
// claim's: the claims that follow find the node known and make nothing more.
TEST_F(SimpleTest, ARepeatedClaimMakesItsModuleOnce) {
    Open();
    const CAN::ID claim(0x18EEFF02u);
    // The extension is the low 18 bits, so it includes part of the claim's code, while the
    // module's node is 2. The two differ, so a search by the claim's extension would not find the
    // module.
    ASSERT_EQ(claim.Extension(), 0x2FF02u);
    for (int i = 0; i < 1000; ++i) {
        // The data reads as type 0x12, which is 18, the temperature sensor.
        Send(claim, {0x12, 0, 0, 0, 0, 0, 0, 0});
        Service();
    }
    auto& modules = coordinator_->OwnBus().Modules();
    ASSERT_EQ(modules.Count(), 1u);
    EXPECT_NE(dynamic_cast<Module_Temperature*>(modules.Get(0)), nullptr);
    EXPECT_EQ(modules.Get(0)->Node, 2u);
    EXPECT_EQ(vehicle_.Modules.Temperature.Module(), modules.Get(0));
    // Another node's claim is still a new module.
    Send(CAN::ID(0x18EEFF03u), {0x12, 0, 0, 0, 0, 0, 0, 0});
    Service();
    EXPECT_EQ(modules.Count(), 2u);
}

TEST_F(SimpleTest, SprayStateExternalInputAndYieldReadings) {
    DiscoverAll();
    Module_Mistraven& spray = *Module<Module_Mistraven>(0x1D70);
    Module_ExtInput& input = *Module<Module_ExtInput>(0x1D42);
    Module_YieldCane& yield = *Module<Module_YieldCane>(0x1D60);

    // Bytes 0 and 1 are skipped and the next four are read low byte first: 0x1F, 0, 0, 0x80 give
    // 0x8000001F. The 5-byte frame after it cannot fill the field and changes nothing.
    Report(17, 0x1D70, {0xAA, 0xBB, 0x1F, 0x00, 0x00, 0x80});
    EXPECT_EQ(spray.Sections(), 0x8000001Fu) << "bytes 2 to 5";
    Report(17, 0x1D70, {0xAA, 0xBB, 0x01, 0x00, 0x00});
    EXPECT_EQ(spray.Sections(), 0x8000001Fu);

    // Before a first report the input word counts as clear and off.
    EXPECT_TRUE(input.IsInputClear());
    EXPECT_TRUE(input.IsInputOff());
    // The set bit lies in the high byte, so the whole word is tested and not just its low byte.
    Report(17, 0x1D42, {0x00, 0x01});
    EXPECT_TRUE(input.IsInputSet());
    EXPECT_FALSE(input.IsInputClear());
    EXPECT_FALSE(input.IsInputOff());

    Report(16, 0x1D60, {0xFF, 0xFF, 0x02, 0x00, 0x00, 0x80});
    EXPECT_DOUBLE_EQ(yield.Readings[0], 65535.0) << "unsigned";
    EXPECT_DOUBLE_EQ(yield.Readings[1], 2.0);
    EXPECT_DOUBLE_EQ(yield.Readings[2], 32768.0);
    // Three words are needed. With two, even the first reading keeps its old value, unlike the
    // angle sensor, which takes the words it gets.
    Report(16, 0x1D60, {0x01, 0x00, 0x01, 0x00});
    EXPECT_DOUBLE_EQ(yield.Readings[0], 65535.0);

    // A remote request of a message carries no data to read.
    device_.Send(CAN::Frame(CAN::ID(17, 0x1D42), 1, 2));
    Service();
    EXPECT_TRUE(input.IsInputSet());
}

// The centre pattern 0x00018000 lights bits 15 and 16 and moves toward bit 0 for positive
// deviations. The table fits a shift of floor(1.5 * deviation + 0.5) places, held within 16 either
// way: 1.0 gives 2 places, 0.34 gives 1, and -1.0 gives 1 the other way. At 16 places one bit of
// the pair is left, so 10.4, 20.0 and infinity look alike. NaN shows the centre.
TEST_F(SimpleTest, LightbarDeviationPatterns) {
    Module_Lightbar& bar = Started<Module_Lightbar>(32, 0x1D20);
    const struct {
        double deviation;
        uint32_t pattern;
    } cases[] = {
        {0.0, 0x00018000},
        {1.0, 0x00006000},
        {-1.0, 0x00030000},
        {0.3, 0x00018000},
        {0.34, 0x0000C000},
        {10.0, 0x00000003},
        {10.4, 0x00000001},
        {20.0, 0x00000001},
        {-20.0, 0x80000000},
        {-10.5, 0x80000000},
        {std::numeric_limits<double>::quiet_NaN(), 0x00018000},
        {std::numeric_limits<double>::infinity(), 0x00000001},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(bar.ShowDeviation(c.deviation));
        // Taking the frame inside the loop ties each pattern to its own call. The 32 bits go out
        // low byte first.
        ExpectFrames(TakeOf(CAN::ID(144, 0x1D20)), {{NowMs(),
                                                     Id(144, 0x1D20),
                                                     {uint8_t(c.pattern), uint8_t(c.pattern >> 8),
                                                      uint8_t(c.pattern >> 16), uint8_t(c.pattern >> 24)}}});
    }
    EXPECT_TRUE(bar.SetLeds(0x12345678));
    ExpectFrames(TakeOf(CAN::ID(144, 0x1D20)), {{NowMs(), Id(144, 0x1D20), {0x78, 0x56, 0x34, 0x12}}});
}

TEST_F(SimpleTest, SectionCommands) {
    Module_Mistraven& spray = Started<Module_Mistraven>(112, 0x1D70);
    spray.SetSections(0x15);
    EXPECT_EQ(spray.Commanded, 0x15u);
    ExpectFrames(TakeOf(CAN::ID(144, 0x1D70)), {{NowMs(), Id(144, 0x1D70), {0x15, 0, 0, 0}}});
    // Command and report are kept apart: Sections stays 0 until the device answers with message
    // 17.
    EXPECT_EQ(spray.Sections(), 0u) << "the module's report, not the command";
}

// A module with no port reports a failed LED command by returning false, but SetSections still
// remembers its command and Start still returns true.
TEST(SimpleModules, WithoutAPortNothingIsSent) {
    Module_Lightbar bar;
    EXPECT_FALSE(bar.SetLeds(1));
    EXPECT_FALSE(bar.ShowDeviation(0));
    Module_Mistraven spray;
    spray.SetSections(3);
    EXPECT_EQ(spray.Commanded, 3u);
    EXPECT_TRUE(spray.Start());
}

TEST(SimpleModules, TheStartFreesFilter0AndOnlyTheAngleSensorRegistersOne) {
    // Each module is a temporary that lives until the end of the calling expression, so one
    // recording port inside the lambda serves one start.
    const auto filters = [](CAN::Module_Ordanix&& module) {
        RecordingPort port;
        module.BusPort = &port;
        module.Node = 0x1D33;
        EXPECT_TRUE(module.Start());
        // The temporary outlives the lambda's local port, so the pointer has to be cleared before
        // the return; otherwise its destructor would reach a port that is gone.
        module.BusPort = nullptr;
        EXPECT_EQ(port.Removed, std::vector<CAN::ID>{CAN::ID(0, 0x1D33)});
        return port.Added;
    };
    EXPECT_EQ(filters(Module_Angle()), std::vector<CAN::ID>{CAN::ID(16, 0x1D33)});
    EXPECT_TRUE(filters(Module_Switch()).empty());
    EXPECT_TRUE(filters(Module_Temperature()).empty());
    EXPECT_TRUE(filters(Module_Mistraven()).empty());
}

TEST_F(SimpleTest, StatusTextsShowTheNodeTheAgeAndTheLostLink) {
    DiscoverAll();
    // The clock moves without a service pass, and the text still shows 1.50 s: the age is worked
    // out when the text is asked for.
    AdvanceMs(1500);
    for (const Row& row : kRows) {
        CAN::Module* module = Module<CAN::Module_Ordanix>(row.node);
        char expected[64];
        // The node is padded to five hex digits, so 0x1D05 appears as 0x01d05 and 0x21234 fills
        // the field.
        std::snprintf(expected, sizeof expected, "%s[0x%05x](1.50s)", row.prefix, unsigned(row.node));
        EXPECT_EQ(std::string(module->StatusText().NarrowText()), expected);
    }
    // With the 1500 ms before, the modules are now 4.5 s old and past the 4 s limit. The switch's
    // report then renews that one link.
    Run(3000);
    Report(17, 0x1D05, {0x00, 0x00});
    Service();
    for (const Row& row : kRows) {
        auto* module = Module<CAN::Module_Ordanix>(row.node);
        const bool lost = row.node != 0x1D05;
        EXPECT_EQ(module->LinkState, lost ? CAN::Module_Ordanix::LinkLost : CAN::Module_Ordanix::LinkUp);
        const std::string text = module->StatusText().NarrowText();
        EXPECT_EQ(text.find(" Timeout)") != std::string::npos, lost) << text;
    }
    EXPECT_EQ(std::string(Module<Module_Switch>(0x1D05)->StatusText().NarrowText()),
              "Switch[0x01d05](0.00s)");
}

TEST_F(SimpleTest, SettingsStoreOnlyTheAddress) {
    DiscoverAll();
    for (const Row& row : kRows) {
        // The settings and copy functions belong to the control side of the object, which a bus
        // module pointer reaches through a cast.
        auto* side = dynamic_cast<ControlModule::Base*>(Module<CAN::Module_Ordanix>(row.node));
        ASSERT_NE(side, nullptr);
        UStringValue tree;
        EXPECT_TRUE(side->Serialize(tree, 1));
        EXPECT_EQ(tree.ChildByPath("Address").GetULong(), row.node);
        UStringValue other;
        uint32_t address = 7;
        // An address of 7 differs from every node in the table, so a module that read it back
        // would show a changed node.
        UDBase::WriteULong(other, "Address", &address);
        EXPECT_TRUE(side->Serialize(other, 0));
        EXPECT_EQ(Module<CAN::Module_Ordanix>(row.node)->Node, row.node) << "nothing is read";
    }
}

// A copy's own port is cleared before it goes, so that it does not stop the original's messages.
void Discard(ControlModule::Base* copy) {
    if (auto* module = dynamic_cast<CAN::Module*>(copy)) module->BusPort = nullptr;
    delete copy;
}

TEST_F(SimpleTest, CopiesTakeTheLinkAndTheValuesIntoTheSameClass) {
    DiscoverAll();
    Report(17, 0x1D05, {0x30, 0x00});
    Report(17, 0x1E05, {0x20, 0x00});
    Report(16, 0x21234, {0xFE, 0xFF, 0x01, 0x00, 0x02, 0x00});
    Report(16, 0x1D12, {0x10, 0x27});
    Report(17, 0x1D71, {0, 0, 0x03, 0, 0, 0});
    Report(17, 0x1D42, {0x01, 0x00});
    Report(16, 0x1D60, {0x01, 0x00, 0x02, 0x00, 0x03, 0x00});
    // The command 0x0C differs from the reported 0x03, so a copy that mixed up the two fields
    // would be noticed.
    Module<Module_Mistraven_1>(0x1D71)->SetSections(0x0C);

    for (const Row& row : kRows) {
        SCOPED_TRACE(::testing::Message() << "type " << row.type);
        CAN::Module_Ordanix* source = Module<CAN::Module_Ordanix>(row.node);
        // The state is set by hand to something a fresh module does not have, which proves that it
        // is copied and not just a default.
        source->LinkState = CAN::Module_Ordanix::LinkLost;
        ControlModule::Base* copy = nullptr;
        dynamic_cast<ControlModule::Base*>(source)->CopyTo(copy);
        auto* twin = dynamic_cast<CAN::Module_Ordanix*>(copy);
        ASSERT_NE(twin, nullptr);
        // The implement's variants keep their own type codes, such as 65 and 113, so each copy is
        // of the exact class.
        EXPECT_EQ(twin->TypeCode(), row.type) << "the same class";
        EXPECT_EQ(twin->Node, row.node);
        EXPECT_EQ(twin->LastSeen, source->LastSeen);
        // The copy now holds the same live port as its source, which is why it goes through
        // Discard and not a plain delete.
        EXPECT_EQ(twin->BusPort, source->BusPort);
        EXPECT_EQ(twin->Version, 7u);
        EXPECT_EQ(twin->LinkState, CAN::Module_Ordanix::LinkLost);
        EXPECT_EQ(std::string(twin->StatusText().NarrowText()),
                  std::string(source->StatusText().NarrowText()));
        Discard(copy);
    }

    // The copy comes with Discard as its deleter, so even one used within a single expression
    // gives up the port before it is destroyed. The casts to references throw if the class is
    // wrong, which fails the test instead of reading a bad object.
    const auto copyOf = [this](uint32_t node) {
        ControlModule::Base* copy = nullptr;
        dynamic_cast<ControlModule::Base*>(Module<CAN::Module_Ordanix>(node))->CopyTo(copy);
        return std::unique_ptr<ControlModule::Base, void (*)(ControlModule::Base*)>(copy, &Discard);
    };
    EXPECT_EQ(dynamic_cast<Module_Switch&>(*copyOf(0x1D05)).Input, 0x30);
    EXPECT_EQ(dynamic_cast<Module_Switch_Implement&>(*copyOf(0x1E05)).Input, 0x20);
    // Kept in a variable because two values are read from the same copy.
    const auto angle = copyOf(0x21234);
    EXPECT_EQ(dynamic_cast<Module_Angle&>(*angle).Value(), -2);
    EXPECT_EQ(dynamic_cast<Module_Angle&>(*angle).Words[1], 2);
    EXPECT_DOUBLE_EQ(dynamic_cast<Module_Temperature&>(*copyOf(0x1D12)).Temperature(), 100.0);
    const auto spray = copyOf(0x1D71);
    EXPECT_EQ(dynamic_cast<Module_Mistraven_1&>(*spray).Sections(), 3u);
    EXPECT_EQ(dynamic_cast<Module_Mistraven_1&>(*spray).Commanded, 0x0Cu);
    EXPECT_TRUE(dynamic_cast<Module_ExtInput&>(*copyOf(0x1D42)).IsInputSet());
    EXPECT_DOUBLE_EQ(dynamic_cast<Module_YieldCane&>(*copyOf(0x1D60)).Readings[2], 3.0);

    // An existing copy is reused; one of another class is left alone.
    Module_Switch existing;
    ControlModule::Base* target = &existing;
    Module<Module_Switch>(0x1D05)->CopyTo(target);
    // The pointer is unchanged, so the values went into the object passed in and nothing was
    // allocated.
    EXPECT_EQ(target, &existing);
    EXPECT_EQ(existing.Input, 0x30);
    // This object is on the stack and got the source's port with the copy, so it is cleared by
    // hand before the destructor runs.
    existing.BusPort = nullptr;
    Module_Switch plain;
    target = &plain;
    Module<Module_Switch_Implement>(0x1E05)->CopyTo(target);
    // A target of the wrong class keeps its defaults: neither the 0x20 of the source nor its node
    // arrives, and nothing needs clearing afterwards.
    EXPECT_EQ(plain.Input, 0) << "a plain switch is not an implement switch";
    EXPECT_EQ(plain.Node, 0u);
}

} // namespace
