#include "UShellServices.h"

#include "UPlatform.h"

UString ProfileSuffix;
std::atomic<bool> NoPointListLimit{false};
UString DataFolder;
std::atomic<bool> SimulateMode{false};
std::atomic<bool> CanSimulated{false};
std::atomic<bool> InterfaceOnly{false};
std::atomic<bool> DemonstrationMode{false};

UFile& ReplayFile() {
    // Never destroyed: the guidance thread may still read it while the program ends.
    static UFile* file = new UFile;
    return *file;
}

namespace {

std::atomic<UTranslator*> translator{nullptr};
std::atomic<UWaitMessageSink*> waitSink{nullptr};
std::atomic<UTrailReleaser*> trailReleaser{nullptr};
std::atomic<UShellCalls*> shellCalls{nullptr};

std::function<void()>& GuidanceStarter() {
    static std::function<void()> starter;
    return starter;
}

} // namespace

UString SystemManager::Translate(const UString& english) {
    UTranslator* table = translator.load(std::memory_order_acquire);
    return table != nullptr ? table->Translate(english) : english;
}

UString SystemManager::TranslateText(const UString& text) {
    UTranslator* table = translator.load(std::memory_order_acquire);
    return table != nullptr ? table->TranslateText(text) : text;
}

void SystemManager::ShowWaitMessage(const UString& text1, const UString& text2, const UString& text3,
                                    int type) {
    if (UWaitMessageSink* sink = waitSink.load(std::memory_order_acquire))
        sink->Show(text1, text2, text3, type);
}

bool SystemManager::WaitMessageShown() {
    UWaitMessageSink* sink = waitSink.load(std::memory_order_acquire);
    return sink != nullptr && sink->Shown();
}

void SystemManager::HideWaitMessage() {
    if (UWaitMessageSink* sink = waitSink.load(std::memory_order_acquire)) sink->Hide();
}

void SystemManager::ReleaseTrails() {
    if (GetSystemKind() != 2) return;
    if (UTrailReleaser* releaser = trailReleaser.load(std::memory_order_acquire)) releaser->UnloadAllTrails();
}

void SystemManager::StartGuidance() {
    SetGuiThread();
    if (GuidanceStarter()) GuidanceStarter()();
}

void SystemManager::PlaySound(const UString& resource) {
    if (UShellCalls* calls = shellCalls.load(std::memory_order_acquire)) calls->PlaySound(resource);
}

void SystemManager::RecalculateRunlines() {
    if (UShellCalls* calls = shellCalls.load(std::memory_order_acquire)) calls->RecalculateRunlines();
}

void SystemManager::RefreshMainForm() {
    if (UShellCalls* calls = shellCalls.load(std::memory_order_acquire)) calls->RefreshMainForm();
}

void SystemManager::SetShellCalls(UShellCalls* calls) {
    shellCalls.store(calls, std::memory_order_release);
}

void SystemManager::SetTranslator(UTranslator* table) {
    translator.store(table, std::memory_order_release);
}

void SystemManager::SetWaitMessageSink(UWaitMessageSink* sink) {
    waitSink.store(sink, std::memory_order_release);
}

void SystemManager::SetTrailReleaser(UTrailReleaser* releaser) {
    trailReleaser.store(releaser, std::memory_order_release);
}

void SystemManager::SetGuidanceStarter(std::function<void()> starter) {
    GuidanceStarter() = std::move(starter);
}

bool ReadNonEmptyLine(UDevice& device, UString& line) {
    while (!device.AtEnd()) {
        line = device.ReadLine().TrimRight();
        if (!line.IsEmpty()) return true;
    }
    line = UString();
    return false;
}
