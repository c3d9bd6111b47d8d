// The NTRIP client served by the real guidance thread (simulate mode, 20 ms cycles), with a GUI thread that
// takes the per-tick snapshot and reads the client's state as the GPS page does:
// (a) the latency of correction blocks from a caster on 127.0.0.1 to the correction port (a
//     pseudo-terminal), median and 99th percentile;
// (b) the longest guidance cycle while the caster cannot be reached, refuses the login or answers slowly,
//     while a page fetches a slow source table on its own thread, and while receiver commands with
//     pauses and a base read-back run on a receiver (a pseudo-terminal that never answers).
// A cycle's length is the time from the end of one cycle wait to the start of the next (wall clock), with
// the guidance thread's own CPU time beside it, so that a cycle stretched by the machine's other load
// can be told from one that waited.
// Run by hand in a Release build: build-rel/ntrip_bench
#include "../tests/CasterPeers.h"
#include "GuideMain.h"
#include "PortMap.h"
#include "PtyPair.h"
#include "Sleeper.h"
#include "UShellServices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint8_t BenchPort = 31;
constexpr uint8_t ImplementPort = 32;
constexpr size_t BlockSize = 200;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double ThreadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[i];
}

double Max(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// The system's pauses, with the guidance thread's cycles timed between its cycle waits.
class CycleTimer : public platform::Sleeper {
public:
    void Sleep(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        if (milliseconds != GuideThread::kCycleMilliseconds) return wait(milliseconds);
        const auto start = Clock::now();
        const double cpu = ThreadCpuUs();
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (recording_ && haveEnd_) {
                wallUs_.push_back(std::chrono::duration<double, std::micro>(start - end_).count());
                cpuUs_.push_back(cpu - endCpu_);
            }
        }
        const bool came = wait(milliseconds);
        std::lock_guard<std::mutex> guard(lock_);
        end_ = Clock::now();
        endCpu_ = ThreadCpuUs();
        haveEnd_ = true;
        return came;
    }
    void Record(bool on) {
        std::lock_guard<std::mutex> guard(lock_);
        recording_ = on;
        if (!on) return;
        wallUs_.clear();
        cpuUs_.clear();
    }
    void Report(benchmark::State& state) {
        std::lock_guard<std::mutex> guard(lock_);
        state.counters["cycles"] = static_cast<double>(wallUs_.size());
        state.counters["cycle_p50_us"] = Percentile(wallUs_, 0.5);
        state.counters["cycle_p99_us"] = Percentile(wallUs_, 0.99);
        state.counters["cycle_max_us"] = Max(wallUs_);
        state.counters["cycle_cpu_max_us"] = Max(cpuUs_);
    }

private:
    std::mutex lock_;
    bool recording_ = false;
    bool haveEnd_ = false;
    Clock::time_point end_;
    double endCpu_ = 0.0;
    std::vector<double> wallUs_;
    std::vector<double> cpuUs_;
};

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

// The guidance engine running with the cycle timer installed, and a GUI thread that takes the snapshot
// every 50 ms and reads the client's state every 200 ms under its lock. In simulate mode unless the
// receivers are given ports, which it then reads live.
class Engine {
public:
    explicit Engine(bool live = false) {
        SimulateMode = !live;
        CanSimulated = true;
        main_.Ports.At(0).settings = UCommPortSetup(live ? BenchPort : 0, 115200);
        main_.Ports.At(1).settings = UCommPortSetup(live ? ImplementPort : 0, 115200);
        main_.Receivers.At(0).Type = 1;
        main_.BaseReceiver.Type = 1;
        main_.BaseStations.Item(main_.BaseStations.AppendNew());
        main_.Start();
        main_.RequestSettingsReload(true); // past the start pause
        gui_ = std::thread([this] {
            for (uint32_t tick = 0; !stop_.load(); ++tick) {
                main_.RequestSettingsReload(false);
                if (tick % 4 == 0) {
                    std::lock_guard<UCriticalSection> guard(main_.Ntrip);
                    benchmark::DoNotOptimize(main_.Ntrip.state.ErrorText());
                    benchmark::DoNotOptimize(main_.Ntrip.state.BytesReceived);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~Engine() {
        stop_.store(true);
        gui_.join();
        main_.Stop();
        main_.Thread().Stop(5000);
        {
            std::lock_guard<UCriticalSection> guard(main_.Ntrip);
            main_.Ntrip.setup.Enabled = false;
        }
        main_.Ntrip.Disconnect();
        SimulateMode = false;
        CanSimulated = false;
    }
    // The client's settings, changed under its lock as the GPS page changes them.
    void Configure(const std::function<void(NTRIP::Client::Setup&)>& edit) {
        std::lock_guard<UCriticalSection> guard(main_.Ntrip);
        edit(main_.Ntrip.setup);
    }
    std::string StateText() {
        std::lock_guard<UCriticalSection> guard(main_.Ntrip);
        return main_.Ntrip.state.ErrorText().NarrowText();
    }
    GuideMain& Main() { return main_; }

private:
    GuideMain main_;
    std::atomic<bool> stop_{false};
    std::thread gui_;
};

// (a) Blocks of 200 bytes every 37 ms (not in step with the cycle), each stamped when sent, read back
// from the correction port.
void BM_BlockLatency(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    PtyPair pty;
    platform::PortMap map;
    map.Set(BenchPort, pty.path);
    platform::ScopedPortMap installedMap(map);
    CycleTimer timer;
    platform::ScopedSleeper installedSleeper(timer);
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
        std::atomic<int> received{0};
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            std::string pending;
            while (!stop.load() && received.load() < blocks) {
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
                    received.fetch_add(1);
                    pending.erase(0, BlockSize);
                }
            }
        });
        {
            Engine engine;
            timer.Record(true);
            engine.Configure([&caster](NTRIP::Client::Setup& setup) {
                setup.URL = UString("127.0.0.1");
                setup.URLPortNo = caster.Port();
                setup.StreamName = UString("BENCH");
                setup.OutputPort = UCommPortSetup(BenchPort, 115200);
                setup.Enabled = true;
            });
            const auto end = Clock::now() + std::chrono::milliseconds(blocks * 37 + 3000);
            while (received.load() < blocks && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            timer.Record(false);
            stop.store(true);
            reader.join();
            state.SetLabel(engine.StateText());
        }
        state.counters["blocks"] = static_cast<double>(latencyMs.size());
        state.counters["latency_p50_ms"] = Percentile(latencyMs, 0.5);
        state.counters["latency_p99_ms"] = Percentile(latencyMs, 0.99);
        state.counters["latency_max_ms"] = Max(latencyMs);
        timer.Report(state);
    }
}
BENCHMARK(BM_BlockLatency)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// (b) The longest cycle while the caster misbehaves; each case runs 14 s of cycles, long enough for the
// 2 s connect bound, the 10 s reply bound and the 5 s retries.
enum Misbehaviour { Unreachable, Refused, WrongLogin, Slow, PageSourceTable, ReceiverCommands };

void BM_LongestCycle(benchmark::State& state) {
    const Misbehaviour kind = static_cast<Misbehaviour>(state.range(0));
    CycleTimer timer;
    platform::ScopedSleeper installedSleeper(timer);
    // The receivers send their position five times a second and never answer a command.
    PtyPair vehicle;
    PtyPair implement;
    platform::PortMap map;
    map.Set(BenchPort, vehicle.path);
    map.Set(ImplementPort, implement.path);
    platform::ScopedPortMap installedMap(map);
    std::atomic<bool> feeding{true};
    std::thread feeder([&vehicle, &implement, &feeding] {
        const std::string gga =
            "$GPGGA,120000.00,2730.00000,S,15315.00000,E,4,12,0.8,30.0,M,0.0,M,1.0,0000*55\r\n";
        char buffer[4096];
        auto next = Clock::now();
        while (feeding.load()) {
            for (const int master : {vehicle.master, implement.master}) {
                pollfd handle{master, POLLIN, 0};
                if (poll(&handle, 1, 0) > 0 && read(master, buffer, sizeof buffer) <= 0) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (Clock::now() < next) continue;
            next += std::chrono::milliseconds(200);
            for (const int master : {vehicle.master, implement.master})
                if (write(master, gga.data(), gga.size()) < 0) return;
        }
    });
    for (auto _ : state) {
        std::vector<int> fillers;
        std::unique_ptr<Caster> caster;
        uint16_t port = 0;
        if (kind == Refused || kind == ReceiverCommands) {
            Caster gone;
            port = gone.Port(); // closed again at once: nothing listens
        } else if (kind == Unreachable) {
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
            port = caster->Port();
        } else {
            caster = std::make_unique<Caster>();
            Caster* serving = caster.get();
            caster->Serve([kind, serving](int connection) {
                const std::string reply = kind == WrongLogin ? "HTTP/1.0 401 Unauthorized\r\n\r\n"
                                          : kind == PageSourceTable
                                              ? "SOURCETABLE 200 OK\r\n\r\nSTR;A;B;C;D;E;F\r\n"
                                              : "ICY 200 OK\r\n";
                for (const char c : reply) {
                    if (serving->Stopping()) return;
                    send(connection, &c, 1, MSG_NOSIGNAL);
                    if (kind != WrongLogin) std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }
                for (int i = 0; i < 40 && kind == Slow && !serving->Stopping(); ++i) {
                    const char byte = static_cast<char>(i);
                    send(connection, &byte, 1, MSG_NOSIGNAL);
                    std::this_thread::sleep_for(std::chrono::milliseconds(700));
                }
            });
            port = caster->Port();
        }
        {
            Engine engine(kind == ReceiverCommands);
            timer.Record(true);
            std::atomic<bool> stop{false};
            std::thread page;
            engine.Configure([kind, port](NTRIP::Client::Setup& setup) {
                setup.URL = UString("localhost"); // through the look-up thread
                setup.URLPortNo = port;
                setup.StreamName = UString("BENCH");
                setup.Username = UString("user");
                setup.Password = UString("wrong");
                setup.Enabled = kind != PageSourceTable;
            });
            if (kind == PageSourceTable) {
                // The GPS page's "Load list from Server": the request flag, then the service on the page's
                // own thread, as often as it likes.
                page = std::thread([&engine, &stop] {
                    while (!stop.load()) {
                        engine.Configure([](NTRIP::Client::Setup& setup) { setup.StreamListRequest = true; });
                        while (!stop.load()) {
                            engine.Main().Ntrip.Service();
                            bool pending = false;
                            engine.Configure([&pending](NTRIP::Client::Setup& setup) {
                                pending = setup.StreamListRequest;
                            });
                            if (!pending) break;
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        }
                    }
                });
            }
            if (kind == ReceiverCommands) {
                // The GPS page: a memory reset (3 s of pauses), a rover configuration, then the averaged
                // base position, whose reply never comes (1 s pause and the 3 s window); again and again.
                page = std::thread([&engine, &stop] {
                    while (!stop.load()) {
                        engine.Main().ResetReceiver(0);
                        engine.Main().ReceiverCommand(0, 0);
                        engine.Main().ReadAveragedBase();
                    }
                });
            }
            std::this_thread::sleep_for(std::chrono::seconds(14));
            stop.store(true);
            if (page.joinable()) page.join();
            timer.Record(false);
            state.SetLabel(engine.StateText());
        }
        timer.Report(state);
        for (const int fd : fillers)
            close(fd);
    }
    feeding.store(false);
    feeder.join();
}
BENCHMARK(BM_LongestCycle)
    ->ArgName("unreachable0_refused1_login2_slow3_pagetable4_receiver5")
    ->DenseRange(0, 5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
