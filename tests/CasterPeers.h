#pragma once

// The far ends of an NTRIP client on 127.0.0.1: RTKLIB's str2str as a real caster (started through the
// shared tools' script) with a feeder connection, and a scripted caster for the replies str2str never
// gives. Every wait has a real-time bound.

#include "TestPaths.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace caster {

// A port nobody listens on at this moment.
inline uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// A socket listening on 127.0.0.1 at a port of the system's choice, given in port.
inline int Listen(int backlog, uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, backlog);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

inline int ConnectTo(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// What comes on fd until the text holds end (or want bytes came), within the bound.
inline std::string ReceiveUntil(int fd, const std::string& end,
                                std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (got.find(end) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd handle{fd, POLLIN, 0};
        if (poll(&handle, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// str2str as an NTRIP v1 caster whose mount point streams what the feeder writes; with relay, what the
// clients send comes back to the feeder.
class Str2Str {
public:
    Str2Str(const std::string& user, const std::string& password, const std::string& mount,
            const std::string& fields, bool relay = false)
        : inPort_(0), outPort_(0) {
        // A free port can be taken by another program (tests run in parallel) before str2str binds it, and
        // two asks in a row can give the same port: such a start is tried again on other ports.
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            inPort_ = FreePort();
            do {
                outPort_ = FreePort();
            } while (outPort_ == inPort_);
            std::string command = "sh '" + TestPath("tools") + "/ntrip-caster.sh' " + std::to_string(inPort_) +
                                  " " + std::to_string(outPort_) + " '" + user + "' '" + password + "' '" + mount +
                                  "' '" + fields + "'" + (relay ? " relay" : "");
            FILE* pipe = popen(command.c_str(), "r");
            if (pipe == nullptr) return;
            char line[64] = {};
            pid_ = -1;
            if (fgets(line, sizeof line, pipe) != nullptr) pid_ = std::atoi(line);
            pclose(pipe);
            if (pid_ <= 0) RemoveLog();
        }
    }
    ~Str2Str() {
        if (feeder_ >= 0) close(feeder_);
        if (pid_ > 0) Stop();
        RemoveLog();
    }
    bool Running() const { return pid_ > 0; }
    uint16_t CasterPort() const { return outPort_; }
    // The feeder's bytes go to every client logged in at the time.
    bool Feed(const std::string& bytes) {
        if (feeder_ < 0) feeder_ = ConnectTo(inPort_);
        return feeder_ >= 0 && SendAll(feeder_, bytes);
    }
    // What the clients sent, relayed to the feeder, until it holds end.
    std::string Relayed(const std::string& end) {
        return feeder_ < 0 ? std::string() : ReceiveUntil(feeder_, end);
    }

private:
    // The script logs str2str's output beside the other scratch files; nothing reads it after the test.
    void RemoveLog() const {
        const char* folder = std::getenv("TMPDIR");
        const std::string log = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                                "/str2str-caster-" + std::to_string(outPort_) + ".log";
        std::remove(log.c_str());
    }
    // str2str at times hangs in its own shutdown after a first SIGTERM (it then outlived the tests for
    // hours); a second one ends it, and SIGKILL what still stands after a second.
    void Stop() {
        kill(pid_, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        bool again = false;
        while (kill(pid_, 0) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                return;
            }
            if (!again && std::chrono::steady_clock::now() > end - std::chrono::milliseconds(500)) {
                kill(pid_, SIGTERM);
                again = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    uint16_t inPort_;
    uint16_t outPort_;
    pid_t pid_ = -1;
    int feeder_ = -1;
};

// A caster the test scripts: it accepts, reads the request and answers byte by byte as told.
class Scripted {
public:
    Scripted() : listener_(Listen(4, port_)) {}
    ~Scripted() {
        Drop();
        close(listener_);
    }
    uint16_t Port() const { return port_; }
    // The next connection within the bound; false when none came.
    bool Accept(std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        Drop();
        pollfd handle{listener_, POLLIN, 0};
        if (poll(&handle, 1, static_cast<int>(bound.count())) <= 0) return false;
        client_ = accept(listener_, nullptr, nullptr);
        return client_ >= 0;
    }
    // Whether a connection waits to be accepted right now.
    bool Pending() {
        pollfd handle{listener_, POLLIN, 0};
        return poll(&handle, 1, 0) > 0;
    }
    std::string Request() { return ReceiveUntil(client_, "\r\n\r\n"); }
    std::string ReceiveLine() { return ReceiveUntil(client_, "\r\n"); }
    bool Send(const std::string& bytes) { return SendAll(client_, bytes); }
    void Drop() {
        if (client_ >= 0) close(client_);
        client_ = -1;
    }

private:
    uint16_t port_ = 0; // before the listener, which sets it
    int listener_ = -1;
    int client_ = -1;
};

} // namespace caster
