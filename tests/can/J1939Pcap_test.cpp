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

// posix_spawnp takes the child's environment as an argument, so the test process hands its own on
// and tshark runs with the same settings.
extern char** environ;

namespace {

// An own-bus driver's usual start: stop everything, then subscribe its message.
class StartingModule : public CAN::Module_Ordanix {
public:
    // The same 16 is the low word MakeStarting accepts and the first byte of the announcement the
    // test device sends; change one and the module is no longer made.
    uint64_t TypeCode() override { return 16; }
    bool Start() override {
        // The calls in Start together put two frames on the bus, which is the 2 in the first
        // test's frame count.
        RequestPeriodic(0, 0);
        RemoveFilter(0);
        AddFilter(16);
        RequestPeriodic(16, 0.02);
        return true;
    }
};

// Any other type code yields no module. The object is made with new and not kept here, so it
// belongs to whoever called the factory.
CAN::Module_Ordanix* MakeStarting(uint32_t low, uint32_t high) {
    return high == 0 && low == 16 ? new StartingModule : nullptr;
}

// Appends four bytes whatever the host's own byte order. For 0x80031D01 the big-endian form is 80
// 03 1D 01 and the little-endian form 01 1D 03 80; the cast to char keeps the low eight bits of
// each shifted value.
void Put32(std::string& out, uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(bigEndian ? value >> (24 - 8 * i) : value >> (8 * i)));
}

// LINKTYPE_CAN_SOCKETCAN: per frame a big-endian identifier with bit 31 for extended frames (and bit 30
// for remote frames), the length, three bytes of padding and eight data bytes. Without times the frames
// are a second apart.
std::string Pcap(const std::vector<CAN::Frame>& frames, const std::vector<uint64_t>& microseconds = {}) {
    std::string out;
    // The magic number tells a reader the byte order of all header fields and that fractions of a
    // second are microseconds. Written low byte first, it makes every later header field
    // little-endian too.
    Put32(out, 0xA1B2C3D4, false);
    // Format version 2.4 as two 16-bit values. The explicit length is needed because the literal
    // holds zero bytes, at the first of which a plain C string would end.
    out += std::string("\x02\x00\x04\x00", 4);
    Put32(out, 0, false);
    Put32(out, 0, false);
    Put32(out, 65535, false);
    // The link type, which makes tshark read each record as a SocketCAN frame.
    Put32(out, 227, false);
    for (size_t i = 0; i < frames.size(); ++i) {
        const CAN::Frame& frame = frames[i];
        // A list of times shorter than the frames is allowed: the frames beyond its end fall back
        // to their index in seconds, so frame 3 without a time is stamped 3000000.
        const uint64_t at = i < microseconds.size() ? microseconds[i] : uint64_t(i) * 1000000u;
        // The time is split into whole seconds and the remaining microseconds: 1234567 becomes 1
        // and 234567.
        Put32(out, uint32_t(at / 1000000u), false);
        Put32(out, uint32_t(at % 1000000u), false);
        // Captured length and original length, equal because nothing is cut off: 4 identifier
        // bytes, 1 length, 3 padding and 8 data make 16.
        Put32(out, 16, false);
        Put32(out, 16, false);
        // The identifier alone is big-endian, as the link type demands, while the record header
        // around it is little-endian.
        Put32(out, frame.Identifier.Value() | 0x80000000u | (frame.Remote ? 0x40000000u : 0), true);
        out.push_back(char(frame.Length));
        out += std::string(3, '\0');
        // All eight data bytes are written even for a shorter frame, so that each record keeps its
        // declared 16 bytes; the length byte tells tshark how many count.
        out += std::string(reinterpret_cast<const char*>(frame.Data), 8);
    }
    return out;
}

// Runs a program by its argument vector with its output to a file; its exit status, or -1.
int RunProgramTo(const std::vector<std::string>& arguments, const std::string& output) {
    // The pointers lead into the caller's strings, so those must stay unchanged until the child
    // has been spawned. The const_cast is there because the spawn interface takes non-const
    // pointers.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The argument vector ends at a null pointer; without it the spawn would read past the last
    // argument.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file is truncated first, so a decode repeated under the same name, as in the test that
    // loops over cases, holds no lines of the previous run.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Diagnostics are dropped so that they cannot mix with the decoded fields or the test's
    // output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The program is looked up along PATH, and an error comes back as the return value instead of
    // through errno.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // Destroyed before the result is looked at, so the failing path releases it as well.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // Waiting also guarantees that the output file is complete before the caller reads it.
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal has no exit status and gives -1, which no caller can mistake for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Splits one line of tshark's output at its tabs. Empty fields in the middle are kept, so the
// positions still match the order of the -e options.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    // getline yields nothing after a final tab, so a line whose last field is empty comes out
    // short. Padding to nine, the largest number of fields requested here, keeps f[0] to f[8]
    // valid even for an empty line.
    fields.resize(9);
    return fields;
}

// Gives the data as tshark prints it: two lowercase digits a byte without separators, so bytes 00
// EE 00 become "00ee00" and a frame without data an empty string.
std::string Hex(const CAN::Frame& frame) {
    std::string text;
    // Two digits and the terminating zero.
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
        // The base class goes first in SetUp and last in TearDown, so the temporary folder exists
        // around everything the tests do.
        TempFolderTest::SetUp();
        clock_.SetMonotonicMicroseconds(100000000);
        CAN::TransportSelection::SelectVirtualBus(bus_);
        // The factory is process-wide state, so the former one is kept and put back in TearDown
        // for the tests that follow.
        previous_ = CAN::Module_Ordanix::SetFactory(&MakeStarting);
    }
    void TearDown() override {
        CAN::Module_Ordanix::SetFactory(previous_);
        CAN::TransportSelection::Clear();
        TempFolderTest::TearDown();
    }

    platform::FakeTimeSource clock_;
    // Declared after clock_ because it is initialised from it; members are destroyed in reverse
    // order, so it is gone before the clock is.
    platform::ScopedTimeSource scoped_{clock_};
    CAN::VirtualBus bus_;
    CAN::Module_Ordanix::Factory previous_ = nullptr;
};

TEST_F(J1939PcapTest, TsharkReadsOurIdentifiersAsWeDo) {
    std::vector<CAN::Frame> frames;
    {
        // The endpoint joins the bus before the manager exists, so the manager's very first frame
        // is queued for it too.
        CAN::VirtualBus::Endpoint device(bus_);
        PCManager pc;
        pc.Service(); // reset and discovery
        const uint8_t announcement[8] = {16, 0, 0, 0, 2, 0, 0, 0};
        // The endpoint does not get its own frame back: the count of 11 asserted below has no room
        // for it.
        device.Send(CAN::Frame(CAN::ID(0, 0x31D01), 0, 8, announcement));
        pc.Service(); // the module is made and starts
        // Fake time stands still between calls, so these four seconds are what makes the next
        // broadcast due.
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
    // The order of the -e options fixes the indices used below: f[0] is the identifier, f[4] the
    // priority, f[5] the PGN and f[8] the data. "/t" is tshark's own spelling for a tab, which
    // Fields splits at.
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
        // Guards the access that follows when tshark prints more lines than there are frames; the
        // comparison after the loop catches fewer.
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
        // Below 240 the PDU specific byte is a destination address and is left out of the PGN;
        // from 240 on it is part of the PGN and there is no destination. Identifier 0x00031D01 has
        // format 3 and specific 0x1D, hence PGN 768 to address 29.
        const bool toOne = id.PduFormat() < 240;
        const uint32_t pgn =
            uint32_t(id.DataPage()) << 16 | uint32_t(id.PduFormat()) << 8 | (toOne ? 0 : id.PduSpecific());
        // tshark 4.0's dissector gives up on a data frame without data before it prints the PGN.
        if (!f[5].empty()) {
            EXPECT_EQ(f[5], std::to_string(pgn));
            // Counted so that the branch for a missing PGN cannot quietly accept every line.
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
    // Both makers are process-wide, so the former ones are kept and restored once the frames are
    // collected.
    const Cordavik::IsoDriverMaker previousMaker = Cordavik::SetIsoDriverMaker(&CAN::ISO::MakeDriver);
    const CAN::ISO::Manager_ISO::DeviceFactory previousDevices =
        CAN::ISO::Manager_ISO::SetDeviceFactory(&CAN::ISO::MakeDevice);
    VehicleSetup vehicle;
    // What is installed is a pointer to a local, so it has to be cleared again before the test
    // returns.
    CAN::CurrentSetup::Install(&vehicle, nullptr);
    std::vector<CAN::Frame> frames;
    {
        CAN::VirtualBus::Endpoint device(bus_);
        ControlNode_Vehicle vehicleNode;
        ControlNode_Implement implementNode;
        Cordavik coordinator(vehicleNode, implementNode);
        std::string fendt, lexion;
        // 76 hex pairs are 76 bytes and the second string has 77. At seven bytes a packet both
        // need 11 packets, 77 filling them exactly, which is the packet count checked below.
        for (int i = 0; i < 76; ++i)
            fendt += "3C";
        lexion = fendt + "C3";
        coordinator.Setup->Iso.FendtIdentification = UString(fendt.c_str());
        coordinator.Setup->Iso.LexionIdentification = UString(lexion.c_str());
        coordinator.Setup->Iso.LexionName = UString("A1A2A3A4A5A6A7A8");
        coordinator.IsoBus().Enabled = 1;
        // Each steering type gets a reset, which makes its driver afresh, and then 25 cycles of 20
        // ms, half a second. That is too short for 11 packets at least 50 ms apart, so this test
        // counts the broadcasts' connection frames, not whole broadcasts.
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
    // Global state is put back before the first ASSERT, which leaves the test at once when it
    // fails.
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
    // The same capture is decoded a second time because one run applies one subdissector to the
    // CAN frames. Both runs print a line per frame, so the outputs can be read side by side.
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
    // The two outputs advance in step. If either ends early the loop stops, and the check of index
    // after it fails.
    while (std::getline(lines, line) && std::getline(bamLines, bamLine)) {
        ASSERT_LT(index, frames.size());
        const CAN::Frame& frame = frames[index++];
        const CAN::ID id = frame.Identifier;
        const std::vector<std::string> f = Fields(line);
        const std::vector<std::string> b = Fields(bamLine);
        SCOPED_TRACE(line + " / " + bamLine);
        const bool toOne = id.PduFormat() < 240;
        EXPECT_EQ(f[0], std::to_string(id.Priority()));
        // The data page is not included, so this comparison holds for frames of data page 0.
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
            // Sixteen padded digits keep leading zeros. The first byte on the bus becomes the top
            // byte of the number, so printing the number reproduces the order of the data; the
            // buffer holds those digits and a zero.
            std::snprintf(name, sizeof name, "%016llx",
                          static_cast<unsigned long long>(CAN::ReadBE64(frame)));
            EXPECT_EQ(f[4], name);
            break;
        }
        case CAN::ISO::kPfRequest:
            ++requests;
            // The requested group is sent low byte first: 00 EE 00 is 0x00EE00, or 60928.
            EXPECT_EQ(f[4], "00ee00") << "the address-claimed group";
            break;
        case CAN::ISO::kPfTransportConnection:
            ++broadcasts;
            // Bytes 1 and 2 hold the message size, low byte first, and byte 3 the number of
            // packets; the group announced is 0xFEDA.
            EXPECT_EQ(b[1], std::to_string(CAN::ReadLE16(frame, 1)));
            EXPECT_EQ(b[2], std::to_string(frame.Data[3]));
            EXPECT_EQ(b[3], "0x00feda");
            EXPECT_EQ(frame.Data[3], 11);
            break;
        // Format 0xAD addressed to one node is PGN 44288, the one counted as curvature in the
        // sprayers' test.
        case 0xAD:
        case CAN::ISO::kPfProprietaryA:
            ++commands;
            break;
        // Other frames have no count of their own, but the comparisons above the switch have
        // already covered them.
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
        // These digits come back in lower case as one of the two NAMEs accepted for a claim below.
        coordinator.Setup->Iso.JactoName = UString("00002040509507FC");
        // Two setups share one coordinator, each a steering type paired with an applicator type.
        // Both records are changed before ResetModules so that the new drivers start from them;
        // each setup then runs 70 cycles of 20 ms, 1.4 s.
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
    // Both installed pointers refer to locals of this test, so both are cleared before it can
    // return.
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
    // The curvature command repeats while its driver runs, so a lower bound is checked, whereas
    // the claims and the speed message must match exactly.
    EXPECT_GE(curvature, 50u);
    EXPECT_EQ(speed, 1u);
    EXPECT_GE(boom, 5u);
    EXPECT_GE(jacto, 6u);
}

// What the program and a test device said on the ISO bus, each frame with its time.
struct Capture {
    void Add(const CAN::Frame& frame, uint64_t now) {
        frames.push_back(frame);
        micros.push_back(now);
    }
    std::vector<CAN::Frame> frames;
    std::vector<uint64_t> micros;
};

// The manners of the ISO nodes, read back by tshark's J1939 dissector from a capture with the frames'
// times: only a request for the address-claimed group to the node or to all is answered with a claim;
// the identification broadcast's packets go out 50 to 200 ms apart; a node whose NAME says it cannot
// configure its address answers a lost contest with a cannot-claim, one that can claims the next
// address.
TEST_F(J1939PcapTest, TsharkSeesRequestsAnsweredPacedPacketsAndTheCannotClaim) {
    const Cordavik::IsoDriverMaker previousMaker = Cordavik::SetIsoDriverMaker(&CAN::ISO::MakeDriver);
    VehicleSetup vehicle;
    CAN::CurrentSetup::Install(&vehicle, nullptr);
    constexpr uint8_t kDevice = 0x80;
    // Ranks below both drivers' NAMEs on the bus: it wins any contest.
    constexpr uint64_t kWinner = 0x0000A00800170200ull;
    struct Case {
        uint8_t steerType;
        uint8_t node;
        bool selfConfigurable;
    };
    const Case cases[] = {{6, 44, false}, {4, 28, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "steering type " << int(c.steerType));
        Capture capture;
        {
            CAN::VirtualBus::Endpoint device(bus_);
            ControlNode_Vehicle vehicleNode;
            ControlNode_Implement implementNode;
            Cordavik coordinator(vehicleNode, implementNode);
            std::string fendt;
            for (int i = 0; i < 76; ++i)
                fendt += "5A";
            coordinator.Setup->Iso.FendtIdentification = UString(fendt.c_str());
            vehicle.SteerType = c.steerType;
            coordinator.ResetModules();
            // The clock runs on from one case to the next, so times are counted from the start of
            // the case.
            const uint64_t start = clock_.MonotonicMicroseconds();
            // Runs the program for a number of 20 ms cycles. The bus is drained in every cycle
            // before the clock moves, so each frame carries the time of the cycle that sent it;
            // draining once at the end would give all of them the same time.
            const auto cycles = [&](int count) {
                for (int i = 0; i < count; ++i) {
                    coordinator.Service();
                    CAN::Frame frame;
                    while (device.Receive(frame))
                        if (frame.Identifier.Priority() != 0)
                            capture.Add(frame, clock_.MonotonicMicroseconds() - start);
                    clock_.Advance(20000);
                }
            };
            // The endpoint does not receive what it sends, so its frame is recorded by hand, and
            // before the cycles run, so that it stands ahead of its answers. Two cycles leave the
            // program 40 ms to reply.
            const auto send = [&](const CAN::Frame& frame) {
                device.Send(frame);
                capture.Add(frame, clock_.MonotonicMicroseconds() - start);
                cycles(2);
            };
            // 1.2 s of start-up puts the node's initial claim well before the first request, where
            // it cannot be taken for an answer.
            cycles(60);
            // Group numbers go low byte first: 0x00EE00 is the address-claimed group, 0x00FEDA
            // another one.
            const uint8_t claims[3] = {0x00, 0xEE, 0x00};
            const uint8_t other[3] = {0xDA, 0xFE, 0x00};
            // The order of these five frames is relied on below: the first four match the rows of
            // requests and the fifth is asked[4].
            send(CAN::Frame(CAN::ISO::MakeId(6, 0xEA, 0xFF, kDevice), 0, 3, claims));
            send(CAN::Frame(CAN::ISO::MakeId(6, 0xEA, c.node, kDevice), 0, 3, claims));
            send(CAN::Frame(CAN::ISO::MakeId(6, 0xEA, 99, kDevice), 0, 3, claims));
            send(CAN::Frame(CAN::ISO::MakeId(6, 0xEA, 0xFF, kDevice), 0, 3, other));
            send(CAN::ISO::AddressClaim(kWinner, c.node));
            cycles(20);
        }

        const std::string pcap = (dir_ / "manners.pcap").string();
        const std::string decoded = (dir_ / "manners.txt").string();
        WriteBytes(pcap, Pcap(capture.frames, capture.micros));
        ASSERT_EQ(RunProgramTo({"tshark", "-r", pcap, "-d", "can.subdissector,j1939", "-T", "fields", "-E",
                                "separator=/t", "-e", "frame.time_relative", "-e", "j1939.pgn", "-e",
                                "j1939.src_addr", "-e", "j1939.dst_addr", "-e", "j1939.data"},
                               decoded),
                  0);
        struct Line {
            double time;
            uint32_t pgn;
            unsigned source;
            std::string destination;
            std::string data;
        };
        std::vector<Line> lines;
        std::istringstream text(ReadBytes(decoded));
        for (std::string row; std::getline(text, row);) {
            const std::vector<std::string> f = Fields(row);
            // The conversions throw on an empty field, so a frame for which tshark prints no PGN
            // would fail the test here.
            lines.push_back({std::stod(f[0]), uint32_t(std::stoul(f[1])), unsigned(std::stoul(f[2])), f[3], f[4]});
        }
        ASSERT_EQ(lines.size(), capture.frames.size());

        // Each of the device's frames, with the program's claims that followed it before the next.
        std::vector<std::pair<Line, std::vector<Line>>> asked;
        std::vector<double> transport; // times of the broadcast's frames
        for (const Line& line : lines) {
            // The winning claim carries the contested node's address as its source, not the
            // device's, so it is recognised by its NAME; otherwise it would be counted as the
            // program's own claim.
            if (line.source == kDevice || (line.pgn == 60928 && line.data == "0000a00800170200")) {
                asked.push_back({line, {}});
            } else if (line.pgn == 60928 && !asked.empty()) {
                asked.back().second.push_back(line);
            } else if (line.pgn == 60416 || line.pgn == 60160) {
                EXPECT_EQ(line.source, c.node);
                transport.push_back(line.time);
            }
        }
        ASSERT_EQ(asked.size(), 5u);
        // Kept in a variable because the table below stores a pointer into this string.
        const std::string node = std::to_string(c.node);
        const struct {
            const char* what;
            const char* destination;
            const char* data;
            size_t claims;
        } requests[] = {
            {"claims, to all", "255", "00ee00", 1},
            {"claims, to the node", node.c_str(), "00ee00", 1},
            {"claims, to another node", "99", "00ee00", 0},
            {"another group, to all", "255", "dafe00", 0},
        };
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(requests[i].what);
            EXPECT_EQ(asked[i].first.pgn, 59904u);
            EXPECT_EQ(asked[i].first.destination, requests[i].destination);
            EXPECT_EQ(asked[i].first.data, requests[i].data);
            // The exact count matters in both directions: a missing answer and an unwanted one
            // both fail.
            ASSERT_EQ(asked[i].second.size(), requests[i].claims);
            for (const Line& claim : asked[i].second)
                EXPECT_EQ(claim.source, c.node);
        }

        // The lost contest: a cannot-claim from the null address, or a claim of the next address.
        ASSERT_EQ(asked[4].second.size(), 1u);
        const Line& answer = asked[4].second[0];
        ASSERT_EQ(answer.data.size(), 16u);
        // Digits 14 and 15 are the last of the eight bytes, and its top bit says whether the node
        // can configure its address: 93 has it set, 13 has not.
        const bool configurable = (std::stoul(answer.data.substr(14, 2), nullptr, 16) & 0x80) != 0;
        EXPECT_EQ(configurable, c.selfConfigurable) << answer.data;
        // 254 is the null address, used by a node that holds none. In the other case node 28 moves
        // on to 29.
        EXPECT_EQ(answer.source, c.selfConfigurable ? c.node + 1u : 254u);

        // The broadcast (the Fendt identifies itself): 11 packets after the connection frame, each 50 to
        // 200 ms after the frame before it.
        if (c.steerType == 6) {
            // One connection frame and 11 packets, since 76 bytes at seven a packet leave the last
            // one partly filled.
            ASSERT_EQ(transport.size(), 12u);
            for (size_t i = 1; i < transport.size(); ++i) {
                // The microsecond of tolerance absorbs rounding when decimal times become doubles.
                // Frames are stamped in steps of 20 ms, so the smallest gap that passes is in fact
                // 60 ms.
                EXPECT_GE(transport[i] - transport[i - 1], 0.050 - 1e-6) << "packet " << i;
                EXPECT_LE(transport[i] - transport[i - 1], 0.200 + 1e-6) << "packet " << i;
            }
        } else {
            EXPECT_TRUE(transport.empty());
        }
    }
    CAN::CurrentSetup::Install(nullptr, nullptr);
    Cordavik::SetIsoDriverMaker(previousMaker);
}

} // namespace
