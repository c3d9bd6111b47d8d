#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Button flags of the message box; the same values are its results.
namespace MessageButton {
constexpr uint32_t Ok = 0x01;
constexpr uint32_t Cancel = 0x02;
constexpr uint32_t Yes = 0x04;
constexpr uint32_t No = 0x08;
constexpr uint32_t Retry = 0x20;
constexpr uint32_t Ignore = 0x40;
constexpr uint32_t TimedOut = 0x8000;
} // namespace MessageButton

// The modal message box. The window layer implements it; until one is installed a console
// fallback logs the text to stderr and answers the default button.
class MessageBoxSink {
public:
    virtual ~MessageBoxSink() = default;
    // Returns the pressed button's flag, Cancel when the box was closed otherwise, TimedOut when
    // timeoutSeconds (0 = none) ran out first.
    virtual uint32_t Show(const std::u16string& text, const std::u16string& caption, uint32_t flags,
                          uint32_t timeoutSeconds) = 0;
};

class ConsoleMessageBox : public MessageBoxSink {
public:
    uint32_t Show(const std::u16string& text, const std::u16string& caption, uint32_t flags,
                  uint32_t timeoutSeconds) override;
};

// The installed sink, or the console fallback when none is.
MessageBoxSink& CurrentMessageBoxSink();
// Installs a sink (nullptr restores the fallback) and returns the one installed before (nullptr
// when that was the fallback). The caller keeps the sink alive while installed.
MessageBoxSink* SetMessageBoxSink(MessageBoxSink* sink);

// The box's fixed layout, for the window layer and the fallback.
// The buttons of flags in their order on the box (Yes, No, Retry, Ignore, OK, Cancel); returns the count.
int MessageBoxButtons(uint32_t flags, uint32_t (&buttons)[6]);
// The button Enter presses: OK when shown, else the last one made; 0 when there is none.
uint32_t MessageBoxDefaultButton(uint32_t flags);
// Left edge of button index (0-based) of count buttons 75 wide at a pitch of 90, centred.
int MessageBoxButtonLeft(int clientWidth, int count, int index);

} // namespace platform
