/*
 * Carries CAN frames between callers and a socket through two worker threads, so Send and Receive
 * do not wait for the wire. Send converts a frame and queues it; WriteLoop turns it into a
 * can_frame and sends it. ReadLoop does the reverse, and Receive hands on what has collected. Open
 * must create the socket and the wake pipe before it starts the threads; Close clears the run
 * flags, writes to the pipe and joins both threads before it closes the descriptors they use.
 */
#include "SocketCanTransport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/can.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace CAN {

int SocketCanTransport::OpenRawSocket(const std::string& interfaceName) {
    // The name must leave room for a terminating zero, which the zeroed request supplies because
    // the copy below leaves it out.
    if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ) return -1;
    const int fd = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) return -1;
    ifreq request{};
    std::memcpy(request.ifr_name, interfaceName.c_str(), interfaceName.size());
    sockaddr_can address{};
    address.can_family = AF_CAN;
    // The ioctl fills in the interface index, and the comma expression copies it into the address
    // before bind reads it. If the ioctl fails, bind is not tried.
    if (ioctl(fd, SIOCGIFINDEX, &request) < 0 ||
        (address.can_ifindex = request.ifr_ifindex,
         bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

SocketCanTransport::SocketCanTransport(std::string interfaceName, SocketOpener opener)
    : interface_(std::move(interfaceName)), opener_(std::move(opener)) {}

SocketCanTransport::~SocketCanTransport() {
    Close();
}

bool SocketCanTransport::Open() {
    if (socket_ >= 0) return true;
    const int fd = opener_ ? opener_(interface_) : OpenRawSocket(interface_);
    if (fd < 0) return false;
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
        close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Both loops read socket_ and their run flags from their first turn, so these are set before
    // the threads exist.
    socket_ = fd;
    writeQueue_.Clear();
    readQueue_.Clear();
    readRun_ = true;
    writeRun_ = true;
    reader_ = std::thread([this] { ReadLoop(); });
    writer_ = std::thread([this] { WriteLoop(); });
    return true;
}

void SocketCanTransport::Close() {
    if (socket_ < 0) return;
    readRun_ = false;
    writeRun_ = false;
    // The byte is never read back, so the pipe stays readable and wakes both threads, whichever
    // polls first.
    const char wake = 1;
    (void)!write(wake_[1], &wake, 1);
    // Each thread looks at its run flag at least every 250 ms, so these joins are bounded.
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
    // Closed after the joins, so neither thread can use a descriptor number the system has already
    // given to something else.
    close(socket_);
    close(wake_[0]);
    close(wake_[1]);
    socket_ = -1;
    wake_[0] = wake_[1] = -1;
}

void SocketCanTransport::ToCanFrame(const ioh_can_msg& message, can_frame& frame) {
    std::memset(&frame, 0, sizeof frame);
    // Every frame leaves with a 29-bit identifier, whatever message.Extended says: 0x18FF1234
    // becomes 0x98FF1234 with the flag set.
    frame.can_id = (message.Identifier & CAN_EFF_MASK) | CAN_EFF_FLAG;
    if (message.Remote) {
        frame.can_id |= CAN_RTR_FLAG;
        return;
    }
    frame.can_dlc = uint8_t(message.Length > 8 ? 8 : message.Length);
    std::memcpy(frame.data, message.Data, frame.can_dlc);
}

bool SocketCanTransport::FromCanFrame(const can_frame& frame, ioh_can_msg& message) {
    if (!(frame.can_id & CAN_EFF_FLAG) || (frame.can_id & CAN_ERR_FLAG)) return false;
    message = ioh_can_msg{};
    message.Extended = 1;
    message.Identifier = frame.can_id & CAN_EFF_MASK;
    if (frame.can_id & CAN_RTR_FLAG) {
        message.Remote = 1;
        return true;
    }
    message.Length = frame.can_dlc > 8 ? 8 : frame.can_dlc;
    std::memcpy(message.Data, frame.data, message.Length);
    return true;
}

bool SocketCanTransport::WaitSocket(short events, int milliseconds) {
    pollfd handles[2] = {{socket_, events, 0}, {wake_[0], POLLIN, 0}};
    if (poll(handles, 2, milliseconds) <= 0) return false;
    // An error or hang-up counts as ready, so the recv or send that follows gets to report it.
    return (handles[0].revents & (events | POLLERR | POLLHUP)) != 0;
}

void SocketCanTransport::ReadLoop() {
    while (readRun_.load()) {
        if (readQueue_.FreeCount() == 0) {
            // The frames stay in the socket until the service has made room.
            std::this_thread::yield();
            continue;
        }
        if (!WaitSocket(POLLIN, kReadWaitMilliseconds)) continue;
        can_frame frame{};
        const ssize_t got = recv(socket_, &frame, sizeof frame, MSG_DONTWAIT);
        if (got == ssize_t(sizeof frame)) {
            ioh_can_msg message;
            if (FromCanFrame(frame, message)) readQueue_.Push(message);
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;
        } else {
            // A broken or closed socket would wake the poll at once: pause instead of spinning.
            pollfd wake{wake_[0], POLLIN, 0};
            // Waits on the pipe alone, so Close can cut the pause short.
            poll(&wake, 1, kErrorPauseMilliseconds);
        }
    }
}

void SocketCanTransport::WriteLoop() {
    // True while frame holds a message that has left the queue but has not been sent, so a retry
    // goes out before any later message.
    bool pending = false;
    can_frame frame{};
    while (writeRun_.load()) {
        if (!pending) {
            if (writeQueue_.Count() == 0) {
                writeQueue_.Wait(kReadWaitMilliseconds);
                continue;
            }
            ToCanFrame(writeQueue_.Pop(), frame);
            pending = true;
        }
        // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that
        // could end the program.
        const ssize_t sent = send(socket_, &frame, sizeof frame, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == ssize_t(sizeof frame)) {
            pending = false;
        } else if (sent < 0 &&
                   (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR)) {
            // Still pending: tried again once the socket takes more, or after the wait.
            WaitSocket(POLLOUT, kWriteWaitMilliseconds);
        } else {
            // That message is lost.
            pending = false;
            pollfd wake{wake_[0], POLLIN, 0};
            poll(&wake, 1, kErrorPauseMilliseconds);
        }
    }
}

bool SocketCanTransport::Send(uint8_t bus, const Frame& frame) {
    (void)bus;
    if (socket_ < 0) return false;
    writeQueue_.Push(ioh_can_msg::FromFrame(frame));
    return true;
}

uint32_t SocketCanTransport::Receive(TransportReceiver& receiver) {
    // The count is taken once, so messages that arrive during the loop wait for the next call.
    const uint32_t waiting = readQueue_.Count();
    for (uint32_t i = 0; i < waiting; ++i)
        receiver.OnFrame(TransportReceiver::kSharedBus, readQueue_.Pop().ToFrame());
    return waiting;
}

} // namespace CAN
