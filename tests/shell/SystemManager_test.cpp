// The system manager's settings files: the main file with its backup and fallbacks, the job file, the
// network file's data folder, the read-failure log, and the system record's keys.

#include "ShellTest.h"

#include "PowerOff.h"
#include "UDBFileText.h"
#include "UPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// The key paths of a settings file in file order ("Other\Record\Distance"); unnamed items are "#".
std::vector<std::string> KeyPaths(const std::vector<std::string>& lines) {
    // "open" is the stack of the blocks around the current line. For "Other" {, then "Record" {,
    // then "Distance" = 5.0, it holds Other and Record when the third line is reached, which gives
    // Other\Record\Distance. The lines must come without their line ends, because a closing brace
    // is compared as a whole line.
    std::vector<std::string> paths, open;
    for (std::string line : lines) {
        // On a line of blanks only, the search gives npos and the erase empties the line, which
        // the next check then skips.
        line.erase(0, line.find_first_not_of(' '));
        if (line.empty()) continue;
        if (line == "}") {
            // A closing brace too many is ignored, as pop_back on an empty vector would be
            // undefined.
            if (!open.empty()) open.pop_back();
            continue;
        }
        std::string name = "#";
        // Takes the text between the first two quotes: in "Title" = "Ann" the second quote is at
        // index 6, so five characters from index 1 are copied.
        if (line[0] == '"') name = line.substr(1, line.find('"', 1) - 1);
        std::string path;
        for (const std::string& part : open)
            path += part + "\\";
        path += name;
        // Only lines with a value give a path. A block shows up through its contents, so an empty
        // block leaves no trace in the result.
        if (line.back() == '{')
            open.push_back(name);
        else
            paths.push_back(path);
    }
    return paths;
}

// The paths of the system record's own keys, in order.
std::vector<std::string> RecordPaths(const std::vector<std::string>& paths) {
    // The settings file holds more than the system record, so the rest is filtered out to keep the
    // comparison to the record's own keys. The order of the file is kept.
    std::vector<std::string> own;
    for (const std::string& path : paths) {
        // rfind(text, 0) == 0 is a test for a prefix. The PC keys are picked one by one, so
        // another key under PC does not get in, while the prefix "Operator" below takes in both
        // OperatorNo and the operator list.
        const bool pc = path.rfind("PC\\Touch", 0) == 0 || path == "PC\\Embedded" || path == "PC\\PowerOff";
        if (pc || path.rfind("Display\\", 0) == 0 || path.rfind("Other\\", 0) == 0 ||
            path.rfind("Print\\", 0) == 0 || path == "LoadFlag" || path.rfind("Operator", 0) == 0)
            own.push_back(path);
    }
    return own;
}

// Unmake() and Make() in these tests stand for a new start of the program: the objects are built
// again while the files in the test's folder stay.
class SettingsFiles : public ShellTest {
protected:
    std::string Main() const { return Read("Ordanix.ini"); }
};

} // namespace

TEST_F(SettingsFiles, WithoutFilesTheDefaultsHoldThreeFailuresAreLoggedAndOneSaveMakesMainAndBackup) {
    // Saving is refused until a load has been tried. Otherwise the defaults in memory could
    // replace a good settings file.
    EXPECT_FALSE(system->SaveSettings(false)) << "nothing is saved before the first load";
    EXPECT_FALSE(Exists("Ordanix.ini"));

    EXPECT_FALSE(system->LoadSettings()) << "no settings file and no Base.ini";
    // A load that found nothing returns false but still counts as done, which is what lets the
    // save further down go through.
    EXPECT_TRUE(system->SettingsLoaded());
    EXPECT_FALSE(system->SettingsFileFound());
    EXPECT_EQ(system->LightbarBrightness, 100);
    EXPECT_DOUBLE_EQ(system->RecordDistance, 5.0);
    EXPECT_TRUE(system->RecordConserve);
    EXPECT_EQ(system->RecordColor, 0x8000u);
    EXPECT_EQ(system->ElevationMinColor, 0xFF0000u);
    EXPECT_DOUBLE_EQ(system->PerimeterEndDistRatio, 1.25);
    EXPECT_TRUE(system->WarningEnable);
    EXPECT_TRUE(system->PrintMap);
    EXPECT_FALSE(system->LoadFlag);
    EXPECT_FALSE(system->EmbeddedSystem);
    EXPECT_EQ(GetSystemKind(), 0) << "the desktop behaviour is the default";
    EXPECT_FALSE(platform::PowerOffEnabled());
    const std::string folder = dir_.string();
    // The log shows the order of the attempts: the main file, its backup, then the main file once
    // more, that time for whatever part of it can be used.
    EXPECT_EQ(Lines("Log/ordanix_file.txt"),
              (std::vector<std::string>{"Readfail1: " + folder + "/Ordanix.ini",
                                        "Readfail2: " + folder + "/Ordanix_Backup.ini",
                                        "Readfail3: " + folder + "/Ordanix.ini"}));
    EXPECT_FALSE(Exists("ordanix_file.txt")) << "the log goes to the log folder";

    ASSERT_TRUE(system->SaveSettings(false));
    ASSERT_TRUE(Exists("Ordanix.ini"));
    // Main file and backup must be the same byte for byte after a good save.
    EXPECT_EQ(Main(), Read("Ordanix_Backup.ini"));
    EXPECT_TRUE(Exists("Job.ini"));
    // The save writes 1 although the flag in memory was false above, so a later load can tell that
    // the file came from a save.
    EXPECT_NE(Main().find("\"LoadFlag\" = 1\r\n"), std::string::npos);
}

// Where the defaults are known from the test before, the values set here differ from them, such as
// a brightness of 60 against 100 and a record distance of 9 against 5. A key that was not written
// or not read would therefore show up as its default. A new setting belongs in three places here:
// the assignments, the list of paths and the checks after the second start.
TEST_F(SettingsFiles, EveryFieldRoundTripsInTheFilesKeyOrder) {
    system->LoadSettings();
    system->LightbarBrightness = 60;
    system->LightbarReverse = true;
    system->LightbarScaleWidth = 7.5;
    system->WarningDistance = 33;
    system->WarningEnable = false;
    system->WarningImplement = true;
    system->SwathMismatchIgnore = true;
    system->RunlineAB = false;
    system->RecordDistance = 9;
    system->RecordConserve = false;
    system->RecordColor = 0x123456;
    system->ElevationMaxColor = 7;
    system->ElevationMinColor = 8;
    system->FeatureImplement = true;
    system->RunlineRadius = 12;
    system->PerimeterEndDistRatio = 2.5;
    system->TruncateRunline = true;
    system->ColorMode = true;
    system->HeaderBarMode = true;
    system->ViewFlat = true;
    system->ViewSubMap = true;
    system->ViewMultiRunlines = true;
    system->MarkRecordMode = true;
    system->Language = UString("Deutsch");
    system->PrintOrientation = false;
    system->PrintLegendSide = 3;
    system->PrintMap = false;
    system->PrintJob = false;
    system->EmbeddedSystem = true;
    system->PowerOffEnable = true;
    // This flag is set in the interface's setup, not in the system manager. The save takes it from
    // there for PC\Touch\Disable, and the load puts it back into both places, as the two
    // TouchDisable checks below show.
    guide->Data().Interface.Setup->TouchDisabled = true;
    system->Operators.SetCount(2);
    system->Operators.At(0).Title = UString("Ann");
    system->Operators.At(1).Title = UString("Bo");
    system->Operators.At(1).TotalTime = 1.5;
    system->Operators.At(1).EngagedTime = 0.5;
    system->Operators.At(1).ApplicationTime = 0.25;
    // Index 1 is the last valid one for two operators and differs from the 0 that an unset index
    // would give.
    system->Operators.SetCurrentIndex(1);
    ASSERT_TRUE(system->SaveSettings(false));

    // The whole list is compared, so a missing key, an added one or a changed order fails. The
    // order is the file's and not that of the assignments above. The two operators are unnamed
    // items, which is why their four paths appear twice.
    EXPECT_EQ(RecordPaths(KeyPaths(Lines("Ordanix.ini"))),
              (std::vector<std::string>{"Display\\ColorMode",
                                        "Display\\HeaderBarMode",
                                        "Display\\ViewFlat",
                                        "Display\\MarkRecordMode",
                                        "Display\\Language",
                                        "Display\\ViewSubMap",
                                        "Display\\ViewMultiRunlines",
                                        "PC\\Touch\\Disable",
                                        "PC\\Embedded",
                                        "PC\\PowerOff",
                                        "Other\\Lightbar\\Brightness",
                                        "Other\\Lightbar\\Reverse",
                                        "Other\\Lightbar\\ScaleWidth",
                                        "Other\\DistanceWarning\\Distance",
                                        "Other\\DistanceWarning\\Enable",
                                        "Other\\DistanceWarning\\Implement",
                                        "Other\\DistanceWarning\\SwathMismatchIgnore",
                                        "Other\\DistanceWarning\\RunlineAB",
                                        "Other\\Record\\Distance",
                                        "Other\\Record\\Conserve",
                                        "Other\\Record\\Color",
                                        "Other\\Record\\Elevation\\MaxColor",
                                        "Other\\Record\\Elevation\\MinColor",
                                        "Other\\Record\\Feature\\Implement",
                                        "Other\\Runline\\Radius",
                                        "Other\\Perimeter\\EndDistRatio",
                                        "Other\\Perimeter\\TruncateRunline",
                                        "Print\\Orientation",
                                        "Print\\LegendSide",
                                        "Print\\PrintMap",
                                        "Print\\PrintJob",
                                        "LoadFlag",
                                        "OperatorNo",
                                        "Operator\\#\\Title",
                                        "Operator\\#\\Time\\Elapsed",
                                        "Operator\\#\\Time\\Engaged",
                                        "Operator\\#\\Time\\Applied",
                                        "Operator\\#\\Title",
                                        "Operator\\#\\Time\\Elapsed",
                                        "Operator\\#\\Time\\Engaged",
                                        "Operator\\#\\Time\\Applied"}));

    // A second start reads every value back.
    Unmake();
    // The new objects start from defaults, so the values checked from here on must come from the
    // file.
    Make();
    system->LoadSettings();
    EXPECT_TRUE(system->SettingsFileFound());
    EXPECT_EQ(system->LightbarBrightness, 60);
    EXPECT_TRUE(system->LightbarReverse);
    EXPECT_DOUBLE_EQ(system->LightbarScaleWidth, 7.5);
    EXPECT_DOUBLE_EQ(system->WarningDistance, 33);
    EXPECT_FALSE(system->WarningEnable);
    EXPECT_TRUE(system->WarningImplement);
    EXPECT_TRUE(system->SwathMismatchIgnore);
    EXPECT_FALSE(system->RunlineAB);
    EXPECT_DOUBLE_EQ(system->RecordDistance, 9);
    EXPECT_FALSE(system->RecordConserve);
    EXPECT_EQ(system->RecordColor, 0x123456u);
    EXPECT_EQ(system->ElevationMaxColor, 7u);
    EXPECT_EQ(system->ElevationMinColor, 8u);
    EXPECT_TRUE(system->FeatureImplement);
    EXPECT_DOUBLE_EQ(system->RunlineRadius, 12);
    EXPECT_DOUBLE_EQ(system->PerimeterEndDistRatio, 2.5);
    EXPECT_TRUE(system->TruncateRunline);
    EXPECT_TRUE(system->ColorMode);
    EXPECT_TRUE(system->HeaderBarMode);
    EXPECT_TRUE(system->ViewFlat);
    EXPECT_TRUE(system->ViewSubMap);
    EXPECT_TRUE(system->ViewMultiRunlines);
    EXPECT_TRUE(system->MarkRecordMode);
    EXPECT_STREQ(system->Language.NarrowText(), "Deutsch");
    EXPECT_FALSE(system->PrintOrientation);
    EXPECT_EQ(system->PrintLegendSide, 3);
    EXPECT_FALSE(system->PrintMap);
    EXPECT_FALSE(system->PrintJob);
    EXPECT_TRUE(system->LoadFlag);
    EXPECT_TRUE(system->TouchDisable);
    EXPECT_TRUE(guide->Data().Interface.Setup->TouchDisabled);
    EXPECT_TRUE(system->EmbeddedSystem);
    // The kind is not a key of its own in the list above: it follows from the embedded flag, with
    // 2 for true and 0 by default.
    EXPECT_EQ(system->SystemKind, 2);
    EXPECT_EQ(GetSystemKind(), 2);
    EXPECT_TRUE(platform::PowerOffEnabled());
    // The power-off switch belongs to the platform layer and outlives the system manager, so it is
    // set back by hand. This stands before the next ASSERT, which would leave the test on failure
    // and carry the switch into later tests.
    platform::SetPowerOffEnabled(false);
    ASSERT_EQ(system->Operators.Count(), 2u);
    EXPECT_STREQ(system->Operators.At(0).Title.NarrowText(), "Ann");
    EXPECT_STREQ(system->Operators.At(1).Title.NarrowText(), "Bo");
    EXPECT_DOUBLE_EQ(system->Operators.At(1).TotalTime, 1.5);
    EXPECT_DOUBLE_EQ(system->Operators.At(1).EngagedTime, 0.5);
    EXPECT_DOUBLE_EQ(system->Operators.At(1).ApplicationTime, 0.25);
    EXPECT_EQ(system->Operators.CurrentIndex(), 1);
    // Compares addresses: the system manager must use the one shared list, since hours counted
    // into a copy would never be saved.
    EXPECT_EQ(&system->Operators, &OperatorList()) << "the engine counts the hours into this list";
}

// The values 8 and true differ from the defaults, so finding them after a load proves that the
// backup was read and that the damaged file did not merely leave defaults behind.
TEST_F(SettingsFiles, AMainFileThatDoesNotReadWholeFallsBackToTheBackup) {
    system->LoadSettings();
    system->ColorMode = true;
    system->RecordDistance = 8;
    ASSERT_TRUE(system->SaveSettings(false));
    // Kept in memory because the cases overwrite the main file, and each damaged text is cut from
    // this good one.
    const std::string whole = Main();
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"cut inside its last line", whole.substr(0, whole.size() - 4)},
        {"empty", std::string()},
        {"not a settings file at all", std::string("\x7f"
                                                   "ELF\x02\x01\x01 binary junk\n")},
    };
    // Only the main file is spoilt in each round. The backup stays as the save above left it.
    for (const auto& c : cases) {
        // The log is appended to, so it is removed first to let each case show exactly its own
        // entries. Removing a file that does not exist is no error.
        std::filesystem::remove(File("Log/ordanix_file.txt"));
        Write("Ordanix.ini", c.text);
        Unmake();
        Make();
        system->LoadSettings();
        EXPECT_TRUE(system->SettingsFileFound()) << c.what;
        EXPECT_TRUE(system->ColorMode) << c.what;
        EXPECT_DOUBLE_EQ(system->RecordDistance, 8) << c.what;
        // A single entry means that the first attempt failed and the second, on the backup,
        // succeeded.
        EXPECT_EQ(Lines("Log/ordanix_file.txt"),
                  std::vector<std::string>{"Readfail1: " + dir_.string() + "/Ordanix.ini"})
            << c.what;
    }

    // With the backup spoilt too, what the main file still holds is used rather than nothing.
    Write("Ordanix.ini", whole.substr(0, whole.find("\"Other\"")));
    // The main file is cut just before "Other". ColorMode is under "Display", which is written
    // earlier and so survives, while the record distance is under "Other" and falls back to 5.0.
    // An empty backup does not count as readable, so the load gets as far as the last attempt on
    // the main file.
    Write("Ordanix_Backup.ini", std::string());
    Unmake();
    Make();
    system->LoadSettings();
    // Values taken from a partly readable file do not count as a settings file found.
    EXPECT_FALSE(system->SettingsFileFound());
    EXPECT_TRUE(system->ColorMode);
    EXPECT_DOUBLE_EQ(system->RecordDistance, 5.0) << "the part that was lost has its default";
}

// The main file has to be written successfully before the backup is touched. If the backup were
// written first or regardless of the result, one failed save could spoil both copies.
TEST_F(SettingsFiles, AMainFileThatCannotBeWrittenFailsTheSaveAndLeavesTheBackup) {
    system->LoadSettings();
    ASSERT_TRUE(system->SaveSettings(false));
    const std::string backup = Read("Ordanix_Backup.ini");
    // A folder in the main file's place: nothing can be written there.
    std::filesystem::remove(File("Ordanix.ini"));
    // A folder of the same name makes opening the file for writing fail on any platform and
    // whatever rights the user running the test has.
    std::filesystem::create_directory(File("Ordanix.ini"));
    // Changes a saved value, so that a backup written in spite of the failure would differ from
    // the text kept above.
    system->ColorMode = true;
    EXPECT_FALSE(system->SaveSettings(false));
    EXPECT_EQ(Read("Ordanix_Backup.ini"), backup) << "the backup is never a copy of a failed save";
}

TEST_F(SettingsFiles, BrightnessAndOperatorIndexAreKeptInRange) {
    // Brightness is limited to 25 to 100, so 10 becomes 25 and 250 becomes 100. The operator index
    // is not clamped: with three operators 0 to 2 are valid, and 3 or 5 gives 0 instead of 2. The
    // order of the cases matters, because the operator list and its index outlive Unmake() and
    // Make(): the case without keys expects the 2 left by the one before it.
    const struct {
        const char* keys;
        uint16_t brightness;
        uint16_t current;
    } cases[] = {
        {"\"Other\" {\n \"Lightbar\" {\n  \"Brightness\" = 10\n }\n}\n", 25, 0},
        {"\"Other\" {\n \"Lightbar\" {\n  \"Brightness\" = 250\n }\n}\n", 100, 0},
        {"\"Other\" {\n \"Lightbar\" {\n  \"Brightness\" = 60\n }\n}\n", 60, 0},
        {"\"OperatorNo\" = 5\n", 100, 0},
        {"\"OperatorNo\" = 2\n", 100, 2},
        {"", 100, 2}, // without the key the index is left as the case before set it
        {"\"OperatorNo\" = 3\n", 100, 0},
    };
    // Three unnamed operators, the same for all cases, so that index 2 is the last valid one and 3
    // the first invalid one. The text uses plain \n, which the reader must take as well as the
    // \r\n of saved files.
    const std::string operators = "\"Operator\" {\n {\n  \"Title\" = \"A\"\n }\n {\n  \"Title\" = \"B\"\n "
                                  "}\n {\n  \"Title\" = \"C\"\n }\n}\n";
    for (const auto& c : cases) {
        // The keys of the case go in front of the list, so OperatorNo is read before the operators
        // it counts into, as in a saved file.
        Write("Ordanix.ini", std::string(c.keys) + operators + "\"FileType\" = 0\n\"FileVersion\" = 1\n");
        Unmake();
        Make();
        system->LoadSettings();
        EXPECT_EQ(system->LightbarBrightness, c.brightness) << c.keys;
        EXPECT_EQ(system->Operators.Count(), 3u);
        EXPECT_EQ(system->Operators.CurrentIndex(), c.current) << c.keys;
        EXPECT_FALSE(system->LoadFlag) << "a file without the key reads the flag as false";
    }
}

// An empty name or no file gives the program's folder, and a relative name is appended to it. A
// drive letter or a leading slash marks a full path, which is taken as it stands. A lone backslash
// gives an empty folder, and the single letter x shows that one character is still handled as a
// relative name.
TEST_F(SettingsFiles, TheNetworkFileNamesTheDataFolder) {
    const std::string program = dir_.string();
    const struct {
        const char* farm; // null: no network file
        std::string folder;
    } cases[] = {
        {nullptr, program},           {"", program}, {"Data", program + "/Data"}, {"D:\\Data", "D:\\Data"},
        {"/srv/farms", "/srv/farms"}, {"\\", ""},    {"x", program + "/x"},
    };
    for (const auto& c : cases) {
        // Removed in each round, so that the case without a file does not see the name of an
        // earlier one.
        std::filesystem::remove(File("Network.ini"));
        if (c.farm != nullptr) Write("Network.ini", std::string("\"Farm\" = \"") + c.farm + "\"\n");
        Unmake();
        Make();
        // There is no LoadSettings() here: the folder is already known once the system manager is
        // made. The global DataFolder must agree with the method's result.
        EXPECT_EQ(std::string(system->DataFolderPath().NarrowText()), c.folder) << (c.farm ? c.farm : "none");
        EXPECT_EQ(std::string(DataFolder.NarrowText()), c.folder);
    }
}

TEST_F(SettingsFiles, AProfileHasFilesOfItsOwnAndFallsBackToTheVariantWithoutIt) {
    system->LoadSettings();
    system->ColorMode = true;
    ASSERT_TRUE(system->SaveSettings(false)); // Ordanix.ini, the variant of every profile

    // The suffix is set on a running system manager, and the paths checked next follow it at once.
    // It goes directly before the extension, so the backup's name ends in _Backup_Test. The
    // variant's path ignores it.
    ProfileSuffix = UString("_Test");
    EXPECT_EQ(std::string(system->MainSettingsPath().NarrowText()), dir_.string() + "/Ordanix_Test.ini");
    EXPECT_EQ(std::string(system->BackupSettingsPath().NarrowText()),
              dir_.string() + "/Ordanix_Backup_Test.ini");
    EXPECT_EQ(std::string(system->JobSettingsPath().NarrowText()), dir_.string() + "/Job_Test.ini");
    EXPECT_EQ(std::string(system->VariantSettingsPath().NarrowText()), dir_.string() + "/Ordanix.ini");
    // Cleared in memory, so that the true after the load can only have been read from the
    // variant's file.
    system->ColorMode = false;
    system->LoadSettings();
    EXPECT_TRUE(system->ColorMode) << "read from the variant";
    system->RecordDistance = 7;
    ASSERT_TRUE(system->SaveSettings(false));
    EXPECT_TRUE(Exists("Ordanix_Test.ini"));
    EXPECT_TRUE(Exists("Ordanix_Backup_Test.ini"));
    EXPECT_TRUE(Exists("Job_Test.ini"));
    // Looks for the new distance as the writer formats it, with one decimal. It must be in the
    // profile's file only, as the variant serves other profiles too.
    EXPECT_EQ(Read("Ordanix.ini").find("\"Distance\" = 7.0"), std::string::npos)
        << "the variant is never written";
}

// With the main file and its backup gone, only the renamed file is left to read. A load from it
// adds the vehicle's length to the receiver's forward offset: 1.0 + 3.0 = 4.0. Files read under
// the usual names do not get this shift, so the same contents give a different offset here.
TEST_F(SettingsFiles, TheLastFallbackMovesEachVehiclesReceiverByItsLength) {
    system->LoadSettings();
    VehicleSetup& vehicle = guide->Data().CurrentVehicle()->Setup();
    vehicle.GPSOffset.y = 1.0;
    vehicle.Length = 3.0;
    ASSERT_TRUE(system->SaveSettings(false));
    std::filesystem::rename(File("Ordanix.ini"), File("Delmaro.ini"));
    std::filesystem::remove(File("Ordanix_Backup.ini"));
    Unmake();
    Make();
    system->LoadSettings();
    EXPECT_DOUBLE_EQ(guide->Data().CurrentVehicle()->Setup().GPSOffset.y, 4.0);
}

TEST_F(SettingsFiles, TheReadFailureLogKeepsItsNewerHalfPastItsLimit) {
    std::string old;
    // The loop stops with the first line that takes the text over the limit, so the log is only
    // just too long when the load adds to it. The running number makes the lines differ.
    for (int i = 0; old.size() <= SystemManager::kReadFailLogLimit; ++i)
        old += "Readfail1: old line " + std::to_string(i) + "\r\n";
    Write("Log/ordanix_file.txt", old);
    system->LoadSettings();
    const std::vector<std::string> lines = Lines("Log/ordanix_file.txt");
    // Measured after the new entries were added, so the shortened log including them must be below
    // the limit.
    EXPECT_LT(std::filesystem::file_size(File("Log/ordanix_file.txt")), SystemManager::kReadFailLogLimit);
    ASSERT_GE(lines.size(), 3u);
    // No settings file exists here, so the load adds three entries, and the first of them is the
    // third line from the end. The shortening must not lose new entries.
    EXPECT_EQ(lines[lines.size() - 3], "Readfail1: " + dir_.string() + "/Ordanix.ini");
    EXPECT_EQ(lines.front().rfind("Readfail1: old line ", 0), 0u) << "cut at a line end";
}

// Two things that the record's own keys do not cover: the bin contents, which the engine needs at
// its start, and a section that is put into the file from outside and has to be carried through a
// load and a save.
TEST_F(SettingsFiles, TheCameraSectionAndTheBinLevelsSurviveALoadAndASave) {
    system->LoadSettings();
    ImplementTypeStatic& implement = *guide->Data().CurrentImplement();
    implement.Applicator.Bins.SetCount(2);
    implement.Applicator.Bins.At(0).State().Content = 120;
    implement.Applicator.Bins.At(1).State().Content = 35;
    ASSERT_TRUE(system->SaveSettings(false));
    // A camera list written by its page.
    std::string main = Main();
    // The section goes in front of "FileType", at the outermost level of the file. The key must be
    // there, as insert() with npos would throw.
    const size_t at = main.find("\"FileType\"");
    main.insert(
        at,
        "\"Video\" {\r\n  {\r\n    \"Title\" = \"Rear\"\r\n    \"Device\" = \"/dev/video0\"\r\n  }\r\n}\r\n");
    Write("Ordanix.ini", main);

    Unmake();
    Make();
    system->LoadSettings();
    // These are the bins of the engine's own implement node, not those of the guidance data set
    // above. The load has to fill them although the engine has not been started.
    BinList& running = guide->Thread().ImplementNode().Applicator.Bins;
    ASSERT_EQ(running.Count(), 2u) << "the engine starts with the levels read";
    EXPECT_DOUBLE_EQ(running.At(0).State().Content, 120);
    EXPECT_DOUBLE_EQ(running.At(1).State().Content, 35);
    ASSERT_TRUE(system->SaveSettings(false));
    // This save writes the file anew, so the camera's line is found only if the load kept the
    // section and the save wrote it back.
    EXPECT_NE(Main().find("\"Device\" = \"/dev/video0\""), std::string::npos);
}
