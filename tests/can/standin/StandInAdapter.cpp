// A stand-in CAN adapter library for the tests: the entry points the transports resolve, built once for
// each adapter (STANDIN_PCAN, STANDIN_CANCMD, STANDIN_CANTOUSB), and control entry points through which
// a test sets the answers, injects received records and reads back the calls and the records sent.
// STANDIN_WITHOUT_STATUS leaves one PCAN entry point out.

#include "transport/CanCmdTransport.h"
#include "transport/CanToUsbTransport.h"
#include "transport/PcanTransport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#if defined(STANDIN_PCAN)
using Record = CAN::PcanMessage;
#elif defined(STANDIN_CANCMD)
using Record = CAN::CanCmdFrameRecord;
#else
using Record = CAN::CanToUsbFrameRecord;
#endif

namespace {

// Plays a CAN adapter's driver library from memory. Its entry points share a single State: what a
// transport sends is kept there, what it receives comes from a queue there, and a return value the
// test has set replaces the usual one. Every access takes the lock, since a transport may call
// from a thread other than the test's. The state lasts as long as the library stays loaded, so
// StandIn_Reset is what separates one test from the next.
struct State {
    std::mutex lock;
    std::string calls;
    // Keyed by entry point name; a name that is absent leaves the entry point its usual answer.
    std::map<std::string, int64_t> results;
    std::vector<Record> sent;
    // Oldest first: StandIn_Inject adds at the back and TakeReceived takes from the front.
    std::deque<Record> received;
    // The raw bytes of the latest configuration record, so a test can check its layout as well as
    // its values.
    std::vector<uint8_t> lastConfig;
};

State& Current() {
    // Built on the first call, once only even if two threads arrive together.
    static State state;
    return state;
}

// Lets the compiler check the arguments against the format: the format is parameter 1 and its
// values start at 2.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    // Formatted before the lock is taken. A text over 159 characters is cut, and vsnprintf still
    // ends it with a zero.
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    State& state = Current();
    std::lock_guard<std::mutex> guard(state.lock);
    state.calls += text;
    // Ends each entry, so that closing and opening again reads as one call after the other in a
    // single string.
    state.calls += ';';
}

// Gives the value the test set for this entry point, or otherwise when there is none. The mutex is
// not recursive, so a caller must not hold it; Log and Sent have released it by the time they
// return.
int64_t Result(const char* entry, int64_t otherwise) {
    State& state = Current();
    std::lock_guard<std::mutex> guard(state.lock);
    const auto found = state.results.find(entry);
    return found != state.results.end() ? found->second : otherwise;
}

void Sent(const Record& record) {
    State& state = Current();
    std::lock_guard<std::mutex> guard(state.lock);
    state.sent.push_back(record);
}

// Moves the oldest record out. On an empty queue it answers false and leaves record as it was.
bool TakeReceived(Record& record) {
    State& state = Current();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.received.empty()) return false;
    record = state.received.front();
    state.received.pop_front();
    return true;
}

// The PCAN build never calls this, and the attribute keeps the compiler from warning about it
// there.
[[maybe_unused]] void KeepConfig(const void* bytes, size_t size) {
    State& state = Current();
    std::lock_guard<std::mutex> guard(state.lock);
    const auto* begin = static_cast<const uint8_t*>(bytes);
    state.lastConfig.assign(begin, begin + size);
}

} // namespace

extern "C" {

// Control entry points.
__attribute__((visibility("default"))) void StandIn_Reset() {
    // One lock covers all the clearing, so no call from another thread can land halfway through
    // it.
    State& state = Current();
    std::lock_guard<std::mutex> guard(state.lock);
    state.calls.clear();
    state.results.clear();
    state.sent.clear();
    state.received.clear();
    state.lastConfig.clear();
}
// The value stays in force for every later call until it is set again or reset. It is 64 bits
// wide, so signed and unsigned 32-bit answers both fit.
__attribute__((visibility("default"))) void StandIn_SetResult(const char* entry, int64_t value) {
    State& state = Current();
    std::lock_guard<std::mutex> guard(state.lock);
    state.results[entry] = value;
}
// Writes what fits, with a closing zero, and returns the full length without it. A return value of
// size or more therefore means that the text was cut.
__attribute__((visibility("default"))) size_t StandIn_Calls(char* out, size_t size) {
    State& state = Current();
    std::lock_guard<std::mutex> guard(state.lock);
    std::snprintf(out, size, "%s", state.calls.c_str());
    return state.calls.size();
}
__attribute__((visibility("default"))) size_t StandIn_SentCount() {
    State& state = Current();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.sent.size();
}
// The index must be below StandIn_SentCount, as at throws beyond it, and record must have room for
// one whole Record of the adapter built here.
__attribute__((visibility("default"))) void StandIn_Sent(size_t index, void* record) {
    State& state = Current();
    std::lock_guard<std::mutex> guard(state.lock);
    std::memcpy(record, &state.sent.at(index), sizeof(Record));
}
// Copies the bytes into a Record of its own, so the caller's buffer need not be aligned and can be
// reused at once.
__attribute__((visibility("default"))) void StandIn_Inject(const void* record) {
    State& state = Current();
    std::lock_guard<std::mutex> guard(state.lock);
    Record copy;
    std::memcpy(&copy, record, sizeof copy);
    state.received.push_back(copy);
}
// Copies no more than size bytes but returns the size stored, which shows a record longer or
// shorter than the test expected. Before any configuration it returns 0.
__attribute__((visibility("default"))) size_t StandIn_Config(void* out, size_t size) {
    State& state = Current();
    std::lock_guard<std::mutex> guard(state.lock);
    std::memcpy(out, state.lastConfig.data(), std::min(size, state.lastConfig.size()));
    return state.lastConfig.size();
}

#if defined(STANDIN_PCAN)

// In this interface 0 means success, so a test makes the start fail by setting any other value.
__attribute__((visibility("default"))) uint32_t CAN_Init(uint16_t bitTiming, int32_t frameType) {
    Log("CAN_Init(0x%04x,%d)", bitTiming, frameType);
    return uint32_t(Result("CAN_Init", 0));
}
__attribute__((visibility("default"))) uint32_t CAN_Close() {
    Log("CAN_Close()");
    return 0;
}
#if !defined(STANDIN_WITHOUT_STATUS)
// When this is compiled out, a lookup of the name fails while the rest of the library still
// resolves.
__attribute__((visibility("default"))) uint32_t CAN_Status() {
    Log("CAN_Status()");
    return 0;
}
#endif
// Keeps the message whatever the answer is, so a write that is told it failed still appears among
// the sent records.
__attribute__((visibility("default"))) uint32_t CAN_Write(const CAN::PcanMessage* message) {
    Sent(*message);
    return uint32_t(Result("CAN_Write", 0));
}
__attribute__((visibility("default"))) uint32_t CAN_Read(CAN::PcanMessage* message) {
    // 0 comes with a message; 0x20 is the answer when the queue is empty.
    return TakeReceived(*message) ? 0 : 0x20;
}

#elif defined(STANDIN_CANCMD)

__attribute__((visibility("default"))) uint32_t CAN_DeviceOpen(uint32_t type, uint32_t index,
                                                               const char* description) {
    // A null description is logged as the word null, since %s must not be given a null pointer.
    Log("CAN_DeviceOpen(%u,%u,%s)", type, index, description != nullptr ? description : "null");
    // The default handle can be followed through the log: a transport that passes it on closes
    // with CAN_DeviceClose(0x55).
    return uint32_t(Result("CAN_DeviceOpen", 0x55));
}
__attribute__((visibility("default"))) uint32_t CAN_DeviceClose(uint32_t handle) {
    Log("CAN_DeviceClose(0x%x)", handle);
    return 1;
}
__attribute__((visibility("default"))) uint32_t CAN_ChannelStart(uint32_t handle, uint32_t channel,
                                                                 const CAN::CanCmdChannelConfig* config) {
    Log("CAN_ChannelStart(0x%x,%u)", handle, channel);
    // Stored before the answer is looked up, so the configuration can be read even when the start
    // is set to fail.
    KeepConfig(config, sizeof *config);
    return uint32_t(Result("CAN_ChannelStart", 1));
}
__attribute__((visibility("default"))) uint32_t CAN_ChannelStop(uint32_t handle, uint32_t channel) {
    Log("CAN_ChannelStop(0x%x,%u)", handle, channel);
    return 1;
}
__attribute__((visibility("default"))) uint32_t
CAN_ChannelSend(uint32_t handle, uint32_t channel, const CAN::CanCmdFrameRecord* frames, uint32_t count) {
    // All count records are kept, even if the set answer claims that fewer went out.
    for (uint32_t i = 0; i < count; ++i)
        Sent(frames[i]);
    (void)handle;
    (void)channel;
    return uint32_t(Result("CAN_ChannelSend", count));
}
__attribute__((visibility("default"))) int32_t CAN_ChannelReceive(uint32_t handle, uint32_t channel,
                                                                  CAN::CanCmdFrameRecord* frames,
                                                                  uint32_t capacity,
                                                                  int32_t waitMilliseconds) {
    Log("CAN_ChannelReceive(0x%x,%u,%u,%d)", handle, channel, capacity, waitMilliseconds);
    // With nothing set this is -1 and has no effect. A set value counts only when at least one
    // record was filled in, so an empty queue still answers 0 and a loop that reads until dry
    // comes to an end.
    const int64_t claimed = Result("CAN_ChannelReceive", -1);
    uint32_t got = 0;
    // Capacity is tested first, so no record leaves the queue without a place to go. With three
    // queued and room for two, one call gives 2 and the next gives 1.
    while (got < capacity && TakeReceived(frames[got]))
        ++got;
    // A library that claims more than it filled, to see that the transport holds it to the room.
    if (claimed >= 0 && got > 0) return int32_t(claimed);
    return int32_t(got);
}
__attribute__((visibility("default"))) uint32_t CAN_GetErrorInfo(uint32_t handle, uint32_t channel,
                                                                 CAN::CanCmdErrorInfo* info) {
    Log("CAN_GetErrorInfo(0x%x,%u)", handle, channel);
    // Overwrites the whole structure, so nothing the caller had in it beforehand survives the
    // call.
    std::memset(info, 0xEE, sizeof *info);
    return 1;
}

#else

__attribute__((visibility("default"))) uint32_t VCI_OpenDevice(uint32_t type, uint32_t index,
                                                               uint32_t reserved) {
    Log("VCI_OpenDevice(%u,%u,%u)", type, index, reserved);
    return uint32_t(Result("VCI_OpenDevice", 1));
}
__attribute__((visibility("default"))) uint32_t VCI_CloseDevice(uint32_t type) {
    Log("VCI_CloseDevice(%u)", type);
    return 1;
}
__attribute__((visibility("default"))) uint32_t VCI_InitCAN(uint32_t type, uint32_t channel,
                                                            const CAN::CanToUsbInitRecord* init) {
    Log("VCI_InitCAN(%u,%u)", type, channel);
    // Replaces the bytes of an earlier channel, so after two calls only the second configuration
    // can be read.
    KeepConfig(init, sizeof *init);
    return uint32_t(Result("VCI_InitCAN", 1));
}
__attribute__((visibility("default"))) uint32_t VCI_Transmit(uint32_t type, uint32_t channel,
                                                             const CAN::CanToUsbFrameRecord* frame) {
    (void)type;
    (void)channel;
    Sent(*frame);
    return uint32_t(Result("VCI_Transmit", 1));
}
__attribute__((visibility("default"))) uint32_t
VCI_Receive(uint32_t type, uint32_t channel, CAN::CanToUsbFrameRecord* frame, uint32_t a, uint32_t b) {
    (void)a;
    (void)b;
    // Decided before the queue is looked at: frame stays as the caller passed it and injected
    // records stay queued. The answer repeats until the test changes it, so a caller needs its own
    // limit to stop.
    if (Result("VCI_Receive", 0) == 1) return 1; // a library that never runs dry
    if (!TakeReceived(*frame)) return 0;
    (void)type;
    (void)channel;
    // One record a call: after two injections the third call answers 0.
    return 1;
}

#endif
}
