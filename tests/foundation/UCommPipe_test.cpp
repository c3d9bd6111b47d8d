// A port mapped to a named pipe: it opens without a line to set up, receives what a peer program writes,
// outlives one peer going and the next coming, and refuses writes, which would only come back to its
// own reader.

#include "NamedPipe.h"
#include "PortMap.h"
#include "UComm.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

constexpr uint8_t kPipePort = 20;

class UCommPipe : public ::testing::Test {
protected:
    UCommPipe() { map_.Set(kPipePort, pipe_.Path()); }

    NamedPipe pipe_;
    platform::PortMap map_;
    platform::ScopedPortMap installed_{map_};
};

TEST_F(UCommPipe, APipeReceivesFromPeerAfterPeerAndRefusesWrites) {
    ASSERT_FALSE(pipe_.Path().empty());
    UComm port;
    // Any rate: a pipe has none to set.
    ASSERT_TRUE(port.Open(kPipePort, 4800, 0));
    EXPECT_TRUE(port.IsPipe());
    EXPECT_EQ(port.LineStatus(), 0) << "a pipe has no modem lines";
    EXPECT_FALSE(port.SendBreak());

    ASSERT_TRUE(pipe_.Send("$GPGGA,1\r"));
    EXPECT_EQ(port.ReadLineText(5).NarrowText(), std::string("$GPGGA,1"));

    EXPECT_EQ(port.Write("x", 1, false), 0u);
    EXPECT_EQ(port.UnsentBytes(), 1u);
    // The peer goes; the next one is read as well, and nothing the port was asked to write came back.
    pipe_.CloseWriter();
    ASSERT_TRUE(pipe_.Send("$GPGGA,2\r"));
    EXPECT_EQ(port.ReadLineText(5).NarrowText(), std::string("$GPGGA,2"));
    EXPECT_TRUE(port.IsOpen());

    port.Close();
    EXPECT_FALSE(port.IsPipe());
}

TEST_F(UCommPipe, APlainFileIsNoPort) {
    const std::string file = pipe_.Path() + ".txt";
    std::ofstream(file) << "not a port\n";
    map_.Set(kPipePort, file);
    UComm port;
    EXPECT_FALSE(port.Open(kPipePort, 9600, 0));
    EXPECT_FALSE(port.IsOpen());
}

} // namespace
