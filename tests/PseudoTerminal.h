#pragma once

// A pseudo-terminal for tests of serial peers: the port opens the slave by path, the test plays the
// peer on the master.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

// Polls a condition the code cannot announce (e.g. the reader thread finished storing a block), for at
// most a generous real-time bound.
inline bool Eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

class Pty {
public:
    Pty() {
        char name[128] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) path_ = name;
    }
    ~Pty() {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& Path() const { return path_; }
    int Master() const { return master_; }

    void Send(const std::string& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            ASSERT_GT(n, 0);
            done += static_cast<size_t>(n);
        }
    }

    // What the port sent: reads until want bytes came or the real-time bound passed.
    std::string Receive(size_t want,
                        std::chrono::milliseconds bound = std::chrono::milliseconds(2000)) const {
        return ReceiveWhile([&](const std::string& got) { return got.size() < want; }, want, bound);
    }

    // Reads until what came ends with tail, or the bound passed.
    std::string ReceiveThrough(const std::string& tail,
                               std::chrono::milliseconds bound = std::chrono::milliseconds(2000)) const {
        return ReceiveWhile(
            [&](const std::string& got) {
                return got.size() < tail.size() ||
                       got.compare(got.size() - tail.size(), tail.size(), tail) != 0;
            },
            1, bound);
    }

    // Whatever waits now, without waiting for more.
    std::string Drain() const {
        std::string got;
        char buffer[4096];
        for (;;) {
            pollfd handle{master_, POLLIN, 0};
            if (poll(&handle, 1, 0) <= 0) break;
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

private:
    std::string ReceiveWhile(const std::function<bool(const std::string&)>& more, size_t chunk,
                             std::chrono::milliseconds bound) const {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + bound;
        while (more(got)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd handle{master_, POLLIN, 0};
            if (poll(&handle, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const size_t want =
                std::max<size_t>(1, std::min(sizeof buffer, chunk > got.size() ? chunk - got.size() : 1));
            const ssize_t n = read(master_, buffer, want);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};
