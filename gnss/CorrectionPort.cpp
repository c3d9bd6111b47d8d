/*
 * Passes bytes to a serial port without making the caller wait for an open or close. Service posts
 * the open to the work queue, whose job leaves its result in opened_ under lock_; a later Service
 * adopts it if its generation still matches. Bytes the port refuses go through Keep into the ring,
 * and Flush drains them in order.
 */
#include "CorrectionPort.h"

#include <algorithm>
#include <cstring>

CorrectionPort::CorrectionPort() : queue_(QueueBytes) {}

CorrectionPort::~CorrectionPort() {
    Close();
}

void CorrectionPort::Service(const UCommPortSetup& wanted) {
    std::shared_ptr<UComm> opened;
    bool picked = false;
    bool current = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (opened_.done) {
            picked = true;
            opened = std::move(opened_.port);
            current = openedGeneration_ == generation_;
            opened_.done = false;
        }
    }
    if (picked) {
        opening_ = false;
        if (opened != nullptr && current) {
            port_ = std::move(opened);
        } else {
            if (opened != nullptr) Discard(std::move(opened));
            // Nothing opened for what waits: it would never go out.
            if (current) head_ = count_ = 0;
        }
    }
    if (port_ != nullptr &&
        (!port_->IsOpen() || port_->GetPort() != wanted.Port || port_->GetBaud() != wanted.Baud)) {
        Discard(std::move(port_));
        port_.reset();
    }
    // setting_ still holds what the running open was asked for, so a mismatch makes its result
    // stale. The Service that picks it up discards the port, keeps the waiting bytes and posts the
    // new open.
    if (opening_ && (setting_.Port != wanted.Port || setting_.Baud != wanted.Baud)) ++generation_;
    if (port_ == nullptr && !opening_ && wanted.Port != 0) {
        opening_ = true;
        setting_ = wanted;
        const uint32_t generation = generation_;
        jobs_.Post([this, wanted, generation] {
            auto port = std::make_shared<UComm>();
            port->SetRetryPrompt(false);
            port->SetMessageWait(false);
            // A failed open still reports done with a null port, otherwise opening_ would stay set
            // and block further tries.
            if (!port->Open(wanted.Port, wanted.Baud, 0)) port.reset();
            std::lock_guard<std::mutex> guard(lock_);
            opened_.port = std::move(port);
            opened_.done = true;
            openedGeneration_ = generation;
        });
    }
    Flush();
}

void CorrectionPort::Write(const uint8_t* data, size_t length) {
    if (port_ == nullptr && !opening_) return;
    // Writing directly is right only with an empty ring; otherwise new bytes would overtake older
    // ones.
    if (port_ != nullptr && count_ == 0 && length > 0) {
        const uint32_t sent = port_->Write(data, static_cast<uint32_t>(length), true);
        data += sent;
        length -= sent;
    }
    Keep(data, length);
    Flush();
}

void CorrectionPort::Close() {
    // An open under way cannot be recalled. opening_ stays set until Service collects the stale
    // result, so two opens never overlap.
    ++generation_;
    if (port_ != nullptr) Discard(std::move(port_));
    port_.reset();
    head_ = count_ = 0;
    dropped_ = 0;
}

void CorrectionPort::Flush() {
    while (port_ != nullptr && count_ > 0) {
        // One write cannot cross the ring's end: with head_ 65000 and count_ 1000 it sends 536
        // bytes, then 464 from index 0.
        const size_t chunk = std::min(count_, QueueBytes - head_);
        const uint32_t sent = port_->Write(queue_.data() + head_, static_cast<uint32_t>(chunk), true);
        head_ = (head_ + sent) % QueueBytes;
        count_ -= sent;
        if (sent < chunk) break;
    }
    if (count_ == 0) head_ = 0;
}

void CorrectionPort::Discard(std::shared_ptr<UComm> port) {
    // The close waits for the port's reader thread; the last reference goes on the queue's thread too.
    jobs_.Post([port = std::move(port)]() mutable {
        port->Close();
        port.reset();
    });
}

void CorrectionPort::Keep(const uint8_t* data, size_t length) {
    if (length == 0) return;
    if (length >= QueueBytes) {
        // Only the newest bytes fit.
        dropped_ += static_cast<uint32_t>(count_ + length - QueueBytes);
        std::memcpy(queue_.data(), data + length - QueueBytes, QueueBytes);
        head_ = 0;
        count_ = QueueBytes;
        return;
    }
    // With 65000 waiting and 1000 new, head_ skips the oldest 464, leaving exactly room for the
    // new bytes.
    if (count_ + length > QueueBytes) {
        const size_t over = count_ + length - QueueBytes;
        head_ = (head_ + over) % QueueBytes;
        count_ -= over;
        dropped_ += static_cast<uint32_t>(over);
    }
    const size_t tail = (head_ + count_) % QueueBytes;
    const size_t first = std::min(length, QueueBytes - tail);
    std::memcpy(queue_.data() + tail, data, first);
    std::memcpy(queue_.data(), data + first, length - first);
    count_ += length;
}
