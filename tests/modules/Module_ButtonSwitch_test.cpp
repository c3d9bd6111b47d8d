// The switch, button, external-input and load-cell boxes on the virtual bus: found by their address
// claim, configured through paced register writes that are resent until the box reports them back,
// committed once all are confirmed, and their reported registers turned into sections, master and rate
// actions and inputs.

#include "Module_ButtonSwitch.h"

#include "ApplicatorType.h"
#include "ImplementSetup.h"
#include "OwnBusTest.h"
#include "SprayFlush.h"
#include "UGuiDispatcher.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace {

using namespace CAN::Ordanix;

constexpr uint8_t kBox = 0x80;
// In both identifiers EF is the message format, followed by the destination address and then the
// source address: this one goes from 0x1C to the box at 0x80, and kFromBox has the two swapped.
constexpr uint32_t kToBox = 0x0CEF801C;
constexpr uint32_t kFromBox = 0x0CEF1C80;
// Must stay equal to the BoxGuard text set in the fixture's constructor, because the expected
// frames spell the same value out as the bytes 5A 17.
constexpr uint16_t kGuard = 0x5A17;

// What is posted to the GUI thread waits until the test runs it.
class RecordingDispatcher : public UGuiDispatcher {
public:
    // A refused post keeps nothing, so the caller has to offer the work again; the static-start
    // test depends on this.
    bool Post(std::function<void()> work) override {
        if (refuse) return false;
        queued.push_back(std::move(work));
        return true;
    }
    // The queue is emptied only after the loop. Work run here must not post more work, because
    // growing the vector would invalidate the loop's iterators.
    void RunQueued() {
        for (auto& work : queued)
            work();
        queued.clear();
    }
    bool refuse = false;
    std::vector<std::function<void()>> queued;
};

// Press and release go into one list as +1 and -1, so a test can check their order as well as
// their number.
class RecordingSink : public USprayFlushSink {
public:
    void FlushLine1Released() override { events.push_back(-1); }
    void FlushLine1Pressed() override { events.push_back(+1); }
    std::vector<int> events;
};

// Replaces the base handling of SettingsChanged with a counter, which lets a test see whether a
// report announced a change and how often.
class CountingCoordinator : public Cordavik {
public:
    using Cordavik::Cordavik;
    void SettingsChanged() override { ++Changes; }
    int Changes = 0;
};

class BoxTest : public OwnBusTest {
protected:
    // The order matters: the counting coordinator and its guard value, the implement record, the
    // GUI dispatcher, the flush sink and the four section widths are all in place before Open() is
    // called, so the bus starts with everything the tests rely on.
    BoxTest() {
        coordinator_ = std::make_unique<CountingCoordinator>(vehicle_, implement_);
        coordinator_->Setup->BoxGuard = "0x5A17";
        CAN::CurrentSetup::InstallImplementRecord(&data_.Implements.At(0));
        previousDispatcher_ = UGuiDispatcher::Set(&gui_);
        previousSink_ = SetSprayFlushSink(&sink_);
        Applicator().Setup().Widths.SetCount(4);
        Open();
    }
    // Puts the previous sink and dispatcher back and withdraws the record, since all three are
    // global and would otherwise point into a destroyed fixture.
    ~BoxTest() override {
        SetSprayFlushSink(previousSink_);
        UGuiDispatcher::Set(previousDispatcher_);
        CAN::CurrentSetup::InstallImplementRecord(nullptr);
    }

    ApplicatorType& Applicator() { return data_.Implements.At(0).Applicator; }
    ApplicatorState& Application() { return Applicator().State(); }
    // The unchecked cast is valid only because the constructor stored a CountingCoordinator; a
    // test that replaces coordinator_ must keep that type.
    int Changes() { return static_cast<CountingCoordinator&>(*coordinator_).Changes; }

    // The box claims address 0x80 on the own bus with its NAME (little-endian there).
    template <class T> T& Claim(uint64_t name) {
        Send(CAN::ID(0x18EEFF00u | kBox),
             {uint8_t(name), uint8_t(name >> 8), uint8_t(name >> 16), uint8_t(name >> 24),
              uint8_t(name >> 32), uint8_t(name >> 40), uint8_t(name >> 48), uint8_t(name >> 56)});
        Service();
        T* box = OwnModule<T>();
        EXPECT_NE(box, nullptr);
        return *box;
    }
    // Claimed, every configuration write confirmed and the commit gone.
    template <class T> T& Configured(uint64_t name) {
        // The steps build on each other: 1000 ms lets the paced writes go out, the confirmations
        // then complete the set, another 100 ms lets the commit leave, and Take() drops the
        // recorded frames so the test sees only its own traffic.
        T& box = Claim<T>(name);
        Run(1000);
        ConfirmAll(box);
        Run(100);
        Take();
        EXPECT_TRUE(box.IsConfigured());
        return box;
    }
    // Packs each register and value high byte first, four bytes a pair, and sends them as one
    // frame. {26, 0x0102} becomes 00 1A 01 02 with length 4. A frame holds 8 bytes, so a call may
    // pass at most two pairs.
    void Report(std::initializer_list<std::pair<uint16_t, uint16_t>> pairs) {
        std::vector<uint8_t> bytes;
        for (const auto& [reg, value] : pairs)
            bytes.insert(bytes.end(), {uint8_t(reg >> 8), uint8_t(reg), uint8_t(value >> 8), uint8_t(value)});
        uint8_t data[8] = {};
        std::copy(bytes.begin(), bytes.end(), data);
        device_.Send(CAN::Frame(CAN::ID(kFromBox), 0, uint8_t(bytes.size()), data));
        Service();
    }
    void ConfirmAll(Module_RegisterBox& box) {
        // The writes are copied out first because every matching report removes its entry from the
        // box's list, which would shift the indexes under a loop that reports directly.
        std::vector<std::pair<uint16_t, uint16_t>> all;
        for (uint32_t i = 0; i < box.ResendList().Count(); ++i)
            all.emplace_back(box.ResendList().Get(i).Register, box.ResendList().Get(i).Value);
        for (const auto& [reg, value] : all)
            Report({{reg, value}});
    }
    // Tests use consecutive calls to look at consecutive stretches of time: a frame returned by
    // one call is not expected in the next.
    std::vector<HeardFrame> ToBox() { return TakeOf(CAN::ID(kToBox)); }

    RecordingDispatcher gui_;
    RecordingSink sink_;

private:
    UGuiDispatcher* previousDispatcher_ = nullptr;
    USprayFlushSink* previousSink_ = nullptr;
};

// The writes every configuration starts with, and the ones it ends with (entry count 2 for the ending).
std::vector<GoldenFrame> Opening() {
    // Each entry is the time in ms, the identifier and the data bytes. The first three frames name
    // a register without a value; the last one writes the guard value to 0xFFD0 and is the first
    // write that has to be confirmed.
    return {{0, kToBox, {0x40, 0x12}},
            {20, kToBox, {0x40, 0x04}},
            {40, kToBox, {0x40, 0x05}},
            {60, kToBox, {0xFF, 0xD0, 0x5A, 0x17}}};
}

// Appends table entries 0 and 1 for the given register. An entry takes three registers starting at
// 0x5022 + 3 * n, so entry 1 starts at 0x5025. Its second register holds the reported register and
// its third the rate, here 0x32 = 50 and 0xFA = 250; the first register is written last. That
// makes six writes in four frames.
void AddEntries(std::vector<GoldenFrame>& frames, uint8_t reg) {
    // Read before anything is appended, because back() changes with each push. The list must not
    // be empty, so Opening() comes first.
    const uint32_t at = frames.back().ms + 20;
    frames.push_back({at, kToBox, {0x50, 0x23, 0, reg}});
    frames.push_back({at + 20, kToBox, {0x50, 0x24, 0x00, 0x32, 0x50, 0x22, 0x20, 0x1C}});
    frames.push_back({at + 40, kToBox, {0x50, 0x26, 0, reg}});
    frames.push_back({at + 60, kToBox, {0x50, 0x27, 0x00, 0xFA, 0x50, 0x25, 0x10, 0x1C}});
}

// Appends the output write to 0x100F, then table entry 2 at 0x5028 for register 0x0F with rate
// 0x03E8 = 1000, and last a frame that names register 0x000F without a value. With the opening and
// the entries this gives 12 frames, 20 ms apart, the last at 220 ms.
void AddClosing(std::vector<GoldenFrame>& frames) {
    const uint32_t at = frames.back().ms + 20;
    frames.push_back({at, kToBox, {0x10, 0x0F, 0x00, 0x01}});
    frames.push_back({at + 20, kToBox, {0x50, 0x29, 0x00, 0x0F}});
    frames.push_back({at + 40, kToBox, {0x50, 0x2A, 0x03, 0xE8, 0x50, 0x28, 0x10, 0x1C}});
    frames.push_back({at + 60, kToBox, {0x00, 0x0F}});
}

TEST(ButtonSwitchFactory, EachNameMakesItsClassAndOthersNothing) {
    // One flag is true in each row, so a box that answers to two kinds at once fails as surely as
    // one that answers to none.
    const struct {
        uint64_t name;
        bool sectionBox, buttonBox, simpleButtonBox, runHold, vehicleEngage, implementEngage, loadCell;
    } cases[] = {
        {CAN::Names::SwitchB, true, false, false, false, false, false, false},
        {CAN::Names::SwitchB_Simple, true, false, false, false, false, false, false},
        {CAN::Names::Button, false, true, false, false, false, false, false},
        {CAN::Names::Button_Simple, false, false, true, false, false, false, false},
        {CAN::Names::Ext_RunHold, false, false, false, true, false, false, false},
        {CAN::Names::Ext_Engage_Vehicle, false, false, false, false, true, false, false},
        {CAN::Names::Ext_Engage_Implement, false, false, false, false, false, true, false},
        {CAN::Names::LoadCell, false, false, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.name);
        // Bits outside the mask do not change the class.
        std::unique_ptr<CAN::Module_Ordanix> module(CreateButtonSwitch(c.name ^ 0xFFFF1F0000000000ull));
        ASSERT_NE(module, nullptr);
        // The object reports the plain NAME from the table, not the altered one it was created
        // from.
        EXPECT_EQ(module->TypeCode(), c.name);
        EXPECT_TRUE(module->IsIsoModule());
        EXPECT_FALSE(module->IsOwnBusModule());
        // The boxes split into two families. Switch and button boxes derive from
        // Module_ButtonSwitch; the external inputs and the load cell take the other branch and
        // derive from Module_Ext_LoadCell.
        if (auto* box = dynamic_cast<Module_ButtonSwitch*>(module.get())) {
            EXPECT_EQ(box->IsSectionSwitchBox(), c.sectionBox);
            EXPECT_EQ(box->IsButtonBox(), c.buttonBox);
            EXPECT_EQ(box->IsSimpleButtonBox(), c.simpleButtonBox);
            // Only the two button boxes act as a ControlModule::Switch in this family; the section
            // switch boxes must not.
            EXPECT_EQ(dynamic_cast<ControlModule::Switch*>(module.get()) != nullptr,
                      c.buttonBox || c.simpleButtonBox);
        } else {
            auto* input = dynamic_cast<Module_Ext_LoadCell*>(module.get());
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->IsRunHold(), c.runHold);
            EXPECT_EQ(input->IsVehicleEngageInput(), c.vehicleEngage);
            EXPECT_EQ(input->IsImplementEngageInput(), c.implementEngage);
            EXPECT_EQ(input->IsLoadCell(), c.loadCell);
            // In this family the load cell is the exception: it is a YieldCane and no Switch,
            // while the three external inputs are the reverse.
            EXPECT_EQ(dynamic_cast<ControlModule::Switch*>(module.get()) != nullptr, !c.loadCell);
            EXPECT_EQ(dynamic_cast<ControlModule::YieldCane*>(module.get()) != nullptr, c.loadCell);
        }
        // The module factory makes the same class.
        std::unique_ptr<CAN::Module_Ordanix> made(CreateModule(uint32_t(c.name), uint32_t(c.name >> 32)));
        ASSERT_NE(made, nullptr);
        const CAN::Module_Ordanix& madeModule = *made;
        const auto& builtModule = *module;
        // On references to polymorphic objects typeid gives the real class, so this demands the
        // same concrete class from both factories, not just a common base.
        EXPECT_EQ(typeid(madeModule), typeid(builtModule));
    }
    EXPECT_EQ(CreateButtonSwitch(CAN::Names::Korvex), nullptr);
    // Bit 38 lies inside the compared part of the NAME, so changing it must leave no match.
    EXPECT_EQ(CreateButtonSwitch(CAN::Names::Button ^ 0x0000004000000000ull), nullptr);
    EXPECT_EQ(CreateButtonSwitch(0x00002040509507FCull), nullptr);
}

TEST_F(BoxTest, ASectionSwitchBoxIsConfiguredPacedAndCommittedOnceEveryWriteIsConfirmed) {
    Module_SwitchB& box = Claim<Module_SwitchB>(CAN::Names::SwitchB);
    EXPECT_EQ(box.Node, kBox);
    // The sequence ends at 220 ms, so 400 ms shows both that it is complete and that nothing
    // follows it while the writes are unconfirmed.
    Run(400);
    std::vector<GoldenFrame> golden = Opening();
    AddEntries(golden, 26);
    AddClosing(golden);
    ExpectFrames(ToBox(), golden);
    // The configuration start, four table writes, the output write and two more table writes.
    EXPECT_EQ(box.ResendList().Count(), 11u);
    // Pending writes are counted per register and value, not per frame: 1 for the start, 6 for the
    // first two table entries, 1 for the output and 3 for the last entry make 11. The frames that
    // only name a register are not waited for.
    EXPECT_EQ(Application().PendingWrites, 11u);
    EXPECT_TRUE(box.IsCommitPending());
    EXPECT_FALSE(box.IsConfigured());

    ConfirmAll(box);
    EXPECT_EQ(Application().PendingWrites, 0u);
    // The commit goes out at once with the last confirmation: register 0xFFF0 with the guard
    // value, at the current time and as the only new frame.
    ExpectFrames(ToBox(), {{NowMs(), kToBox, {0xFF, 0xF0, 0x5A, 0x17}}});
    EXPECT_TRUE(box.IsConfigured());
    EXPECT_FALSE(box.IsCommitPending());
    EXPECT_EQ(box.ResendList().Count(), 0u) << "the commit is not waited for";
}

TEST_F(BoxTest, EachFamilyWritesItsOwnTableEntries) {
    {
        // The sequence is the section switch box's except for the register named in the two
        // entries: 20 here and 30 for the load cell, against 26 there.
        Claim<Module_Ext_RunHold>(CAN::Names::Ext_RunHold);
        Run(400);
        std::vector<GoldenFrame> golden = Opening();
        AddEntries(golden, 20);
        AddClosing(golden);
        ExpectFrames(ToBox(), golden);
    }
    // Drops the first box so that another NAME can claim the same address, and discards what was
    // recorded so far.
    coordinator_->ResetModules();
    Take();
    {
        // The expected times count from 0, so they are shifted by the time at which this second
        // box makes its claim.
        const uint32_t start = NowMs();
        Claim<Module_LoadCell>(CAN::Names::LoadCell);
        Run(400);
        std::vector<GoldenFrame> golden = Opening();
        AddEntries(golden, 30);
        AddClosing(golden);
        for (GoldenFrame& frame : golden)
            frame.ms += start;
        ExpectFrames(ToBox(), golden);
    }
}

TEST_F(BoxTest, AButtonBoxWritesItsRegisterBlockBetweenTheEntriesAndTheOutputWrite) {
    Claim<Module_Button>(CAN::Names::Button);
    Run(1000);
    std::vector<HeardFrame> frames = ToBox();
    // The usual 12 frames plus the block of 17. The opening and the entries fill indexes 0 to 7,
    // the block 8 to 24, and the output write follows at 8 + 17 = 25.
    ASSERT_EQ(frames.size(), 12u + 17u);
    const uint16_t block[][2] = {
        {0x5213, 0x0121}, {0x5214, 0x0022}, {0x5215, 0x00E2}, {0x5216, 0xFFFF}, {0x5212, 0xEF25},
        {0x5218, 0x0121}, {0x5219, 0x0023}, {0x521A, 0x00E6}, {0x521B, 0xFFFF}, {0x5217, 0xEF25},
        {0x51A3, 0x0022}, {0x51A5, 0x8000}, {0x51A4, 0x0023}, {0x51A6, 0x8000}, {0x51A7, 0x0012},
        {0x51A8, 0xFFFF}, {0x51A2, 0x4002},
    };
    for (size_t i = 0; i < 17; ++i) {
        const std::vector<uint8_t> expected = {uint8_t(block[i][0] >> 8), uint8_t(block[i][0]),
                                               uint8_t(block[i][1] >> 8), uint8_t(block[i][1])};
        EXPECT_EQ(Bytes(frames[8 + i].frame), expected) << i;
    }
    EXPECT_EQ(Bytes(frames[25].frame), (std::vector<uint8_t>{0x10, 0x0F, 0x00, 0x01}));
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(frames[i].ms - frames[i - 1].ms, 5u) << "paced";
}

TEST_F(BoxTest, WithoutTheGuardValueNothingGoesOutUntilItIsSet) {
    coordinator_->Setup->BoxGuard = "";
    // The claim itself succeeds without a guard value, but the configuration ends as NoGuard, puts
    // nothing on the resend list and gives the reason in the status text.
    Module_SwitchB& box = Claim<Module_SwitchB>(CAN::Names::SwitchB);
    Run(1000);
    // Only the indicator word, which needs no guard.
    for (const HeardFrame& heard : ToBox())
        EXPECT_EQ((heard.frame.Data[0] << 8 | heard.frame.Data[1]), 0x1012)
            << std::hex << heard.frame.Data[0];
    EXPECT_EQ(box.LastConfigure(), Module_RegisterBox::ConfigureResult::NoGuard);
    EXPECT_EQ(box.ResendList().Count(), 0u);
    EXPECT_NE(std::string(box.StatusText().NarrowText()).find("no \"BoxGuard\" value"), std::string::npos);

    coordinator_->Setup->BoxGuard = "23063"; // 0x5A17
    // No new claim is needed: the box picks up the value within the next 20 ms and starts the
    // sequence on its own.
    Run(20);
    EXPECT_EQ(box.LastConfigure(), Module_RegisterBox::ConfigureResult::Started);
    Run(400);
    std::vector<HeardFrame> frames = ToBox();
    ASSERT_GE(frames.size(), 4u);
    // The guard set as decimal 23063 reaches the bus as 5A 17, in the fourth frame of the opening.
    EXPECT_EQ(Bytes(frames[3].frame), (std::vector<uint8_t>{0xFF, 0xD0, 0x5A, 0x17}));
    EXPECT_EQ(std::string(box.StatusText().NarrowText()).find("BoxGuard"), std::string::npos);
}

TEST(BoxGuardSetting, OnlyAWholeNumberOf16BitsCounts) {
    // Decimal and 0x-prefixed text from 0 to 65535 counts. Text with a sign, a leading space or
    // trailing letters is refused, and so is a prefix without digits. "0" is a valid value and
    // differs from the empty text, which means none is set.
    const struct {
        const char* text;
        bool valid;
        uint16_t value;
    } cases[] = {{"", false, 0},   {"0x5A17", true, 0x5A17}, {"23063", true, 23063},
                 {"0", true, 0},   {"65535", true, 0xFFFF},  {"0x10000", false, 0},
                 {"-1", false, 0}, {"12ab", false, 0},       {" 12", false, 0},
                 {"0x", false, 0}, {"+5", false, 0}};
    for (const auto& c : cases) {
        PCManagerSetup setup;
        setup.BoxGuard = c.text;
        // Starts at 7, a value no row expects, so a call that reports success without writing its
        // result is noticed.
        uint16_t value = 7;
        EXPECT_EQ(setup.BoxGuardValue(value), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(BoxTest, UnconfirmedWritesGoOutAgainEvery2500MsAndConfirmedOnesNot) {
    Module_SwitchB& box = Claim<Module_SwitchB>(CAN::Names::SwitchB);
    Run(400);
    // When each write first went out.
    std::map<std::pair<uint16_t, uint16_t>, uint32_t> firstSent;
    // Splits each frame into its four-byte writes. A frame of 8 bytes gives two, while one that
    // only names a register has 2 bytes and gives none.
    for (const HeardFrame& heard : ToBox())
        for (uint8_t at = 0; at + 4 <= heard.frame.Length; at += 4)
            firstSent[{uint16_t(heard.frame.Data[at] << 8 | heard.frame.Data[at + 1]),
                       uint16_t(heard.frame.Data[at + 2] << 8 | heard.frame.Data[at + 3])}] = heard.ms;
    // The configuration start is confirmed; the ten table and output writes are not.
    Report({{0xFFD0, kGuard}});
    ASSERT_EQ(box.ResendList().Count(), 10u);

    // Long enough for two resends of each write and too short for a third: the writes first went
    // out before 400 ms, so the second round falls shortly after 5000 ms, and a third could not
    // start before 7500 ms.
    Run(5400);
    std::map<std::pair<uint16_t, uint16_t>, std::vector<uint32_t>> resent;
    for (const HeardFrame& heard : ToBox()) {
        ASSERT_EQ(heard.frame.Length, 4u) << "resends are single writes, and nothing else goes out";
        resent[{uint16_t(heard.frame.Data[0] << 8 | heard.frame.Data[1]),
                uint16_t(heard.frame.Data[2] << 8 | heard.frame.Data[3])}]
            .push_back(heard.ms);
    }
    EXPECT_EQ(resent.size(), 10u);
    EXPECT_EQ(resent.count({0xFFD0, kGuard}), 0u);
    for (const auto& [write, times] : resent) {
        SCOPED_TRACE(::testing::Message() << std::hex << write.first << "=" << write.second);
        ASSERT_EQ(times.size(), 2u);
        uint32_t last = firstSent.at(write);
        // At 2.5 s after the last send, or a few paced frames later when others fell due with it.
        for (uint32_t at : times) {
            // Each interval is measured from the previous send, not from the first. The upper
            // bound allows ten paced frames of 20 ms, because ten writes fall due nearly together
            // and have to queue.
            EXPECT_GE(at - last, 2500u);
            EXPECT_LE(at - last, 2500u + 10 * 20);
            last = at;
        }
    }
    // Sending a write again does not count it again.
    EXPECT_EQ(Application().PendingWrites, 10u);
}

TEST_F(BoxTest, AReportRemovesItsWriteAndTheCounterNeverGoesBelowZero) {
    Module_SwitchB& box = Claim<Module_SwitchB>(CAN::Names::SwitchB);
    Run(400);
    ASSERT_EQ(Application().PendingWrites, 11u);
    // The rate of table entry (26, 50, with flag) at entry count 0.
    Report({{0x5024, 0x0032}});
    EXPECT_EQ(box.ResendList().Count(), 10u);
    // The box's list and the applicator's shared count go down together, one for each confirmed
    // write.
    EXPECT_EQ(Application().PendingWrites, 10u);
    // A report of the same register with another value confirms nothing; two pairs in one frame do.
    Report({{0x5023, 27}});
    EXPECT_EQ(box.ResendList().Count(), 10u);
    Report({{0x5023, 26}, {0x5022, 0x201C}});
    EXPECT_EQ(box.ResendList().Count(), 8u);
    EXPECT_EQ(Application().PendingWrites, 8u);

    Application().PendingWrites = 0; // another box's reports took the count down already
    // The box still lists 8 writes while the shared count is already 0, so each confirmation must
    // stop at zero rather than wrap the unsigned counter.
    ConfirmAll(box);
    EXPECT_EQ(Application().PendingWrites, 0u);
}

TEST_F(BoxTest, TheListKeeps500WritesDroppingTheOldest) {
    Module_SwitchB& box = Claim<Module_SwitchB>(CAN::Names::SwitchB);
    // Eleven writes a configuration: 45 make 495, the 46th passes 500 by 6.
    for (int i = 1; i < 45; ++i)
        box.Configure();
    // The claim has already configured the box once, and the loop adds 44 more: 45 * 11 = 495.
    ASSERT_EQ(box.ResendList().Count(), 495u);
    const uint32_t oldestSerial = box.ResendList().Get(0).Serial;
    box.Configure();
    EXPECT_EQ(box.ResendList().Count(), 500u);
    // 495 + 11 = 506, so six writes are dropped from the front. Serial numbers run on without
    // gaps, which puts the new front exactly six higher.
    EXPECT_EQ(box.ResendList().Get(0).Serial, oldestSerial + 6);
    EXPECT_EQ(Application().PendingWrites, 500u) << "a dropped write no longer counts as pending";
}

TEST_F(BoxTest, ReportedRegistersAndParametersAreKeptWithinTheirTables) {
    Module_SwitchB& box = Claim<Module_SwitchB>(CAN::Names::SwitchB);
    Report({{0x0000, 12345}, {0x0002, 456}});
    // Register 0 is reported in thousandths and register 2 in tenths, so 12345 reads as 12.345 and
    // 456 as 45.6.
    EXPECT_DOUBLE_EQ(box.ReportedValue0(), 12.345);
    EXPECT_DOUBLE_EQ(box.ReportedValue2(), 45.6);
    EXPECT_TRUE(box.IsValue0Fresh());
    EXPECT_TRUE(box.IsValue2Fresh());
    // Registers from 0x4000 on are parameters indexed by the remainder: 0x4012 is parameter 0x12,
    // and 0x4239 fills the last place, 0x239.
    Report({{0x4012, 0xBEEF}, {0x4239, 7}});
    EXPECT_EQ(box.Parameter(0x12), 0xBEEF);
    EXPECT_TRUE(box.IsParameterSeen(0x12));
    EXPECT_TRUE(box.IsParameterSeen(0x239));
    EXPECT_FALSE(box.IsParameterSeen(0x13));
    // Past the tables, and other register ranges: ignored.
    Report({{0x423A, 1}, {0x0032, 9}});
    Report({{0x3012, 1}, {0x1000, 2}});
    // Register 0x1000 must not be cut down to index 0, where it would overwrite the value reported
    // earlier.
    EXPECT_EQ(box.Value(0), 12345);
    EXPECT_FALSE(box.IsParameterSeen(0x23A));
    // A frame of another format, or shorter than 2 bytes, is not the box's report.
    EXPECT_FALSE(box.Receive(CAN::Frame(CAN::ID(0x0CEE1C80), 0, 4)));
    EXPECT_FALSE(box.Receive(CAN::Frame(CAN::ID(kFromBox), 0, 1)));
    // Three bytes are accepted as the box's frame although they hold no complete register and
    // value.
    EXPECT_TRUE(box.Receive(CAN::Frame(CAN::ID(kFromBox), 0, 3)));

    // A value is fresh for less than 5000 ms: at 4980 it still is, and 20 ms later, at exactly
    // 5000, it no longer is.
    AdvanceMs(4980);
    EXPECT_TRUE(box.IsValue0Fresh());
    AdvanceMs(20);
    EXPECT_FALSE(box.IsValue0Fresh());
    EXPECT_FALSE(box.IsValue2Fresh());
    EXPECT_FALSE(box.IsValue0Fresh()) << "the stamp was cleared";

    // This box is not on the bus and gets its frames directly. Its parameter table is shorter than
    // the switch box's: 0x81 is still kept, 0x82 is ignored.
    Module_LoadCell loadCell;
    loadCell.Receive(CAN::Frame(CAN::ID(kFromBox), 0, 4, std::array<uint8_t, 4>{0x40, 0x81, 0, 1}.data()));
    loadCell.Receive(CAN::Frame(CAN::ID(kFromBox), 0, 4, std::array<uint8_t, 4>{0x40, 0x82, 0, 1}.data()));
    EXPECT_TRUE(loadCell.IsParameterSeen(0x81));
    EXPECT_FALSE(loadCell.IsParameterSeen(0x82));
}

TEST_F(BoxTest, TheSectionSwitchBoxSetsSectionsMasterAndTheRateOfTheFirstBin) {
    // Register 26 carries the switches: the low six bits of the high byte set sections to
    // automatic, those of the low byte force them on, 0x0080 is the master, 0x4000 is rate up and
    // 0x0040 rate down. A forced section is enabled too, so 0x0102 gives enable 0x01 | 0x02 = 0x03
    // and force 0x02.
    Module_SwitchB& box = Configured<Module_SwitchB>(CAN::Names::SwitchB);
    BinType& bin = Applicator().Bins.At(0);
    bin.Setup().Rate.Area = 1.0;
    bin.Setup().Rate.Step = 0.5;
    const ApplicatorSetup& setup = Applicator().Setup();
    const struct {
        uint16_t word;
        uint32_t enable, force;
        uint8_t master;
        double rate;
    } steps[] = {
        {0x0102, 0x03, 0x02, 0, 1.0}, // first section automatic, second forced on
        {0x3F00, 0x3F, 0x00, 0, 1.0}, // all automatic
        {0x003F, 0x3F, 0x3F, 0, 1.0}, // all on
        {0x0080, 0x00, 0x00, 1, 1.0}, // all off, master on
        {0x4080, 0x00, 0x00, 1, 1.5}, // rate up
        {0x4080, 0x00, 0x00, 1, 1.5}, // held: no second step
        {0x0080, 0x00, 0x00, 1, 1.5}, // released
        {0x4080, 0x00, 0x00, 1, 2.0}, // up again
        {0x00C0, 0x00, 0x00, 1, 1.5}, // down
        {0x4040, 0x00, 0x00, 0, 1.5}, // both: nothing, master off
        {0x0000, 0x00, 0x00, 0, 1.5}, // neither
        {0x0040, 0x00, 0x00, 0, 1.0}, // down
        {0x0000, 0x00, 0x00, 0, 1.0}, //
        {0x0040, 0x00, 0x00, 0, 0.5}, // down
        {0x0000, 0x00, 0x00, 0, 0.5}, //
        {0x0040, 0x00, 0x00, 0, 0.0}, // down, limited at 0
        {0x0000, 0x00, 0x00, 0, 0.0}, //
        {0x0040, 0x00, 0x00, 0, 0.0}, //
        {0xFFFF, 0x3F, 0x3F, 1, 0.0}, // bits 6 and 7 of both bytes: sections on, master on
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << std::hex << step.word);
        // Taken before the report, so that the expected number of notifications follows from what
        // this step really changed.
        const int changesBefore = Changes();
        const uint32_t enableBefore = setup.SwitchEnable.ToULong();
        const uint32_t forceBefore = setup.SwitchForce.ToULong();
        const double rateBefore = bin.Setup().Rate.Area;
        Report({{26, step.word}});
        EXPECT_EQ(setup.SwitchEnable.ToULong(), step.enable);
        EXPECT_EQ(setup.SwitchForce.ToULong(), step.force);
        EXPECT_EQ(Application().ApplicationOn, step.master);
        EXPECT_DOUBLE_EQ(bin.Setup().Rate.Area, step.rate);
        // The working copies travel back to the pages' records only when they changed.
        const bool changed =
            enableBefore != step.enable || forceBefore != step.force || rateBefore != step.rate;
        // Several changes in one report still make one notification, and a change of the master
        // alone makes none, as in the step from 0x00C0 to 0x4040.
        EXPECT_EQ(Changes() - changesBefore, changed ? 1 : 0);
    }
    EXPECT_EQ(box.Value(26), 0xFFFF);
    // Without StaticStart the master acts directly and posts nothing to the GUI thread.
    EXPECT_TRUE(gui_.queued.empty());
}

TEST_F(BoxTest, WithStaticStartTheMasterSwitchPressesTheFlushButtonOnTheGuiThread) {
    // Set before the first report, because it decides whether the master switch sets ApplicationOn
    // itself or asks for the flush button.
    Implement().StaticStart = true;
    Configured<Module_SwitchB>(CAN::Names::SwitchB);
    Report({{26, 0x0080}});
    EXPECT_EQ(Application().ApplicationOn, 0) << "the flush button decides, not the switch";
    EXPECT_TRUE(sink_.events.empty()) << "never on the guidance thread";
    gui_.RunQueued();
    EXPECT_EQ(sink_.events, (std::vector<int>{+1}));
    // The page's handler turned application on; the falling edge releases the button.
    Application().ApplicationOn = 1;
    // The master is still on from the earlier report, so this repetition is no edge and adds no
    // second press.
    Report({{26, 0x0080}});
    Report({{26, 0x0000}});
    gui_.RunQueued();
    EXPECT_EQ(sink_.events, (std::vector<int>{+1, -1}));
    // A falling edge while application is off does nothing; a refused post is tried again.
    Application().ApplicationOn = 0;
    gui_.refuse = true;
    Report({{26, 0x0080}});
    EXPECT_TRUE(gui_.queued.empty());
    gui_.refuse = false;
    // No new report arrives here: the refused press is offered again by the periodic run alone.
    Run(20);
    gui_.RunQueued();
    // A second round shows that the retry stops once a post was accepted, so the press appears
    // only once more.
    Run(20);
    gui_.RunQueued();
    EXPECT_EQ(sink_.events, (std::vector<int>{+1, -1, +1}));
}

TEST_F(BoxTest, TheIndicatorWordShowsTheSwitchesAndTheMasterEvery200Ms) {
    Configured<Module_SwitchB>(CAN::Names::SwitchB);
    ApplicatorSetup& setup = Applicator().Setup();
    // A forced section sets its low-byte bit, an automatic one its high-byte bit, and a disabled
    // one both. 0x0080 is set while the master is on, and 0x8000 while it is off or the second
    // master is on. With two sections, the first forced, the second disabled and the master on,
    // the word is 0x0001 | 0x0202 | 0x0080 = 0x0283. Eight sections show as six: 0x3F80.
    const struct {
        uint32_t sections, enable, force;
        uint8_t master, master2;
        uint16_t word;
    } cases[] = {
        {4, 0x0F, 0x03, 1, 0, 0x0C83}, {4, 0x0F, 0x03, 0, 0, 0x8C03},          {4, 0x0F, 0x03, 1, 1, 0x8C83},
        {4, 0x00, 0x00, 0, 1, 0x8F0F}, {6, 0x3F, 0x3F, 1, 0, 0x003F | 0x0080}, {8, 0xFF, 0x00, 1, 0, 0x3F80},
        {2, 0x01, 0x01, 1, 0, 0x0283},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.word);
        setup.Widths.SetCount(c.sections);
        setup.SwitchEnable = Bits256(c.enable);
        setup.SwitchForce = Bits256(c.force);
        Application().ApplicationOn = c.master;
        Application().ApplicationOn2 = c.master2;
        Run(400);
        std::vector<HeardFrame> frames = ToBox();
        // 400 ms at one word every 200 ms gives exactly two frames, which also shows that the word
        // is repeated when nothing changes.
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1].ms - frames[0].ms, 200u);
        EXPECT_EQ(Bytes(frames[1].frame),
                  (std::vector<uint8_t>{0x10, 0x12, uint8_t(c.word >> 8), uint8_t(c.word)}));
    }
}

TEST_F(BoxTest, TheSimpleBoxesShowTheMasterAndReportTwoInputs) {
    Module_Button_Simple& box = Configured<Module_Button_Simple>(CAN::Names::Button_Simple);
    // These boxes get only the master, as the value 16 in the low byte; sections do not appear in
    // their word.
    for (uint8_t master : {1, 0}) {
        Application().ApplicationOn = master;
        Run(200);
        std::vector<HeardFrame> frames = ToBox();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(Bytes(frames[0].frame), (std::vector<uint8_t>{0x10, 0x12, 0x00, uint8_t(master ? 16 : 0)}));
    }
    // In register 26 of a simple box, bit 1 is the engage switch and bit 0 the override.
    Report({{26, 0x0002}});
    EXPECT_TRUE(box.IsEngageSwitchOn());
    EXPECT_FALSE(box.IsOverride());
    Report({{26, 0x0001}});
    EXPECT_FALSE(box.IsEngageSwitchOn());
    EXPECT_TRUE(box.IsOverride());

    // The external inputs send no indicator word.
    coordinator_->ResetModules();
    Configured<Module_Ext_RunHold>(CAN::Names::Ext_RunHold);
    Run(1000);
    // 1000 ms would hold five indicator words if this box sent any.
    EXPECT_TRUE(ToBox().empty());
}

TEST_F(BoxTest, TheButtonBoxOverrideInputsAndMasterButton) {
    Module_Button& box = Configured<Module_Button>(CAN::Names::Button);
    // One box fills two roles, the implement's button and the vehicle's switch. The cast takes the
    // address as a Switch, the type the roles hold, so like is compared with like.
    EXPECT_EQ(implement_.Modules.Button.Get(), static_cast<ControlModule::Switch*>(&box));
    EXPECT_EQ(vehicle_.Modules.Switch.Get(), static_cast<ControlModule::Switch*>(&box));
    // 0x0400 is the override, 0x0010 and 0x0200 both count as input 3, and 0x0800 is input 4, the
    // master button. The button toggles the master when pressed: the first press switches it on,
    // holding and releasing change nothing, and the press in 0x0C00 switches it off again.
    const struct {
        uint16_t word;
        bool override, input3, input4;
        uint8_t master;
    } steps[] = {
        {0x0400, true, false, false, 0}, {0x0010, false, true, false, 0},  {0x0200, false, true, false, 0},
        {0x0800, false, false, true, 1}, {0x0800, false, false, true, 1},  {0x0000, false, false, false, 1},
        {0x0C00, true, false, true, 0},  {0x0000, false, false, false, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << std::hex << step.word);
        Report({{26, step.word}});
        EXPECT_EQ(box.IsOverride(), step.override);
        EXPECT_EQ(box.IsInput3On(), step.input3);
        EXPECT_EQ(box.IsInput4On(), step.input4);
        EXPECT_FALSE(box.IsEngageSwitchOn());
        EXPECT_EQ(Application().ApplicationOn, step.master);
    }

    Implement().StaticStart = true;
    Report({{26, 0x0800}});
    // Stands in for the page's handler between press and release. Both events are still waiting in
    // the queue and run together afterwards, in the order in which they were posted.
    Application().ApplicationOn = 1;
    Report({{26, 0x0000}});
    gui_.RunQueued();
    EXPECT_EQ(sink_.events, (std::vector<int>{+1, -1}));
}

TEST_F(BoxTest, RunHoldAndEngageInputsReachTheRoles) {
    Module_Ext_RunHold& runHold = Configured<Module_Ext_RunHold>(CAN::Names::Ext_RunHold);
    EXPECT_EQ(implement_.Modules.RunHold.Get(), static_cast<ControlModule::Switch*>(&runHold));
    // Register 20 carries the inputs: bit 0 is the override, read with RunHoldState(true), and bit
    // 1 the engage input, read with false. 0xFFFC sets all other bits and must give neither.
    const struct {
        uint16_t value;
        bool override, engage;
    } cases[] = {
        {0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {0xFFFC, false, false}};
    for (const auto& c : cases) {
        Report({{20, c.value}});
        EXPECT_EQ(implement_.RunHoldState(true), c.override) << c.value;
        EXPECT_EQ(implement_.RunHoldState(false), c.engage) << c.value;
    }
    Report({{30, 0xFFFF}});
    EXPECT_FLOAT_EQ(runHold.AnalogueInput(), 0.0f) << "only a load cell reads its analogue input";

    coordinator_->ResetModules();
    Module_Ext_Engage_Vehicle& engage = Configured<Module_Ext_Engage_Vehicle>(CAN::Names::Ext_Engage_Vehicle);
    EXPECT_EQ(vehicle_.Modules.Switch.Get(), static_cast<ControlModule::Switch*>(&engage));
    Report({{20, 2}});
    // The engage box reports through the same bit 1 of register 20, but is reached through the
    // vehicle's switch role.
    EXPECT_TRUE(vehicle_.Modules.Switch->IsEngageSwitchOn());

    coordinator_->ResetModules();
    Module_LoadCell& cell = Configured<Module_LoadCell>(CAN::Names::LoadCell);
    Report({{30, 0xFFFF}});
    // The analogue input scales the full 16-bit range to 5.0, so 13107, a fifth of 65535, gives
    // 1.0.
    EXPECT_FLOAT_EQ(cell.AnalogueInput(), 5.0f);
    Report({{30, 13107}});
    EXPECT_FLOAT_EQ(cell.AnalogueInput(), 1.0f);
    Report({{20, 3}});
    // The load cell in turn ignores the input register: 3 would set both inputs on an external
    // input box.
    EXPECT_FALSE(cell.InputBit0());
}

TEST_F(BoxTest, ABoxSilentFor10SecondsIsConfiguredAgainWhenItSpeaks) {
    Module_SwitchB& box = Configured<Module_SwitchB>(CAN::Names::SwitchB);
    // Configured() already let 100 ms pass after its last report, so this makes 9980 ms of
    // silence, just under the limit.
    Run(9880);
    Report({{0x0002, 1}});
    EXPECT_TRUE(box.IsConfigured()) << "not yet silent for 10 s";
    // The report above restarted the count, so a full 10 s has to pass again. Silence alone does
    // nothing yet; the next report starts the new configuration.
    Run(10000);
    Take();
    Report({{0x0002, 1}});
    EXPECT_FALSE(box.IsConfigured());
    EXPECT_TRUE(box.IsCommitPending());
    std::vector<HeardFrame> frames = ToBox();
    ASSERT_FALSE(frames.empty());
    // The first frame after the silence is the opening's first register request, so the whole
    // sequence runs again and has to be confirmed and committed anew.
    EXPECT_EQ(Bytes(frames[0].frame), (std::vector<uint8_t>{0x40, 0x12}));
}

} // namespace
