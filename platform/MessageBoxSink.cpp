/*
 * Answers message boxes while no window layer is installed, and holds the button rules for both.
 * The installed sink sits in an atomic pointer that may be swapped while others read it; the
 * fallback is built on first use and takes its answer from the default-button rule.
 */
#include "MessageBoxSink.h"

#include "Utf8.h"

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

std::atomic<MessageBoxSink*> installed{nullptr};

ConsoleMessageBox& Fallback() {
    static ConsoleMessageBox box;
    return box;
}

} // namespace

uint32_t ConsoleMessageBox::Show(const std::u16string& text, const std::u16string& caption, uint32_t flags,
                                 uint32_t timeoutSeconds) {
    (void)timeoutSeconds;
    const uint32_t answer = MessageBoxDefaultButton(flags);
    std::fprintf(stderr, "[%s] %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
    // Flags without a button still need an answer; Cancel is also what a closed box returns.
    return answer != 0 ? answer : MessageButton::Cancel;
}

MessageBoxSink& CurrentMessageBoxSink() {
    MessageBoxSink* sink = installed.load(std::memory_order_acquire);
    return sink != nullptr ? *sink : Fallback();
}

MessageBoxSink* SetMessageBoxSink(MessageBoxSink* sink) {
    return installed.exchange(sink, std::memory_order_acq_rel);
}

int MessageBoxButtons(uint32_t flags, uint32_t (&buttons)[6]) {
    static constexpr uint32_t order[6] = {MessageButton::Yes,    MessageButton::No, MessageButton::Retry,
                                          MessageButton::Ignore, MessageButton::Ok, MessageButton::Cancel};
    int count = 0;
    for (uint32_t button : order)
        if (flags & button) buttons[count++] = button;
    return count;
}

uint32_t MessageBoxDefaultButton(uint32_t flags) {
    uint32_t buttons[6];
    const int count = MessageBoxButtons(flags, buttons);
    if (flags & MessageButton::Ok) return MessageButton::Ok;
    // Yes and No give No; Yes, No and Cancel give Cancel.
    return count > 0 ? buttons[count - 1] : 0;
}

int MessageBoxButtonLeft(int clientWidth, int count, int index) {
    if (count <= 0) return 0;
    // Two buttons fill 75 * 2 + 15 = 165. In a width of 300 that leaves 135, so they start at 67
    // and 157; in 100 it leaves -65 and the first starts at -33.
    const int row = 75 * count + 15 * (count - 1);
    const int free = clientWidth - row;
    // Rounded down, also when the row is wider than the box.
    const int first = free >= 0 ? free / 2 : -((-free + 1) / 2);
    return first + 90 * index;
}

} // namespace platform
