// CAN frames through the interface module's text link over a pseudo-terminal, both ways: encoded,
// written and drained by the peer; or written by the peer, read, checked, decoded and dispatched to the
// own-bus module they belong to. The figures are set against what a 115200 baud line carries: 10 bits
// on the wire for each character of a line. cpu_us_per_frame is the CPU time of this program's own
// threads (the benchmark's peer not counted) for one frame.
#include "CANModule.h"
#include "PCManager.h"
#include "PortMap.h"
#include "UComm.h"

#include "PtyPair.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

constexpr uint8_t BenchPort = 5;
constexpr int FramesPerRun = 20000;
constexpr int BatchFrames = 256;
const uint8_t Data[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

std::string Line(const std::string& text) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02x\r", CAN::SerialLink::Checksum(text.data(), text.size()));
    return text + tail;
}

// The incoming line of an 8-byte frame from node 0x1D01.
const std::string FrameLine = Line("CAN:10,1d01,8,0011223344556677");

// The module's keep-alive: the manager closes a link that sent no "SYS" line for ten seconds. The module
// repeats it every 500 ms, as the manager asks it to when the link opens.
class KeepAlive {
public:
    // The keep-alive line when it is due, else nothing.
    std::string Due() {
        const auto now = std::chrono::steady_clock::now();
        if (now < next_) return {};
        next_ = now + std::chrono::milliseconds(500);
        return Line("SYS:0,0,4c4,1f4");
    }

private:
    std::chrono::steady_clock::time_point next_{};
};

// No wait below runs longer than this: a link that closed, or a peer that stopped, ends the benchmark with
// an error instead of spinning for ever.
constexpr auto WaitBound = std::chrono::seconds(20);

// Calls step until done holds or the bound has passed; false when it passed.
template <class Done, class Step> bool WaitUntil(Done done, Step step) {
    const auto deadline = std::chrono::steady_clock::now() + WaitBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
    }
    return true;
}
template <class Done> bool WaitUntil(Done done) {
    return WaitUntil(done, [] { std::this_thread::yield(); });
}

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double ThreadCpuSeconds() {
    return CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}
double ProcessCpuSeconds() {
    return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

double LinkFramesPerSecond() {
    return 115200.0 / (10.0 * double(FrameLine.size()));
}

class CountingModule : public CAN::Module_Ordanix {
public:
    bool Start() override { return true; }
    bool Receive(const CAN::Frame& frame) override {
        benchmark::DoNotOptimize(frame.Data[7]);
        Frames.fetch_add(1, std::memory_order_release);
        return true;
    }
    std::atomic<int> Frames{0};
};

// A manager with its interface link open on the pseudo-terminal and one module on node 0x1D01.
struct Link {
    PtyPair pty;
    platform::PortMap map;
    std::unique_ptr<platform::ScopedPortMap> installed;
    std::unique_ptr<PCManager> pc;
    CountingModule* module = nullptr;
    UComm* comm = nullptr;

    bool Open() {
        if (pty.path.empty()) return false;
        map.Set(BenchPort, pty.path);
        installed = std::make_unique<platform::ScopedPortMap>(map);
        pc = std::make_unique<PCManager>();
        PCManagerSetup setup;
        setup.Com = UCommPortSetup(BenchPort, 115200);
        pc->ApplySetup(setup);
        pc->ServiceInterface();
        if (!pc->IsConnected()) return false;
        {
            std::lock_guard<std::recursive_mutex> guard(UDeviceManager::Lock());
            comm = dynamic_cast<UComm*>(UDeviceManager::Entry(BenchPort - 1u).holder);
        }
        module = new CountingModule;
        pc->OwnBus().Add(module, 0x1D01, 0);
        Drain();
        return comm != nullptr;
    }
    // Whatever the manager sent on opening.
    void Drain() {
        char buffer[4096];
        pollfd handle{pty.master, POLLIN, 0};
        while (poll(&handle, 1, 50) > 0 && read(pty.master, buffer, sizeof buffer) > 0) {
        }
    }
};

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

void Report(benchmark::State& state, int64_t frames, double seconds, double cpuSeconds) {
    const double rate = seconds > 0 ? double(frames) / seconds : 0;
    state.counters["frames_per_s"] = rate;
    state.counters["cpu_us_per_frame"] = frames > 0 ? cpuSeconds * 1e6 / double(frames) : 0;
    state.counters["link_frames_per_s"] = LinkFramesPerSecond();
    state.counters["times_link"] = rate / LinkFramesPerSecond();
    state.SetItemsProcessed(frames);
}

// Encode and write: the peer reads everything as it comes. frames_per_s runs until the peer has read
// the last line.
void BM_FramesOut(benchmark::State& state) {
    Link link;
    if (!link.Open()) {
        state.SkipWithError("no pseudo-terminal link");
        return;
    }
    std::atomic<bool> stop{false};
    std::atomic<int64_t> lines{0};
    std::thread peer([&] {
        char buffer[8192];
        while (!stop.load()) {
            pollfd handle{link.pty.master, POLLIN, 0};
            if (poll(&handle, 1, 20) <= 0) continue;
            const ssize_t n = read(link.pty.master, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i)
                if (buffer[i] == '\r') lines.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const CAN::Frame frame(CAN::ID(16, 0x1D01), 0, 8, Data);
    int64_t frames = 0;
    double seconds = 0;
    double cpu = 0; // the sending thread's: encoding and writing run on the caller
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        for (int i = 0; i < FramesPerRun; ++i)
            link.pc->SendFrame(0, frame);
        cpu += ThreadCpuSeconds() - cpuStart;
        // The peer's last reads are not the manager's time; the rate below still counts them.
        state.PauseTiming();
        const bool arrived = WaitUntil([&] { return lines.load() >= frames + FramesPerRun; });
        state.ResumeTiming();
        if (!arrived) {
            state.SkipWithError("the peer did not read every line");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += FramesPerRun;
    }
    stop = true;
    peer.join();
    Report(state, frames, seconds, cpu);
}

// The same lines written straight to the device, for the share of the system's own write.
void BM_BareDeviceWrite(benchmark::State& state) {
    PtyPair pty;
    if (pty.path.empty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        char buffer[8192];
        while (!stop.load()) {
            pollfd handle{pty.master, POLLIN, 0};
            if (poll(&handle, 1, 20) > 0 && read(pty.master, buffer, sizeof buffer) <= 0) break;
        }
    });
    const std::string line = Line("CAN:10,1d01,8,0011223344556677");
    for (auto _ : state)
        for (int i = 0; i < FramesPerRun; ++i)
            WriteAll(pty.slave, line);
    stop = true;
    peer.join();
    state.SetItemsProcessed(state.iterations() * FramesPerRun);
}

// Read, check, decode and dispatch of lines already in the port's ring: the guidance cycle's share.
void BM_FramesInFromRing(benchmark::State& state) {
    Link link;
    if (!link.Open()) {
        state.SkipWithError("no pseudo-terminal link");
        return;
    }
    std::string batch;
    for (int i = 0; i < BatchFrames; ++i)
        batch += FrameLine;
    int64_t frames = 0;
    double cpu = 0;
    KeepAlive keepAlive;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string written = keepAlive.Due() + batch;
        WriteAll(link.pty.master, written);
        const bool arrived = WaitUntil([&] { return link.comm->BytesAvailable() >= written.size(); });
        state.ResumeTiming();
        if (!arrived) {
            state.SkipWithError("the lines did not reach the port's ring");
            return;
        }
        const double cpuStart = ThreadCpuSeconds();
        link.pc->ServiceInterface();
        cpu += ThreadCpuSeconds() - cpuStart;
        frames += BatchFrames;
    }
    if (link.module->Frames.load() != frames) state.SkipWithError("frames were lost");
    state.counters["cpu_us_per_frame"] = frames > 0 ? cpu * 1e6 / double(frames) : 0;
    state.SetItemsProcessed(frames);
}

// The whole road in: the peer writes as fast as the manager takes the lines, the serial reader thread
// fills the ring, the manager reads, checks, decodes and dispatches.
void BM_FramesInStream(benchmark::State& state) {
    Link link;
    if (!link.Open()) {
        state.SkipWithError("no pseudo-terminal link");
        return;
    }
    std::string block;
    for (int i = 0; i < 48; ++i)
        block += FrameLine;
    int64_t frames = 0;
    double seconds = 0;
    double readerCpu = 0; // the serial reader thread's, moving the bytes into the ring
    double mainCpu = 0;   // the manager's, spinning on its service while no line waits
    KeepAlive keepAlive;  // written by the peer thread alone, between its blocks
    for (auto _ : state) {
        const int before = link.module->Frames.load();
        const auto start = std::chrono::steady_clock::now();
        const double processStart = ProcessCpuSeconds();
        const double mainStart = ThreadCpuSeconds();
        double peerCpu = 0;
        std::atomic<bool> abandoned{false};
        std::thread peer([&] {
            const double peerStart = ThreadCpuSeconds();
            for (int written = 0; written < FramesPerRun && !abandoned.load(); written += 48) {
                // At most 384 lines ahead, as a serial line would be, so the port's ring never overruns.
                if (!WaitUntil([&] {
                        return abandoned.load() ||
                               written - (link.module->Frames.load(std::memory_order_acquire) - before) <=
                                   384;
                    }))
                    break;
                WriteAll(link.pty.master,
                         keepAlive.Due() +
                             block.substr(0, FrameLine.size() * std::min(48, FramesPerRun - written)));
            }
            peerCpu = ThreadCpuSeconds() - peerStart;
        });
        const bool arrived = WaitUntil([&] { return link.module->Frames.load() - before >= FramesPerRun; },
                                       [&] { link.pc->ServiceInterface(); });
        abandoned = true;
        const double main = ThreadCpuSeconds() - mainStart;
        peer.join();
        if (!arrived) {
            state.SkipWithError("frames were lost on the way in");
            return;
        }
        mainCpu += main;
        readerCpu += ProcessCpuSeconds() - processStart - main - peerCpu;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += FramesPerRun;
    }
    // The manager's own share is BM_FramesInFromRing's; here its thread spins, so its figure is a bound.
    Report(state, frames, seconds, readerCpu + mainCpu);
    state.counters["reader_cpu_us_per_frame"] = frames > 0 ? readerCpu * 1e6 / double(frames) : 0;
}

} // namespace

BENCHMARK(BM_FramesOut)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDeviceWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesInFromRing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramesInStream)->UseRealTime()->Unit(benchmark::kMillisecond);
