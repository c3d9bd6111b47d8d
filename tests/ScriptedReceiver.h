/*
 * A background thread gathers the bytes arriving at the master end and, after each read, checks
 * them against the pending replies. The test thread registers replies and inspects the text under
 * the same lock. The Pty must outlive this object, which keeps only its descriptor.
 */
#pragma once

// A receiver played on the far end of a pseudo-terminal: it keeps everything the port writes and sends a
// scripted reply once its trigger has come.

#include "PseudoTerminal.h"

#include <atomic>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

class ScriptedReceiver {
public:
    explicit ScriptedReceiver(const Pty& pty) : master_(pty.Master()), thread_([this] { Run(); }) {}
    ~ScriptedReceiver() {
        stop_.store(true);
        thread_.join();
    }
    ScriptedReceiver(const ScriptedReceiver&) = delete;
    ScriptedReceiver& operator=(const ScriptedReceiver&) = delete;

    // reply goes out once, when what the port writes from now on holds trigger.
    void Answer(const std::string& trigger, const std::string& reply) {
        std::lock_guard<std::mutex> guard(lock_);
        // The current length is where the search starts: with 12 bytes already written, a trigger
        // within those 12 does not count.
        answers_.push_back({trigger, reply, written_.size()});
    }
    std::string Written() const {
        std::lock_guard<std::mutex> guard(lock_);
        return written_;
    }
    bool Wrote(const std::string& text) const { return Written().find(text) != std::string::npos; }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock_);
        written_.clear();
        // Dropped together with the text, since each from is an offset into it.
        answers_.clear();
    }

private:
    struct Script {
        std::string trigger;
        std::string reply;
        size_t from;
    };
    void Run() {
        while (!stop_.load()) {
            pollfd handle{master_, POLLIN, 0};
            // The timeout lets a quiet line still notice stop_, so the destructor's join can
            // return.
            if (poll(&handle, 1, 10) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            std::lock_guard<std::mutex> guard(lock_);
            written_.append(buffer, static_cast<size_t>(n));
            for (auto it = answers_.begin(); it != answers_.end();) {
                // Searching the gathered text, not just the latest read, finds a trigger split
                // over two reads.
                if (written_.find(it->trigger, it->from) == std::string::npos) {
                    ++it;
                    continue;
                }
                const ssize_t sent = write(master_, it->reply.data(), it->reply.size());
                (void)sent;
                it = answers_.erase(it);
            }
        }
    }

    const int master_;
    mutable std::mutex lock_;
    std::string written_;
    std::vector<Script> answers_;
    std::atomic<bool> stop_{false};
    // Declared last so that the lock, text and stop flag exist before Run uses them.
    std::thread thread_;
};
