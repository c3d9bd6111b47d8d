#pragma once

// A pseudo-terminal for serial-port tests: the port under test opens the slave by path, the test plays
// the peer on the master.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>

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
        std::string got;
        const auto end = std::chrono::steady_clock::now() + bound;
        while (got.size() < want) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd handle{master_, POLLIN, 0};
            if (poll(&handle, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t n = read(master_, buffer, std::min(sizeof buffer, want - got.size()));
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};
