// The append file that every trail records into. A point's line goes to the system as it is appended, so
// the recording thread (the GUI thread) never waits for the storage; a writer thread of its own makes what
// was appended durable (fdatasync) at most kSyncDelayMilliseconds later, so a power cut loses at most the
// last quarter second of trail. The writer's pause before each sync goes through the current sleeper, so
// tests drive it with the fake clock.
//
// Append, Close and the queries come from the recording thread; the writer thread only syncs.
#pragma once

#include "UFile.h"
#include "UString.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class GPSTrailWriter {
public:
    // How long an appended line waits at most before the sync that makes it durable starts.
    static constexpr uint32_t kSyncDelayMilliseconds = 200;

    // The writer of the program. Never destroyed: its thread may still run while the program ends.
    static GPSTrailWriter& Instance();

    GPSTrailWriter() = default;
    // Closes the file (making it durable) and ends the thread.
    ~GPSTrailWriter();
    GPSTrailWriter(const GPSTrailWriter&) = delete;
    GPSTrailWriter& operator=(const GPSTrailWriter&) = delete;

    // Appends text (whole lines; a line feed is written as CR LF) to the file at name, which is opened for
    // appending when another one is open. False when the file cannot be opened or written, or when a sync
    // since the last append failed: the file is then closed and the next append opens it afresh.
    bool Append(const UString& name, const std::string& text);
    // Makes everything appended durable, on the calling thread, and closes the file. False when any of it
    // could not be written or synced.
    bool Close();

    bool IsOpen() { return file_.IsOpen(); }
    // Open on the file at name ("\" or "/" between folders).
    bool IsOpenOn(const UString& name) {
        return file_.IsOpen() && file_.FileName() == UFile::NormalizeSlashes(name);
    }
    // The file open, or the one open last, with "/" between folders.
    UString FileName() const { return file_.FileName(); }

    // Waits up to bound for everything appended so far to be durable. False when the bound ran out or a
    // sync failed.
    bool WaitDurable(std::chrono::milliseconds bound);
    // Ends the writer thread once what was appended is durable; the next append starts it again.
    void Stop();

private:
    struct Target;
    using Targets = std::vector<std::shared_ptr<Target>>;

    bool OpenFile(const UString& name);
    void CloseFile();
    bool Dirty() const { return currentDirty_ || !retired_.empty(); }
    // Syncs every file with lines not yet durable; the lock is let go meanwhile.
    bool SyncPending(std::unique_lock<std::mutex>& guard, bool fromThread);
    void Run();

    UFile file_; // the recording thread's

    std::mutex lock_; // guards everything below
    std::condition_variable wake_;
    std::condition_variable durableChanged_;
    std::shared_ptr<Target> current_;
    bool currentDirty_ = false;
    uint32_t dirtySince_ = 0; // TickMicroseconds of the oldest line not yet durable
    Targets retired_;         // files closed with lines not yet durable
    Targets inFlight_;        // being synced by the thread
    uint64_t appended_ = 0;
    uint64_t durable_ = 0; // appends whose sync has ended
    bool failed_ = false;  // a sync failed; the next append says so
    bool stop_ = false;
    std::thread thread_;
};
