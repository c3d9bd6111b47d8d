// The serial port the correction bytes go out on, for a caller that must never wait: the guidance cycle.
//
// Opening and closing a port (a device open, the start and the end of its reader thread) run on a work
// queue of its own; the caller picks an opened port up at a later service. Bytes the port does not take
// at once wait in a bounded queue that later services write out; past the bound the oldest go, and are
// counted. Every call but the destructor comes from one thread at a time (the NTRIP client's lock).
#pragma once

#include "UComm.h"
#include "UWorkQueue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CorrectionPort {
public:
    static constexpr size_t QueueBytes = 65536;

    CorrectionPort();
    ~CorrectionPort();
    CorrectionPort(const CorrectionPort&) = delete;
    CorrectionPort& operator=(const CorrectionPort&) = delete;

    // Keeps the port to the settings: one with other settings is closed, a port opened meanwhile is taken
    // up, a missing one is asked for (port 0: none); then writes out what waits.
    void Service(const UCommPortSetup& wanted);
    // The bytes go out now as far as the port takes them, the rest after what already waits. While no
    // port is open or being opened they are not kept.
    void Write(const uint8_t* data, size_t length);
    // Closes the port (off the caller's thread) and forgets what waits.
    void Close();

    bool IsOpen() const { return port_ != nullptr; }
    // Bytes waiting to go out.
    size_t Waiting() const { return count_; }
    // Bytes dropped from the full queue since the last Close.
    uint32_t Dropped() const { return dropped_; }
    // Waits, at most the bound, until the opens and closes handed to the work queue have run (tests and
    // shutdown).
    bool Settle(int32_t boundMilliseconds) { return jobs_.Flush(boundMilliseconds); }

private:
    // What an open on the work queue left for the caller: under lock_.
    struct Opened {
        std::shared_ptr<UComm> port;
        bool done = false;
    };

    void Flush();
    void Discard(std::shared_ptr<UComm> port);
    void Keep(const uint8_t* data, size_t length);

    std::shared_ptr<UComm> port_;
    UCommPortSetup setting_{0, 0}; // of port_, or of the open under way
    bool opening_ = false;
    uint32_t generation_ = 0; // a Close or a change of settings makes an open under way stale

    std::vector<uint8_t> queue_; // a ring of QueueBytes
    size_t head_ = 0;
    size_t count_ = 0;
    uint32_t dropped_ = 0;

    std::mutex lock_;
    Opened opened_;
    uint32_t openedGeneration_ = 0;
    UWorkQueue jobs_; // last: it ends, running what still waits, before the members its jobs use go
};
