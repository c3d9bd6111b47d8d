/*
 * Runs farm copies between a data folder and a folder playing the removable medium, both real
 * folders under a temporary directory, and compares whole trees before and after. Copying out
 * merges straight into the medium's farm folder. Copying in takes two calls: CopyFromMedium stages
 * the tree and InstallStaged later puts it in place, so the live farm is looked at between the
 * two. Make writes a tree and Read gives one back in the same map form, so a single comparison
 * catches lost, extra and altered entries. The last test holds the settings parser against text
 * that the settings writer saved.
 */
#include "FarmCopy.h"
#include "ScopedEnv.h"
#include "TempFolderTest.h"

#include "UDBFileText.h"
#include "UItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A folder tree as relative path -> content ("/" at the end: a folder).
using Tree = std::map<std::string, std::string>;

// Parents are made for each file, so a tree may name a file without naming its folders. What is
// already under root stays, unless the tree names the same file, which is then overwritten. Binary
// mode keeps line ends and zero bytes as given.
void Make(const fs::path& root, const Tree& tree) {
    for (const auto& [name, content] : tree) {
        if (!name.empty() && name.back() == '/') {
            fs::create_directories(root / name);
            continue;
        }
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, std::ios::binary) << content;
    }
}

// A root that does not exist gives an empty tree, the same as an empty folder. Folders get a key
// of their own: a tree made from Home/Farm.ini alone reads back as Home/ and Home/Farm.ini.
Tree Read(const fs::path& root) {
    Tree tree;
    std::error_code error;
    if (!fs::exists(root, error)) return tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            tree[name + "/"] = "";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        tree[name] = text.str();
    }
    return tree;
}

const char* const kFarmIni = "\"Field\" = \"North\"\r\n\"FileType\" = 0\r\n\"FileVersion\" = 1\r\n";
const char* const kFieldIni = "\"Zone\" {\r\n  \"Number\" = 33\r\n}\r\n\"FileType\" = 0\r\n\"FileVersion\" = 1\r\n";

class FarmCopyTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Sends the desktop trash into the test's folder, where the install test looks for the
        // replaced farm; without it the user's own trash would be used.
        trash_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", (dir_ / "share").string());
        fs::create_directories(dir_ / "share");
        data = dir_ / "data";
        stick = dir_ / "stick";
        fs::create_directories(data);
        fs::create_directories(stick);
        farm = (data / "Farm").string();
        // Region has an explicit length of 4 since its third byte is zero; a plain literal would
        // end after two bytes.
        Make(data / "Farm", {{"Farm.ini", kFarmIni}, {"Home/Farm.ini", kFarmIni}, {"Home/North/Field.ini", kFieldIni},
                             {"Home/North/Region", std::string("\x01\x02\x00\x03", 4)}});
        // Read from disk, not copied from the literal, so that it holds the keys Home/ and
        // Home/North/ that later reads will give.
        before = Read(data / "Farm");
    }

    fs::path data, stick;
    std::string farm;
    Tree before;

private:
    std::unique_ptr<ScopedEnv> trash_;
};

TEST_F(FarmCopyTest, ToTheMediumWritesIntoItsFarmFolderAndKeepsWhatOnlyItHas) {
    Make(stick / "FARM", {{"Other/Farm.ini", kFarmIni}, {"Home/Farm.ini", "old"}});
    const FarmCopy::Result result = FarmCopy::CopyToMedium(farm, stick.string());
    ASSERT_TRUE(result.Ok()) << result.Detail;
    // The stick's folder keeps its spelling (FAT ignores case anyway).
    Tree expected = before;
    expected["Other/"] = "";
    expected["Other/Farm.ini"] = kFarmIni;
    EXPECT_EQ(Read(stick / "FARM"), expected);
    EXPECT_FALSE(fs::exists(stick / "Farm"));
    EXPECT_EQ(Read(data / "Farm"), before);
}

TEST_F(FarmCopyTest, ToAMediumThatIsNotThereFails) {
    EXPECT_EQ(FarmCopy::CopyToMedium(farm, (dir_ / "gone").string()).Status, FarmCopy::Outcome::NoSource);
    EXPECT_EQ(FarmCopy::CopyToMedium((data / "none").string(), stick.string()).Status, FarmCopy::Outcome::NoSource);
    EXPECT_TRUE(Read(stick).empty());
}

TEST_F(FarmCopyTest, FromTheMediumIsStagedThenInstalledAtStart) {
    // Hill/ is named here but Hill/South/ is not, so the read after the install has one key more,
    // which is checked and dropped before the comparison. Home/ is absent: the install must
    // replace the farm, not merge into it.
    const Tree incoming = {{"Farm.ini", kFarmIni}, {"Hill/", ""}, {"Hill/Farm.ini", kFarmIni},
                           {"Hill/South/Field.ini", kFieldIni}, {"Hill/South/Mark.path", "x"}};
    Make(stick / "farm", incoming);
    const FarmCopy::Result result = FarmCopy::CopyFromMedium(stick.string(), farm);
    ASSERT_TRUE(result.Ok()) << result.Detail;
    // Nothing of the farm tree changes until the next start.
    EXPECT_EQ(Read(data / "Farm"), before);
    std::string detail;
    ASSERT_TRUE(FarmCopy::InstallStaged(farm, &detail)) << detail;
    Tree got = Read(data / "Farm");
    EXPECT_EQ(got.count("Hill/South/"), 1u);
    got.erase("Hill/South/");
    EXPECT_EQ(got, incoming);
    EXPECT_FALSE(fs::exists(FarmCopy::StagedFolder(farm)));
    // The old tree went to the trash, whole.
    EXPECT_EQ(Read(dir_ / "share/Trash/files/Farm.previous"), before);
    // A second start has nothing to install.
    EXPECT_TRUE(FarmCopy::InstallStaged(farm, &detail));
    EXPECT_EQ(Read(data / "Farm").count("Hill/Farm.ini"), 1u);
}

TEST_F(FarmCopyTest, FromAMediumWithBadDataChangesNothing) {
    // Each tree has a fault that the copy must refuse. The 0x7f literal is split before ELF
    // because the hex escape would otherwise swallow the E as a digit.
    const struct {
        const char* what;
        Tree tree;
    } cases[] = {
        {"a name with a colon", {{"Hill/So:uth/Field.ini", kFieldIni}}},
        {"a name with a trailing blank", {{"Hill /Farm.ini", kFarmIni}}},
        {"a name longer than the model takes", {{std::string(61, 'a') + "/Farm.ini", kFarmIni}}},
        {"names that differ only in case", {{"Hill/Farm.ini", kFarmIni}, {"hill/Farm.ini", kFarmIni}}},
        {"a name that is not UTF-8", {{"Hi\xffll/Farm.ini", kFarmIni}}},
        {"a settings file cut short", {{"Hill/South/Field.ini", "\"Zone\" {\r\n  \"Number\" = 33\r\n"}}},
        {"a settings file with a value cut short", {{"Hill/Farm.ini", "\"Field\" = \"Nor"}}},
        {"a settings file of binary data", {{"Hill/Farm.ini", std::string("\x7f" "ELF\x00\x01", 6)}}},
        {"a settings file closing more than it opens", {{"Farm.ini", "}\r\n\"FileType\" = 0\r\n"}}},
    };
    for (const auto& c : cases) {
        // Faulty names of the previous case would remain beside the new ones and could be the real
        // cause of the refusal.
        fs::remove_all(stick / "Farm");
        Make(stick / "Farm", c.tree);
        const FarmCopy::Result result = FarmCopy::CopyFromMedium(stick.string(), farm);
        EXPECT_EQ(result.Status, FarmCopy::Outcome::Refused) << c.what;
        EXPECT_TRUE(FarmCopy::InstallStaged(farm));
        EXPECT_EQ(Read(data / "Farm"), before) << c.what;
        EXPECT_FALSE(fs::exists(FarmCopy::StagedFolder(farm))) << c.what;
        EXPECT_FALSE(fs::exists(farm + ".incoming")) << c.what;
    }
}

TEST_F(FarmCopyTest, LinksOnTheMediumAreRefusedAndNothingIsFollowed) {
    Make(stick / "Farm", {{"Farm.ini", kFarmIni}});
    fs::create_directory_symlink("/etc", stick / "Farm" / "Home");
    EXPECT_FALSE(FarmCopy::CopyFromMedium(stick.string(), farm).Ok());
    // Removes the link itself, not its target, so that the second attempt meets a file link and no
    // folder link.
    fs::remove(stick / "Farm" / "Home");
    fs::create_symlink("/etc/passwd", stick / "Farm" / "Farm2.ini");
    EXPECT_FALSE(FarmCopy::CopyFromMedium(stick.string(), farm).Ok());
    EXPECT_TRUE(FarmCopy::InstallStaged(farm));
    EXPECT_EQ(Read(data / "Farm"), before);
    // A medium without a farm folder.
    fs::remove_all(stick / "Farm");
    EXPECT_EQ(FarmCopy::CopyFromMedium(stick.string(), farm).Status, FarmCopy::Outcome::NoSource);
}

TEST(SettingsText, WhatTheWriterMakesReadsAsWhole) {
    ScopedTempFolder folder;
    const std::string path = (folder.Path() / "Test.ini").string();
    UDBFileText file{UString(path.c_str())};
    UItem& zone = USettingsKeys::OpenKey(file, UString("Zone"));
    USettingsKeys::OpenKey(zone, UString("Number")).SetUInt16(33);
    // Quotes inside a value, an empty value and a nested group have to pass the parser just as the
    // writer puts them.
    USettingsKeys::OpenKey(file, UString("Title")).SetText(UString("North \"big\" field"));
    USettingsKeys::OpenKey(file, UString("Empty")).SetText(UString());
    USettingsKeys::OpenKey(USettingsKeys::OpenKey(zone, UString("Deep")), UString("Ratio")).SetDouble(1.25);
    ASSERT_TRUE(file.Save());
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(FarmCopy::SettingsTextParses(text.str())) << text.str();
    EXPECT_TRUE(FarmCopy::SettingsTextParses(""));
    // Cutting before the first closing brace leaves at least one group open, as in a settings file
    // that was half written.
    EXPECT_FALSE(FarmCopy::SettingsTextParses(text.str().substr(0, text.str().find("}"))));
}

} // namespace
