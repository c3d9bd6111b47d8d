#pragma once

// A message box that answers OK at once and keeps the texts and captions it was shown.

#include "MessageBoxSink.h"
#include "UString.h"

#include <string>
#include <vector>

class RecordingMessageBox : public platform::MessageBoxSink {
public:
    uint32_t Show(const std::u16string& text, const std::u16string& caption, uint32_t, uint32_t) override {
        Texts.push_back(UString(text).NarrowText());
        Captions.push_back(UString(caption).NarrowText());
        return platform::MessageButton::Ok;
    }
    std::vector<std::string> Texts;
    std::vector<std::string> Captions;
};
