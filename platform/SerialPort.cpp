/*
 * Runs a serial line, or a named pipe in its place, through a non-blocking descriptor and poll.
 * Open comes first and takes the device for this port alone, Configure then sets up the line, and
 * reading, writing and waiting follow. An eventfd is polled beside the device so that another
 * thread can end a wait; it stays signalled until it is cleared. Errors come back as return
 * values, and a failed Open leaves the port closed.
 */
#include "SerialPort.h"

#include "TimeSource.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

struct BaudEntry {
    uint32_t rate;
    speed_t code;
};

constexpr BaudEntry BaudTable[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// termios codes need not equal the rate, hence the table. Only exact rates match: 9600 gives
// B9600, while 9601 returns false and leaves code unset.
bool BaudCode(uint32_t baud, speed_t& code) {
    for (const BaudEntry& entry : BaudTable)
        if (entry.rate == baud) {
            code = entry.code;
            return true;
        }
    return false;
}

} // namespace

int SerialPort::Open(const std::string& path) {
    Close();
    // O_NONBLOCK also keeps open from waiting for a carrier, and O_NOCTTY keeps the device from
    // becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat info {};
    const bool pipe = ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
    if (!pipe && !::isatty(fd)) {
        ::close(fd);
        return ENOTTY;
    }
    // The advisory lock also keeps out a second opener in this process, and root, whom exclusive
    // mode does not stop.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close can change it. A lock held elsewhere becomes EBUSY, the
        // error open itself gives for a terminal in exclusive mode.
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return error;
    }
    if (!pipe) ::ioctl(fd, TIOCEXCL);
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        const int error = errno;
        if (!pipe) ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return error;
    }
    // The members are set only after every step has succeeded; until then fd and wake belong to
    // this function, which closes them on failure.
    fd_ = fd;
    wakeFd_ = wake;
    pipe_ = pipe;
    return 0;
}

void SerialPort::Close() {
    if (fd_ >= 0) {
        // Exclusive mode outlives this descriptor while others hold the device open.
        if (!pipe_) ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
}

bool SerialPort::IsSupportedBaud(uint32_t baud) {
    speed_t code;
    return BaudCode(baud, code);
}

bool SerialPort::Configure(uint32_t baud, bool ctsFlow) {
    if (fd_ < 0) return false;
    // A pipe has no line to set up.
    if (pipe_) return true;
    speed_t code;
    if (!BaudCode(baud, code)) return false;
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) return false;
    ::cfmakeraw(&settings);
    // cfmakeraw does not touch all of these bits: IXOFF, CSTOPB and CRTSCTS, for one, could be
    // left over from an earlier user of the device.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    if (ctsFlow) settings.c_cflag |= CRTSCTS;
    // With both at zero the driver adds no wait of its own to a read; waiting is left to poll.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, code) != 0 || ::cfsetospeed(&settings, code) != 0) return false;
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) return false;
    // tcsetattr succeeds when any part was taken; the rest must be checked.
    termios applied{};
    if (::tcgetattr(fd_, &applied) != 0) return false;
    // The mask covers size, parity and stop bits, so one comparison with CS8 checks that they are
    // 8, none and one.
    if ((applied.c_cflag & (CSIZE | PARENB | CSTOPB)) != CS8 || (applied.c_iflag & (IXON | IXOFF)) != 0)
        return false;
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &lines); // pseudo-terminals have no modem lines
    ::tcflush(fd_, TCIFLUSH);
    return true;
}

SerialPort::WaitResult SerialPort::WaitReadable(int timeoutMilliseconds) {
    if (fd_ < 0) return WaitResult::Failed;
    pollfd handles[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = ::poll(handles, 2, timeoutMilliseconds);
    // A signal is reported as a timeout, which may therefore come early.
    if (ready < 0) return errno == EINTR ? WaitResult::TimedOut : WaitResult::Failed;
    // Looked at before the input, so a steady stream of data cannot hide a Wake.
    if (handles[1].revents & POLLIN) return WaitResult::Woken;
    if (ready == 0) return WaitResult::TimedOut;
    // Tested before failure is assumed: after a hang-up, bytes that already arrived can still be
    // read.
    if (handles[0].revents & POLLIN) return WaitResult::Readable;
    return WaitResult::Failed;
}

bool SerialPort::WaitWoken(int timeoutMilliseconds) {
    // A closed port has nothing to wait on and reports at once that it was woken.
    if (wakeFd_ < 0) return true;
    pollfd handle{wakeFd_, POLLIN, 0};
    return ::poll(&handle, 1, timeoutMilliseconds) > 0 && (handle.revents & POLLIN);
}

void SerialPort::Wake() {
    if (wakeFd_ < 0) return;
    // An eventfd takes eight bytes and adds them to its counter, so several calls before ClearWake
    // leave a single signalled state.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void SerialPort::ClearWake() {
    if (wakeFd_ < 0) return;
    // The read sets the counter back to zero, however many Wakes it holds. With none pending it
    // fails at once, as the descriptor is non-blocking.
    uint64_t value;
    [[maybe_unused]] ssize_t got = ::read(wakeFd_, &value, sizeof value);
}

int32_t SerialPort::Read(void* buffer, uint32_t size) {
    if (fd_ < 0) return -1;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0) return static_cast<int32_t>(got);
        if (errno == EINTR) continue;
        // An empty line is not an error: it returns 0, and only other failures return -1.
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

uint32_t SerialPort::Write(const void* data, uint32_t size, uint32_t timeoutMilliseconds) {
    if (fd_ < 0 || data == nullptr || pipe_) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The product needs 64 bits: from 4294968 ms on it no longer fits in 32.
    const uint64_t limit = uint64_t{timeoutMilliseconds} * 1000u;
    const uint64_t start = Time().MonotonicMicroseconds();
    uint32_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd_, bytes + done, size - done);
        if (written > 0) {
            done += static_cast<uint32_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        // The clock is read only when the device takes nothing more, so even a timeout of 0 gets
        // one attempt at writing.
        const uint64_t elapsed = Time().MonotonicMicroseconds() - start;
        if (elapsed >= limit) break;
        pollfd handle{fd_, POLLOUT, 0};
        // Rounded up, so that a rest below one millisecond does not become a poll of 0 and a busy
        // loop: 1500 microseconds give 2499 / 1000 = 2.
        const int ready = ::poll(&handle, 1, static_cast<int>((limit - elapsed + 999) / 1000));
        if (ready < 0 && errno == EINTR) continue;
        // Out of real time, or the device went away.
        if (ready <= 0 || (handle.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
    }
    return done;
}

void SerialPort::DiscardInput() {
    // A pipe is left alone, since tcflush works on terminals; what waits in it will still be read.
    if (fd_ >= 0 && !pipe_) ::tcflush(fd_, TCIFLUSH);
}

void SerialPort::DiscardOutput() {
    if (fd_ >= 0 && !pipe_) ::tcflush(fd_, TCOFLUSH);
}

bool SerialPort::SendBreak() {
    return fd_ >= 0 && !pipe_ && ::tcsendbreak(fd_, 0) == 0;
}

bool SerialPort::ModemStatus(uint32_t& lines) const {
    // Cleared first, so a failed call leaves no old bits with the caller.
    lines = 0;
    int status = 0;
    if (fd_ < 0 || pipe_ || ::ioctl(fd_, TIOCMGET, &status) != 0) return false;
    if (status & TIOCM_DSR) lines |= ModemLine::Dsr;
    if (status & TIOCM_CTS) lines |= ModemLine::Cts;
    if (status & TIOCM_CAR) lines |= ModemLine::Dcd;
    if (status & TIOCM_RNG) lines |= ModemLine::Ring;
    return true;
}

} // namespace platform
