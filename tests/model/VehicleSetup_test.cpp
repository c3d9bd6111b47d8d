/*
 * Checks how a vehicle's setup is stored, copied and used in calculations. Serialize works in both
 * directions on a key tree, with 1 writing the record and 0 reading it, so most setup tests fill a
 * tree or a record, run it through and compare. Reading an absent key is not the same as
 * constructing a new record, and both sets of defaults are pinned. Later tests cover copying of
 * vehicles with their observer and track records, steering sensor calibration in both directions,
 * and moving a frame's position and velocity to an offset point.
 */
#include "TempFolderTest.h"
#include "VehicleSetup.h"

#include "UArray.h"
#include "UDBFileText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string N(const UString& s) {
    return s.NarrowText();
}

// Flattens the whole tree to one string, so that two trees can be compared key by key with a
// single check.
std::string TreeText(UItem& tree) {
    return N(tree.ToPathText(UString()));
}

// Sets each key of path (backslash-separated) to its text, as a loaded file would hold it.
void Put(UItem& root, const char* path, const char* text) {
    // The tests start from empty roots, so this relies on ChildByPath making the keys that are not
    // there yet.
    root.ChildByPath(UString(path)).SetText(UString(text));
}

// Every stored field away from both its new and its missing value, and inside the read limits.
void Scramble(VehicleSetup& s) {
    s.GPSOffset = UVector::Coord3(0.25, 1.5, 3.25);
    s.Speed = {28, 2.5, 1.25, 12};
    s.Gain = {2.5, 3.5, 0.75};
    s.Integral.Enable = true;
    s.Reverse = {1.75, 0.5};
    s.GPS.Quality = 4;
    s.GPS.Accuracy = {0.02, 0.03, 0.25};
    s.LookAhead = 1.5;
    s.Sensor.Left = {1000, -20};
    s.Sensor.Zero = {2000, 0.5};
    s.Sensor.Right = {3500, 20};
    s.Nav.NoYaw = s.Nav.NoTilt = true;
    // The read limits matter here: the gain must stay within 0.5 to 1.5 and the couplings within
    // -0.5 to 0.5. Outside them the loaded record would differ from the saved one.
    s.Nav.YGain = 1.25;
    s.Nav.XZero = -0.5;
    s.Nav.YZero = 0.75;
    s.Nav.Coupling = {0.25, -0.375};
    s.Hitch.DisengageUp = true;
    // Add appends, so call this on a record whose list is still empty; a second call would leave
    // four entries.
    s.ValveTemp.Add({-10, 120});
    s.ValveTemp.Add({40, 95.5});
    s.Title = "Tractor 7";
    s.Control.Limit = 700;
    s.Control.Output.Offset = -1500;
    s.Control.ManualRate = 25;
    s.Hitch.AssertedDown = true;
    s.Width = 2.75;
    s.Length = 4.5;
    s.HitchLength = 1.25;
    s.Type = VehicleSetup::Articulated;
    s.Color = VehicleSetup::Orange;
    s.SteerType = 4;
    s.DisplayMode = 2;
    s.WhippyLine = true;
    s.TurnRate = 22.5;
    s.ReverseEnable = false;
    s.ReverseSwap = true;
}

using Get = std::function<double(const VehicleSetup&)>;
// One field with its value in a new record and its value after reading a tree that lacks its key.
// The getter returns double so that flags, enumerations and counts fit the same table as the
// numbers.
struct DefaultRow {
    const char* field;
    Get get;
    double whenNew;
    double whenMissing;
};

TEST(VehicleSetupTest, NewRecordAndMissingKeys) {
    const VehicleSetup fresh;
    VehicleSetup read;
    // The record is filled with unusual values first. A field that the read forgot to reset would
    // keep its odd value and fail, whereas a fresh record could hide it.
    Scramble(read);
    UStringValue empty;
    // An empty tree is not an error: the read succeeds and every listed field takes its
    // missing-key value.
    ASSERT_TRUE(read.Serialize(empty, 0));

    // The last two columns differ on purpose in several rows, for example Speed Max with 30 for a
    // new vehicle but 25 when the key is absent, and Speed Curve with 1 against 20. Sharing one
    // set of defaults would change either new vehicles or the reading of files without those keys.
    const DefaultRow rows[] = {
        {"GPSOffset x", [](auto& s) { return s.GPSOffset.x; }, 0, 0},
        {"GPSOffset y", [](auto& s) { return s.GPSOffset.y; }, 0.75, 0},
        {"GPSOffset z", [](auto& s) { return s.GPSOffset.z; }, 0, 0},
        {"Speed Max", [](auto& s) { return s.Speed.Max; }, 30, 25},
        {"Speed Min", [](auto& s) { return s.Speed.Min; }, 3, 3},
        {"Speed MinTime", [](auto& s) { return s.Speed.MinTime; }, 0, 0},
        {"Speed Curve", [](auto& s) { return s.Speed.Curve; }, 1, 20},
        {"Gain XTrack", [](auto& s) { return s.Gain.XTrack; }, 0, 1},
        {"Gain XHeading", [](auto& s) { return s.Gain.XHeading; }, 1, 1.5},
        {"Gain XHRate", [](auto& s) { return s.Gain.XHRate; }, 0, 0},
        {"Integral Enable", [](auto& s) { return s.Integral.Enable; }, 1, 0},
        {"Reverse XTrack", [](auto& s) { return s.Reverse.XTrack; }, 0, 1},
        {"Reverse XHeading", [](auto& s) { return s.Reverse.XHeading; }, 1, 1},
        {"GPS Quality", [](auto& s) { return s.GPS.Quality; }, 17, 17},
        {"Accuracy X", [](auto& s) { return s.GPS.Accuracy.X; }, 0.04, 0.04},
        {"Accuracy Y", [](auto& s) { return s.GPS.Accuracy.Y; }, 0.04, 0.04},
        {"Accuracy Z", [](auto& s) { return s.GPS.Accuracy.Z; }, 0.5, 0.5},
        {"LookAhead", [](auto& s) { return s.LookAhead; }, 0, 0},
        {"Sensor Left Value", [](auto& s) { return s.Sensor.Left.Value; }, 0, 0},
        {"Sensor Left Angle", [](auto& s) { return s.Sensor.Left.Angle; }, 0, 0},
        {"Sensor Zero Value", [](auto& s) { return s.Sensor.Zero.Value; }, 0, 0},
        {"Sensor Zero Angle", [](auto& s) { return s.Sensor.Zero.Angle; }, 0, 0},
        {"Sensor Right Value", [](auto& s) { return s.Sensor.Right.Value; }, 0, 0},
        {"Sensor Right Angle", [](auto& s) { return s.Sensor.Right.Angle; }, 0, 0},
        {"Nav NoYaw", [](auto& s) { return s.Nav.NoYaw; }, 0, 0},
        {"Nav NoTilt", [](auto& s) { return s.Nav.NoTilt; }, 0, 0},
        {"Nav Y Gain", [](auto& s) { return s.Nav.YGain; }, 1, 1},
        {"Nav X Zero", [](auto& s) { return s.Nav.XZero; }, 0, 0},
        {"Nav Y Zero", [](auto& s) { return s.Nav.YZero; }, 0, 0},
        {"Nav Coupling YZ", [](auto& s) { return s.Nav.Coupling.YZ; }, 0, 0},
        {"Nav Coupling XZ", [](auto& s) { return s.Nav.Coupling.XZ; }, 0, 0},
        {"Hitch DisengageUp", [](auto& s) { return s.Hitch.DisengageUp; }, 0, 0},
        {"ValveTemp count", [](auto& s) { return s.ValveTemp.Count(); }, 0, 0},
        {"Title empty", [](auto& s) { return s.Title.IsEmpty(); }, 0, 1},
        {"Control Limit", [](auto& s) { return s.Control.Limit; }, 0, 0},
        {"Control Output Max", [](auto& s) { return s.Control.Output.Max; }, 0xFFFF, 0xFFFF},
        {"Hitch AssertedDown", [](auto& s) { return s.Hitch.AssertedDown; }, 0, 0},
        {"Width", [](auto& s) { return s.Width; }, 2, 2},
        {"Length", [](auto& s) { return s.Length; }, 3, 3},
        {"HitchLength", [](auto& s) { return s.HitchLength; }, 1, 1},
        {"Type", [](auto& s) { return s.Type; }, 0, 0},
        {"Color", [](auto& s) { return s.Color; }, 0, 0},
        {"SteerType", [](auto& s) { return s.SteerType; }, 1, 1},
        {"DisplayMode", [](auto& s) { return s.DisplayMode; }, 0, 0},
        {"WhippyLine", [](auto& s) { return s.WhippyLine; }, 0, 0},
        {"Steer TurnRate", [](auto& s) { return s.TurnRate; }, 15, 15},
        {"Reverse Enable", [](auto& s) { return s.ReverseEnable; }, 1, 1},
        {"Reverse Swap", [](auto& s) { return s.ReverseSwap; }, 0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.get(fresh), row.whenNew) << row.field << " new";
        EXPECT_EQ(row.get(read), row.whenMissing) << row.field << " missing";
    }
    // The table can only tell whether the title is empty, so its text is checked here.
    EXPECT_EQ(N(fresh.Title), "Default");
    EXPECT_EQ(fresh.Sensor.Reserved, 2);
}

// Takes its file location from the temporary folder fixture. It needs its own suite name because
// GoogleTest does not allow TEST and TEST_F in the same suite.
class VehicleFileTest : public TempFolderTest {};

// What comes back from the file (every value as text) writes the same tree again.
TEST_F(VehicleFileTest, EveryFieldSurvivesASaveAndLoad) {
    VehicleSetup setup;
    Scramble(setup);
    UStringValue written;
    // The tree written straight from the original record is the reference for the comparison at
    // the end; it never passes through a file.
    setup.Serialize(written, 1);
    {
        // Serialize only fills the tree in memory and Save puts it on disk. The scope ends this
        // object before the file is opened again, so the load below can get its data only from the
        // disk.
        UDBFileText file(PathOf("Vehicle.ini"));
        setup.Serialize(file, 1);
        ASSERT_TRUE(file.Save());
    }
    UDBFileText file(PathOf("Vehicle.ini"));
    ASSERT_TRUE(file.Load());
    VehicleSetup loaded;
    ASSERT_TRUE(loaded.Serialize(file, 0));

    EXPECT_EQ(N(loaded.Title), "Tractor 7");
    EXPECT_EQ(loaded.Color, VehicleSetup::Orange);
    EXPECT_TRUE(loaded.Hitch.DisengageUp);
    // This has to stop the test on failure, because the next check reads the second entry.
    ASSERT_EQ(loaded.ValveTemp.Count(), 2u);
    EXPECT_EQ(loaded.ValveTemp.begin()[1].Percent, 95.5);
    EXPECT_EQ(loaded.Control.Output.Offset, -1500);

    // Writing the loaded record again and comparing whole trees covers every stored key, so a
    // newly stored field is checked here without another line, provided Scramble sets it.
    UStringValue rewritten;
    loaded.Serialize(rewritten, 1);
    EXPECT_EQ(TreeText(rewritten), TreeText(written));
}

// Older layouts are read; what is written is always the newer one.
TEST(VehicleSetupTest, OlderKeysReadNewerKeysWritten) {
    // Two older forms are covered: a Tracked flag in place of the Type number, and calibration
    // points one level deeper under Sensor\Steering.
    UStringValue old;
    Put(old, "Tracked", "1");
    Put(old, "Sensor\\Steering\\Left\\Value", "1000");
    Put(old, "Sensor\\Steering\\Left\\Angle", "-20");
    Put(old, "Sensor\\Steering\\Zero\\Value", "2000");
    VehicleSetup read;
    read.Serialize(old, 0);
    EXPECT_EQ(read.Type, VehicleSetup::Tracked);
    EXPECT_EQ(read.Sensor.Left.Value, 1000);
    EXPECT_EQ(read.Sensor.Left.Angle, -20);
    EXPECT_EQ(read.Sensor.Zero.Value, 2000);

    // Writing goes to a fresh tree, so an older key found here could only have come from the
    // writer.
    UStringValue written;
    read.Serialize(written, 1);
    EXPECT_FALSE(written.HasName("Tracked"));
    EXPECT_EQ(written.ChildByPath("Type").GetUInt8(), 1);
    EXPECT_FALSE(written.ChildByPath("Sensor").HasName("Steering"));
    EXPECT_EQ(written.ChildByPath("Sensor\\Left\\Angle").GetDouble(), -20);

    // The newer key wins when both are there.
    Put(old, "Type", "3");
    // Tracked is still 1 in this tree, so getting Articulated shows that Type is preferred and not
    // merely used when Tracked is absent.
    read.Serialize(old, 0);
    EXPECT_EQ(read.Type, VehicleSetup::Articulated);
}

// The tree holds only older keys, so the read has to look for newer ones that do not exist. A
// lookup that created them on the way would change the text and might then be saved.
TEST(VehicleSetupTest, ReadingLeavesTheTreeAlone) {
    UStringValue root;
    Put(root, "Tracked", "1");
    Put(root, "Sensor\\Steering\\Zero\\Value", "5");
    const std::string before = TreeText(root);
    VehicleSetup read;
    read.Serialize(root, 0);
    EXPECT_EQ(TreeText(root), before);
}

TEST(VehicleSetupTest, ReadValuesAreLimited) {
    const struct {
        const char* key;
        const char* text;
        Get get;
        double expected;
    } rows[] = {
        {"Gain\\XTrack", "0.05", [](auto& s) { return s.Gain.XTrack; }, 1},
        {"Gain\\XTrack", "0.1", [](auto& s) { return s.Gain.XTrack; }, 0.1},
        {"Gain\\XTrack", "-3", [](auto& s) { return s.Gain.XTrack; }, 1},
        {"Reverse\\XTrack", "0.05", [](auto& s) { return s.Reverse.XTrack; }, 1},
        {"Reverse\\XTrack", "0.1", [](auto& s) { return s.Reverse.XTrack; }, 0.1},
        {"Nav\\Y\\Gain", "1.6", [](auto& s) { return s.Nav.YGain; }, 1},
        {"Nav\\Y\\Gain", "0.4", [](auto& s) { return s.Nav.YGain; }, 1},
        {"Nav\\Y\\Gain", "0.5", [](auto& s) { return s.Nav.YGain; }, 0.5},
        {"Nav\\Y\\Gain", "1.5", [](auto& s) { return s.Nav.YGain; }, 1.5},
        {"Nav\\Coupling\\YZ", "0.9", [](auto& s) { return s.Nav.Coupling.YZ; }, 0.5},
        {"Nav\\Coupling\\YZ", "-2", [](auto& s) { return s.Nav.Coupling.YZ; }, -0.5},
        {"Nav\\Coupling\\XZ", "0.9", [](auto& s) { return s.Nav.Coupling.XZ; }, 0.5},
        {"Nav\\Coupling\\XZ", "-0.25", [](auto& s) { return s.Nav.Coupling.XZ; }, -0.25},
        {"HitchLength", "3", [](auto& s) { return s.HitchLength; }, 1},
        {"HitchLength", "2.5", [](auto& s) { return s.HitchLength; }, 2.5},
        // Numbers that parse to infinity or NaN take the missing-key value.
        {"Width", "1e999", [](auto& s) { return s.Width; }, 2},
        {"Gain\\XHeading", "-1e999", [](auto& s) { return s.Gain.XHeading; }, 1.5},
        {"Nav\\Y\\Gain", "0e999", [](auto& s) { return s.Nav.YGain; }, 1},
        {"Sensor\\Zero\\Value", "1e999", [](auto& s) { return s.Sensor.Zero.Value; }, 0},
    };
    for (const auto& row : rows) {
        // Each row gets its own tree and record, so that a key from an earlier row cannot affect a
        // later one.
        UStringValue root;
        Put(root, row.key, row.text);
        VehicleSetup read;
        read.Serialize(root, 0);
        EXPECT_EQ(row.get(read), row.expected) << row.key << " = " << row.text;
    }
}

// Names are matched without regard to case. Anything unknown, including an empty text or a number
// such as "1", reads as 0, which is written as Green.
TEST(VehicleSetupTest, ColourNames) {
    const struct {
        const char* text;
        uint8_t color;
    } reads[] = {{"Red", 1},    {"RED", 1},   {"yellow", 2}, {"Blue", 3}, {"gREY", 4},
                 {"Orange", 5}, {"Green", 0}, {"Purple", 0}, {"1", 0},    {"", 0}};
    for (const auto& row : reads) {
        UStringValue root;
        Put(root, "Color", row.text);
        VehicleSetup read;
        // Starts from Blue, so that a result of 0 proves the read stored it rather than leaving
        // the field alone.
        read.Color = 3;
        read.Serialize(root, 0);
        EXPECT_EQ(read.Color, row.color) << row.text;
    }

    const char* const written[] = {"Green", "Red", "Yellow", "Blue", "Grey", "Orange", "Green", "Green"};
    for (uint8_t color = 0; color < 8; ++color) {
        VehicleSetup setup;
        // The last round uses 255 instead of 7. Together with 6 it shows that numbers beyond the
        // named colours are written as Green instead of indexing past the names.
        setup.Color = color == 7 ? 255 : color;
        UStringValue root;
        setup.Serialize(root, 1);
        EXPECT_EQ(N(root.ChildByPath("Color").GetText()), written[color]) << int(setup.Color);
    }
}

// The hitch position is negative, behind the reference point, and depends on the type. With length
// 4 and hitch length 1.5 it is -1.5 for front wheel steering, -3.5 for tracks, where half the
// length is added, and -5.5 for rear wheel steering and articulated. The unknown type 7 counts as
// front wheel steering. A wheel angle is absent for tracks, whatever the steering, and for steer
// types 0, 4 and 8.
TEST(VehicleSetupTest, HitchPositionAndWheelAngle) {
    const struct {
        uint8_t type;
        uint8_t steerType;
        double hitch;
        bool withoutWheelAngle;
    } rows[] = {
        {VehicleSetup::FrontWheelSteer, 1, -1.5, false},
        {VehicleSetup::Tracked, 1, -0.5 * 4 - 1.5, true},
        {VehicleSetup::RearWheelSteer, 1, -4 - 1.5, false},
        {VehicleSetup::Articulated, 1, -4 - 1.5, false},
        {7, 1, -1.5, false},
        {VehicleSetup::FrontWheelSteer, 0, -1.5, true},
        {VehicleSetup::FrontWheelSteer, 4, -1.5, true},
        {VehicleSetup::FrontWheelSteer, 8, -1.5, true},
        {VehicleSetup::FrontWheelSteer, 2, -1.5, false},
    };
    for (const auto& row : rows) {
        VehicleSetup setup;
        setup.Length = 4;
        setup.HitchLength = 1.5;
        setup.Type = row.type;
        setup.SteerType = row.steerType;
        EXPECT_EQ(setup.HitchPosition(), row.hitch) << int(row.type);
        EXPECT_EQ(setup.WithoutWheelAngle(), row.withoutWheelAngle)
            << int(row.type) << " " << int(row.steerType);
    }
}

// The hitch record's DisengageUp is the node setup's own flag, in every copy too.
TEST(VehicleSetupTest, CopiesKeepTheirOwnHitchFlag) {
    VehicleSetup a;
    // The vehicle's Hitch hides the one in NodeSetup, so the base member must be named in full.
    // Both lead to the same DisengageUp, while AssertedDown is set through the vehicle's own
    // record.
    a.NodeSetup::Hitch.DisengageUp = true;
    a.Hitch.AssertedDown = true;
    EXPECT_TRUE(a.Hitch.DisengageUp);

    // Construction and assignment are separate paths, and each must leave the copy tied to its own
    // base flag.
    VehicleSetup b(a);
    VehicleSetup c;
    c = a;
    for (VehicleSetup* copy : {&b, &c}) {
        EXPECT_TRUE(copy->Hitch.DisengageUp);
        EXPECT_TRUE(copy->Hitch.AssertedDown);
        copy->Hitch.DisengageUp = false;
        EXPECT_FALSE(copy->NodeSetup::Hitch.DisengageUp);
    }
    // The loop cleared the flag in both copies. If either still referred to the source's flag,
    // this one would now be false.
    EXPECT_TRUE(a.NodeSetup::Hitch.DisengageUp);

    UArray<VehicleTypeStatic> list;
    // The list is empty at this point, so At has to create the element it returns.
    list.At(0).Setup().Title = "First";
    list.At(0).State().x = 12;
    UArray<VehicleTypeStatic> copy(list);
    VehicleTypeStatic& v = copy.At(0);
    EXPECT_EQ(N(v.Setup().Title), "First");
    EXPECT_EQ(v.State().x, 12);
    EXPECT_EQ(v.Kind(), 0);
    // Changing the copied element must not reach the source list, so the array has to copy the
    // vehicles themselves.
    v.Setup().Title = "Second";
    EXPECT_EQ(N(list.At(0).Setup().Title), "First");
}

TEST(VehicleTypeTest, ObserverAndTrackRecordsStartAsNewAndCopyWithTheVehicle) {
    VehicleTypeStatic a;
    const FrameObserver& fresh = a.Observer;
    EXPECT_EQ(fresh.Steer.Angle, 0.0);
    // The literal is a float like the stored delay time; the double 0.2 is a different number and
    // would not compare equal.
    EXPECT_EQ(fresh.Steer.AngleDelay.DelayTime, 0.2f);
    EXPECT_EQ(fresh.Steer.AngleDelay.Count(), 0u);
    EXPECT_EQ(fresh.Steer.Length, 3.0);
    EXPECT_EQ(fresh.Steer.TurnRate, 15.0);
    for (const FrameObserver::Delay& delay : fresh.Delays) {
        EXPECT_EQ(delay.DelayTime, 0.0f);
        EXPECT_EQ(delay.Count(), 0u);
        EXPECT_EQ(delay.Start, 0u);
        EXPECT_EQ(delay.Last, 0u);
    }
    const TrackState& track = a.State();
    EXPECT_EQ(track.HeadingError.Value(), 0.0);
    EXPECT_EQ(track.XTrack, 0.0);
    EXPECT_EQ(track.Offset.x, 0.0);

    // At(1) on an empty delay list makes it grow to two entries, as the count checked on the copy
    // shows. A reader that must not extend the list should not use At.
    a.Observer.Steer.AngleDelay.At(1) = FrameObserver::DelayValue{2.5, 40000};
    a.Observer.Delays[1].DelayTime = 0.5f;
    a.State().XTrack = -0.3;
    a.State().HeadingError = UDegree(4.0);
    VehicleTypeStatic b(a);
    // Stops the test if the entries were not copied, before entry 1 is read.
    ASSERT_EQ(b.Observer.Steer.AngleDelay.Count(), 2u);
    EXPECT_EQ(b.Observer.Steer.AngleDelay.Get(1).Value, 2.5);
    EXPECT_EQ(b.Observer.Steer.AngleDelay.Get(1).Time, 40000u);
    EXPECT_EQ(b.Observer.Delays[1].DelayTime, 0.5f);
    EXPECT_EQ(b.State().XTrack, -0.3);
    EXPECT_EQ(b.State().HeadingError.Value(), 4.0);
    b.Observer.Steer.AngleDelay.At(1).Value = 1.0;
    EXPECT_EQ(a.Observer.Steer.AngleDelay.Get(1).Value, 2.5); // the copy owns its values
}

AngleCalibration Calibration(AngleCalibration::Point left, AngleCalibration::Point zero,
                             AngleCalibration::Point right) {
    AngleCalibration c;
    c.Left = left;
    c.Zero = zero;
    c.Right = right;
    return c;
}

TEST(AngleCalibrationTest, Interpolation) {
    // Points are {value, angle}.
    const AngleCalibration usual = Calibration({1000, -20}, {2000, 0}, {3500, 20});
    // With the signs of the angles swapped, the side has to be picked by the angle and not by
    // assuming that left is negative: 10 degrees lies between the left point and zero, giving
    // 1500.
    const AngleCalibration mirrored = Calibration({1000, 20}, {2000, 0}, {3500, -20});
    // With neither side usable, the scale is one count per degree from the zero point: 500 + (10 -
    // 3) = 507.
    const AngleCalibration unset = Calibration({0, 0}, {500, 3}, {0, 0});
    // With one usable side, its slope serves both directions. The left side gives 1000 counts per
    // 20 degrees, so 10 degrees to the other side is 2000 + 500 = 2500. The right side alone has
    // 75 counts per degree, so -10 gives 1250.
    const AngleCalibration leftOnly = Calibration({1000, -20}, {2000, 0}, {0, 0});
    const AngleCalibration rightOnly = Calibration({0, 0}, {2000, 0}, {3500, 20});
    // A side within 1 of the zero point does not count.
    const AngleCalibration nearZero = Calibration({2000.5, -0.5}, {2000, 0}, {3500, 20});
    // The rows refer to the calibrations above instead of copying them, so those must outlive the
    // table. The last two rows show the result limited to 32766 either way.
    const struct {
        const char* name;
        const AngleCalibration& c;
        double angle;
        double value;
    } toValue[] = {
        {"usual left", usual, -10, 1500},        {"usual right", usual, 10, 2750},
        {"usual zero", usual, 0, 2000},          {"mirrored left", mirrored, 10, 1500},
        {"mirrored right", mirrored, -10, 2750}, {"unset", unset, 10, 507},
        {"unset below", unset, -7, 490},         {"left only", leftOnly, 10, 2500},
        {"right only", rightOnly, -10, 1250},    {"near zero", nearZero, -10, 1250},
        {"upper limit", usual, 1000, 32766},     {"lower limit", usual, -1000, -32766},
    };
    for (const auto& row : toValue)
        EXPECT_DOUBLE_EQ(InterpolateCalibration(row.c, row.angle), row.value) << row.name;

    // The reverse direction uses the same slopes and carries on past the outer points: 5000 is
    // 3000 above zero, and at 75 counts per degree that is 40. Results are limited to 90 degrees
    // either way.
    const struct {
        const char* name;
        const AngleCalibration& c;
        double value;
        double angle;
    } toAngle[] = {
        {"usual left", usual, 1000, -20},    {"usual right", usual, 5000, 40},
        {"usual between", usual, 1500, -10}, {"mirrored left", mirrored, 1500, 10},
        {"unset", unset, 510, 13},           {"left only", leftOnly, 2500, 10},
        {"upper limit", usual, 30000, 90},   {"lower limit", usual, -30000, -90},
    };
    for (const auto& row : toAngle)
        EXPECT_DOUBLE_EQ(InterpolateCalibrationAngle(row.c, row.value), row.angle) << row.name;
}

// At 8 degrees per count nearly every value in this sweep would leave the range without the limit:
// 2250 alone would give 2000 degrees. The sweep also passes exactly through the zero point at
// 2000.
TEST(AngleCalibrationTest, AngleNeverLeavesNinetyDegrees) {
    const AngleCalibration steep = Calibration({1990, -80}, {2000, 0}, {2010, 80});
    for (double value = -40000; value <= 40000; value += 250) {
        const double angle = InterpolateCalibrationAngle(steep, value);
        EXPECT_LE(angle, 90) << value;
        EXPECT_GE(angle, -90) << value;
    }
}

// A rigid body's velocity at r is v + w x r, w its rotation vector. The first two attitude angles turn
// counter-clockwise about x and y, the third clockwise about z (the offset is turned by minus it), so
// w = (rate x, rate y, -rate z) in radians per second.
UVector::Coord3 Cross(const UVector::Coord3& a, const UVector::Coord3& b) {
    return UVector::Coord3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The factor uses UPi because the full-precision pi would shift the velocity from 10 degrees per
// second at 3 m by about 1.5e-11, more than the 1e-12 that the cross product test allows.
UVector::Coord3 RotationVector(const UVector::Coord3& rateDegrees) {
    const double k = UPi / 180;
    return UVector::Coord3(rateDegrees.x * k, rateDegrees.y * k, -rateDegrees.z * k);
}

// A tolerance of 0 demands equal values. A FrameState can be passed directly, in which case its
// position is compared.
void ExpectNear(const UVector::Coord3& a, const UVector::Coord3& b, double tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Rates are in degrees per second, offsets in the order right, ahead, up. The first six rows turn
// about one axis with the offset along another, so a wrong sign shows up under its own name. The
// axis pairs left out have the offset on the axis of rotation, where it adds no velocity. The last
// row mixes everything.
const struct {
    const char* name;
    UVector::Coord3 rate;
    UVector::Coord3 offset;
} kSpins[] = {
    {"pitch rate, offset up", {10, 0, 0}, {0, 0, 2}},
    {"pitch rate, offset ahead", {10, 0, 0}, {0, 3, 0}},
    {"roll rate, offset up", {0, 10, 0}, {0, 0, 2}},
    {"roll rate, offset right", {0, 10, 0}, {1.5, 0, 0}},
    {"heading rate, offset ahead", {0, 0, 10}, {0, 3, 0}},
    {"heading rate, offset right", {0, 0, 10}, {1.5, 0, 0}},
    {"all rates, general offset", {-7, 4, 13}, {-1.25, 2.5, 1.75}},
};

TEST(FrameStateTest, VelocityAtOffsetIsTheCrossProduct) {
    for (const auto& spin : kSpins) {
        FrameState frame;
        frame.Assign(UVector::Coord3(500000, 6000000, 40));
        frame.Velocity = UVector::Coord3(0.5, 4, -0.25);
        // The attitude is tilted and turned, yet the expected velocity does not use it: the offset
        // enters the cross product unrotated. For 10 degrees per second of pitch and 2 m up, the y
        // velocity changes by -0.349, from 4 to 3.651.
        frame.Attitude = UVector::Coord3(2, -3, 75);
        frame.Rate = spin.rate;
        FrameState result;
        frame.AtOffset(result, spin.offset);
        ExpectNear(result.Velocity, frame.Velocity + Cross(RotationVector(spin.rate), spin.offset), 1e-12,
                   spin.name);
    }
}

// At level attitude the velocity at the offset is the rate of change of the offset position, so it agrees
// with the rotation that places the offset.
TEST(FrameStateTest, VelocityMatchesTheMovingOffsetPosition) {
    // The step is a compromise between the error of a finite difference and rounding. It also
    // needs positions near zero: at 6000000 a double resolves only about 1e-9, which divided by
    // 1e-6 would give errors near 1e-3, far above the tolerance of 1e-5.
    const double dt = 1e-6;
    for (const auto& spin : kSpins) {
        FrameState now;
        now.Velocity = UVector::Coord3(0.5, 4, -0.25);
        now.Rate = spin.rate;
        FrameState later = now;
        later.Assign(UVector::Coord3(now.Velocity.x * dt, now.Velocity.y * dt, now.Velocity.z * dt));
        // Rates are in degrees per second and attitude in degrees, so the product needs no
        // conversion.
        later.Attitude = UVector::Coord3(spin.rate.x * dt, spin.rate.y * dt, spin.rate.z * dt);

        FrameState a;
        FrameState b;
        now.AtOffset(a, spin.offset);
        later.AtOffset(b, spin.offset);
        const UVector::Coord3 moved = b - a;
        ExpectNear(a.Velocity, UVector::Coord3(moved.x / dt, moved.y / dt, moved.z / dt), 1e-5, spin.name);
    }

    // Turning right (heading rate up) swings a point ahead to the right and a point on the right back.
    FrameState turning;
    // The cross product gives 0.524 to the right for the point 3 m ahead and -0.262 along y for
    // the point 1.5 m to the right. Only the signs are checked, which catches a heading rate taken
    // the wrong way round.
    turning.Rate = UVector::Coord3(0, 0, 10);
    FrameState ahead;
    FrameState right;
    turning.AtOffset(ahead, UVector::Coord3(0, 3, 0));
    turning.AtOffset(right, UVector::Coord3(1.5, 0, 0));
    EXPECT_GT(ahead.Velocity.x, 0);
    EXPECT_LT(right.Velocity.y, 0);
}

TEST(FrameStateTest, PositionAndAttitudeAtOffset) {
    FrameState frame;
    frame.Assign(UVector::Coord3(100, 200, 10));
    frame.Velocity = UVector::Coord3(1, 2, 3);
    frame.Attitude = UVector::Coord3(0, 0, 90); // heading east
    frame.Rate = UVector::Coord3(1, 2, 3);
    FrameState result;
    // AtOffset does not write the rates, so preset values must survive. A caller that needs them
    // in the result has to copy them itself.
    result.Rate = UVector::Coord3(7, 7, 7);
    frame.AtOffset(result, UVector::Coord3(0, 2, 1)); // 2 m ahead, 1 m up
    // Heading 90 turns the 2 m ahead into 2 m along x: 100 + 2, with y unchanged and 10 + 1 for
    // the height.
    ExpectNear(result, UVector::Coord3(102, 200, 11), 1e-9, "position");
    ExpectNear(result.Attitude, frame.Attitude, 0, "attitude");
    ExpectNear(result.Rate, UVector::Coord3(7, 7, 7), 0, "rates untouched");

    // Into itself: every output is worked out from the inputs before any is stored.
    FrameState expected;
    // The separate result must be computed first, because the next call overwrites its own input.
    frame.AtOffset(expected, UVector::Coord3(-1, 0.5, 2));
    frame.AtOffset(frame, UVector::Coord3(-1, 0.5, 2));
    ExpectNear(frame, expected, 0, "position in place");
    ExpectNear(frame.Velocity, expected.Velocity, 0, "velocity in place");
}

} // namespace
