// NMEA lines through a pseudo-terminal: read by a serial port object line by line, against the same
// bytes taken by a plain read loop on the device.
#include "PortMap.h"
#include "UComm.h"

#include "PtyPair.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Both benchmarks run the same exchange: a peer thread writes a fixed number of copies of one
// sentence to the master side while the measured thread takes lines from the slave side. The
// reader publishes its running line count in a shared Progress, and the peer waits on that count
// to stay within a window. Each iteration starts a new Progress and a new peer, and joins the peer
// before the Progress goes out of scope.
constexpr int LinesPerRun = 20000;
constexpr uint8_t BenchPort = 4;
const std::string Sentence =
    "$GPGGA,123519.00,4807.038123,N,01131.000456,E,4,12,0.9,545.4,M,46.9,M,1.0,0000*47\r\n";

// The peer keeps at most this many lines ahead of the reader, as a slow serial line would: a
// pseudo-terminal buffers 64 KiB of its own, and a peer that filled it while the reading thread was
// descheduled would overrun the port's ring and measure the drops instead.
constexpr int WindowLines = 384;
constexpr int BlockLines = 48;

// The count is absolute within a run and has one writer, so a plain store is enough. Waking the
// peer on every 16th line saves wake-ups, and works because each count the peer can wait for is a
// multiple of 16: with 384 lines written and 48 to come it needs 48 consumed, and for the last
// block of 32 it needs 19616. Changing the block, window or run length must keep this.
struct Progress {
    std::atomic<int> consumed{0};
    void Line(int lines) {
        consumed.store(lines, std::memory_order_release);
        if (lines % 16 == 0) consumed.notify_one();
    }
};

std::thread StartPeer(int master, Progress& progress) {
    progress.consumed.store(0);
    return std::thread([master, &progress] {
        std::string block;
        for (int i = 0; i < BlockLines; ++i)
            block += Sentence;
        int written = 0;
        while (written < LinesPerRun) {
            const int lines = std::min(BlockLines, LinesPerRun - written);
            for (;;) {
                const int consumed = progress.consumed.load(std::memory_order_acquire);
                // The whole next block must fit, so at most 384 lines of 83 bytes, 31872 bytes,
                // are outstanding.
                if (written + lines - consumed <= WindowLines) break;
                // Returns at once if the count has moved since the load, so a notification between
                // the two is not missed.
                progress.consumed.wait(consumed);
            }
            const size_t size = static_cast<size_t>(lines) * Sentence.size();
            size_t done = 0;
            while (done < size) {
                // A write may take only part of the block; the rest follows from the offset.
                const ssize_t n = write(master, block.data() + done, size - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return;
                done += static_cast<size_t>(n);
            }
            written += lines;
        }
    });
}

void BM_PlainReadLoop(benchmark::State& state) {
    PtyPair pty;
    if (pty.path.empty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    int64_t lost = 0;
    for (auto _ : state) {
        Progress progress;
        std::thread peer = StartPeer(pty.master, progress);
        int lines = 0;
        // Kept outside the read loop because a read can end in the middle of a sentence.
        std::string line;
        char buffer[4096];
        while (lines < LinesPerRun) {
            pollfd handle{pty.slave, POLLIN, 0};
            if (poll(&handle, 1, 1000) <= 0) break;
            const ssize_t n = read(pty.slave, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                const auto c = static_cast<unsigned char>(buffer[i]);
                if (c == '\r' || c == '\n') {
                    // The line feed after a carriage return finds the line empty and is not
                    // counted twice.
                    if (!line.empty()) progress.Line(++lines);
                    benchmark::DoNotOptimize(line.data());
                    line.clear();
                } else if (c >= 32 && c <= 127) {
                    line.push_back(static_cast<char>(c));
                }
            }
        }
        peer.join();
        lost += LinesPerRun - lines;
    }
    state.counters["lost_lines"] = static_cast<double>(lost);
    state.SetItemsProcessed(state.iterations() * LinesPerRun);
    state.SetBytesProcessed(state.iterations() * LinesPerRun * static_cast<int64_t>(Sentence.size()));
}

void BM_UCommReadLine(benchmark::State& state) {
    PtyPair pty;
    if (pty.path.empty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    platform::PortMap map;
    map.Set(BenchPort, pty.path);
    // The mapping must be in place before the port opens by number.
    platform::ScopedPortMap installed(map);
    UComm comm;
    comm.SetMessageWait(false);
    if (!comm.Open(BenchPort, 115200, UCommOption::DropLineFeeds)) {
        state.SkipWithError("port did not open");
        return;
    }
    int64_t lost = 0;
    for (auto _ : state) {
        Progress progress;
        std::thread peer = StartPeer(pty.master, progress);
        int lines = 0;
        while (lines < LinesPerRun) {
            UString line = comm.ReadLine();
            if (comm.IsTimedOut()) break;
            if (!line.IsEmpty()) progress.Line(++lines);
            benchmark::DoNotOptimize(line.WideText());
        }
        peer.join();
        lost += LinesPerRun - lines;
    }
    state.counters["lost_lines"] = static_cast<double>(lost);
    state.counters["dropped_bytes"] = comm.DroppedBytes();
    state.SetItemsProcessed(state.iterations() * LinesPerRun);
    state.SetBytesProcessed(state.iterations() * LinesPerRun * static_cast<int64_t>(Sentence.size()));
}

} // namespace

BENCHMARK(BM_PlainReadLoop)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UCommReadLine)->UseRealTime()->Unit(benchmark::kMillisecond);
