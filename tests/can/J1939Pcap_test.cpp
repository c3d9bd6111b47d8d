// An outside check of the identifiers: the frames the managers emit are written to a pcap file of
// SocketCAN frames and decoded by tshark's J1939 dissector, which must read the same priorities, PGNs
// and addresses from them as we do.

#include "ApplicatorType.h"
#include "ControlNode.h"
#include "Cordavik.h"
#include "CurrentSetup.h"
#include "ISODrivers.h"
#include "ISOModule.h"
#include "ISOSprayer.h"
#include "ImplementSetup.h"
#include "PCManager.h"
#include "VehicleSetup.h"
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

// The ISO side: the request for claims, the drivers' claims, the identification broadcasts and the
// commands, read by tshark's J1939 dissector (priority, PGN, addresses, the NAME bytes) and its ISOBUS
// dissector (the broadcast announcements' size, packets and group).
TEST_F(J1939PcapTest, TsharkReadsTheIsoClaimsBroadcastsAndCommandsAsWeDo) {
    const Cordavik::IsoDriverMaker previousMaker = Cordavik::SetIsoDriverMaker(&CAN::ISO::MakeDriver);
    const CAN::ISO::Manager_ISO::DeviceFactory previousDevices =
        CAN::ISO::Manager_ISO::SetDeviceFactory(&CAN::ISO::MakeDevice);
    VehicleSetup vehicle;
    CAN::CurrentSetup::Install(&vehicle, nullptr);
    std::vector<CAN::Frame> frames;
    {
        CAN::VirtualBus::Endpoint device(bus_);
        ControlNode_Vehicle vehicleNode;
        ControlNode_Implement implementNode;
        Cordavik coordinator(vehicleNode, implementNode);
        std::string fendt, lexion;
        for (int i = 0; i < 76; ++i)
            fendt += "3C";
        lexion = fendt + "C3";
        coordinator.Setup->Iso.FendtIdentification = UString(fendt.c_str());
        coordinator.Setup->Iso.LexionIdentification = UString(lexion.c_str());
        coordinator.Setup->Iso.LexionName = UString("A1A2A3A4A5A6A7A8");
        coordinator.IsoBus().Enabled = 1;
        for (uint8_t steerType : {3, 4, 6, 11}) {
            vehicle.SteerType = steerType;
            coordinator.ResetModules();
            for (int cycle = 0; cycle < 25; ++cycle) {
                coordinator.Service();
                clock_.Advance(20000);
            }
        }
        CAN::Frame frame;
        while (device.Receive(frame))
            if (frame.Identifier.Priority() != 0) frames.push_back(frame);
    }
    CAN::CurrentSetup::Install(nullptr, nullptr);
    CAN::ISO::Manager_ISO::SetDeviceFactory(previousDevices);
    Cordavik::SetIsoDriverMaker(previousMaker);

    const std::string pcap = (dir_ / "iso.pcap").string();
    const std::string decoded = (dir_ / "iso-j1939.txt").string();
    const std::string announced = (dir_ / "iso-isobus.txt").string();
    WriteBytes(pcap, Pcap(frames));
    ASSERT_EQ(RunProgramTo({"tshark", "-r", pcap, "-d", "can.subdissector,j1939", "-T", "fields", "-E",
                            "separator=/t", "-e", "j1939.priority", "-e", "j1939.pgn", "-e", "j1939.src_addr",
                            "-e", "j1939.dst_addr", "-e", "j1939.data"},
                           decoded),
              0);
    ASSERT_EQ(RunProgramTo({"tshark", "-r", pcap, "-d", "can.subdissector,isobus", "-T", "fields", "-E",
                            "separator=/t", "-e", "isobus.pdu_format", "-e",
                            "isobus.transport_protocol.broadcast_announce_message.total_message_size", "-e",
                            "isobus.transport_protocol.broadcast_announce_message.total_number_of_packets",
                            "-e", "isobus.transport_protocol.broadcast_announce_message.pgn"},
                           announced),
              0);

    std::istringstream lines(ReadBytes(decoded));
    std::istringstream bamLines(ReadBytes(announced));
    std::string line, bamLine;
    size_t index = 0, claims = 0, requests = 0, broadcasts = 0, commands = 0;
    while (std::getline(lines, line) && std::getline(bamLines, bamLine)) {
        ASSERT_LT(index, frames.size());
        const CAN::Frame& frame = frames[index++];
        const CAN::ID id = frame.Identifier;
        const std::vector<std::string> f = Fields(line);
        const std::vector<std::string> b = Fields(bamLine);
        SCOPED_TRACE(line + " / " + bamLine);
        const bool toOne = id.PduFormat() < 240;
        EXPECT_EQ(f[0], std::to_string(id.Priority()));
        EXPECT_EQ(f[1], std::to_string(uint32_t(id.PduFormat()) << 8 | (toOne ? 0 : id.PduSpecific())));
        EXPECT_EQ(f[2], std::to_string(id.SourceAddress()));
        EXPECT_EQ(f[3], toOne ? std::to_string(id.PduSpecific()) : "");
        EXPECT_EQ(f[4], Hex(frame));
        EXPECT_EQ(b[0], std::to_string(id.PduFormat()));
        switch (id.PduFormat()) {
        case CAN::ISO::kPfAddressClaim: {
            ++claims;
            // The NAME goes out with its most significant byte first.
            char name[17];
            std::snprintf(name, sizeof name, "%016llx",
                          static_cast<unsigned long long>(CAN::ReadBE64(frame)));
            EXPECT_EQ(f[4], name);
            break;
        }
        case CAN::ISO::kPfRequest:
            ++requests;
            EXPECT_EQ(f[4], "00ee00") << "the address-claimed group";
            break;
        case CAN::ISO::kPfTransportConnection:
            ++broadcasts;
            EXPECT_EQ(b[1], std::to_string(CAN::ReadLE16(frame, 1)));
            EXPECT_EQ(b[2], std::to_string(frame.Data[3]));
            EXPECT_EQ(b[3], "0x00feda");
            EXPECT_EQ(frame.Data[3], 11);
            break;
        case 0xAD:
        case CAN::ISO::kPfProprietaryA:
            ++commands;
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(index, frames.size());
    EXPECT_GE(claims, 5u) << "each driver's claim and the Lexion's second";
    EXPECT_GE(requests, 4u) << "the manager's and the Lexion's";
    EXPECT_EQ(broadcasts, 2u) << "the Fendt's and the Lexion's";
    EXPECT_GE(commands, 4u);
}

// The sprayers' frames: the claims, the curvature command, the speed message, the boom messages and
// the Jacto sprayer's section, status and clock frames, read by tshark's J1939 dissector as we read them.
TEST_F(J1939PcapTest, TsharkReadsTheSprayersFramesAsWeDo) {
    const Cordavik::IsoDriverMaker previousMaker = Cordavik::SetIsoDriverMaker(&CAN::ISO::MakeDriver);
    VehicleSetup vehicle;
    ImplementTypeStatic implement;
    implement.Applicator.Bins.At(0).Setup().Rate.Area = 12.34;
    implement.Applicator.State().SectionOutput = Bits256(0x0F);
    CAN::CurrentSetup::Install(&vehicle, &implement.Setup());
    CAN::CurrentSetup::InstallImplementRecord(&implement);
    std::vector<CAN::Frame> frames;
    {
        CAN::VirtualBus::Endpoint device(bus_);
        ControlNode_Vehicle vehicleNode;
        ControlNode_Implement implementNode;
        Cordavik coordinator(vehicleNode, implementNode);
        coordinator.Setup->Iso.JactoName = UString("00002040509507FC");
        for (int kind = 0; kind < 2; ++kind) {
            vehicle.SteerType = kind == 0 ? 10 : 1;
            implement.Setup().Applicator.Type = kind == 0 ? 2 : 6;
            coordinator.ResetModules();
            for (int cycle = 0; cycle < 70; ++cycle) {
                coordinator.Service();
                clock_.Advance(20000);
            }
        }
        CAN::Frame frame;
        while (device.Receive(frame))
            if (frame.Identifier.Priority() != 0) frames.push_back(frame);
    }
    CAN::CurrentSetup::InstallImplementRecord(nullptr);
    CAN::CurrentSetup::Install(nullptr, nullptr);
    Cordavik::SetIsoDriverMaker(previousMaker);

    const std::string pcap = (dir_ / "sprayers.pcap").string();
    const std::string decoded = (dir_ / "sprayers.txt").string();
    WriteBytes(pcap, Pcap(frames));
    ASSERT_EQ(RunProgramTo({"tshark", "-r", pcap, "-d", "can.subdissector,j1939", "-T", "fields", "-E",
                            "separator=/t", "-e", "j1939.priority", "-e", "j1939.pgn", "-e", "j1939.src_addr",
                            "-e", "j1939.dst_addr", "-e", "j1939.data"},
                           decoded),
              0);
    std::istringstream lines(ReadBytes(decoded));
    std::string line;
    size_t index = 0, claims = 0, curvature = 0, speed = 0, boom = 0, jacto = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(index, frames.size());
        const CAN::Frame& frame = frames[index++];
        const CAN::ID id = frame.Identifier;
        const std::vector<std::string> f = Fields(line);
        SCOPED_TRACE(line);
        const bool toOne = id.PduFormat() < 240;
        EXPECT_EQ(f[0], std::to_string(id.Priority()));
        EXPECT_EQ(f[1], std::to_string(uint32_t(id.PduFormat()) << 8 | (toOne ? 0 : id.PduSpecific())));
        EXPECT_EQ(f[2], std::to_string(id.SourceAddress()));
        EXPECT_EQ(f[3], toOne ? std::to_string(id.PduSpecific()) : "");
        EXPECT_EQ(f[4], Hex(frame));
        if (id.PduFormat() == CAN::ISO::kPfAddressClaim) {
            ++claims;
            EXPECT_TRUE(f[4] == "fc07950e00170093" || f[4] == "00002040509507fc") << f[4];
        } else if (f[1] == "44288" && f[2] == "28" && f[3] == "19") {
            ++curvature;
        } else if (f[1] == "61184" && f[2] == "28" && f[3] == "96") {
            ++speed;
        } else if (f[1] == "61184" && f[2] == "98" && f[3] == "97") {
            ++boom;
        } else if (f[1] == "61184" && f[2] == "16") {
            ++jacto;
        }
    }
    EXPECT_EQ(index, frames.size());
    EXPECT_EQ(claims, 2u);
    EXPECT_GE(curvature, 50u);
    EXPECT_EQ(speed, 1u);
    EXPECT_GE(boom, 5u);
    EXPECT_GE(jacto, 6u);
}

} // namespace
