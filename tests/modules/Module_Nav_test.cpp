// The navigation units on the virtual bus: the start in steps with its pauses, the motion messages
// turned into samples of the attitude filter of the node each unit serves, the counted rates of the
// Nav3, the link and the texts, and the copies.

#include "Module_Nav.h"
#include "NavFilter.h"
#include "UItem.h"

#include "OwnBusTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using CAN::Ordanix::Module_Nav;
using CAN::Ordanix::Module_Nav3;

// Simulated bus traffic drives Nav and Nav3 units, and the checks cover both the values a unit
// keeps and what it passes to an attitude filter. A device frame goes out through Words, the
// service pass lets the unit decode it, and the outcome shows in the unit's fields and in two
// recorders, one for the vehicle and one for the implement. Discover returns a unit whose timed
// start is still under way, while Started runs past it and empties the recorders, so later checks
// see just what the test sends. The filters are installed through a static call, so the fixture
// must withdraw them.
constexpr uint32_t kNode = 0x1D50;

uint32_t Id(uint16_t code) {
    return CAN::ID(code, kNode).Value();
}

// In the expected samples below, the low bit of kind is 1 for a rate and 0 for an acceleration or
// tilt. The high bits differ by source: 0xC000 for a Nav's motion message, 0x8000 for counted
// rates and tilt, and 0 for a Nav3's motion message and heading rate.
struct NavSample {
    uint8_t axis;
    uint16_t kind;
    double value;
};

// What a guidance node's filter was told, and when.
class RecordingFilter : public ControlModule::NavAttitude {
public:
    // The clock comes in as a function that is read at each Reset, so the fixture can pass a
    // lambda on itself while it is still being built.
    explicit RecordingFilter(std::function<uint32_t()> now) : now_(std::move(now)) {}
    void AddSample(uint8_t axis, uint16_t kind, double value) override {
        Samples.push_back(NavSample{axis, kind, value});
    }
    // The moment is kept and the samples stay, so a test can tell which step of the start did the
    // reset.
    void Reset() override { ResetTimes.push_back(now_()); }
    void SetSamplePeriod(double seconds) override { Periods.push_back(seconds); }

    void Clear() {
        Samples.clear();
        ResetTimes.clear();
        Periods.clear();
    }
    // The swap leaves the recorder's list empty, so the next Take returns just the later samples.
    // ResetTimes and Periods are untouched and need Clear.
    std::vector<NavSample> Take() {
        std::vector<NavSample> samples;
        samples.swap(Samples);
        return samples;
    }

    std::vector<NavSample> Samples;
    std::vector<uint32_t> ResetTimes;
    std::vector<double> Periods;

private:
    std::function<uint32_t()> now_;
};

void ExpectSamples(const std::vector<NavSample>& heard, const std::vector<NavSample>& golden) {
    // Unequal sizes end this helper before the loop can index past the shorter list; the calling
    // test goes on.
    ASSERT_EQ(heard.size(), golden.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "sample " << i);
        EXPECT_EQ(heard[i].axis, golden[i].axis);
        EXPECT_EQ(heard[i].kind, golden[i].kind) << std::hex << heard[i].kind;
        EXPECT_NEAR(heard[i].value, golden[i].value, 1e-12);
    }
}

class NavTest : public OwnBusTest {
protected:
    // Both recorders are already built when the constructor's body runs, so their addresses are
    // valid here.
    NavTest() { CAN::CurrentSetup::InstallNavFilters(&vehicleFilter_, &implementFilter_); }
    // This body runs before the recorders are destroyed and before the base fixture is torn down,
    // so units that outlive the recorders find no filter instead of a dangling one.
    ~NavTest() override { CAN::CurrentSetup::InstallNavFilters(nullptr, nullptr); }

    // A unit announced and served; its start has begun.
    template <class T = Module_Nav> T& Discover(uint32_t type) {
        Open();
        Announce(kNode, type);
        Service();
        T* nav = dynamic_cast<T*>(OwnModule<Module_Nav>());
        EXPECT_NE(nav, nullptr);
        return *nav;
    }
    // Started, and the start's frames taken.
    template <class T = Module_Nav> T& Started(uint32_t type) {
        T& nav = Discover<T>(type);
        // The last request of a start goes out 200 ms after it begins, so 400 ms leaves no step
        // pending that could add frames or reset the filter later.
        Run(400);
        Take();
        vehicleFilter_.Clear();
        implementFilter_.Clear();
        return nav;
    }
    // Packs up to four words low byte first. The length is independent of the word count: a
    // smaller one cuts the last word to test short frames, a larger one sends zeros behind the
    // words. Negative values go out in two's complement, so -4096 becomes 0x00, 0xF0.
    void Words(uint16_t code, std::initializer_list<int> words, uint8_t length = 8) {
        uint8_t data[8] = {};
        uint8_t at = 0;
        for (int word : words) {
            data[at++] = uint8_t(word);
            data[at++] = uint8_t(uint16_t(word) >> 8);
        }
        device_.Send(CAN::Frame(CAN::ID(code, kNode), 0, length, data));
        Service();
    }

    RecordingFilter vehicleFilter_{[this] { return NowMs(); }};
    RecordingFilter implementFilter_{[this] { return NowMs(); }};
};

// A request holds two words, low byte first: the period in milliseconds and the message code. {40,
// 0, 16, 0} asks for message 16 every 40 ms, which is the 0.04 s the filter is told, and {0xD0,
// 0x07, 17, 0} asks for message 17 every 2000 ms. An empty frame with code 1 is the stop.
TEST_F(NavTest, TheStartStopsSubscribesInStepsAndSetsTheNodesPeriodWithoutHoldingTheCycle) {
    const struct {
        uint32_t type;
        bool implement;
        std::vector<uint8_t> motion;
        std::vector<uint8_t> second;
        double period;
    } cases[] = {
        {80, false, {40, 0, 16, 0}, {0xD0, 0x07, 17, 0}, 0.04},
        {81, true, {50, 0, 16, 0}, {0xD0, 0x07, 17, 0}, 0.05},
        {84, false, {40, 0, 16, 0}, {40, 0, 20, 0}, 0.04},
        {85, true, {50, 0, 16, 0}, {50, 0, 20, 0}, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type);
        vehicleFilter_.Clear();
        implementFilter_.Clear();
        // The previous case's unit must go first, because the next one uses the same node; Take
        // then drops whatever was sent up to here.
        coordinator_->ResetModules();
        Take();
        const uint32_t start = NowMs();
        Module_Nav& nav = Discover(c.type);
        EXPECT_EQ(nav.TypeCode(), c.type);
        EXPECT_EQ(nav.Implement, c.implement ? 1 : 0);
        Run(1000);
        // A Nav is started when its role binds it and again by its link's first update; a Nav3 only
        // by its role. Either start runs its steps from the beginning.
        std::vector<GoldenFrame> golden = {{start, Id(1), {}}};
        if (c.type < 84) golden.push_back({start, Id(1), {}});
        golden.push_back({start + 100, Id(1), c.motion});
        golden.push_back({start + 200, Id(1), c.second});
        ExpectFrames(OfNode(Take(), kNode), golden);
        const RecordingFilter& served = c.implement ? implementFilter_ : vehicleFilter_;
        const RecordingFilter& other = c.implement ? vehicleFilter_ : implementFilter_;
        // One reset is expected although a Nav starts twice: the second start comes before the 100
        // ms step, so that step is reached once, together with the motion request.
        EXPECT_EQ(served.ResetTimes, std::vector<uint32_t>{start + 100});
        EXPECT_EQ(served.Periods, std::vector<double>{c.period});
        EXPECT_TRUE(other.ResetTimes.empty());
        EXPECT_TRUE(other.Periods.empty());
        EXPECT_FALSE(nav.IsStarting());
        // The two roles have different types, so one branch is cast to the shared base to give the
        // conditional a single type.
        ControlNode& role = c.implement ? static_cast<ControlNode&>(implement_) : vehicle_;
        EXPECT_EQ(role.Modules.Nav.Module(), &nav) << "bound to its role";
    }
    // The pauses of 100 ms are kept by comparing times over many cycles; a recorded sleep request
    // would mean that a start had blocked the cycle.
    EXPECT_TRUE(sleeper_.Requests().empty());
}

// Rates scale by 262.144 counts per unit, so 8192 gives 31.25, and accelerations by 52416, so
// 26208 gives 0.5. The second acceleration changes sign when stored: -13104 becomes 0.25.
TEST_F(NavTest, MotionMessagesBecomeRatesAccelerationsAndFlaggedSamples) {
    for (uint32_t type : {80u, 84u}) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        coordinator_->ResetModules();
        Module_Nav& nav = Started(type);
        const uint32_t before = nav.LastSeen;
        // Time has to move on, or the new stamp would equal the old one and the LastSeen check
        // could not pass.
        AdvanceMs(20);
        Words(16, {8192, -4096, 26208, -13104});
        EXPECT_DOUBLE_EQ(nav.Rate1, 31.25);
        EXPECT_DOUBLE_EQ(nav.Rate2, -15.625);
        EXPECT_DOUBLE_EQ(nav.Acceleration1, 0.5);
        EXPECT_DOUBLE_EQ(nav.Acceleration2, 0.25);
        EXPECT_NE(nav.LastSeen, before);
        EXPECT_EQ(nav.MotionTime, nav.LastSeen);
        const uint16_t k = type == 84 ? 0 : 0xC000;
        // The filter gets the accelerations first. Axis 1 takes Acceleration2 and axis 0 the
        // negated Acceleration1; then axis 2 takes the negated Rate1 and axis 1 takes Rate2 as it
        // is.
        ExpectSamples(
            vehicleFilter_.Take(),
            {{1, k, 0.25}, {0, k, -0.5}, {2, uint16_t(k + 1), -31.25}, {1, uint16_t(k + 1), -15.625}});
        EXPECT_TRUE(implementFilter_.Samples.empty());

        // Message 16 needs all four words; with 6 bytes neither the stored values nor the filter
        // may change.
        Words(16, {1, 2, 3}, 6);
        EXPECT_DOUBLE_EQ(nav.Rate1, 31.25) << "too short";
        EXPECT_TRUE(vehicleFilter_.Take().empty());
    }
}

// Word 0 is in tenths and is read whenever two bytes are present. A Nav3 also turns word 1 into a
// heading rate when the frame is long enough.
TEST_F(NavTest, TheAuxiliaryMessageAndTheHeadingRateOfANav3) {
    Module_Nav& nav = Started(80);
    Words(17, {0xFFFF, 1000}, 4);
    EXPECT_DOUBLE_EQ(nav.Auxiliary, 6553.5) << "unsigned";
    EXPECT_TRUE(vehicleFilter_.Take().empty()) << "a Nav has no heading rate";
    EXPECT_DOUBLE_EQ(nav.HeadingRate, 0.0);

    coordinator_->ResetModules();
    Module_Nav3& nav3 = Started<Module_Nav3>(84);
    Words(17, {25, 1000, 0x8000}, 6);
    // The sign is turned on the way in: 1000 counts give about -3.96, passed on as a rate sample
    // for axis 0.
    const double heading = -(1000 * 0.72122 * 180.0 / 32768.0);
    EXPECT_DOUBLE_EQ(nav3.Auxiliary, 2.5);
    EXPECT_DOUBLE_EQ(nav3.HeadingRate, heading);
    ExpectSamples(vehicleFilter_.Take(), {{0, 1, heading}});
    Words(17, {30}, 2);
    EXPECT_DOUBLE_EQ(nav3.Auxiliary, 3.0);
    EXPECT_TRUE(vehicleFilter_.Take().empty());
    // One byte is not a whole word, so Auxiliary keeps the 3.0 of the frame before.
    Words(17, {}, 1);
    EXPECT_DOUBLE_EQ(nav3.Auxiliary, 3.0);
}

// Word 2 of the auxiliary message gathers in the status word of the filter of the node the unit serves.
TEST_F(NavTest, TheAuxiliaryMessagesThirdWordIsOredIntoTheFiltersStatusWord) {
    NavFilter vehicle;
    NavFilter implement;
    // Real filters replace the recorders here, because the recorders keep no status word.
    CAN::CurrentSetup::InstallNavFilters(&vehicle, &implement);
    for (uint32_t type : {80u, 81u, 84u, 85u}) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        coordinator_->ResetModules();
        Started(type);
        vehicle.Reset();
        implement.Reset();
        NavFilter& served = type == 81 || type == 85 ? implement : vehicle;
        const NavFilter& other = &served == &vehicle ? implement : vehicle;
        Words(17, {25, 1000, 0x0104}, 6);
        EXPECT_EQ(served.StatusWord, 0x0104u);
        // Bits accumulate: 0x0104 | 0x8001 is 0x8105. Bits that are missing from a later message
        // stay set until Reset.
        Words(17, {25, 1000, 0x8001}, 8);
        EXPECT_EQ(served.StatusWord, 0x8105u);
        Words(17, {25, 1000, 0x0FF0}, 5);
        EXPECT_EQ(served.StatusWord, 0x8105u) << "too short for the third word";
        EXPECT_EQ(other.StatusWord, 0u);
        served.Reset();
        EXPECT_EQ(served.StatusWord, 0u);
    }
    // The local filters end with this function, so the fixture's recorders must be installed again
    // before it returns.
    CAN::CurrentSetup::InstallNavFilters(&vehicleFilter_, &implementFilter_);
}

// Message 20 carries three rates and a 16-bit counter. The interval is the difference to the
// previous counter at 10 microseconds a count, so a first message has nothing to measure against
// and yields no samples.
TEST_F(NavTest, CountedRatesSetTheIntervalFromTheCounterAndTheFirstAfterAStartOnlyCounts) {
    Module_Nav3& nav = Started<Module_Nav3>(85);
    Words(20, {8192, 8192, -8192, 65530});
    EXPECT_TRUE(implementFilter_.Take().empty()) << "the first only sets the count";
    EXPECT_TRUE(implementFilter_.Periods.empty());
    EXPECT_EQ(nav.LastCounter, 65530);

    // The difference is taken modulo 65536: from 65530 to 4 is 10 counts, or 0.0001 s. The next
    // step, from 4 to 4004, is 4000 counts, or 0.04 s.
    Words(20, {8192, 8192, -8192, 4});
    EXPECT_EQ(implementFilter_.Periods.size(), 1u);
    EXPECT_NEAR(implementFilter_.Periods.back(), 0.0001, 1e-15) << "10 counts across the wrap";
    ExpectSamples(implementFilter_.Take(), {{0, 0x8001, -31.25}, {1, 0x8001, 31.25}, {2, 0x8001, 31.25}});
    Words(20, {0, 0, 0, 4004});
    EXPECT_NEAR(implementFilter_.Periods.back(), 0.04, 1e-15);
    EXPECT_EQ(implementFilter_.Take().size(), 3u);
    EXPECT_TRUE(vehicleFilter_.Samples.empty());

    // A start begins the count again.
    nav.Start();
    Run(400);
    // The restart itself told the filter its nominal period, which would hide whether the first
    // counted message sets one.
    implementFilter_.Periods.clear();
    Words(20, {1, 1, 1, 5000});
    EXPECT_TRUE(implementFilter_.Take().empty());
    EXPECT_TRUE(implementFilter_.Periods.empty());
    // With 7 bytes the counter is incomplete and the frame is ignored, so the three samples taken
    // below come from the next message alone.
    Words(20, {1, 1, 1, 5000}, 7);
    Words(20, {1, 1, 1, 5001});
    EXPECT_EQ(implementFilter_.Take().size(), 3u);
}

// Tilt words scale by 26208, half the divisor of the motion message. The second word is negated
// onto axis 0, so -26208 gives 1.0, and the first is negated onto axis 1, so 13104 gives -0.5.
// Four bytes are too few, even though both tilt words are there.
TEST_F(NavTest, TiltMessages) {
    Module_Nav& nav = Started(80);
    Words(21, {13104, -26208, -45}, 6);
    ExpectSamples(vehicleFilter_.Take(), {{0, 0x8000, 1.0}, {1, 0x8000, -0.5}});
    EXPECT_DOUBLE_EQ(nav.Auxiliary, -4.5) << "signed here";
    Words(21, {1, 1}, 4);
    EXPECT_TRUE(vehicleFilter_.Take().empty());
}

// Decoding must not depend on a filter being installed; the recorder stays empty because it has
// been withdrawn.
TEST_F(NavTest, WithoutAFilterTheValuesAreKeptAndNothingElseHappens) {
    CAN::CurrentSetup::InstallNavFilters(nullptr, nullptr);
    Module_Nav& nav = Started(80);
    Words(16, {8192, 0, 0, 0});
    Words(21, {1, 1, 10}, 6);
    EXPECT_DOUBLE_EQ(nav.Rate1, 31.25);
    EXPECT_DOUBLE_EQ(nav.Auxiliary, 1.0);
    EXPECT_TRUE(vehicleFilter_.Samples.empty());
}

// Ten rounds of 500 ms after the 400 ms of Started make the 5.40 s in the text, counted from the
// discovery, since messages 17 and 21 leave LastSeen alone.
TEST_F(NavTest, OnlyMotionMessagesKeepTheLinkAndTheTextShowsItsLoss) {
    Module_Nav& nav = Started(80);
    const uint32_t seen = nav.LastSeen;
    for (int i = 0; i < 10; ++i) {
        Words(17, {1, 2, 3}, 6);
        Words(21, {1, 2, 3}, 6);
        Run(500);
    }
    EXPECT_EQ(nav.LastSeen, seen) << "the dispatcher does not stamp the unit";
    EXPECT_EQ(nav.LinkState, CAN::Module_Ordanix::LinkLost);
    EXPECT_EQ(std::string(nav.StatusText().NarrowText()), "Nav[0x01d50](5.40s Timeout)");
    Words(16, {0, 0, 0, 0});
    Service();
    EXPECT_EQ(nav.LinkState, CAN::Module_Ordanix::LinkUp);
    EXPECT_EQ(std::string(nav.StatusText().NarrowText()), "Nav[0x01d50](0.00s)");
}

// The time-out in the text is worked out from the age, and 4.00 s already counts as lost.
// LinkState stays at LinkNew throughout, so for a Nav3 it says nothing about the link.
TEST_F(NavTest, ANav3RunsNoLinkStateMachineYetItsTextShowsTheTimeOut) {
    Module_Nav3& nav = Discover<Module_Nav3>(84);
    Run(3000);
    EXPECT_EQ(nav.LinkState, CAN::Module_Ordanix::LinkNew);
    EXPECT_EQ(std::string(nav.StatusText().NarrowText()), "Nav[0x01d50](3.00s)");
    Run(1000);
    EXPECT_EQ(nav.LinkState, CAN::Module_Ordanix::LinkNew);
    EXPECT_EQ(std::string(nav.StatusText().NarrowText()), "Nav[0x01d50](4.00s Timeout)");
    // Counted rates stamp the unit too, even this first message, which gives the filter no
    // samples.
    Words(20, {0, 0, 0, 0});
    EXPECT_EQ(std::string(nav.StatusText().NarrowText()), "Nav[0x01d50](0.00s)");
    EXPECT_EQ(nav.LinkState, CAN::Module_Ordanix::LinkNew);
}

// On the fake clock: a never-seen unit is only lost once the tick is 4 s or more past zero.
class NavUnit : public FakeClockTest {};

// A Nav's first update finds the link lost and begins a start, seen as the single stop frame. A
// Nav3's update returns true and sends nothing, so it depends on its role to start it.
TEST_F(NavUnit, AnUpdateStartsANavButNotANav3) {
    RecordingPort port;
    Module_Nav nav;
    nav.BusPort = &port;
    nav.Node = kNode;
    nav.Update();
    EXPECT_EQ(nav.LinkState, CAN::Module_Ordanix::LinkLost) << "never seen";
    ASSERT_EQ(port.Sent.size(), 1u);
    EXPECT_EQ(port.Sent[0].Identifier.Value(), Id(1));
    EXPECT_TRUE(nav.IsStarting());

    RecordingPort port3;
    Module_Nav3 nav3;
    nav3.BusPort = &port3;
    nav3.Node = kNode;
    EXPECT_TRUE(nav3.Update());
    EXPECT_TRUE(port3.Sent.empty());
    EXPECT_EQ(nav3.LinkState, CAN::Module_Ordanix::LinkNew);
    EXPECT_FALSE(nav3.IsStarting());
    // A unit that is destroyed with a port stops its messages through it, so the ports are taken
    // away first.
    nav.BusPort = nullptr;
    nav3.BusPort = nullptr;
}

TEST_F(NavTest, VersionsSettingsAndCopies) {
    Module_Nav& nav = Started(81);
    const struct {
        uint32_t version;
        bool above2;
        bool from4To7;
    } versions[] = {{2, false, false}, {3, true, false}, {4, true, true}, {7, true, true}, {8, true, false}};
    // The values lie on both sides of each limit: above 2 begins at 3, and the range from 4 to 7
    // includes both ends.
    for (const auto& v : versions) {
        nav.Version = v.version;
        EXPECT_EQ(nav.IsVersionAbove2(), v.above2) << v.version;
        EXPECT_EQ(nav.IsVersion4To7(), v.from4To7) << v.version;
    }
    nav.Version = 7;

    UStringValue tree;
    // The argument 1 stores into the tree and 0 reads from it.
    EXPECT_TRUE(nav.Serialize(tree, 1));
    EXPECT_EQ(tree.ChildByPath("Address").GetULong(), kNode);
    EXPECT_TRUE(nav.Serialize(tree, 0));

    Words(16, {8192, 4096, 26208, 13104});
    Words(17, {20}, 2);
    // A null pointer makes CopyTo create the object, which the test then owns and must delete.
    ControlModule::Base* copy = nullptr;
    nav.CopyTo(copy);
    auto* twin = dynamic_cast<Module_Nav*>(copy);
    ASSERT_NE(twin, nullptr);
    EXPECT_FALSE(twin->IsNav3());
    EXPECT_EQ(twin->Implement, 0) << "the implement flag stays behind";
    // The type code follows from the implement flag, so the copy of an 81 reports 80.
    EXPECT_EQ(twin->TypeCode(), 80u);
    EXPECT_EQ(twin->Node, kNode);
    EXPECT_EQ(twin->LastSeen, nav.LastSeen);
    EXPECT_EQ(twin->Version, 7u);
    EXPECT_EQ(twin->LinkState, nav.LinkState);
    EXPECT_DOUBLE_EQ(twin->Rate2, 15.625);
    EXPECT_DOUBLE_EQ(twin->Acceleration2, -0.25);
    EXPECT_DOUBLE_EQ(twin->Auxiliary, 2.0);
    EXPECT_EQ(twin->MotionTime, nav.MotionTime);
    // The copy may share the original's port, so it is cleared before the delete to keep the
    // original's messages running.
    twin->BusPort = nullptr;
    delete twin;

    coordinator_->ResetModules();
    Module_Nav3& nav3 = Started<Module_Nav3>(85);
    Words(20, {0, 0, 0, 77});
    copy = nullptr;
    nav3.CopyTo(copy);
    twin = dynamic_cast<Module_Nav*>(copy);
    ASSERT_NE(twin, nullptr);
    EXPECT_FALSE(twin->IsNav3()) << "a copy is a plain nav unit";
    // The counter state goes along with the copy, even though the copy is no longer a Nav3.
    EXPECT_EQ(twin->LastCounter, 77);
    EXPECT_TRUE(twin->CounterSeen);
    twin->BusPort = nullptr;
    delete twin;
}

} // namespace
