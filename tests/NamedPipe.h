#pragma once

// A named pipe (FIFO) in a fresh folder for tests of ports that read one: the port opens it by path, the
// test writes into it as the peer program would.

#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class NamedPipe {
public:
    NamedPipe() {
        if (!folder_.Path().empty()) {
            path_ = (folder_.Path() / "gps.fifo").string();
            if (::mkfifo(path_.c_str(), 0600) != 0) path_.clear();
        }
    }
    ~NamedPipe() { CloseWriter(); }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    const std::string& Path() const { return path_; }

    // Writes as a peer that opens the pipe once the port reads it; false when nobody reads it.
    bool Send(const std::string& bytes) {
        if (writer_ < 0) writer_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer_ < 0) return false;
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(writer_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // The peer goes away; the next Send is another peer.
    void CloseWriter() {
        if (writer_ >= 0) ::close(writer_);
        writer_ = -1;
    }

private:
    ScopedTempFolder folder_;
    std::string path_;
    int writer_ = -1;
};
