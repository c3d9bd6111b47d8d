/*
 * Lets the library and the model call parts that the shell supplies later. Each Set function
 * stores a pointer with release order and the calls load it with acquire order, so a thread that
 * sees the pointer also sees the object as it was built. Where no part is installed, a call
 * returns the text unchanged, returns false or does nothing. The parts are borrowed: nothing here
 * deletes them, so an installed object must outlive its last call.
 */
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

// Built on first use, so it can be set whatever the order in which static objects start. Unlike
// the pointers above it is not atomic, so it must be set before another thread can call
// StartGuidance.
std::function<void()>& GuidanceStarter() {
    static std::function<void()> starter;
    return starter;
}

} // namespace

UString UShellServices::Translate(const UString& english) {
    UTranslator* table = translator.load(std::memory_order_acquire);
    return table != nullptr ? table->Translate(english) : english;
}

UString UShellServices::TranslateText(const UString& text) {
    UTranslator* table = translator.load(std::memory_order_acquire);
    return table != nullptr ? table->TranslateText(text) : text;
}

void UShellServices::ShowWaitMessage(const UString& text1, const UString& text2, const UString& text3,
                                    int type) {
    if (UWaitMessageSink* sink = waitSink.load(std::memory_order_acquire))
        sink->Show(text1, text2, text3, type);
}

bool UShellServices::WaitMessageShown() {
    UWaitMessageSink* sink = waitSink.load(std::memory_order_acquire);
    return sink != nullptr && sink->Shown();
}

void UShellServices::HideWaitMessage() {
    if (UWaitMessageSink* sink = waitSink.load(std::memory_order_acquire)) sink->Hide();
}

void UShellServices::ReleaseTrails() {
    if (GetSystemKind() != 2) return;
    if (UTrailReleaser* releaser = trailReleaser.load(std::memory_order_acquire)) releaser->UnloadAllTrails();
}

void UShellServices::StartGuidance() {
    SetGuiThread();
    // An empty std::function throws when called, hence the test.
    if (GuidanceStarter()) GuidanceStarter()();
}

void UShellServices::PlaySound(const UString& resource) {
    if (UShellCalls* calls = shellCalls.load(std::memory_order_acquire)) calls->PlaySound(resource);
}

void UShellServices::RecalculateRunlines() {
    if (UShellCalls* calls = shellCalls.load(std::memory_order_acquire)) calls->RecalculateRunlines();
}

void UShellServices::RefreshMainForm() {
    if (UShellCalls* calls = shellCalls.load(std::memory_order_acquire)) calls->RefreshMainForm();
}

void UShellServices::SetShellCalls(UShellCalls* calls) {
    shellCalls.store(calls, std::memory_order_release);
}

void UShellServices::SetTranslator(UTranslator* table) {
    translator.store(table, std::memory_order_release);
}

void UShellServices::SetWaitMessageSink(UWaitMessageSink* sink) {
    waitSink.store(sink, std::memory_order_release);
}

void UShellServices::SetTrailReleaser(UTrailReleaser* releaser) {
    trailReleaser.store(releaser, std::memory_order_release);
}

void UShellServices::SetGuidanceStarter(std::function<void()> starter) {
    GuidanceStarter() = std::move(starter);
}

bool ReadNonEmptyLine(UDevice& device, UString& line) {
    while (!device.AtEnd()) {
        // Trimming comes before the test, so a line that holds only blanks is skipped like an
        // empty one.
        line = device.ReadLine().TrimRight();
        if (!line.IsEmpty()) return true;
    }
    // Needed when the device is at its end from the start: the loop has then not touched line,
    // which still holds the caller's old text.
    line = UString();
    return false;
}
