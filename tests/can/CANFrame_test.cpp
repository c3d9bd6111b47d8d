/*
 * Checks how a frame is built, how its bytes are read as words, and how it turns into an
 * ioh_can_msg record and back. The first two tests stay with CAN::Frame and the free read
 * functions. The last one compares the record byte by byte and then converts a hand-filled record
 * whose length is too large.
 */
#include "CANFrame.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CANFrame, BuiltFramesKeepAtMostEightBytesAndZeroTheRest) {
    const uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const CAN::Frame longer(CAN::ID(16, 0x1D01), 0, 12, data);
    // The length is cut from 12 to 8 along with the data, so it can bound a loop over Data.
    EXPECT_EQ(longer.Length, 8);
    EXPECT_EQ(std::memcmp(longer.Data, data, 8), 0);

    const CAN::Frame shorter(CAN::ID(16, 0x1D01), 0, 3, data);
    EXPECT_EQ(shorter.Data[2], 3);
    EXPECT_EQ(shorter.Data[3], 0);

    const CAN::Frame noData(CAN::ID(0), 1, 5);
    EXPECT_EQ(noData.Remote, 1);
    EXPECT_EQ(noData.Length, 5);
    for (uint8_t byte : noData.Data)
        EXPECT_EQ(byte, 0);
}

TEST(CANFrame, DataWordsLittleEndianAndNamesMostSignificantFirst) {
    const uint8_t data[8] = {0xFC, 0x07, 0x95, 0x08, 0x40, 0x20, 0x00, 0x00};
    const CAN::Frame frame(CAN::ID(0x18EEFF1Du), 0, 8, data);
    EXPECT_EQ(CAN::ReadLE16(frame, 0), 0x07FC);
    EXPECT_EQ(CAN::ReadLE32(frame, 0), 0x089507FCu);
    EXPECT_EQ(CAN::ReadLE64(frame), 0x00002040089507FCull);
    EXPECT_EQ(CAN::ReadBE64(frame), 0xFC07950840200000ull);
    // Bytes past the length read as 0.
    const CAN::Frame shorter(CAN::ID(1), 0, 3, data);
    // Bytes 0 to 2 give 0x9507FC; the fourth source byte, 0x08, lies past length 3 and must not
    // show up in the top byte.
    EXPECT_EQ(CAN::ReadLE32(shorter, 0), 0x009507FCu);
}

TEST(CANFrame, MessageRecordByteLayout) {
    const uint8_t data[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const ioh_can_msg message = ioh_can_msg::FromFrame(CAN::Frame(CAN::ID(0x18EF1D01u), 0, 8, data));
    uint8_t bytes[sizeof message];
    std::memcpy(bytes, &message, sizeof message);
    const uint8_t expected[20] = {1,    0,    0,    0,    0x01, 0x1D, 0xEF, 0x18, 8, 0,
                                  0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0};
    // The comparison covers the two bytes after the data as well, so they must be zero. The
    // identifier starts at offset 4 with its low byte first: 0x18EF1D01 is stored as 01 1D EF 18.
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);

    const ioh_can_msg remote = ioh_can_msg::FromFrame(CAN::Frame(CAN::ID(0), 1, 0));
    EXPECT_EQ(remote.Remote, 1);
    EXPECT_EQ(remote.Extended, 1);

    ioh_can_msg received;
    received.Identifier = 0x41D01;
    received.Length = 12;
    std::memcpy(received.Data, data, 8);
    const CAN::Frame frame = received.ToFrame();
    EXPECT_EQ(frame.Identifier.Value(), 0x41D01u);
    EXPECT_EQ(frame.Length, 8);
    EXPECT_EQ(frame.Remote, 0);
    received.Remote = 1;
    // A remote record gives a frame of length 0 even though Length still holds 12.
    EXPECT_EQ(received.ToFrame().Length, 0);
    EXPECT_EQ(received.ToFrame().Remote, 1);
}

} // namespace
