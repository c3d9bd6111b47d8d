#pragma once

// The shell's one global service object: the stored system settings (the record it derives from), the
// settings files, the page stack and the page services, the record-point decision, the field preload
// and the start and stop of the guidance engine. GUI thread only, unless a member says otherwise.
//
// The engine and the model reach the parts they need (translation, the wait message, sounds, the runline
// recalculation, the trail release) through UShellServices, which the system manager installs.

#include "RecordDecision.h"
#include "SystemManagerSetup.h"
#include "UArray.h"
#include "UDisplayPanel.h"
#include "VideoStream.h"
#include "UFile.h"
#include "UString.h"
#include "UThread.h"
#include "UVector.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QWidget;
class QPixmap;
class TBitBtn;
class TRGButton;
class TMainForm;
class GuideMain;
class GPSFarmList;
class SoundPlayer;

// What a bottom bar does with the hot-key codes; true when it took the code.
using HotKeyHandler = std::function<bool(int code)>;

// One entry of the page stack: the page shown in the main panel (none: the run screen), the bottom bar,
// the GUI-layer menu (never set by the stack), two layout integers and the layout flag.
struct UDisplayPage {
    QWidget* PageControl = nullptr;
    QWidget* BottomBar = nullptr;
    void* GuiMenu = nullptr;
    int32_t A = 0;
    int32_t B = 0;
    uint8_t Flag = 0;
    HotKeyHandler HotKeys;
};

// Loads every field of every farm but the current one, after each settings load, at the lowest
// priority. The farm list keeps the thread and the GUI thread apart with its own lock.
class SystemManagerLoadThread : public UThread {
public:
    explicit SystemManagerLoadThread(GPSFarmList* farms = nullptr) : farms_(farms) {}
    ~SystemManagerLoadThread() override;
    void SetFarms(GPSFarmList* farms) { farms_ = farms; }
    // Starts a preload from progress 0; false when one still runs.
    bool Begin();
    // 0..1; the GUI thread polls it.
    double Progress() const { return progress_.load(); }

protected:
    bool Run() override;
    bool OnStop() override;

private:
    GPSFarmList* farms_;
    std::atomic<double> progress_{0.0};
    std::atomic<bool> stop_{false};
};

class SystemManager : public SystemManagerSetup {
public:
    // How long a stop of the preload waits, in 0.5 s steps, before it gives up on the thread.
    static constexpr int kPreloadStopSteps = 20;
    // The read-failure log is cut back to its newer half past this size.
    static constexpr uint32_t kReadFailLogLimit = 64 * 1024;

    SystemManager();
    ~SystemManager();
    SystemManager(const SystemManager&) = delete;
    SystemManager& operator=(const SystemManager&) = delete;

    // Settings files.
    bool LoadSettings();
    bool SaveSettings(bool handOver);
    bool LoadBaseStations();
    bool SaveBaseStations();
    void SaveFarmList();
    bool SettingsLoaded() const { return settingsLoaded_; }
    // Whether the last load found a main settings file (or a copy of it) that read whole.
    bool SettingsFileFound() const { return settingsFileFound_; }
    // The settings files: main, backup (both with the profile suffix), the variant without the suffix,
    // the last fallback, the job settings file, and the read-failure log.
    UString MainSettingsPath() const;
    UString BackupSettingsPath() const;
    UString VariantSettingsPath() const;
    UString FallbackSettingsPath() const;
    UString JobSettingsPath() const;
    UString ReadFailLogPath() const;

    // Folders and names: the program folder, the data folder (from "Network.ini") and the profile suffix.
    const UString& ProgramFolder() const { return programFolder_; }
    const UString& DataFolderPath() const { return dataFolder_; }
    bool SimulateMode() const;
    UString NetworkId() const;

    // The guidance engine and the field preload.
    bool StartGuidance();
    bool StopGuidance();
    bool RestartGuidance(bool simulate);
    void RecalculateRunlines(bool placeSimulator);
    double LoadProgress(bool hurry);
    bool LoadThreadRunning() const;
    bool ThreadsRunning() const;
    // Stops the preload (bounded, processing window messages); true when it no longer runs.
    bool StopLoadThread();
    // Closes the main window the normal way; the program entry then starts the program again.
    void Restart();
    bool RestartRequested() const { return restartRequested_; }
    void UnloadAllTrails();

    // The record-point decision: every tick, or from the section control with the point and heading at
    // which a section change took effect.
    void UpdateRecording(bool force = false, const UVector::Coord2* point = nullptr, float heading = 0,
                         bool useHeading = false);
    void FlushPendingRecord();
    void RedrawMap(bool full = false);
    bool RecordingActive() const { return recordDecision_.RecordingActive; }

    // Page stack and page services.
    void PushPage(QWidget* page, QWidget* bottomBar, uint8_t flag = 0, int32_t a = 0, int32_t b = 0);
    // The same with the bottom bar's hot-key handler.
    void PushPage(QWidget* page, QWidget* bottomBar, uint8_t flag, HotKeyHandler hotKeys);
    void Back(bool toStart = false);
    const UDisplayPage* CurrentPage() const;
    std::size_t PageCount() const;
    // Drops the top entry without showing anything (the disengage menu's cancel).
    void DiscardTopPage();
    void ShowEntry(QWidget* page, QWidget* bottomBar, void* guiMenu, int32_t a, int32_t b, uint8_t flag);
    void RefreshMainForm();
    void ShowPopUp(QWidget* content, QWidget* anchor);
    void ShowPopUpAt(QWidget* content, int screenX, int screenY, int style);
    void HidePopUp();
    void SetMainPanelFlag(bool shown);
    void SetDisplayMode(bool night);
    void ApplyTheme(QWidget* control);
    void ReplaceButtons(QWidget* container);
    TRGButton* ReplaceButton(TBitBtn* button, QWidget* owner);
    TRGButton* FindButton(TBitBtn* button) const;
    const QPixmap* GlyphForCaption(const UString& text) const;
    void SelectLanguage();
    void TranslateControl(QWidget* control);
    bool IsDefaultLanguage() const;
    void ShowMessage(const UString& text, std::function<void(bool)> answer, bool confirm);
    void ShowWaitMessage(const UString& text, const UString& caption, const UString& sound, uint8_t* cancel);
    void HideWaitMessage();
    bool WaitMessageShown() const;
    void UpdateWaitMessage();
    void PlaySound(const UString& resource);
    void PlayClick();
    // Where the sounds go (null: the program's own WAVE files through Qt Multimedia); not owned.
    void SetSoundPlayer(SoundPlayer* player);
    bool IsEmbeddedPlatform() const { return SystemKind == 2; }
    void EditClick(QObject* sender);
    bool KeypadAnswer(bool accepted, const UString& text);
    void CheckSwathMismatch();
    void UpdateImplementDisplay();

    static UString Translate(const UString& english);
    static UString TranslateText(const UString& text);

    // The operating-system kind: 2 the cab's embedded system (no sounds, little memory), else a desktop.
    // Follows the "PC" "Embedded" setting.
    uint8_t SystemKind = 0;
    // The caption of the main window, copied at start-up.
    UString Caption;
    // The panels offered for the main window's edge, and the camera streams it lays out.
    UDisplayPanelList DisplayPanels;
    VideoList Videos;
    // Coverage coloured by elevation, between these limits (m) or scaled to the field's own; for the run.
    struct CoverageElevationColours {
        bool Enabled = false;
        bool AutoScale = false;
        double Max = 0;
        double Min = 0;
    } CoverageElevation;
    // Set by the pages when the main window must be laid out again; the 200 ms refresh does it.
    bool LayoutRequest = false;

private:
    class Services;

    // Which settings file the load read, and whether it read whole.
    struct SettingsChoice;
    SettingsChoice ChooseSettingsFile(UItem& tree);
    void LogReadFailure(const char* tag, const UString& name);
    void ApplySystemSettings();

    bool settingsLoaded_ = false;
    bool settingsFileFound_ = false;
    bool restartRequested_ = false;
    UString programFolder_;
    UString dataFolder_;
    SystemManagerLoadThread loadThread_;
    RecordDecision recordDecision_;
    std::unique_ptr<Services> services_;

    // The page stack, the replaced buttons, the wait message and the keypad's target (made on first use).
    struct PageServices;
    PageServices& Pages() const;
    void ShowEntry(const UDisplayPage& entry);
    void PushEntry(UDisplayPage entry);
    mutable std::shared_ptr<PageServices> pages_;
};

// The process's system manager and guidance façade: made by the program entry before the forms (or by a
// test), and reached through these from then on.
SystemManager& System();
GuideMain& Guide();
void InstallSystem(SystemManager* system, GuideMain* guide);
// The installed ones, null while none is: a form that outlives them lets them be.
SystemManager* InstalledSystem();
GuideMain* InstalledGuide();

// The next item of a combo box, after the last the first.
class QComboBox;
void CycleComboBox(QComboBox* box);
// Sets a control's visibility; true.
bool SetControlVisible(QWidget* control, bool visible);
// Steps value to the next multiple of step in step's direction, within limit.
double StepToNextMultiple(double value, double step, double limit);

// Where the simulated vehicle starts on a field: the current runline, else a boundary, else the job's
// trail or maps.
class GPSField;
class GPSJob;
struct SimulatorStart {
    bool Placed = false;
    UVector::Coord2 Position;
    bool HasHeading = false;
    double Heading = 0; // degrees, clockwise from north
    bool HasHeight = false;
    double Height = 0;
};
SimulatorStart FindSimulatorStart(GPSField& field, GPSJob* job, bool levelling);
