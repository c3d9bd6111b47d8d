#include "GPSTrailWriter.h"

#include "Sleeper.h"
#include "UClock.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A file the writer syncs, through a descriptor of its own: the recording thread may close its stream
// meanwhile.
struct GPSTrailWriter::Target {
    Target(int descriptor, std::string folderPath, bool created)
        : fd(descriptor), folder(std::move(folderPath)), newEntry(created) {}
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() { close(fd); }

    // Devices that cannot be synced (EINVAL: pipes, terminals) hold nothing to lose.
    bool Sync() {
        if (fdatasync(fd) != 0 && errno != EINVAL) return false;
        // A file made by this writer is durable only with its folder entry.
        if (newEntry.exchange(false)) {
            const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool ok = dir >= 0 && (fsync(dir) == 0 || errno == EINVAL);
            if (dir >= 0) close(dir);
            if (!ok) {
                newEntry = true;
                return false;
            }
        }
        return true;
    }

    const int fd;
    const std::string folder;
    std::atomic<bool> newEntry;
};

GPSTrailWriter& GPSTrailWriter::Instance() {
    static GPSTrailWriter* writer = new GPSTrailWriter;
    return *writer;
}

GPSTrailWriter::~GPSTrailWriter() {
    Close();
    Stop();
}

bool GPSTrailWriter::OpenFile(const UString& name) {
    const std::string path = UFile::NativePath(name);
    struct stat info {};
    const bool created = stat(path.c_str(), &info) != 0;
    if (!file_.Open(name, UFile::ModeAppend | UFile::ModeText)) return false;
    const int fd = fcntl(file_.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        file_.Close();
        return false;
    }
    const size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    auto target = std::make_shared<Target>(fd, std::move(folder), created);
    std::lock_guard<std::mutex> guard(lock_);
    current_ = std::move(target);
    currentDirty_ = false;
    return true;
}

void GPSTrailWriter::CloseFile() {
    file_.Close();
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (current_ && currentDirty_) retired_.push_back(current_);
        current_.reset();
        currentDirty_ = false;
    }
    wake_.notify_one();
}

bool GPSTrailWriter::Append(const UString& name, const std::string& text) {
    bool failed = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::swap(failed, failed_);
    }
    if (failed) {
        // What was appended since may not have reached the storage: say so, and start the file afresh.
        CloseFile();
        return false;
    }
    if (!IsOpenOn(name)) {
        CloseFile();
        if (!OpenFile(UFile::NormalizeSlashes(name))) return false;
    }
    const auto size = static_cast<uint32_t>(text.size());
    if (file_.WriteBlock(text.data(), size) != size || !file_.Flush(false)) {
        // A failed stream is not reused.
        CloseFile();
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!Dirty()) dirtySince_ = TickMicroseconds();
        ++appended_;
        currentDirty_ = true;
        if (!thread_.joinable()) thread_ = std::thread(&GPSTrailWriter::Run, this);
    }
    wake_.notify_one();
    return true;
}

bool GPSTrailWriter::Close() {
    bool ok = true;
    if (file_.IsOpen()) {
        ok = file_.Flush(false);
        file_.Close();
        ok = ok && !file_.WriteFailed();
    }
    std::unique_lock<std::mutex> guard(lock_);
    ok = SyncPending(guard, false) && ok;
    current_.reset();
    currentDirty_ = false;
    ok = ok && !failed_;
    failed_ = false;
    return ok;
}

bool GPSTrailWriter::SyncPending(std::unique_lock<std::mutex>& guard, bool fromThread) {
    Targets targets;
    targets.swap(retired_);
    if (currentDirty_ && current_) targets.push_back(current_);
    currentDirty_ = false;
    // A close also syncs what the thread is syncing, so that it need not wait for the thread.
    if (!fromThread) targets.insert(targets.end(), inFlight_.begin(), inFlight_.end());
    if (fromThread) inFlight_ = targets;
    const uint64_t upTo = appended_;
    guard.unlock();
    bool ok = true;
    for (const std::shared_ptr<Target>& target : targets)
        ok = target->Sync() && ok;
    targets.clear(); // descriptors of closed files go here, outside the lock
    guard.lock();
    if (fromThread) inFlight_.clear();
    if (!ok) failed_ = true;
    if (upTo > durable_) durable_ = upTo;
    durableChanged_.notify_all();
    return ok;
}

void GPSTrailWriter::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        // The bound only keeps an idle writer from waiting without end.
        while (!stop_ && !Dirty())
            wake_.wait_for(guard, std::chrono::seconds(1));
        if (!Dirty()) return;
        // The oldest line not yet durable may wait its delay; lines appended meanwhile share the sync.
        const uint32_t delay = kSyncDelayMilliseconds * 1000u;
        const uint32_t now = TickMicroseconds();
        if (!stop_ && !IsTimeUp(dirtySince_, delay, now)) {
            const uint32_t left = delay - (now - dirtySince_);
            guard.unlock();
            platform::CurrentSleeper().Sleep((left + 999u) / 1000u);
            guard.lock();
        }
        SyncPending(guard, true);
    }
}

bool GPSTrailWriter::WaitDurable(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> guard(lock_);
    const uint64_t wanted = appended_;
    const bool reached = durableChanged_.wait_for(guard, bound, [&] { return durable_ >= wanted; });
    return reached && !failed_;
}

void GPSTrailWriter::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = false;
}
