#pragma once

#include "UDevice.h"
#include "UFile.h"
#include "UString.h"

#include <atomic>
#include <functional>

// Start-up settings that the application shell fixes before any settings or description file is read.
extern UString ProfileSuffix;              // the settings profile's text, appended to description file kinds
extern std::atomic<bool> NoPointListLimit; // the point-file reader applies no list limit
extern UString DataFolder;                 // the folder that holds the farm tree

// Run modes, set once from the command line before the guidance engine starts.
extern std::atomic<bool> SimulateMode;      // "S" or "X": receivers are not read live; flows are simulated
extern std::atomic<bool> CanSimulated;      // set with simulate, cleared by "C": no CAN service, no box link
extern std::atomic<bool> InterfaceOnly;     // "T": the CAN service is the interface module's alone
extern std::atomic<bool> DemonstrationMode; // "V"
// The transport that carries CAN ("CP", "CI", "CL", "CT") is the CAN stack's own selection
// (CAN::TransportSelection), made only when its library loaded.
// The recorded receiver file of "R", opened by the shell before the guidance engine starts and then read
// only by the guidance thread. Replaying while it is open.
UFile& ReplayFile();

// Phrase translation; the shell installs its phrase table.
class UTranslator {
public:
    virtual ~UTranslator() = default;
    // The translated phrase, or the text unchanged when there is none.
    virtual UString Translate(const UString& english) = 0;
    virtual UString TranslateText(const UString& text) = 0;
};

// The wait message form; the shell installs it.
class UWaitMessageSink {
public:
    virtual ~UWaitMessageSink() = default;
    virtual void Show(const UString& text1, const UString& text2, const UString& text3, int type) = 0;
    virtual void Hide() = 0;
    virtual bool Shown() = 0;
};

// What the engine asks of the shell's main window and system manager; the shell installs it.
class UShellCalls {
public:
    virtual ~UShellCalls() = default;
    // Plays a sound resource without waiting; callable from any thread.
    virtual void PlaySound(const UString& resource) = 0;
    // Rebuilds every runline of the current job.
    virtual void RecalculateRunlines() = 0;
    // Lays the main window out again and repaints it.
    virtual void RefreshMainForm() = 0;
};

// Unloads the trails of every job of every field of every farm; the owner of the farm list installs it.
class UTrailReleaser {
public:
    virtual ~UTrailReleaser() = default;
    virtual void UnloadAllTrails() = 0;
};

// What the library and the model use of the shell's system manager (the shell's SystemManager installs
// its parts here). Until the shell installs its
// parts, texts pass through untranslated, no wait message shows and no trails are released.
// Install before other threads start.
class UShellServices {
public:
    static UString Translate(const UString& english);
    static UString TranslateText(const UString& text);

    // Returns at once.
    static void ShowWaitMessage(const UString& text1, const UString& text2, const UString& text3, int type);
    static bool WaitMessageShown();
    // Harmless when no wait message is shown.
    static void HideWaitMessage();

    // On the embedded system (kind 2) memory is short: unloads every trail before one is read.
    static void ReleaseTrails();

    // Records the calling thread as the GUI thread, then starts the guidance engine.
    static void StartGuidance();

    // Nothing until the shell installs its calls.
    static void PlaySound(const UString& resource);
    static void RecalculateRunlines();
    static void RefreshMainForm();

    static void SetTranslator(UTranslator* translator);
    static void SetWaitMessageSink(UWaitMessageSink* sink);
    static void SetTrailReleaser(UTrailReleaser* releaser);
    static void SetGuidanceStarter(std::function<void()> starter);
    static void SetShellCalls(UShellCalls* calls);
};

// Reads lines until one is not empty once its trailing blanks (codes up to 32) are cut; that line is
// left in line. When the device ends first, line is empty. Leading blanks are kept. Returns whether a
// line was found.
bool ReadNonEmptyLine(UDevice& device, UString& line);
