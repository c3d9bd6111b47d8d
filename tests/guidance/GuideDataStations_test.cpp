// The guidance data's base stations ("Base.ini" in the data folder) and the NTRIP client's section of the
// guidance block, with its credentials sealed under this installation's key.
#include "GuideData.h"

#include "Process.h"
#include "TempFolderTest.h"
#include "TestFiles.h"
#include "UDBFileText.h"
#include "UPlatform.h"
#include "UShellServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Points the global data folder and the executable path into the test's fresh folder, so that base
// stations, settings and the sealing key stay inside it.
class GuideDataStations : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(dir_ / "data");
        DataFolder = UString((dir_ / "data").c_str());
        platform::SetExecutablePathOverride((dir_ / "ordanix").string());
        data_.Ports.SetCount(2);
        data_.Receivers.SetCount(2);
    }
    void TearDown() override {
        // Both settings are process-wide, so they are reset before the base class tears down the
        // folder they point into.
        platform::SetExecutablePathOverride("");
        DataFolder = UString();
        TempFolderTest::TearDown();
    }

    GuideData data_;
};

TEST_F(GuideDataStations, BaseStationsRoundTripThroughTheDataFolder) {
    // Just the middle station is called Shed, so after loading, the name of the current station
    // proves that both the order and the index 1 survived.
    for (int i = 0; i < 3; ++i) {
        GPS::Base& base = data_.BaseStations.Item(data_.BaseStations.AppendNew());
        base.Name = UString(i == 1 ? "Shed" : "Paddock");
        base.Position = UVector::Coord3(151.0 + i, -33.5, 40.0 + i);
    }
    data_.BaseStations.Current = 1;
    ASSERT_TRUE(data_.SaveBaseStations());
    EXPECT_NE(ReadBytes(dir_ / "data" / "Base.ini").find("\"Shed\" {"), std::string::npos);

    GuideData read;
    // The reader starts with a station of its own: a count of 3 after loading, not 4, shows that
    // loading replaces the list instead of appending to it.
    read.BaseStations.Item(read.BaseStations.AppendNew());
    ASSERT_TRUE(read.LoadBaseStations());
    ASSERT_EQ(read.BaseStations.Count(), 3u);
    EXPECT_EQ(read.BaseStations.Current, 1);
    EXPECT_EQ(read.BaseStations.CurrentBase().Name, UString("Shed"));
    EXPECT_EQ(read.BaseStations.Item(2).Position.x, 153.0);
    EXPECT_EQ(read.BaseStations.Item(2).Position.z, 42.0);
}

TEST_F(GuideDataStations, AMissingBaseFileChangesNothing) {
    GPS::Base& base = data_.BaseStations.Item(data_.BaseStations.AppendNew());
    base.Position = UVector::Coord3(1, 2, 3);
    // No Base.ini has been written here, so loading returns false and must leave the station
    // already in memory as it was.
    EXPECT_FALSE(data_.LoadBaseStations());
    ASSERT_EQ(data_.BaseStations.Count(), 1u);
    EXPECT_EQ(data_.BaseStations.Item(0).Position.y, 2.0);
    DataFolder = UString();
    EXPECT_FALSE(data_.SaveBaseStations());
}

TEST_F(GuideDataStations, TheClientsSectionKeepsItsCredentialsSealed) {
    NTRIP::Client::Setup& setup = data_.Ntrip.setup;
    setup.URL = UString("caster.example");
    setup.StreamName = UString("VRS_Mount");
    setup.Username = UString("farmer");
    setup.Password = UString("Pa55word");
    setup.Enabled = true;
    {
        // Mode 1 writes the block into the file object and Save puts it on disk; the scope ends
        // the writer before the text is read back.
        UDBFileText file(PathOf("Guide.ini"));
        ASSERT_TRUE(data_.Serialize(file, 1));
        ASSERT_TRUE(file.Save());
    }
    const std::string text = ReadBytes(dir_ / "Guide.ini");
    EXPECT_EQ(text.find("Pa55word"), std::string::npos);
    EXPECT_EQ(text.find("farmer"), std::string::npos);
    // The stream name must be there in clear text: it proves the section was written, so the two
    // missing credentials are not simply the result of an empty file.
    EXPECT_NE(text.find("\"StreamName\" = \"VRS_Mount\""), std::string::npos);

    GuideData read;
    // The reader gets the same two ports and two receivers as the fixture's data, then reads with
    // mode 0 and unseals with the same installation's key.
    read.Ports.SetCount(2);
    read.Receivers.SetCount(2);
    UDBFileText file(PathOf("Guide.ini"));
    ASSERT_TRUE(file.Load());
    ASSERT_TRUE(read.Serialize(file, 0));
    EXPECT_EQ(read.Ntrip.setup.Username, UString("farmer"));
    EXPECT_EQ(read.Ntrip.setup.Password, UString("Pa55word"));
    EXPECT_EQ(read.Ntrip.setup.URL, UString("caster.example"));
    EXPECT_TRUE(read.Ntrip.setup.Enabled);
}

// Without a key the password cannot be sealed: it is not written in the clear, and the write says it
// failed.
TEST_F(GuideDataStations, ACredentialThatCannotBeSealedFailsTheWrite) {
    // A plain file takes the name the settings folder needs, so the folder cannot be created and
    // no key can be had.
    WriteBytes(dir_ / "Settings", "a file where the settings folder should be");
    data_.Ntrip.setup.Password = UString("Pa55word");
    UDBFileText file(PathOf("Guide.ini"));
    // Serialize reports the failure, yet Save still succeeds afterwards, so a caller has to check
    // the result of Serialize itself to learn that the password was not stored.
    EXPECT_FALSE(data_.Serialize(file, 1));
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadBytes(dir_ / "Guide.ini").find("Pa55word"), std::string::npos);
}

} // namespace
