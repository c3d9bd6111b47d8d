/*
 * Checks that the guidance settings survive a round trip through a key tree. Serialize with 1
 * writes an object into the tree and with 0 reads the tree into an object; most tests write from
 * data_, then read into a second, fresh GuideData and compare. The golden test goes through a real
 * file, while the others keep the tree in memory, where a test can leave sections out or put in
 * odd values before reading. The fixture also redirects the global data folder and system kind,
 * which the read depends on.
 */
#include "GuideData.h"

#include "TempFolderTest.h"
#include "TestFiles.h"
#include "UDBFileText.h"
#include "UItem.h"
#include "UPlatform.h"
#include "UShellServices.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const std::filesystem::path kGolden =
    std::filesystem::path(TestDataDir()) / "guidance" / "GuideBlock.ini";

class GuideDataSettings : public TempFolderTest {
protected:
    // The base runs first because DataFolder is built from its dir_. The system kind is saved
    // before a test can change it.
    void SetUp() override {
        TempFolderTest::SetUp();
        previousKind_ = GetSystemKind();
        DataFolder = UString((dir_ / "data").c_str());
        data_.Ports.SetCount(2);
        data_.Receivers.SetCount(2);
    }
    // Both settings are global, so they are reset here; otherwise a kind set by one test would
    // decide the default ports in the next. DataFolder goes back to empty, not to an earlier
    // value.
    void TearDown() override {
        SetSystemKind(previousKind_);
        DataFolder = UString();
        TempFolderTest::TearDown();
    }

    // The block as it was written: saved to a file and read back as a tree.
    std::string Written(const char* name) {
        // EXPECT is used because ASSERT can't stand in a function that returns a value. After a
        // failure the test therefore goes on with whatever bytes the file holds.
        UDBFileText file(PathOf(name));
        EXPECT_TRUE(data_.Serialize(file, 1));
        EXPECT_TRUE(file.Save());
        return ReadBytes(dir_ / name);
    }

    GuideData data_;
    uint8_t previousKind_ = 0;
};

// Every key of the block in its place. UPDATE_GOLDEN=1 writes the file anew after a deliberate change.
TEST_F(GuideDataSettings, TheBlockMatchesTheGoldenFileAndReadsBack) {
    PCManagerSetup& pc = *data_.Interface.Setup;
    pc.Com = UCommPortSetup(3, 57600);
    pc.ComBT = UCommPortSetup(4, 9600);
    pc.TouchDisabled = true;
    data_.MerivanePort = UCommPortSetup(5, 4800);
    ProductType& product = data_.Products.AddNew();
    product.Title = "Glyphosate";
    product.UID = 0x1234;
    product.Rate = 2.5;
    VehicleTypeStatic& tractor = data_.Vehicles.AddNew();
    tractor.Setup().Title = "Tractor";
    VehicleTypeStatic& sprayer = data_.Vehicles.AddNew();
    sprayer.Setup().Title = "Sprayer";
    sprayer.Setup().SteerType = 3;
    // Selects the sprayer, the second record, so the read has to restore an index other than 0.
    data_.Vehicles.SetCurrentIndex(1);
    data_.Implements.AddNew().Setup().Title = "Boom";
    data_.Ports.At(0).settings = UCommPortSetup(9, 19200);
    data_.Ports.At(1).settings = UCommPortSetup(10, 38400);
    data_.Ntrip.setup.URL = UString("caster.example");
    data_.Ntrip.setup.StreamName = UString("Mount1");
    data_.Ntrip.setup.OutputPort = UCommPortSetup(11, 19200);

    const std::string written = Written("Guide.ini");
    if (std::getenv("UPDATE_GOLDEN") != nullptr) WriteBytes(kGolden, written);
    const std::string golden = ReadBytes(kGolden);
    if (written != golden) {
        // The four-iterator form stops at the end of the shorter text, so if one text is merely
        // the start of the other, the difference lies at the shorter length.
        const size_t at = std::mismatch(written.begin(), written.end(), golden.begin(), golden.end()).first -
                          written.begin();
        const size_t line = std::count(written.begin(), written.begin() + at, '\n') + 1;
        // Shows at most 60 characters. If rfind meets no newline, npos + 1 wraps to 0 and the
        // excerpt starts with the text itself.
        ADD_FAILURE() << "the block differs from " << kGolden << " from line " << line << ": "
                      << written.substr(written.rfind('\n', at) + 1, 60);
    }

    GuideData back;
    UDBFileText file(PathOf("Guide.ini"));
    ASSERT_TRUE(file.Load());
    ASSERT_TRUE(back.Serialize(file, 0));
    EXPECT_EQ(back.Interface.Setup->Com.Port, 3);
    EXPECT_EQ(back.Interface.Setup->Com.Baud, 57600u);
    EXPECT_EQ(back.Interface.Setup->ComBT.Port, 4);
    EXPECT_TRUE(back.Interface.Setup->TouchDisabled);
    EXPECT_EQ(back.MerivanePort.Port, 5);
    EXPECT_EQ(back.MerivanePort.Baud, 4800u);
    // The counts are asserted, so a short list ends the test before a missing record is accessed.
    ASSERT_EQ(back.Products.Count(), 1u);
    EXPECT_TRUE(back.Products.At(0) == product);
    ASSERT_EQ(back.Vehicles.Count(), 2u);
    EXPECT_EQ(back.Vehicles.CurrentIndex(), 1);
    EXPECT_EQ(back.CurrentVehicle()->Setup().Title, UString("Sprayer"));
    EXPECT_EQ(back.CurrentVehicle()->Setup().SteerType, 3);
    ASSERT_EQ(back.Implements.Count(), 1u);
    EXPECT_EQ(back.CurrentImplement()->Setup().Title, UString("Boom"));
    EXPECT_EQ(back.Ports.At(0).settings.Port, 9);
    EXPECT_EQ(back.Ports.At(1).settings.Baud, 38400u);
    EXPECT_EQ(back.Receivers.Count(), 2u);
    EXPECT_EQ(back.Ntrip.setup.URL, UString("caster.example"));
    EXPECT_EQ(back.Ntrip.setup.StreamName, UString("Mount1"));
    EXPECT_EQ(back.Ntrip.setup.OutputPort.Port, 11);
}

// A settings file from before these sections existed gets the default ports of the system it runs on.
TEST_F(GuideDataSettings, MissingSectionsGiveTheSystemsDefaultPorts) {
    // Kinds 0 and 1 share their ports; for kind 2 each port is six lower: 8, 6, 7 become 2, 0, 1.
    struct Case {
        uint8_t kind;
        uint8_t interfacePort, boxPort, receiverPort;
    } cases[] = {{0, 8, 6, 7}, {1, 8, 6, 7}, {2, 2, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Set before the object is made and read, so its defaults belong to this kind whichever
        // step takes them.
        SetSystemKind(c.kind);
        GuideData data;
        // A tree without any section still reads successfully; missing sections are no failure.
        UStringValue empty;
        ASSERT_TRUE(data.Serialize(empty, 0));
        EXPECT_EQ(data.Interface.Setup->Com.Port, c.interfacePort);
        EXPECT_EQ(data.Interface.Setup->Com.Baud, 115200u);
        EXPECT_EQ(data.MerivanePort.Port, c.boxPort);
        EXPECT_EQ(data.MerivanePort.Baud, 19200u);
        ASSERT_EQ(data.Ports.Count(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(data.Ports.At(i).settings.Port, c.receiverPort);
            EXPECT_EQ(data.Ports.At(i).settings.Baud, 115200u);
        }
    }
}

TEST_F(GuideDataSettings, SectionNamesMatchWithoutRegardToCase) {
    UStringValue root;
    UCommPortSetup box(3, 38400);
    // Written straight under a lower-case name. Port 3 and 38400 baud differ from the defaults for
    // every kind, so a section that was not found would show.
    UCommPortSetup::Serialize(box, UDBase::OpenKey(root, UString("merivane")), 1);
    PCManagerSetup pc;
    pc.Com = UCommPortSetup(4, 115200);
    pc.Serialize(UDBase::OpenKey(root, UString("pc")), 1);
    ASSERT_TRUE(data_.Serialize(root, 0));
    EXPECT_EQ(data_.MerivanePort.Port, 3);
    EXPECT_EQ(data_.MerivanePort.Baud, 38400u);
    EXPECT_EQ(data_.Interface.Setup->Com.Port, 4);
}

TEST_F(GuideDataSettings, ACurrentIndexPastTheListSelectsTheFirstRecord) {
    data_.Vehicles.AddNew();
    data_.Vehicles.AddNew();
    data_.Implements.AddNew();
    UStringValue root;
    data_.Serialize(root, 1);
    // Two vehicles allow indexes 0 and 1, so 5 is well past the end. The single implement below
    // gets 1, the first index past its list.
    UDBase::OpenKey(root, UString("Vehicle\\VehicleNo")).SetUInt16(5);
    UDBase::OpenKey(root, UString("Implement\\ImplementNo")).SetUInt16(1);
    GuideData back;
    back.Serialize(root, 0);
    EXPECT_EQ(back.Vehicles.Count(), 2u);
    EXPECT_EQ(back.Vehicles.CurrentIndex(), 0);
    EXPECT_EQ(back.Implements.Count(), 1u);
    EXPECT_EQ(back.Implements.CurrentIndex(), 0);
}

TEST_F(GuideDataSettings, EveryReceiverIsWrittenButTwoAreRead) {
    // One receiver more than a read takes: the tree holds three, the object read from it two.
    data_.Receivers.SetCount(3);
    data_.Receivers.At(2);
    UStringValue root;
    data_.Serialize(root, 1);
    EXPECT_EQ(UDBase::OpenKey(root, UString("GPS")).Count(), 3u);

    GuideData back;
    // The flags are raised beforehand, so finding them false afterwards proves that the read
    // clears them.
    back.Receivers.At(0).IsBase = true;
    back.Receivers.At(1).IsBase = true;
    back.BaseReceiver.IsBase = true;
    back.Serialize(root, 0);
    EXPECT_EQ(back.Receivers.Count(), 2u);
    // The base flag marks only the base receiver object, whatever a file says.
    EXPECT_FALSE(back.Receivers.At(0).IsBase);
    EXPECT_FALSE(back.Receivers.At(1).IsBase);
}

TEST_F(GuideDataSettings, AFileWithoutProductsLeavesTheProductsAlone) {
    data_.Products.AddNew().Title = "Kept";
    UStringValue root;
    // Reads from an empty tree into the object that already holds a product; emptying the list
    // before looking for the section would lose it.
    data_.Serialize(root, 0);
    ASSERT_EQ(data_.Products.Count(), 1u);
    EXPECT_EQ(data_.Products.At(0).Title, UString("Kept"));
}

TEST_F(GuideDataSettings, BinLevelsFollowTheCurrentImplementsBinsAndKeepTheirNumber) {
    // No implement has been added, yet CurrentImplement() gives one whose bins can be used.
    BinList& bins = data_.CurrentImplement()->Applicator.Bins;
    bins.SetCount(3);
    for (uint32_t i = 0; i < 3; ++i)
        bins.At(i).State().Content = 100.0 * (i + 1);
    UStringValue root;
    ASSERT_TRUE(data_.SerializeBins(root, 1));
    EXPECT_EQ(UDBase::OpenKey(root, UString("Bin")).Count(), 3u);

    GuideData back;
    BinList& fewer = back.CurrentImplement()->Applicator.Bins;
    // Three items meet two bins: the contents 100 and 200 are taken, the third item is ignored and
    // the list doesn't grow.
    fewer.SetCount(2);
    fewer.At(0);
    fewer.At(1);
    back.SerializeBins(root, 0);
    ASSERT_EQ(fewer.Count(), 2u);
    EXPECT_EQ(fewer.At(0).State().Content, 100.0);
    EXPECT_EQ(fewer.At(1).State().Content, 200.0);

    // A file with fewer items leaves the bins beyond them as they were.
    GuideData more;
    BinList& four = more.CurrentImplement()->Applicator.Bins;
    four.SetCount(4);
    // A value no item in the tree has, so it shows whether the fourth bin was touched.
    four.At(3).State().Content = 7;
    more.SerializeBins(root, 0);
    EXPECT_EQ(four.Count(), 4u);
    EXPECT_EQ(four.At(2).State().Content, 300.0);
    EXPECT_EQ(four.At(3).State().Content, 7.0);
}

// Reading the block loads the farm tree under the data folder and the current field whole.
TEST_F(GuideDataSettings, ReadingLoadsTheFarmTreeOfTheDataFolder) {
    // The name must match the place a read derives from DataFolder, since the second object is
    // never told where the farms are.
    data_.Farms.SetName(DataFolder.ConcatChars("\\Farm"));
    data_.Farms.AddNew().SetName("North");
    data_.Farms.Current().Fields.AddNew().SetName("Creek");
    // The farm's directory is made before Save writes the farm.
    ASSERT_TRUE(data_.Farms.Current().CreateDirectory());
    ASSERT_TRUE(data_.Farms.Current().Save());
    UStringValue root;
    data_.Serialize(root, 1); // saves the farm list

    GuideData back;
    back.Serialize(root, 0);
    ASSERT_EQ(back.Farms.Count(), 1u);
    EXPECT_EQ(back.CurrentFarm()->Name(), UString("North"));
    EXPECT_EQ(back.CurrentField()->Name(), UString("Creek"));
    // Finding the name alone could come from a listing; this checks that the field's contents were
    // loaded too.
    EXPECT_TRUE(back.CurrentField()->IsLoaded());
}

} // namespace
