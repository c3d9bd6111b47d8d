// The NTRIP client driven as the guidance cycle drives it (one service call every 20 ms): (a) the
// latency of correction blocks from a caster on 127.0.0.1 to the correction port (a pseudo-terminal),
// (b) the longest service call while the caster cannot be reached, refuses the login or answers slowly.
// Run by hand in a Release build: build/ntrip_bench
#include "../tests/CasterPeers.h"
#include "NTRIPClient.h"
#include "PortMap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint8_t BenchPort = 31;
constexpr auto Cycle = std::chrono::milliseconds(20);
constexpr size_t BlockSize = 200;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[i];
}

// A listening socket on 127.0.0.1 with a caster script run on its own thread for each connection.
class Caster {
public:
    explicit Caster(int backlog = 4) : listener_(caster::Listen(backlog, port_)) {}
    ~Caster() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    uint16_t Port() const { return port_; }
    bool Stopping() const { return stop_.load(); }
    // script(connection) for every connection until the caster goes.
    void Serve(std::function<void(int)> script) {
        thread_ = std::thread([this, script] {
            while (!stop_.load()) {
                pollfd handle{listener_, POLLIN, 0};
                if (poll(&handle, 1, 50) <= 0) continue;
                const int client = accept(listener_, nullptr, nullptr);
                if (client < 0) continue;
                ReadRequest(client);
                script(client);
                close(client);
            }
        });
    }

private:
    void ReadRequest(int client) {
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos && !stop_.load()) {
            pollfd handle{client, POLLIN, 0};
            if (poll(&handle, 1, 50) <= 0) continue;
            char buffer[1024];
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<size_t>(n));
        }
    }

    uint16_t port_ = 0; // before the listener, which sets it
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct CycleTimes {
    std::vector<double> serviceUs;
};

// Calls Service every 20 ms, as the guidance cycle does, until the time is up; times every call.
CycleTimes RunCycles(
    NTRIP::Client& client, std::chrono::milliseconds length,
    const std::function<bool()>& done = [] { return false; }) {
    CycleTimes times;
    const auto end = Clock::now() + length;
    auto next = Clock::now();
    while (Clock::now() < end && !done()) {
        const auto start = Clock::now();
        client.Service();
        times.serviceUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        next += Cycle;
        std::this_thread::sleep_until(next);
    }
    return times;
}

struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
    Pty() {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~Pty() {
        close(master);
        close(slave);
    }
};

void ReportTimes(benchmark::State& state, const CycleTimes& times) {
    state.counters["service_calls"] = static_cast<double>(times.serviceUs.size());
    state.counters["service_p99_us"] = Percentile(times.serviceUs, 0.99);
    state.counters["service_max_us"] =
        times.serviceUs.empty() ? 0.0 : *std::max_element(times.serviceUs.begin(), times.serviceUs.end());
}

// (a) Blocks of 200 bytes every 37 ms (not in step with the cycle), each stamped when sent, read back
// from the correction port.
void BM_BlockLatency(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    Pty pty;
    platform::PortMap map;
    map.Set(BenchPort, pty.path);
    platform::ScopedPortMap installed(map);
    for (auto _ : state) {
        Caster caster;
        caster.Serve([&caster, blocks](int client) {
            const std::string status = "ICY 200 OK\r\n";
            send(client, status.data(), status.size(), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            auto next = Clock::now();
            for (int i = 0; i < blocks && !caster.Stopping(); ++i) {
                char block[BlockSize] = {};
                const int64_t stamp = NowNs();
                std::memcpy(block, &stamp, sizeof stamp);
                send(client, block, sizeof block, MSG_NOSIGNAL);
                next += std::chrono::milliseconds(37);
                std::this_thread::sleep_until(next);
            }
            while (!caster.Stopping())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        std::vector<double> latencyMs;
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            std::string pending;
            while (!stop.load() && static_cast<int>(latencyMs.size()) < blocks) {
                pollfd handle{pty.master, POLLIN, 0};
                if (poll(&handle, 1, 50) <= 0) continue;
                char buffer[4096];
                const ssize_t n = read(pty.master, buffer, sizeof buffer);
                if (n <= 0) break;
                pending.append(buffer, static_cast<size_t>(n));
                while (pending.size() >= BlockSize) {
                    int64_t stamp = 0;
                    std::memcpy(&stamp, pending.data(), sizeof stamp);
                    latencyMs.push_back((NowNs() - stamp) / 1e6);
                    pending.erase(0, BlockSize);
                }
            }
        });
        NTRIP::Client client;
        client.setup.URL = UString("127.0.0.1");
        client.setup.URLPortNo = caster.Port();
        client.setup.StreamName = UString("BENCH");
        client.setup.OutputPort = UCommPortSetup(BenchPort, 115200);
        client.setup.Enabled = true;
        const CycleTimes times = RunCycles(client, std::chrono::milliseconds(blocks * 37 + 2000),
                                           [&] { return static_cast<int>(latencyMs.size()) >= blocks; });
        stop.store(true);
        reader.join();
        state.counters["blocks"] = static_cast<double>(latencyMs.size());
        state.counters["latency_p50_ms"] = Percentile(latencyMs, 0.5);
        state.counters["latency_p99_ms"] = Percentile(latencyMs, 0.99);
        state.counters["latency_max_ms"] =
            latencyMs.empty() ? 0.0 : *std::max_element(latencyMs.begin(), latencyMs.end());
        ReportTimes(state, times);
        client.Disconnect();
    }
}
BENCHMARK(BM_BlockLatency)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// (b) The longest service call while the caster misbehaves; each case runs 14 s of cycles, long enough
// for the 2 s connect bound, the 10 s reply bound and the 5 s retries.
enum Misbehaviour { Refused, Silent, WrongLogin, Slow };

void BM_LongestCycle(benchmark::State& state) {
    const Misbehaviour kind = static_cast<Misbehaviour>(state.range(0));
    for (auto _ : state) {
        NTRIP::Client client;
        client.setup.URL = UString("localhost"); // through the look-up thread
        client.setup.StreamName = UString("BENCH");
        client.setup.Username = UString("user");
        client.setup.Password = UString("wrong");
        client.setup.Enabled = true;
        std::vector<int> fillers;
        std::unique_ptr<Caster> caster;
        if (kind == Refused) {
            Caster gone;
            client.setup.URLPortNo = gone.Port(); // closed again at once: nothing listens
        } else if (kind == Silent) {
            // A full accept queue: the caster's host drops the connection request, as an unreachable
            // one would.
            caster = std::make_unique<Caster>(0);
            for (int i = 0; i < 4; ++i) {
                const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(caster->Port());
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
                fillers.push_back(fd);
            }
            client.setup.URLPortNo = caster->Port();
        } else {
            caster = std::make_unique<Caster>();
            Caster* serving = caster.get();
            caster->Serve([kind, serving](int connection) {
                const std::string reply =
                    kind == WrongLogin ? "HTTP/1.0 401 Unauthorized\r\n\r\n" : "ICY 200 OK\r\n";
                for (const char c : reply) {
                    if (serving->Stopping()) return;
                    send(connection, &c, 1, MSG_NOSIGNAL);
                    if (kind == Slow) std::this_thread::sleep_for(std::chrono::milliseconds(700));
                }
                for (int i = 0; i < 20 && kind == Slow && !serving->Stopping(); ++i) {
                    const char byte = static_cast<char>(i);
                    send(connection, &byte, 1, MSG_NOSIGNAL);
                    std::this_thread::sleep_for(std::chrono::milliseconds(700));
                }
            });
            client.setup.URLPortNo = caster->Port();
        }
        const CycleTimes times = RunCycles(client, std::chrono::seconds(14));
        ReportTimes(state, times);
        state.SetLabel(client.state.ErrorText().NarrowText());
        client.Disconnect();
        for (const int fd : fillers)
            close(fd);
    }
}
BENCHMARK(BM_LongestCycle)
    ->ArgName("refused0_silent1_login2_slow3")
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
