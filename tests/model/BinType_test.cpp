/*
 * Checks the bin and fan records: their defaults, their trip through key trees and text files, the
 * move of an older product list, the way copies treat filters, and the arithmetic for fill,
 * calibration, pulses and units. Tests on the BinTest fixture run with a fake clock, a temporary
 * directory and a private product list installed as the system list. Storage tests write with
 * Serialize(node, 1) and read with Serialize(node, 0), going through a saved file where the text
 * form matters. The kFields table drives both the default test and the round trip, so a setup
 * field added there is covered by both.
 */
#include "BinType.h"

#include "TimeSource.h"
#include "UDBFileText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture object for each test, so the clock, the product list and the
// directory never carry over from one test to the next.
class BinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place with the name it made, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/bintype-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The list that was installed before is kept, because TearDown has to put it back.
        previous_ = SetSystemProductList(&products_);
    }
    void TearDown() override {
        // products_ is a member of this fixture and dies with it, so the system list must stop
        // pointing at it before then.
        SetSystemProductList(previous_);
        fs::remove_all(dir_);
    }
    UString PathOf(const char* name) const { return UString((dir_ / name).string().c_str()); }
    void WriteFile(const char* name, const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file can be loaded on the next line. Binary mode keeps the \r\n pairs exactly as the
        // tests spell them.
        std::ofstream((dir_ / name).string(), std::ios::binary) << text;
    }
    // Converts seconds to whole microseconds. Rounding, not truncating, keeps a step such as 0.05
    // at exactly 50000 even if the product lands a hair below. The step must not be negative,
    // since the cast to unsigned would turn it into a huge jump forward.
    void Advance(double seconds) { clock_.Advance(static_cast<uint64_t>(std::llround(seconds * 1000000))); }

    platform::FakeTimeSource clock_;
    // Declared after clock_ on purpose: members are built in order and destroyed in reverse, so
    // the scope never outlives the clock it refers to.
    platform::ScopedTimeSource scope_{clock_};
    ProductList products_;
    ProductList* previous_ = nullptr;
    fs::path dir_;
};

// A bin setup field, read the same way from a new record and from a read one.
struct Field {
    // Printed when a check fails, and also compared by the round-trip test to leave out "Output
    // Mode", so renaming that row breaks the exclusion.
    const char* name;
    // Returning double lets flags, integers and real values share one table. A double holds any
    // 32-bit integer exactly, so identifiers and colors lose nothing on the way.
    std::function<double(const BinSetup&)> get;
    double fresh;   // in a new record
    double missing; // read from a node without the key
};

// The two number columns differ on purpose in five rows: Rate Alarm (0.1 new, 5 when missing),
// Output Mode (0 and 2), Output Max (0 and 1) and both ends of Output InputRange (0 and 0.01).
// Making them equal would change what an incomplete file loads as.
const Field kFields[] = {
    {"ProductUID", [](const BinSetup& s) { return s.ProductUID; }, 0, 0},
    {"Size", [](const BinSetup& s) { return s.Size; }, 0, 0},
    {"Unit", [](const BinSetup& s) { return s.Unit; }, 0, 0},
    {"AlarmRatio", [](const BinSetup& s) { return s.AlarmRatio; }, 0.25, 0.25},
    {"Color", [](const BinSetup& s) { return s.Color; }, 43097, 43097},
    {"Rate Area", [](const BinSetup& s) { return s.Rate.Area; }, 0, 0},
    {"Rate Alarm", [](const BinSetup& s) { return s.Rate.Alarm; }, 0.1, 5},
    {"Rate Step", [](const BinSetup& s) { return s.Rate.Step; }, 1, 1},
    {"Rate Set", [](const BinSetup& s) { return s.Rate.Set; }, 0, 0},
    {"Scale Min", [](const BinSetup& s) { return s.Scale.Min; }, 0, 0},
    {"Scale Max", [](const BinSetup& s) { return s.Scale.Max; }, 0, 0},
    {"Alarm External", [](const BinSetup& s) { return s.Alarm.External; }, 0, 0},
    {"Input Ratio", [](const BinSetup& s) { return s.Input.Ratio; }, 1, 1},
    {"Input Alarm", [](const BinSetup& s) { return s.Input.Alarm; }, 0, 0},
    {"Input Enable", [](const BinSetup& s) { return s.Input.Enable; }, 1, 1},
    {"Output Mode", [](const BinSetup& s) { return s.Output.Mode; }, 0, 2},
    {"Output TimeConst", [](const BinSetup& s) { return s.Output.TimeConst; }, 1, 1},
    {"Output Max", [](const BinSetup& s) { return s.Output.Max; }, 0, 1},
    {"Output Min", [](const BinSetup& s) { return s.Output.Min; }, 0, 0},
    {"Output Offset", [](const BinSetup& s) { return s.Output.Offset; }, 0, 0},
    {"Output InputRange Max", [](const BinSetup& s) { return s.Output.InputRange.Max; }, 0, 0.01},
    {"Output InputRange Min", [](const BinSetup& s) { return s.Output.InputRange.Min; }, 0, 0.01},
    {"Output Reverse", [](const BinSetup& s) { return s.Output.Reverse; }, 0, 0},
    {"Output Dump", [](const BinSetup& s) { return s.Output.Dump; }, 0, 0},
    {"Output Clutch", [](const BinSetup& s) { return s.Output.Clutch; }, 0, 0},
    {"Output Tree", [](const BinSetup& s) { return s.Output.Tree; }, 0, 0},
};

// The record that is read gets a title and a calibration point first, so the test fails if reading
// a node without those keys leaves old content in place.
TEST_F(BinTest, NewRecordAndMissingKeysHaveTheirOwnDefaults) {
    const BinSetup fresh;
    BinSetup read;
    read.Title = UString("stale");
    read.Calibration.AddPoint(2, 10, 100, 0);
    UStringValue empty;
    // The second argument of Serialize picks the direction: 0 reads, 1 writes. Reading an empty
    // node still reports success, because a missing key is not an error.
    EXPECT_TRUE(read.Serialize(empty, 0));
    for (const Field& f : kFields) {
        EXPECT_EQ(f.get(fresh), f.fresh) << f.name;
        EXPECT_EQ(f.get(read), f.missing) << f.name;
    }
    EXPECT_TRUE(read.Title.IsEmpty());
    EXPECT_EQ(read.Calibration.Count(), 0u);
    EXPECT_EQ(read.Products.Count(), 0u);
}

TEST_F(BinTest, SetupSurvivesSaveAndLoad) {
    BinSetup out;
    out.Title = UString("Front tank");
    out.ProductUID = 0xC0000001u; // 2^31 and above must keep their value
    out.Size = 3000;
    out.Color = 0x80FF00FFu;
    out.Unit = 2;
    out.Rate = {120, 7.5, 2.5, 90};
    out.AlarmRatio = 0.1;
    out.Alarm.External = true;
    out.Scale = {10, 200};
    out.Output.TimeConst = 2;
    // 0x105 has bits above the low byte, so storing it shows the cut: 0x105 & 0xFF = 5, which is
    // what the loaded record must hold.
    out.Output.Mode = 0x105; // only the low byte is stored
    out.Output.Max = 0.9;
    out.Output.Min = 0.05;
    out.Output.Offset = 0.2;
    out.Output.InputRange = {0.3, 0.7};
    out.Output.Reverse = out.Output.Dump = out.Output.Clutch = out.Output.Tree = true;
    out.Input.Ratio = 4;
    out.Input.Alarm = true;
    // Filed under a UID above 2^31, so the calibration list has to keep the large identifier too,
    // not only the setup field.
    out.Calibration.AddPoint(1.5, 12, 90, out.ProductUID);

    UDBFileText file(PathOf("Bin.ini"));
    out.Serialize(file, 1);
    ASSERT_TRUE(file.Save());
    // A second file object on the same path starts without the values of the first, so everything
    // checked below has really been through the text on disk.
    UDBFileText in(PathOf("Bin.ini"));
    ASSERT_TRUE(in.Load());
    BinSetup back;
    back.Serialize(in, 0);

    EXPECT_EQ(back.Title, out.Title);
    EXPECT_EQ(back.ProductUID, 0xC0000001u);
    EXPECT_EQ(back.Color, 0x80FF00FFu);
    EXPECT_EQ(back.Output.Mode, 5u);
    // Output Mode is skipped here because the two records differ by design, 0x105 in the source
    // against 5 in the loaded one.
    for (const Field& f : kFields)
        if (std::string(f.name) != "Output Mode") {
            EXPECT_EQ(f.get(back), f.get(out)) << f.name;
        }
    ASSERT_EQ(back.Calibration.Count(), 1u);
    EXPECT_EQ(back.Calibration.Get(0).ProductUID, 0xC0000001u);
    EXPECT_DOUBLE_EQ(back.Calibration.Lookup(90, out.ProductUID), 1.5);
}

TEST_F(BinTest, IdentifiersWrittenSignedByOtherTerminalsReadBack) {
    // The file holds the identifiers as signed 32-bit numbers. Adding 2^32 gives the unsigned
    // value: 4294967296 - 1294967296 = 3000000000, and -1 becomes 0xFFFFFFFF.
    WriteFile("Signed.ini", "\"ProductUID\" = -1294967296\r\n\"Color\" = -1\r\n"
                            "\"Calibration\" {\r\n}\r\n");
    UDBFileText in(PathOf("Signed.ini"));
    ASSERT_TRUE(in.Load());
    BinSetup setup;
    setup.Serialize(in, 0);
    EXPECT_EQ(setup.ProductUID, 3000000000u);
    EXPECT_EQ(setup.Color, 0xFFFFFFFFu);
}

TEST_F(BinTest, NumbersThatAreNotFiniteReadAsDefaults) {
    // 1e999 is beyond the largest double, about 1.8e308, so converting the text gives infinity.
    // Such a value must end up as the default for a missing key: 0.25 for AlarmRatio, 1 for Input
    // Ratio and 0 for the others checked here.
    WriteFile("Huge.ini",
              "\"Size\" = 1e999\r\n\"AlarmRatio\" = -1e999\r\n\"Rate\" {\r\n  \"Area\" = 1e999\r\n}\r\n"
              "\"Control\" {\r\n  \"Input\" {\r\n    \"Ratio\" = 1e999\r\n  }\r\n}\r\n"
              "\"Level\" = 1e999\r\n\"Applied\" = -1e999\r\n");
    UDBFileText in(PathOf("Huge.ini"));
    ASSERT_TRUE(in.Load());
    BinType bin;
    // The same tree is read twice, once for the setup half and once for the level values. The
    // results are then checked through the bin, which has both halves as base classes.
    bin.Setup().Serialize(in, 0);
    bin.State().SerializeLevel(in, 0);
    EXPECT_EQ(bin.Size, 0);
    EXPECT_EQ(bin.AlarmRatio, 0.25);
    EXPECT_EQ(bin.Setup().Rate.Area, 0);
    EXPECT_EQ(bin.Input.Ratio, 1);
    EXPECT_EQ(bin.Content, 0);
    EXPECT_EQ(bin.Applied, 0);
}

// A stored UID that the system list knows is kept. Otherwise the old list under "Product" decides:
// a title match, whatever its case, gives the UID of the known product, an unmatched title is
// appended, and an empty title or a missing child leaves the stored UID alone. For example, UID
// 12345 with the title "Glyphosate" resolves to knownUid and the list stays at one product.
TEST_F(BinTest, OlderProductListMovesIntoTheSystemList) {
    ProductType& known = products_.AddNew();
    known.Title = UString("GLYPHOSATE");
    // Taken as a plain number now, so nothing below depends on the reference once the list has
    // been resized.
    const uint32_t knownUid = known.UID;

    struct Case {
        const char* name;
        uint32_t storedUid;
        const char* oldTitle; // null: no "Product" child
        bool appended;
        bool keepsStoredUid;
    };
    const Case cases[] = {
        {"found by title, any case", 0, "glyphosate", false, false},
        {"dangling UID, found by title", 12345, "Glyphosate", false, false},
        {"not found: appended", 0, "Urea", true, false},
        {"a UID of the list wins over the old list", knownUid, "Urea", false, true},
        {"empty title: nothing moves", 0, "", false, true},
        {"no old list", 777, nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cuts off a product that an earlier case appended, so each case starts with GLYPHOSATE
        // alone and the count afterwards is 1 or 2 because of this case only.
        products_.SetCount(1);
        UStringValue node;
        UDBase::WriteULong(node, "ProductUID", &c.storedUid);
        // A null title leaves the "Product" child out altogether, which is a different case from
        // an empty title, where the child exists but holds a product without a name.
        if (c.oldTitle) {
            ProductList legacy;
            ProductType& old = legacy.AddNew();
            old.Title = UString(c.oldTitle);
            // A value unrelated to the title, so the appended case can tell that the whole product
            // was moved and not only its name.
            old.Rate = 55;
            legacy.Serialize(UDBase::OpenKey(node, UString("Product")), 1);
        }
        BinSetup setup;
        setup.Serialize(node, 0);
        ASSERT_EQ(products_.Count(), c.appended ? 2u : 1u);
        if (c.keepsStoredUid) {
            // In the empty title case the stored UID is 0 and has to stay 0.
            EXPECT_EQ(setup.ProductUID, c.storedUid);
        } else if (c.appended) {
            const ProductType& added = products_.Get(1);
            EXPECT_EQ(setup.ProductUID, added.UID);
            EXPECT_NE(added.UID, 0u);
            EXPECT_EQ(added.Title, UString(c.oldTitle));
            EXPECT_EQ(added.Rate, 55);
        } else {
            EXPECT_EQ(setup.ProductUID, knownUid);
        }
    }
}

// Assigning a state does not overwrite filters that are already running: the source's value is fed
// in as a new sample. A filter that has not started takes that sample whole, while a running one
// moves only part of the way, which keeps its output smooth.
TEST_F(BinTest, StateAssignmentFeedsTheFilters) {
    BinState source;
    source.RateFilter.Update(5);
    source.FlowFilter.Update(2);
    source.Controller.RatioFilter.Update(0.5);
    source.Content = 800;
    source.Applied = 12;
    source.On = 0;
    source.Counter.PulseTotal = 99;
    source.Controller.Word = 7;
    source.LowAlarm.Active = 1;

    BinState fresh;
    fresh = source;
    EXPECT_EQ(fresh.RateFilter.Value(), 5);
    EXPECT_EQ(fresh.FlowFilter.Value(), 2);
    EXPECT_EQ(fresh.Controller.RatioFilter.Value(), 0.5);
    EXPECT_EQ(fresh.Content, 800);
    EXPECT_EQ(fresh.Applied, 12);
    EXPECT_EQ(fresh.On, 0);
    EXPECT_EQ(fresh.Counter.PulseTotal, 99u);
    EXPECT_EQ(fresh.Controller.Word, 7);
    EXPECT_EQ(fresh.LowAlarm.Active, 1);

    BinState started;
    started.RateFilter.Update(3);
    // Fixes the elapsed time for the filter. The step is then 10 * 0.05 = 0.5 of the distance from
    // 3 to 5, so the result is 3 + 0.5 * 2 = 4.
    Advance(0.05);
    started = source; // gain 10 over 0.05 s: half way
    EXPECT_DOUBLE_EQ(started.RateFilter.Value(), 4);
    EXPECT_FLOAT_EQ(started.Controller.RatioFilter.Gain(), 1.0f);
}

TEST_F(BinTest, BinAndListCopiesAreDeep) {
    BinList list;
    // At creates the slot when the list is too short. The list holds pointers to its bins, so this
    // reference stays good when At(2) makes the list longer.
    BinType& first = list.At(0);
    first.Title = UString("Seed");
    first.Products.AddNew().Title = UString("Wheat");
    first.Calibration.AddPoint(2, 1, 50, 0);
    first.Content = 40;
    list.At(2).Size = 10; // slot 1 stays empty

    BinList copy;
    // The target already holds a bin, so the assignment has to deal with an existing element as
    // well as with new ones.
    copy.AddNew();
    copy = list;
    ASSERT_EQ(copy.Count(), 3u);
    EXPECT_EQ(copy.begin()[1], nullptr);
    BinType& same = copy.At(0);
    // Setup() and State() must lead to the halves of the copy itself. Had a pointer been carried
    // over from the source, changes to the copy would land in the original.
    EXPECT_EQ(&same.Setup(), static_cast<BinSetup*>(&same));
    EXPECT_EQ(&same.State(), static_cast<BinState*>(&same));
    EXPECT_EQ(same.Title, UString("Seed"));
    EXPECT_EQ(same.Content, 40);
    EXPECT_EQ(copy.At(2).Size, 10);
    // Only the copy is changed, using the same rate and product as the source's point, so nested
    // lists that were still shared would show up as "Barley" or as a different factor in the
    // source.
    same.Products.At(0).Title = UString("Barley");
    same.Calibration.AddPoint(3, 1, 50, 0);
    EXPECT_EQ(first.Products.Get(0).Title, UString("Wheat"));
    EXPECT_DOUBLE_EQ(first.Calibration.Lookup(50, 0), 2);

    // Copy construction is a separate path from the assignment above and needs its own check.
    const BinType built(first);
    EXPECT_EQ(&built.Setup(), static_cast<const BinSetup*>(&built));
    EXPECT_EQ(built.Title, UString("Seed"));
}

TEST_F(BinTest, FillRatioAndTotalsNeverDivideByZero) {
    struct Case {
        double size, content, fraction;
        bool low;
    };
    // Sizes of 0.01, 0 and -4 give a fraction of 0 and count as low. The limit itself is low too:
    // with the default AlarmRatio of 0.25, 25 of 100 raises the alarm and 26 of 100 does not.
    const Case cases[] = {
        {0.01, 5, 0, true}, {0, 5, 0, true}, {-4, 5, 0, true}, {100, 25, 0.25, true}, {100, 26, 0.26, false},
    };
    for (const Case& c : cases) {
        BinType bin;
        bin.Size = c.size;
        bin.Content = c.content;
        // Starts at the opposite of the expected answer, so the check fails if FillRatio leaves
        // the flag unwritten.
        bool low = !c.low;
        EXPECT_EQ(bin.FillRatio(&low), c.fraction) << c.size << " " << c.content;
        EXPECT_EQ(low, c.low) << c.size << " " << c.content;
        EXPECT_EQ(bin.FillRatio(), c.fraction);
    }

    BinList bins;
    // Slot 1 is never filled, so Totals also has to step over a null entry.
    bins.At(0).Size = 0; // empty bins of no size are never low
    bins.At(2).Size = 200;
    bins.At(2).Content = 60;
    bins.At(3).Size = 100;
    bins.At(3).Content = 30;
    // Starting values that no correct result can have: the totals must replace them, not add to
    // them.
    double size = -1, content = -1;
    bool low = true;
    bins.Totals(size, content, low);
    EXPECT_EQ(size, 300);
    EXPECT_EQ(content, 90);
    EXPECT_FALSE(low);
    // This bin is now at 25 / 100 = 0.25 and low, although the bins together hold 85 of 300, about
    // 0.28. The flag therefore comes from single bins, not from the total.
    bins.At(3).Content = 25;
    bins.Totals(size, content, low);
    EXPECT_TRUE(low);
}

TEST_F(BinTest, CalibrationFactorIsAlwaysUsableAsADivisor) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double ratio, factor;
    };
    // Without a calibration the factor is 1 / Ratio, so 4 gives 0.25. Zero, 1e-9, negative and
    // infinite ratios fall back to 1, and 1e300 is held at 1e-8 so the factor never gets too close
    // to zero.
    const Case cases[] = {{0, 1}, {4, 0.25}, {0.5, 2}, {1e-9, 1}, {-2, 1}, {inf, 1}, {1e300, 1e-8}};
    for (const Case& c : cases) {
        BinType bin;
        bin.Input.Ratio = c.ratio;
        EXPECT_DOUBLE_EQ(bin.CalibrationFactor(), c.factor) << c.ratio;
    }

    BinType bin;
    bin.Input.Ratio = 4; // a calibration takes precedence
    bin.ProductUID = 9;
    bin.Setup().Rate.Set = 100;
    bin.Controller.TargetFlow = 0.75;
    // The point is filed from the bin's current state: under its ProductUID, in a set for the rate
    // that is set (100), at the target flow (0.75).
    EXPECT_TRUE(bin.AddCalibrationPoint(3));
    EXPECT_DOUBLE_EQ(bin.CalibrationFactor(), 3);
    const CalibrationSet& set = bin.Calibration.Get(0).Get(0);
    EXPECT_EQ(bin.Calibration.Get(0).ProductUID, 9u);
    EXPECT_EQ(set.Rate, 100);
    EXPECT_EQ(set.Get(0).Rate, 0.75);

    // A run that divided by zero is not filed.
    EXPECT_FALSE(bin.AddCalibrationPoint(inf));
    // The factor is finite this time but the flow is not. Either one is enough to refuse the
    // point, and the factor of 3 filed earlier stays in force.
    bin.Controller.TargetFlow = std::nan("");
    EXPECT_FALSE(bin.AddCalibrationPoint(2));
    EXPECT_DOUBLE_EQ(bin.CalibrationFactor(), 3);
}

TEST(Bin, ReportedValuesLandInTheirSlots) {
    BinType bin;
    const struct {
        uint8_t kind;
        double BinState::ControllerPart::*slot;
    } channels[] = {{1, &BinState::ControllerPart::Channel1},
                    {2, &BinState::ControllerPart::Channel2},
                    {0, &BinState::ControllerPart::ChannelOther},
                    {7, &BinState::ControllerPart::ChannelOther}};
    // A new value for each step, so the two kinds that share ChannelOther cannot pass on what the
    // step before left there.
    double value = 0.25;
    for (const auto& c : channels) {
        bin.SetChannelValue(c.kind, value);
        EXPECT_EQ(bin.Controller.*c.slot, value) << int(c.kind);
        value += 0.25;
    }
    bin.SetSideValue(false, 1.5);
    bin.SetSideValue(true, 2.5);
    EXPECT_EQ(bin.Controller.Side1, 1.5);
    EXPECT_EQ(bin.Controller.Side2, 2.5);
}

TEST(Bin, PulseCounterWrapsIn16Bits) {
    BinType bin;
    // The counter adds the 16-bit difference between readings, taken as signed. From 60000 to 4
    // that is 4 - 60000 + 65536 = 5540, and from 4 to 1 it is -3. Steps have to stay below 32768,
    // or forward and backward can no longer be told apart.
    bin.AddPulseCount(30000);
    bin.AddPulseCount(60000);
    EXPECT_EQ(bin.Counter.PulseTotal, 60000u);
    bin.AddPulseCount(4); // past the wrap: +5540
    EXPECT_EQ(bin.Counter.PulseTotal, 65540u);
    bin.AddPulseCount(1); // backwards: -3
    EXPECT_EQ(bin.Counter.PulseTotal, 65537u);
    EXPECT_EQ(bin.Counter.LastReading, 1);
}

TEST(Bin, RateUnitText) {
    BinSetup setup;
    const struct {
        uint8_t unit;
        // Codes outside the known units, such as 8 and 255, must give "None" rather than index
        // past the names.
        const char* text;
    } cases[] = {{2, "L/Ha"}, {7, "lb/Ac"}, {0, "None"}, {8, "None"}, {255, "None"}};
    for (const auto& c : cases) {
        setup.Unit = c.unit;
        EXPECT_EQ(setup.RateUnitText(), UString(c.text)) << int(c.unit);
    }
}

TEST_F(BinTest, FanRecordAndReadings) {
    FanType out;
    out.Alarm.Rate = {900, 300};
    out.Alarm.Pressure = {450, 120};
    out.DCCouple = true;
    out.Ratio = 0.5;
    UDBFileText file(PathOf("Fan.ini"));
    out.Serialize(file, 1);
    ASSERT_TRUE(file.Save());
    UDBFileText in(PathOf("Fan.ini"));
    ASSERT_TRUE(in.Load());
    // Checks the stored path itself. A round trip alone would still pass if a key were renamed for
    // reading and writing alike, and existing files would then lose their value.
    EXPECT_EQ(in.ChildByPath(UString("Alarm\\Pressure\\Low")).GetDouble(), 120);
    FanType back;
    back.Serialize(in, 0);
    EXPECT_EQ(back.Alarm.Rate.High, 900);
    EXPECT_EQ(back.Alarm.Rate.Low, 300);
    EXPECT_EQ(back.Alarm.Pressure.High, 450);
    EXPECT_EQ(back.Alarm.Pressure.Low, 120);
    EXPECT_TRUE(back.DCCouple);
    EXPECT_EQ(back.Ratio, 0.5);

    FanType missing;
    missing.Ratio = 3;
    UStringValue empty;
    missing.Serialize(empty, 0);
    EXPECT_EQ(missing.Ratio, 1);
    EXPECT_FLOAT_EQ(missing.SpeedFilter.Gain(), 2.0f);

    // The speed is the raw reading times Ratio, 40 * 0.5 = 20, with the raw value kept beside it.
    // Pressure is taken unscaled.
    back.SetSpeed(40);
    EXPECT_EQ(back.Speed, 20);
    EXPECT_EQ(back.RawSpeed, 40);
    EXPECT_EQ(back.SpeedFilter.Value(), 20);
    back.SetPressure(250);
    EXPECT_EQ(back.PressureFilter.Value(), 250);
}

// The two halves of a fan move apart: each copy leaves the other half of the target as it was.
TEST_F(BinTest, FanSetupAndReadingsCopyApart) {
    FanType source;
    source.Alarm.Rate = {900, 300};
    source.DCCouple = true;
    source.Ratio = 0.5;
    source.SetSpeed(40);
    source.SetPressure(250);
    source.Enable = 0;

    FanType settings;
    settings.CopySetup(source);
    EXPECT_EQ(settings.Alarm.Rate.High, 900);
    EXPECT_TRUE(settings.DCCouple);
    EXPECT_EQ(settings.Ratio, 0.5);
    EXPECT_EQ(settings.Speed, 0);
    EXPECT_FALSE(settings.SpeedFilter.Started());
    // Enable belongs to the readings half, so copying the setup leaves the target's own 1 although
    // the source has 0.
    EXPECT_EQ(settings.Enable, 1);

    FanType readings;
    readings.CopyState(source);
    EXPECT_EQ(readings.Ratio, 1);
    EXPECT_FALSE(readings.DCCouple);
    // The scaled speed is copied as it stands. Working it out again with the target's own Ratio of
    // 1 would give 40.
    EXPECT_EQ(readings.Speed, 20);
    EXPECT_EQ(readings.RawSpeed, 40);
    EXPECT_EQ(readings.Pressure, 250);
    EXPECT_EQ(readings.PressureFilter.Value(), 250);
    EXPECT_EQ(readings.Enable, 0);
}

} // namespace
