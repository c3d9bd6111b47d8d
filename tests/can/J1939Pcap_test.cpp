// An outside check of the identifiers: the frames the managers emit are written to a pcap file of
// SocketCAN frames and decoded by tshark's J1939 dissector, which must read the same priorities, PGNs
// and addresses from them as we do.

#include "PCManager.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include "CANTestDoubles.h"
#include "TempFolderTest.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// An own-bus driver's usual start: stop everything, then subscribe its message.
class StartingModule : public CAN::Module_Ordanix {
public:
    uint64_t TypeCode() override { return 16; }
    bool Start() override {
        RequestPeriodic(0, 0);
        RemoveFilter(0);
        AddFilter(16);
        RequestPeriodic(16, 0.02);
        return true;
    }
};

CAN::Module_Ordanix* MakeStarting(uint32_t low, uint32_t high) {
    return high == 0 && low == 16 ? new StartingModule : nullptr;
}

void Put32(std::string& out, uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(bigEndian ? value >> (24 - 8 * i) : value >> (8 * i)));
}

// LINKTYPE_CAN_SOCKETCAN: per frame a big-endian identifier with bit 31 for extended frames (and bit 30
// for remote frames), the length, three bytes of padding and eight data bytes.
std::string Pcap(const std::vector<CAN::Frame>& frames) {
    std::string out;
    Put32(out, 0xA1B2C3D4, false);
    out += std::string("\x02\x00\x04\x00", 4);
    Put32(out, 0, false);
    Put32(out, 0, false);
    Put32(out, 65535, false);
    Put32(out, 227, false);
    uint32_t second = 0;
    for (const CAN::Frame& frame : frames) {
        Put32(out, second++, false);
        Put32(out, 0, false);
        Put32(out, 16, false);
        Put32(out, 16, false);
        Put32(out, frame.Identifier.Value() | 0x80000000u | (frame.Remote ? 0x40000000u : 0), true);
        out.push_back(char(frame.Length));
        out += std::string(3, '\0');
        out += std::string(reinterpret_cast<const char*>(frame.Data), 8);
    }
    return out;
}

// Runs a program by its argument vector with its output to a file; its exit status, or -1.
int RunProgramTo(const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    fields.resize(9);
    return fields;
}

std::string Hex(const CAN::Frame& frame) {
    std::string text;
    char pair[3];
    for (uint8_t i = 0; i < frame.Length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", frame.Data[i]);
        text += pair;
    }
    return text;
}

class J1939PcapTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        clock_.SetMonotonicMicroseconds(100000000);
        CAN::TransportSelection::SelectVirtualBus(bus_);
        previous_ = CAN::Module_Ordanix::SetFactory(&MakeStarting);
    }
    void TearDown() override {
        CAN::Module_Ordanix::SetFactory(previous_);
        CAN::TransportSelection::Clear();
        TempFolderTest::TearDown();
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource scoped_{clock_};
    CAN::VirtualBus bus_;
    CAN::Module_Ordanix::Factory previous_ = nullptr;
};

TEST_F(J1939PcapTest, TsharkReadsOurIdentifiersAsWeDo) {
    std::vector<CAN::Frame> frames;
    {
        CAN::VirtualBus::Endpoint device(bus_);
        PCManager pc;
        pc.Service(); // reset and discovery
        const uint8_t announcement[8] = {16, 0, 0, 0, 2, 0, 0, 0};
        device.Send(CAN::Frame(CAN::ID(0, 0x31D01), 0, 8, announcement));
        pc.Service(); // the module is made and starts
        clock_.Advance(4000000);
        pc.Service(); // the next broadcast
        CAN::Frame frame;
        while (device.Receive(frame))
            frames.push_back(frame);
    }
    // Reset, broadcast, the driver's start, broadcast.
    ASSERT_EQ(frames.size(), 1u + 4 + 2 + 4);
    const std::string pcap = (dir_ / "frames.pcap").string();
    const std::string decoded = (dir_ / "decoded.txt").string();
    WriteBytes(pcap, Pcap(frames));
    ASSERT_EQ(RunProgramTo({"tshark",
                            "-r",
                            pcap,
                            "-d",
                            "can.subdissector,j1939",
                            "-T",
                            "fields",
                            "-E",
                            "separator=/t",
                            "-e",
                            "can.id",
                            "-e",
                            "can.flags.xtd",
                            "-e",
                            "can.flags.rtr",
                            "-e",
                            "can.len",
                            "-e",
                            "j1939.priority",
                            "-e",
                            "j1939.pgn",
                            "-e",
                            "j1939.src_addr",
                            "-e",
                            "j1939.dst_addr",
                            "-e",
                            "j1939.data"},
                           decoded),
              0)
        << "tshark is one of the test packages";

    std::istringstream lines(ReadBytes(decoded));
    std::string line;
    size_t index = 0;
    size_t withPgn = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(index, frames.size());
        const CAN::Frame& frame = frames[index++];
        const CAN::ID id = frame.Identifier;
        const std::vector<std::string> f = Fields(line);
        SCOPED_TRACE(line);
        EXPECT_EQ(f[0], std::to_string(id.Value()));
        EXPECT_EQ(f[1], "1");
        EXPECT_EQ(f[2], frame.Remote ? "1" : "0");
        EXPECT_EQ(f[3], std::to_string(frame.Length));
        EXPECT_EQ(f[4], std::to_string(id.Priority()));
        EXPECT_EQ(f[6], std::to_string(id.SourceAddress()));
        const bool toOne = id.PduFormat() < 240;
        const uint32_t pgn =
            uint32_t(id.DataPage()) << 16 | uint32_t(id.PduFormat()) << 8 | (toOne ? 0 : id.PduSpecific());
        // tshark 4.0's dissector gives up on a data frame without data before it prints the PGN.
        if (!f[5].empty()) {
            EXPECT_EQ(f[5], std::to_string(pgn));
            ++withPgn;
        } else {
            EXPECT_EQ(frame.Length, 0);
        }
        EXPECT_EQ(f[7], toOne ? std::to_string(id.PduSpecific()) : "");
        if (frame.Length > 0) {
            EXPECT_EQ(f[8], Hex(frame));
        }
    }
    EXPECT_EQ(index, frames.size());
    // The discovery frames, the remote frame and the period request carry their PGN.
    EXPECT_GE(withPgn, 6u);
}

} // namespace
