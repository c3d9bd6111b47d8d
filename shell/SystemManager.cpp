// The system manager itself and its settings files.

#include "SystemManager.h"

#include "GPSFarm.h"
#include "GuideMain.h"
#include "PowerOff.h"
#include "UDBFileText.h"
#include "UPlatform.h"
#include "UShellServices.h"

#include <QComboBox>
#include <QWidget>

#include <cassert>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {
SystemManager* installedSystem = nullptr;
GuideMain* installedGuide = nullptr;

// A settings file that was written whole ends with the format's version item, which the writer puts last.
bool ReadWhole(UItem& tree) {
    if (tree.Count() == 0) return false;
    UItem& last = tree.ChildAt(tree.Count() - 1);
    return last.Name().UpperCase() == UString("FILEVERSION") && !last.GetText().IsEmpty();
}

} // namespace

SystemManager& System() {
    assert(installedSystem != nullptr);
    return *installedSystem;
}

GuideMain& Guide() {
    assert(installedGuide != nullptr);
    return *installedGuide;
}

SystemManager* InstalledSystem() {
    return installedSystem;
}

GuideMain* InstalledGuide() {
    return installedGuide;
}

void InstallSystem(SystemManager* system, GuideMain* guide) {
    installedSystem = system;
    installedGuide = guide;
}

// What the engine and the model ask of the system manager.
class SystemManager::Services : public UShellCalls, public UTrailReleaser {
public:
    explicit Services(SystemManager& owner) : owner_(owner) {}
    void PlaySound(const UString& resource) override { owner_.PlaySound(resource); }
    void RecalculateRunlines() override { owner_.RecalculateRunlines(false); }
    void RefreshMainForm() override { owner_.RefreshMainForm(); }
    void UnloadAllTrails() override { owner_.UnloadAllTrails(); }

private:
    SystemManager& owner_;
};

SystemManager::SystemManager()
    : SystemManagerSetup(&OperatorList()), programFolder_(ProgramDirectory()), dataFolder_(programFolder_),
      services_(std::make_unique<Services>(*this)) {
    // The data folder: "Farm" of "Network.ini" in the program folder, absolute or below the program
    // folder; "\" alone names the root.
    const UString network = programFolder_.ConcatChars("/Network.ini");
    if (FileCanBeOpened(network)) {
        UDBFileText tree(network);
        tree.Load();
        UString farm;
        UDBase::GetString(tree, "Farm", &farm);
        const std::u16string& text = farm.Wide();
        if (text == u"\\" || text == u"/") {
            dataFolder_ = UString();
        } else if (text.size() >= 2 && (text[0] == u'\\' || text[0] == u'/' || text[1] == u':')) {
            dataFolder_ = farm;
        } else if (!text.empty()) {
            dataFolder_ = programFolder_.ConcatChars("/").Concat(farm);
        }
    }
    DataFolder = dataFolder_;
    SystemKind = GetSystemKind();
    UShellServices::SetShellCalls(services_.get());
    UShellServices::SetTrailReleaser(services_.get());
    UShellServices::SetGuidanceStarter([this] { StartGuidance(); });
}

SystemManager::~SystemManager() {
    if (installedGuide != nullptr && installedSystem == this) StopGuidance();
    loadThread_.RequestStop();
    loadThread_.Stop(UThread::DestructorStopMilliseconds);
    UShellServices::SetGuidanceStarter(nullptr);
    UShellServices::SetTrailReleaser(nullptr);
    UShellServices::SetShellCalls(nullptr);
}

UString SystemManager::MainSettingsPath() const {
    return programFolder_.ConcatChars("/Ordanix").Concat(ProfileSuffix).ConcatChars(".ini");
}

UString SystemManager::BackupSettingsPath() const {
    return programFolder_.ConcatChars("/Ordanix_Backup").Concat(ProfileSuffix).ConcatChars(".ini");
}

UString SystemManager::VariantSettingsPath() const {
    return programFolder_.ConcatChars("/Ordanix.ini");
}

UString SystemManager::FallbackSettingsPath() const {
    return programFolder_.ConcatChars("/Delmaro.ini");
}

UString SystemManager::JobSettingsPath() const {
    return programFolder_.ConcatChars("/Job").Concat(ProfileSuffix).ConcatChars(".ini");
}

UString SystemManager::ReadFailLogPath() const {
    const UString folder = LogDirectory();
    return folder.IsEmpty() ? UString() : folder.ConcatChars("/ordanix_file.txt");
}

void SystemManager::LogReadFailure(const char* tag, const UString& name) {
    const UString path = ReadFailLogPath();
    if (path.IsEmpty()) return;
    // Past its limit the log keeps only its newer half, cut at a line end.
    const std::string native = UFile::NativePath(path);
    std::error_code error;
    if (std::filesystem::file_size(native, error) > kReadFailLogLimit && !error) {
        std::ifstream in(native, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t cut = text.size() / 2;
        cut = text.find('\n', cut);
        UFile kept;
        if (kept.Open(path, UFile::ModeWrite | UFile::ModeBinary | UFile::ModeAtomic)) {
            if (cut != std::string::npos)
                kept.WriteBlock(text.data() + cut + 1, static_cast<uint32_t>(text.size() - cut - 1));
            kept.Commit();
        }
    }
    UFile log;
    if (!log.Open(path, UFile::ModeAppend | UFile::ModeText)) return;
    log.WriteChars(tag);
    log.WriteChars(": ");
    log.WriteString(name);
    log.WriteChars("\n");
    log.Commit();
}

void SystemManager::ApplySystemSettings() {
    SystemKind = EmbeddedSystem ? 2 : 0;
    SetSystemKind(SystemKind);
    platform::SetPowerOffEnabled(PowerOffEnable);
}

bool SystemManager::LoadSettings() {
    // The farm list is read again below: the preload must not walk it meanwhile.
    StopLoadThread();
    GuideData& data = Guide().Data();

    // The main file, else its backup, else the variant without the profile: the first that reads whole.
    // A file that opens but does not read whole is kept as the last resort before the fallback.
    struct Candidate {
        UString path;
        const char* tag;
    };
    const Candidate candidates[] = {{MainSettingsPath(), "Readfail1"},
                                    {BackupSettingsPath(), "Readfail2"},
                                    {VariantSettingsPath(), "Readfail3"}};
    std::unique_ptr<UDBFileText> chosen, partial;
    for (const Candidate& candidate : candidates) {
        auto tree = std::make_unique<UDBFileText>(candidate.path);
        const bool opened = tree->Load();
        if (opened && ReadWhole(*tree)) {
            chosen = std::move(tree);
            break;
        }
        LogReadFailure(candidate.tag, candidate.path);
        if (opened && !partial) partial = std::move(tree);
    }
    settingsFileFound_ = chosen != nullptr;
    if (!chosen) chosen = std::move(partial);
    // The last fallback measures the receiver position from another reference point.
    const bool fallback = chosen == nullptr;
    if (fallback) {
        chosen = std::make_unique<UDBFileText>(FallbackSettingsPath());
        chosen->Load();
    }
    LoadFlag = false;
    Read(*chosen);
    ApplySystemSettings();

    UDBFileText job(JobSettingsPath());
    job.Load();
    const bool bases = LoadBaseStations();
    // Without a camera section the list is empty.
    Videos.Serialize(UDBase::SubKey(*chosen, "Video", 0), 0);

    {
        // Should the preload not have stopped, it still never sees the farm tree half read.
        auto farms = data.Farms.Lock();
        data.Serialize(*chosen, 0);
    }
    data.SerializeBins(job, 0);
    // The bins' levels reach the engine's running copy only while its thread is not running; a running
    // engine keeps its own live levels.
    GuideThread& thread = Guide().Thread();
    if (!thread.IsRunning()) {
        BinList& loaded = data.CurrentImplement()->Applicator.Bins;
        BinList& running = thread.ImplementNode().Applicator.Bins;
        running.SetCount(loaded.Count());
        for (uint32_t i = 0; i < loaded.Count(); ++i)
            running.At(i).State() = loaded.At(i).State();
    }
    if (fallback)
        for (uint32_t i = 0; i < data.Vehicles.Count(); ++i) {
            VehicleSetup& vehicle = data.Vehicles.At(i).Setup();
            vehicle.GPSOffset.y += vehicle.Length;
        }

    settingsLoaded_ = true;
    loadThread_.SetFarms(&data.Farms);
    loadThread_.SetPriority(-2);
    if (!loadThread_.IsRunning()) loadThread_.Begin();
    RecalculateRunlines(true);
    Guide().RequestSettingsReload(true);
    return settingsFileFound_ && bases;
}

bool SystemManager::SaveSettings(bool handOver) {
    if (!settingsLoaded_) return false;
    GuideData& data = Guide().Data();
    UDBFileText main(MainSettingsPath());
    UDBFileText job(JobSettingsPath());
    TouchDisable = data.Interface.Setup->TouchDisabled;
    Write(main);
    if (Videos.Count() > 0) Videos.Serialize(UDBase::OpenKey(main, UString("Video")), 1);
    {
        auto farms = data.Farms.Lock();
        data.Serialize(main, 1);
    }
    data.SerializeBins(job, 1);
    if (handOver) Guide().RequestSettingsReload(true);

    // The backup is a copy of a main file that was written whole, never of one that failed.
    const bool written = main.Save();
    if (written) {
        UDBFileText backup(BackupSettingsPath());
        backup.SetValue(main);
        backup.Save();
    }
    job.Save();
    return written;
}

bool SystemManager::LoadBaseStations() {
    return Guide().Data().LoadBaseStations();
}

bool SystemManager::SaveBaseStations() {
    return Guide().Data().SaveBaseStations();
}

void SystemManager::SaveFarmList() {
    GPSFarmList& farms = Guide().Data().Farms;
    auto lock = farms.Lock();
    farms.Save();
}

bool SystemManager::SimulateMode() const {
    return ::SimulateMode.load();
}

UString SystemManager::NetworkId() const {
    const UString prefix("_Map");
    if (ProfileSuffix.Left(static_cast<uint16_t>(prefix.Length())) == prefix)
        return ProfileSuffix.Rest(static_cast<uint16_t>(prefix.Length()));
    return ProfileSuffix;
}

UString SystemManager::Translate(const UString& english) {
    return UShellServices::Translate(english);
}

UString SystemManager::TranslateText(const UString& text) {
    return UShellServices::TranslateText(text);
}

void CycleComboBox(QComboBox* box) {
    if (box->count() > 0) box->setCurrentIndex((box->currentIndex() + 1) % box->count());
}

bool SetControlVisible(QWidget* control, bool visible) {
    control->setVisible(visible);
    return true;
}
