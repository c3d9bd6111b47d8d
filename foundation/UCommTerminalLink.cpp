/*
 * Carries bytes from a port's calls to a terminal window and the window's own bytes back to the
 * port. Port calls queue the bytes and raise a pending flag, then the window lowers the flags with
 * TakePending and drains with Pop. Sending goes through the watched entry to its holder.
 */
#include "UCommTerminalLink.h"

#include "UComm.h"

void UCommTerminalLink::SetWindow(std::function<void()> post) {
    // Notify runs the stored call under this lock, so the old one cannot run once this returns.
    std::lock_guard<std::mutex> guard(windowLock_);
    post_ = std::move(post);
}

void UCommTerminalLink::Show(const std::atomic<bool>& shown, const uint8_t* data, uint32_t length) {
    if (!shown.load(std::memory_order_relaxed)) return;
    // Queue first: a notice raised earlier could be taken while the queue is still empty, leaving
    // these bytes unannounced.
    queue_.PushBlock(data, length);
    Notify(dataPending_);
}

void UCommTerminalLink::ReceivedByte(uint8_t byte) {
    Show(showReceived, &byte, 1);
}

void UCommTerminalLink::Received(const uint8_t* data, uint32_t length) {
    Show(showReceived, data, length);
}

void UCommTerminalLink::WrittenByte(uint8_t byte) {
    Show(showSent, &byte, 1);
}

void UCommTerminalLink::Written(const uint8_t* data, uint32_t length) {
    Show(showSent, data, length);
}

void UCommTerminalLink::LineStateChanged() {
    Notify(statePending_);
}

void UCommTerminalLink::Send(uint8_t byte) {
    UDevicePortType* entry = Entry();
    if (entry == nullptr) return;
    // Keeps the holder from changing between the check and the write.
    std::lock_guard<std::recursive_mutex> guard(UDeviceManager::Lock());
    if (entry->IsHeld()) entry->holder->WriteChar(static_cast<char>(byte));
}

void UCommTerminalLink::SendBlock(const uint8_t* data, uint32_t length) {
    UDevicePortType* entry = Entry();
    if (entry == nullptr || data == nullptr || length == 0) return;
    std::lock_guard<std::recursive_mutex> guard(UDeviceManager::Lock());
    if (entry->IsHeld()) entry->holder->WriteBlock(data, length);
}

uint8_t UCommTerminalLink::TakePending() {
    uint8_t kinds = None;
    // Reading and clearing in one step loses no notice raised in between.
    if (dataPending_.exchange(false, std::memory_order_acq_rel)) kinds |= Data;
    if (statePending_.exchange(false, std::memory_order_acq_rel)) kinds |= State;
    return kinds;
}

uint32_t UCommTerminalLink::Pop(uint8_t* buffer, uint32_t size) {
    uint32_t taken = 0;
    // With 10 bytes waiting and size 4, successive calls give 4, 4 and 2.
    while (taken < size && queue_.Count() > 0)
        buffer[taken++] = queue_.Pop();
    return taken;
}

void UCommTerminalLink::Notify(std::atomic<bool>& pending) {
    // Only the caller that raises the flag posts, so one notice of each kind waits at most.
    if (pending.exchange(true, std::memory_order_acq_rel)) return;
    std::lock_guard<std::mutex> guard(windowLock_);
    if (post_) post_();
}
