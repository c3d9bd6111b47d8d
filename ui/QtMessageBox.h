#pragma once

#include "MessageBoxSink.h"

#include <cstdint>
#include <string>

// The modal message box, built at run time: the text in a read-only memo above a centred row of
// buttons by flags, with the toolkit's own captions and glyphs.
//
// Called on the GUI thread it waits for the answer. Called on any other thread it never touches a
// widget there: the box is shown on the GUI thread without waiting, and the caller gets Cancel at
// once, as for a box closed without a choice, so a worker never hangs on the operator and never has
// OK or Yes pressed for it.
class QtMessageBox : public platform::MessageBoxSink {
public:
    // The 360 x 220 box less its frame.
    static constexpr int ClientWidth = 354;
    static constexpr int ClientHeight = 192;

    uint32_t Show(const std::u16string& text, const std::u16string& caption, uint32_t flags,
                  uint32_t timeoutSeconds) override;
};
