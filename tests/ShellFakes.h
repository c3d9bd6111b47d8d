#pragma once

// Stand-ins for what the shell installs: a phrase table that upper-cases, and the shell's calls recorded
// as text ("sound SoundPreBeep;recalculate;refresh;").

#include "UShellServices.h"
#include "UString.h"

#include <string>

class Upper : public UTranslator {
public:
    UString Translate(const UString& english) override { return english.UpperCase(); }
    UString TranslateText(const UString& text) override { return UString("T:").Concat(text); }
};

class RecordingShell : public UShellCalls {
public:
    void PlaySound(const UString& resource) override {
        calls += std::string("sound ") + resource.NarrowText() + ";";
    }
    void RecalculateRunlines() override { calls += "recalculate;"; }
    void RefreshMainForm() override { calls += "refresh;"; }
    std::string calls;
};

// Installs the fakes while it lives.
struct InstalledShell {
    InstalledShell() {
        UShellServices::SetShellCalls(&shell);
        UShellServices::SetTranslator(&table);
    }
    ~InstalledShell() {
        UShellServices::SetShellCalls(nullptr);
        UShellServices::SetTranslator(nullptr);
    }
    InstalledShell(const InstalledShell&) = delete;
    InstalledShell& operator=(const InstalledShell&) = delete;

    RecordingShell shell;
    Upper table;
};
