/*
 * Checks the PC page from its rating helpers up to whole button sequences. The fixture replaces
 * what the page reads from the machine, namely power supplies, mounts and drive labels, with files
 * and strings under a temporary folder, and replaces program launching with a recorder. A test
 * then changes guide or system data, opens a page or clicks a button, and reads the labels, the
 * page on top or the recorded calls. Several replacements are process-wide, so they are put back
 * before the next test starts.
 */
#include "setup/PageProgramFolder.h"
#include "shell/ShellForms.h"

#include "FarmCopy.h"
#include "Operatorpage.h"
#include "PcpageStatus.h"
#include "PowerOff.h"
#include "ProgramSetup.h"
#include "RemovableDrives.h"
#include "SysfsTree.h"
#include "UPlatform.h"
#include "Utf8.h"
#include "transport/TransportSelection.h"

#include <QComboBox>
#include <QDir>
#include <QDesktopServices>
#include <QTextEdit>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A limit belongs to the band above it: 10.69 is still Very Low, 10.7 is already Low. Below 10.0,
// negative readings included, the rating is Critical, and from 14.0 it is High in the same red.
TEST(PcStatus, VoltageRatingsAtTheirEdges) {
    const struct {
        double volts;
        const char* text;
        uint32_t colour;
    } cases[] = {
        {9.99, "Critical", PcStatus::kRed}, {10.0, "Very Low", PcStatus::kPurple}, {10.69, "Very Low", PcStatus::kPurple},
        {10.7, "Low", PcStatus::kYellow},   {11.29, "Low", PcStatus::kYellow},    {11.3, "Good", PcStatus::kGreen},
        {13.99, "Good", PcStatus::kGreen},  {14.0, "High", PcStatus::kRed},       {-1.0, "Critical", PcStatus::kRed},
    };
    for (const auto& c : cases) {
        const PcStatus::Rated rated = PcStatus::VoltageRating(c.volts);
        EXPECT_STREQ(rated.Text, c.text) << c.volts;
        EXPECT_EQ(rated.Colour, c.colour) << c.volts;
    }
}

// The flag is compared as a whole value, not bit by bit: 9 is 8 + 1, yet it reads Unknown and not
// Charging. ColourKept is set just for the Unknown cases.
TEST(PcStatus, BatteryFlagsByTheirExactValuesAndTheChargeAtMostAHundred) {
    const struct {
        uint8_t flag;
        const char* text;
        bool kept;
    } cases[] = {{1, "High", false},     {2, "Low", false},     {4, "Critical", false}, {8, "Charging", false},
                 {9, "Unknown", true},   {0, "Unknown", true},  {128, "Unknown", true}, {255, "Unknown", true}};
    for (const auto& c : cases) {
        EXPECT_STREQ(PcStatus::BatteryState(c.flag).Text, c.text) << int(c.flag);
        EXPECT_EQ(PcStatus::BatteryState(c.flag).ColourKept, c.kept) << int(c.flag);
    }
    // 255 is capped to 100. Numbers are padded to a fixed width, so 7 becomes "  7 %" and 9.0
    // becomes " 9.0V", in line with "12.6V".
    EXPECT_EQ(PcStatus::ChargeText(255), "100 %");
    EXPECT_EQ(PcStatus::ChargeText(100), "100 %");
    EXPECT_EQ(PcStatus::ChargeText(7), "  7 %");
    EXPECT_EQ(PcStatus::VoltsText(12.64), "12.6V");
    EXPECT_EQ(PcStatus::VoltsText(9.0), " 9.0V");
}

TEST(ProgramSetup, AddressesMustBeHttpsWithAHost) {
    for (const char* good : {"https://carrier.example/prepaid", "HTTPS://carrier.example"})
        EXPECT_TRUE(IsSecureAddress(UString(good))) << good;
    for (const char* bad : {"", "http://carrier.example", "https://", "https:///etc/passwd", "file:///etc/passwd",
                            "https://x.example/a b", "javascript:alert(1)", "https://@evil"})
        EXPECT_FALSE(IsSecureAddress(UString(bad))) << bad;
}

// Keeps the argument list of each launch, program path first, and reports success without starting
// a process. The second parameter is ignored.
class RecordingLauncher : public platform::ProgramLauncher {
public:
    bool Launch(const std::vector<std::string>& arguments, const std::string*) override {
        launched.push_back(arguments);
        return true;
    }
    std::vector<std::vector<std::string>> launched;
};

// Counts the requests and reports success, so the machine running the tests stays on.
class RecordingPowerOff : public platform::PowerOff {
public:
    bool PowerOffNow() override {
        ++calls;
        return true;
    }
    int calls = 0;
};

// Takes the addresses the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, "Open", so it has to stay a slot taking a QUrl. The
    // moc include at the end of the file supplies the code for that.
    void Open(const QUrl& url) { opened.push_back(url); }
};

// The order of the bases matters: the folder, clock and sleeper are built before ShellForms and,
// as bases are destroyed in reverse, are still there while the forms are taken down.
class PcPageTest : public PageProgramFolder, public ShellForms {
protected:
    PcPageTest() {
        // Installed before Start(), so the forms never see the real launcher. The destructor puts
        // the previous one back, because this member is gone after the test.
        previousLauncher_ = platform::SetProgramLauncher(&launcher);
        Start();
        // A new installation: nothing to load, the defaults in place.
        system.LoadSettings();
        // Discharging while the mains are online, with a level but no "capacity" entry: the status
        // test relies on this mix.
        sysfs.AddPowerSupply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity_level", "Low"}});
        sysfs.AddPowerSupply("AC", {{"type", "Mains"}, {"online", "1"}});
        PCForm->SetPowerSupplyRoot(sysfs.PowerSupplyRoot());
        // The sources are put together again on each call, so a test can change mounts or add a
        // stick and see it the next time the copy page opens.
        PCForm->SetDriveLister([this] {
            platform::DriveSources sources;
            sources.BlockFolder = sysfs.BlockFolder();
            sources.LabelFolder = sysfs.LabelFolder();
            sources.Mounts = mounts;
            return platform::ListRemovableDrives(sources);
        });
    }
    ~PcPageTest() override {
        platform::SetProgramLauncher(previousLauncher_);
        // The transport choice is static state. Without this, the test that selects the built-in
        // controller would change the panels in later tests.
        CAN::TransportSelection::Clear();
    }

    // Gives names instead of pointers, so a failed comparison is readable. A page without a
    // PageControl is the run screen, and "(none)" means there is no page.
    QString Top() const {
        const UDisplayPage* top = system.CurrentPage();
        if (top == nullptr) return "(none)";
        return top->PageControl != nullptr ? top->PageControl->objectName() : "(run screen)";
    }
    // A stick mounted at a folder of the test, with its label.
    fs::path AddStick(const std::string& device, const std::string& label) {
        // The folder has to exist, because a mount whose folder is missing is not offered.
        const fs::path point = root / ("media-" + device);
        fs::create_directories(point);
        sysfs.AddDisk(device, true, true, {device + "1"});
        sysfs.AddLabel(label, device + "1");
        // One line in the layout of the Linux mount table. For "sdb" it reads "/dev/sdb1
        // <root>/media-sdb vfat rw 0 0".
        mounts += "/dev/" + device + "1 " + point.string() + " vfat rw 0 0\n";
        return point;
    }
    std::string Executable(const char* name) {
        const fs::path file = root / name;
        std::ofstream(file) << "#!/bin/sh\n";
        // The execute bits make the file count as an installed program. The script itself is not
        // run, since the launcher just records.
        chmod(file.c_str(), 0755);
        return file.string();
    }

    RecordingLauncher launcher;
    SysfsTree sysfs;
    // Starts with the root file system alone, so no stick is offered until a test adds one.
    std::string mounts = "/dev/sda1 / ext4 rw 0 0\n";

private:
    platform::ProgramLauncher* previousLauncher_ = nullptr;
};

TEST_F(PcPageTest, StatusShowsSuppliesBatteryAndMemory) {
    // A reference to the live link state: values set through it later reach the page at its next
    // update.
    PCManagerState& link = *guide.Data().Interface.State;
    link.SupplyVoltage1 = 12.64;
    // Exactly on a limit, so it must rate Low and not Very Low.
    link.SupplyVoltage2 = 10.7;
    link.LinkOpen = true;
    PCForm->ShowPage(0);
    ASSERT_EQ(Top(), "Panel");
    EXPECT_EQ(PCForm->VoltLabel->text(), "12.6V");
    EXPECT_EQ(PCForm->PowerLabel->text(), "Good");
    EXPECT_EQ(PCForm->PowerPCLabel->text(), "Vehicle");
    EXPECT_FALSE(PCForm->PowerPCImage->isHidden());
    EXPECT_EQ(PCForm->PowerPCBatteryLabel->text(), "Low");
    EXPECT_EQ(PCForm->PowerPCBatteryLabel->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    // No charge reported reads as a full one.
    EXPECT_EQ(PCForm->PowerPCBatteryPercentLabel->text(), "100 %");
    EXPECT_EQ(PCForm->PowerIMVoltLabel->text(), "10.7V");
    EXPECT_EQ(PCForm->PowerIMPowerLabel->text(), "Low");
    EXPECT_EQ(PCForm->PowerIMLabel->text(), "Vehicle");
    EXPECT_TRUE(PCForm->LabelMem->text().endsWith(" MB"));
    EXPECT_FALSE(PCForm->PowerPanel->isHidden());

    // Off the mains, on a charging battery.
    SysfsTree unplugged;
    // The second tree has the mains offline and a real charge, so both the source label and the
    // percentage have to change.
    unplugged.AddPowerSupply("AC", {{"type", "Mains"}, {"online", "0"}});
    unplugged.AddPowerSupply("BAT1", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "64"}});
    PCForm->SetPowerSupplyRoot(unplugged.PowerSupplyRoot());
    // 9.5 V against 12.0 V on the second supply reads as Internal Battery, where 12.64 V against
    // 10.7 V read as Vehicle.
    link.SupplyVoltage1 = 9.5;
    link.SupplyVoltage2 = 12.0;
    // The page is still shown, so this rereads the supplies and the link without opening it again.
    PCForm->UpdateDisplay();
    EXPECT_EQ(PCForm->PowerPCLabel->text(), "Internal Battery");
    EXPECT_TRUE(PCForm->PowerPCImage->isHidden());
    EXPECT_EQ(PCForm->PowerPCBatteryLabel->text(), "Charging");
    EXPECT_EQ(PCForm->PowerPCBatteryPercentLabel->text(), " 64 %");
    EXPECT_EQ(PCForm->PowerLabel->text(), "Critical");
    EXPECT_EQ(PCForm->PowerIMLabel->text(), "Internal Battery");
    EXPECT_TRUE(PCForm->PowerVehicleImage->isHidden());
}

TEST_F(PcPageTest, PanelsFollowTheCanTransport) {
    PCManagerState& link = *guide.Data().Interface.State;
    link.SupplyVoltage1 = 12.0;
    link.LinkOpen = false;
    PCForm->ShowPage(0);
    // The interface module carries the bus.
    EXPECT_FALSE(PCForm->PowerExtPanel->isHidden());
    EXPECT_TRUE(PCForm->CAN1Label->isHidden());
    EXPECT_EQ(PCForm->CANBUSLabel->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(PCForm->PowerVehicleImage->isHidden());
    EXPECT_EQ(PCForm->PowerTractorVoltLabel->text(), "12.0V");

    // The built-in controller: the module's panel goes, even with a module on its link.
    CAN::TransportSelection::SelectBuiltIn([](const std::string&) { return -1; });
    link.LinkOpen = true;
    PCForm->UpdateDisplay();
    EXPECT_TRUE(PCForm->PowerExtPanel->isHidden());
    EXPECT_FALSE(PCForm->CAN1Label->isHidden());
    EXPECT_EQ(PCForm->CAN1Label->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    for (QLabel* label : {PCForm->PowerTractorVoltLabel, PCForm->PowerIMVoltLabel, PCForm->PowerIMPowerLabel,
                          PCForm->PowerIMLabel})
        EXPECT_EQ(label->text(), "N/A") << label->objectName().toStdString();
    // The rating beside an "N/A" voltage is empty, so no old "Good" or "Low" stays next to it.
    EXPECT_EQ(PCForm->PowerTractorPowerLabel->text(), "");
    EXPECT_TRUE(PCForm->PowerVehicleImage->isHidden());

    // The status is refreshed only while the page is shown.
    system.Back();
    // Would show as "15.0V" if the hidden page were still refreshed.
    link.SupplyVoltage1 = 15.0;
    PCForm->UpdateDisplay();
    EXPECT_EQ(PCForm->VoltLabel->text(), "12.0V");
}

TEST_F(PcPageTest, CopyPageListsTheMountedSticks) {
    // Device labels write a blank as \x20. The list has to show it decoded, as "FIELD DATA".
    const fs::path e = AddStick("sdb", "FIELD\\x20DATA");
    const fs::path f = AddStick("sdc", "SPARE");
    // A stick that is listed but not there, and a fixed disk, are not offered.
    mounts += "/dev/sdd1 " + (root / "gone").string() + " vfat rw 0 0\n";
    sysfs.AddDisk("sdd", true, true, {"sdd1"});
    // Nor the stick the program runs from.
    mounts += "/dev/sde1 " + root.string() + " vfat rw 0 0\n";
    // This one is removable and its folder exists. It drops out because root is where the
    // executable path override places the program.
    sysfs.AddDisk("sde", true, true, {"sde1"});
    mounts += "/dev/sda2 " + (root / "media-fixed").string() + " ext4 rw 0 0\n";
    fs::create_directories(root / "media-fixed");
    PCForm->CopyButtonClick(nullptr);
    ASSERT_EQ(Top(), "CopyPanel");
    // Five mounts besides the root file system, two offered: sdd1 has no folder, sde1 holds the
    // program and sda2 was not added as removable.
    ASSERT_EQ(PCForm->DiskCombo->count(), 2);
    EXPECT_EQ(PCForm->DiskCombo->itemText(0).toStdString(), e.string() + " FIELD DATA");
    EXPECT_EQ(PCForm->DiskCombo->itemText(1).toStdString(), f.string() + " SPARE");
    EXPECT_EQ(PCForm->DiskCombo->currentIndex(), 0);
    EXPECT_FALSE(PCForm->DiskCombo->isEditable());
    EXPECT_FALSE(PCForm->DiskCopyToButton->isHidden());
    EXPECT_FALSE(PCForm->DiskCopyFromButton->isHidden());
    system.Back();

    // Replaces the whole table, so the sticks are no longer mounted although their disks are still
    // in the sysfs tree.
    mounts = "/dev/sda1 / ext4 rw 0 0\n";
    PCForm->CopyButtonClick(nullptr);
    EXPECT_EQ(PCForm->DiskCombo->count(), 0);
    // A combo box without items can show a text only through its edit field, so the empty list
    // turns editable and the filled one does not.
    EXPECT_TRUE(PCForm->DiskCombo->isEditable());
    EXPECT_EQ(PCForm->DiskCombo->currentText(), "No Available Disks");
    EXPECT_TRUE(PCForm->DiskCopyToButton->isHidden());
    EXPECT_TRUE(PCForm->DiskCopyFromButton->isHidden());
}

TEST_F(PcPageTest, CopiesToAndFromTheStick) {
    // The whole round trip runs in the temporary folder: the farm files are in root/Farm and the
    // stick's copy in media-sdb/Farm.
    const fs::path stick = AddStick("sdb", "STICK");
    const fs::path farm = root / "Farm";
    fs::create_directories(farm / "Home");
    std::ofstream(farm / "Farm.ini", std::ios::binary) << "\"Farm\" = \"Home\"\r\n";
    PCForm->CopyButtonClick(nullptr);
    PCForm->DiskCopyToButtonClick(nullptr);
    EXPECT_EQ(PCForm->NotifyLabel->text(), "Farm files successfully copied to USB disk");
    EXPECT_TRUE(fs::exists(stick / "Farm/Farm.ini"));
    // Home is empty, so this also shows that folders without files are copied.
    EXPECT_TRUE(fs::is_directory(stick / "Farm/Home"));
    Press(Replacement(PCForm->BitBtn13));
    ASSERT_EQ(Top(), "CopyPanel");

    // A bad name on the stick: nothing changes, and the message says so.
    fs::create_directories(stick / "Farm/Bad|Name");
    PCForm->DiskCopyFromButtonClick(nullptr);
    EXPECT_TRUE(PCForm->NotifyLabel->text().startsWith("Unable to copy files from USB disk"));
    EXPECT_TRUE(PCForm->NotifyLabel->text().contains("Bad|Name"));
    // The refused copy must leave no staged folder behind, not even a partial one.
    EXPECT_FALSE(fs::exists(FarmCopy::StagedFolder(farm.string())));
    Press(Replacement(PCForm->BitBtn13));

    fs::remove_all(stick / "Farm/Bad|Name");
    fs::create_directories(stick / "Farm/Hill");
    PCForm->DiskCopyFromButtonClick(nullptr);
    EXPECT_EQ(PCForm->NotifyLabel->text(),
              "Farm files successfully copied from USB disk - Ordanix must now be restarted");
    // Files from the stick go to a staged folder and not into the farm folder in use, so Hill is
    // there and not yet in Farm. This is why the message asks for a restart.
    EXPECT_TRUE(fs::is_directory(fs::path(FarmCopy::StagedFolder(farm.string())) / "Hill"));
    EXPECT_FALSE(fs::exists(farm / "Hill"));
    // The finished copy alone does not request the restart; accepting the message does.
    EXPECT_FALSE(system.RestartRequested());
    Press(Replacement(PCForm->NotifyAcceptButton));
    EXPECT_TRUE(system.RestartRequested());
}

TEST_F(PcPageTest, ProgramsStartOnlyAsConfigured) {
    ProgramSetup& programs = system.Programs;
    // Nothing set up: a message, and nothing starts.
    PCForm->CalculatorButtonClick(nullptr);
    EXPECT_EQ(Top(), "NotifyPanel");
    EXPECT_TRUE(PCForm->NotifyLabel->text().contains("no program is set up"));
    Press(Replacement(PCForm->BitBtn13));
    // A bare name would be looked up on the search path; it counts as not set up.
    programs.Calculator.Path = UString("galculator");
    PCForm->CalculatorButtonClick(nullptr);
    EXPECT_TRUE(PCForm->NotifyLabel->text().contains("no program is set up"));
    Press(Replacement(PCForm->BitBtn13));
    // A full path without a file behind it gives a different message from a path that is not set
    // up.
    programs.RemoteSupport.Path = UString((root / "missing").c_str());
    PCForm->SupportQuintoreloButtonClick(nullptr);
    EXPECT_TRUE(PCForm->NotifyLabel->text().contains("not installed"));
    Press(Replacement(PCForm->BitBtn13));
    EXPECT_TRUE(launcher.launched.empty());

    const std::string support = Executable("support");
    const std::string files = Executable("files");
    const std::string calculator = Executable("calculator");
    programs.RemoteSupport.Path = UString(support.c_str());
    // Blanks and a semicolon in one argument: it must arrive as a single element, which shows that
    // no shell splits or interprets it.
    programs.RemoteSupport.Arguments = {UString("--unattended"), UString("a b; rm -rf /")};
    programs.FileManager.Path = UString(files.c_str());
    programs.FileManager.Arguments = {UString("--new-window")};
    programs.Calculator.Path = UString(calculator.c_str());
    PCForm->SupportQuintoreloButtonClick(nullptr);
    PCForm->FileManagerButtonClick(nullptr);
    PCForm->CalculatorButtonClick(nullptr);
    // The file manager gets the program folder added after its configured arguments. The
    // calculator's list holds just its path.
    const std::vector<std::vector<std::string>> expected = {
        {support, "--unattended", "a b; rm -rf /"},
        {files, "--new-window", platform::ToUtf8(system.ProgramFolder().Wide())},
        {calculator},
    };
    EXPECT_EQ(launcher.launched, expected);
    // A successful start shows no message, so the run screen stays on top.
    EXPECT_EQ(Top(), "(run screen)");
    // Nothing was written beside the program.
    EXPECT_FALSE(fs::exists(root / "quintorelo.exe"));
}

TEST_F(PcPageTest, ProgramsAreKeptInTheSettings) {
    ProgramSetup& programs = system.Programs;
    programs.RemoteSupport.Path = UString("/opt/support/bin/support");
    programs.RemoteSupport.Arguments = {UString("--id"), UString("with blanks; and && a semicolon")};
    programs.Calculator.Path = UString("/usr/bin/galculator");
    programs.DataUsageAddress = UString("https://carrier.example/prepaid");
    ASSERT_TRUE(system.SaveSettings(false));
    // programs refers to system.Programs, so this empties the live set-up. What is compared below
    // can then come only from the saved file.
    programs = ProgramSetup();
    system.LoadSettings();
    EXPECT_EQ(programs.RemoteSupport.Path, UString("/opt/support/bin/support"));
    // The argument list must come back with the same two elements; the blanks and the semicolon
    // must not split the second.
    EXPECT_EQ(programs.RemoteSupport.Arguments,
              (std::vector<UString>{UString("--id"), UString("with blanks; and && a semicolon")}));
    EXPECT_EQ(programs.Calculator.Path, UString("/usr/bin/galculator"));
    EXPECT_TRUE(programs.Calculator.Arguments.empty());
    // A program that was not set up stays empty after loading, so its button still reports it as
    // missing.
    EXPECT_TRUE(programs.FileManager.Path.IsEmpty());
    EXPECT_EQ(programs.DataUsageAddress, UString("https://carrier.example/prepaid"));
}

TEST_F(PcPageTest, PagesAsTheOperatorSeesThem) {
    // The pictures go below the working directory. They are for looking at: the test checks that
    // they are saved, not what they show.
    QDir().mkpath("screenshots");
    PCManagerState& link = *guide.Data().Interface.State;
    link.SupplyVoltage1 = 12.6;
    link.SupplyVoltage2 = 12.1;
    link.LinkOpen = true;
    system.Operators.At(0).Title = UString("Anna");
    const auto shot = [](const char* name) {
        // Lets pending layout and paint events run first, or the picture could show the page half
        // updated.
        QCoreApplication::processEvents();
        EXPECT_TRUE(MainForm->grab().save(QString("screenshots/pc-%1.png").arg(name)));
    };
    PCForm->ShowPage(1);
    shot("conditions");
    PCForm->ShowPage(2);
    shot("quick-setup");
    PCForm->ShowPage(0);
    shot("status");
    AddStick("sdb", "FIELD\\x20DATA");
    PCForm->CopyButtonClick(nullptr);
    shot("copy");
}

TEST_F(PcPageTest, DataUsageOpensOnlyAnHttpsAddress) {
    UrlRecorder recorder;
    // Handlers for http and file are set too, so an address let through by mistake would be
    // recorded and counted below instead of reaching the desktop.
    QDesktopServices::setUrlHandler("https", &recorder, "Open");
    QDesktopServices::setUrlHandler("http", &recorder, "Open");
    QDesktopServices::setUrlHandler("file", &recorder, "Open");
    for (const char* refused : {"http://carrier.example/prepaid", "file:///etc/passwd", "https://"}) {
        system.Programs.DataUsageAddress = UString(refused);
        PCForm->SupportUsageButtonClick(nullptr);
        EXPECT_TRUE(PCForm->NotifyLabel->text().contains("https")) << refused;
        Press(Replacement(PCForm->BitBtn13));
    }
    system.Programs.DataUsageAddress = UString("https://carrier.example/prepaid?line=1");
    PCForm->SupportUsageButtonClick(nullptr);
    // Taken off before the ASSERT, which leaves the test on failure. recorder is a local and must
    // not stay registered after it.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0], QUrl("https://carrier.example/prepaid?line=1"));
    EXPECT_TRUE(launcher.launched.empty());
}

TEST_F(PcPageTest, SimulateAsksAndIsRefusedWhileSteeringIsEngaged) {
    // Starts from normal mode, so the simulate button is visible and the later change can be seen.
    modes.Simulate(false);
    PCForm->ShowPage(0);
    EXPECT_FALSE(Replacement(PCForm->SimulateButton)->isHidden());
    // Shared by both refusals, so it clears both engaged flags whichever one was set. A failed
    // ASSERT in here leaves the lambda only, not the test.
    const auto refusalShown = [this] {
        // The refusal waits behind the disengage question.
        EXPECT_EQ(MainForm->BottomBar, MainForm->DisengageMenu);
        guide.Data().VehicleEngaged = guide.Data().ImplementEngaged = false;
        Press(Replacement(MainForm->DisengageAcceptButton));
        ASSERT_EQ(Top(), "NotifyPanel");
        EXPECT_TRUE(PCForm->NotifyLabel->text().contains("Disengage"));
        EXPECT_EQ(MainForm->BottomBar, PCForm->CopyMenu);
        Press(Replacement(PCForm->BitBtn13));
        EXPECT_FALSE(system.SimulateMode());
    };
    guide.Data().VehicleEngaged = true;
    PCForm->SimulateButtonClick(nullptr);
    refusalShown();

    // Asked first; Cancel leaves everything as it was.
    PCForm->SimulateButtonClick(nullptr);
    EXPECT_EQ(MainForm->BottomBar, PCForm->NotifyMenu);
    Press(Replacement(PCForm->NotifyCancelButton));
    EXPECT_FALSE(system.SimulateMode());
    EXPECT_EQ(Top(), "Panel");

    // Steering engaged while the question was shown: refused on Accept.
    PCForm->SimulateButtonClick(nullptr);
    guide.Data().ImplementEngaged = true;
    // The click had passed the check. Accept has to check again, since steering can be engaged
    // while the question is open.
    Press(Replacement(PCForm->NotifyAcceptButton));
    refusalShown();

    PCForm->SimulateButtonClick(nullptr);
    Press(Replacement(PCForm->NotifyAcceptButton));
    EXPECT_TRUE(system.SimulateMode());
    // Accepting also starts the guidance thread.
    EXPECT_TRUE(guide.Thread().IsRunning());
    EXPECT_TRUE(Replacement(PCForm->SimulateButton)->isHidden());
    EXPECT_EQ(MainForm->height(), 580);
    // Stops the running thread before the fixture takes down the objects it works with.
    system.StopGuidance();
}

TEST_F(PcPageTest, PowerOffAsksThenSetsTheRequestAndCloses) {
    PCForm->ShowPage(0);
    Press(Replacement(PCForm->PowerButton));
    ASSERT_EQ(Top(), "PowerOkPanel");
    Press(Replacement(PCForm->CancelShutdownButton));
    EXPECT_EQ(Top(), "Panel");
    // Cancel must leave the request unset, or closing the window later would switch the machine
    // off.
    EXPECT_FALSE(MainForm->PowerOffOnClose);

    RecordingPowerOff powerOff;
    // The handler and the enabled flag are process-wide. Both old values are kept and restored at
    // the end, as powerOff is a local.
    platform::PowerOff* previous = platform::SetPowerOff(&powerOff);
    const bool enabled = platform::PowerOffEnabled();
    platform::SetPowerOffEnabled(true);
    Press(Replacement(PCForm->PowerButton));
    Press(Replacement(PCForm->AcceptShutdownButton));
    EXPECT_TRUE(MainForm->PowerOffOnClose);
    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_EQ(powerOff.calls, 0) << "the machine goes off only once the window is gone";
    // Closing has merely hidden the window and left the request set. Deleting the form is what
    // triggers the single call.
    delete MainForm;
    // MainForm is a global, so it must not keep pointing at the deleted window when the fixture is
    // taken down.
    MainForm = nullptr;
    EXPECT_EQ(powerOff.calls, 1);
    platform::SetPowerOffEnabled(enabled);
    platform::SetPowerOff(previous);
}

TEST_F(PcPageTest, ConditionsKeysAndFirstStart) {
    PCForm->ShowPage(1);
    ASSERT_EQ(Top(), "StartupPanel");
    // Keys other than the three do nothing.
    QTest::keyClick(PCForm->StartupEdit, Qt::Key_7);
    QTest::keyClick(PCForm->StartupEdit, Qt::Key_A);
    EXPECT_EQ(Top(), "StartupPanel");
    // The first start depends on this: no settings were found, and no file exists that an earlier
    // step could have written.
    ASSERT_FALSE(system.SettingsFileFound());
    const std::string settings = platform::ToUtf8(system.MainSettingsPath().Wide());
    ASSERT_FALSE(fs::exists(settings));
    // Key 3 acts as Accept. With no settings found, it saves them and goes on to the quick set-up.
    QTest::keyClick(PCForm->StartupEdit, Qt::Key_3);
    // A new installation: the settings are saved and the quick set-up follows over the run screen.
    EXPECT_TRUE(fs::exists(settings));
    ASSERT_EQ(Top(), "QuickSetupPanel");
    Press(Replacement(PCForm->BitBtn15));
    EXPECT_EQ(Top(), "(run screen)");
    // The start entry and the run screen's.
    EXPECT_EQ(system.PageCount(), 2u);

    // Once the settings were found, Accept goes straight to the run screen.
    system.LoadSettings();
    ASSERT_TRUE(system.SettingsFileFound());
    PCForm->ShowPage(1);
    Press(Replacement(PCForm->StartupAcceptButton));
    EXPECT_EQ(Top(), "(run screen)");

    PCForm->ShowPage(1);
    // Shown first, because the check after key 1 would also pass on a window that had never been
    // visible.
    MainForm->show();
    QTest::keyClick(PCForm->StartupEdit, Qt::Key_1);
    EXPECT_FALSE(MainForm->isVisible());
}

TEST_F(PcPageTest, OperatorChoiceSetsTheCurrentOperator) {
    FrameList<OperatorType>& operators = system.Operators;
    // With no operators, the combo box is made editable to hold "None defined" and disabled so
    // nobody can type in it.
    operators.SetCount(0);
    PCForm->ShowPage(1);
    EXPECT_TRUE(PCForm->OperatorCombo->isEditable());
    EXPECT_FALSE(PCForm->OperatorCombo->isEnabled());
    EXPECT_EQ(PCForm->OperatorCombo->currentText(), "None defined");
    system.Back();

    // At() extends the list when needed: after SetCount(0), writing entries 0 and 1 leaves two
    // operators.
    operators.At(0).Title = UString("Anna");
    operators.At(1).Title = UString("Boris");
    // The second operator is current, so a list that wrongly selected its first item while being
    // filled would show up as index 0.
    operators.SetCurrentIndex(1);
    PCForm->ShowPage(1);
    ASSERT_EQ(PCForm->OperatorCombo->count(), 2);
    EXPECT_FALSE(PCForm->OperatorCombo->isEditable());
    EXPECT_TRUE(PCForm->OperatorCombo->isEnabled());
    EXPECT_EQ(PCForm->OperatorCombo->currentText(), "Boris");
    // Filling the list chose nothing and saved nothing.
    EXPECT_EQ(operators.CurrentIndex(), 1);
    const std::string settings = platform::ToUtf8(system.MainSettingsPath().Wide());
    EXPECT_FALSE(fs::exists(settings));
    // A choice made in the list takes effect at once and writes the settings file, with no Accept
    // needed.
    PCForm->OperatorCombo->setCurrentIndex(0);
    EXPECT_EQ(operators.CurrentIndex(), 0);
    EXPECT_TRUE(fs::exists(settings));

    // Back from adding an operator, the list shows the new one.
    OperatorForm = new TOperatorForm;
    OperatorForm->InitPage();
    Press(Replacement(PCForm->OperatorAddButton));
    EXPECT_NE(Top(), "StartupPanel");
    // OperatorPaint is visible while the operator is being added and hidden again on return.
    EXPECT_FALSE(PCForm->OperatorPaint->isHidden());
    operators.At(2).Title = UString("Chen");
    // Goes back one page at a time, however many the operator form opened. The page count ends the
    // loop if the start page is not found, and the ASSERT below then reports it.
    while (Top() != "StartupPanel" && system.PageCount() > 1)
        system.Back();
    ASSERT_EQ(Top(), "StartupPanel");
    EXPECT_TRUE(PCForm->OperatorPaint->isHidden());
    // The third entry was added while the page was covered, so the list must be filled again on
    // return.
    ASSERT_EQ(PCForm->OperatorCombo->count(), 3);
    EXPECT_EQ(PCForm->OperatorCombo->itemText(2), "Chen");
    delete OperatorForm;
    // OperatorForm is a global; cleared so later code does not find a deleted form.
    OperatorForm = nullptr;
}

} // namespace

#include "Pcpage_test.moc"
