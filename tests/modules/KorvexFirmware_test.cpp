// The multi-purpose controller's firmware: the Intel HEX reader against files that srec_cat makes from
// random images (extended segment and extended linear addresses), spoilt files refused whole, and the
// paced stream to a scripted box on the virtual bus with its start, data and end commands.

#include "KorvexFirmware.h"

#include "KorvexBox.h"
#include "Process.h"
#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using CAN::Ordanix::KorvexFirmware;
using CAN::Ordanix::Module_Korvex;

// Binary mode keeps CR LF endings as they are. A file that does not exist gives an empty string,
// which the tests below take as the sign that srec_cat did not run.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The temporary stream is flushed and closed at the end of the statement, so the driver or a tool
// can read the file as soon as this returns.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Collects what the command prints, reading in pieces until the pipe ends. The exit status is not
// passed on, so callers judge by the output or by the file that should have appeared. Inside a
// fixture the name is hidden by gtest's own Test::Run or by the bus test's Run, which is why a
// test body has to write ::Run.
std::string Run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}

// A random image of chunks at offsets, its Intel HEX made by srec_cat, and the full 128 KiB image as
// srec_cat fills it.
struct MadeImage {
    // Starts as 0xFF throughout, the same filler that Make gives srec_cat for the gaps. The two
    // must stay equal, or image and hash would describe different contents.
    std::vector<uint8_t> image = std::vector<uint8_t>(KorvexFirmware::kImageBytes, 0xFF);
    std::string hex;
    std::string sha256; // of the full image, by sha256sum
    // One past the last byte written, not the address of that byte: a chunk of 16 at 0x1FFF0 gives
    // 0x20000.
    uint32_t highest = 0;
};

// Each chunk goes both into the expected image and into a part file of its own. srec_cat then
// joins the parts into one HEX file, so the text under test does not come from the code being
// tested. Chunks must end within the 128 KiB image, because nothing here checks the index. The
// fixed seed gives the same bytes on every run.
MadeImage Make(const std::filesystem::path& dir, std::vector<std::pair<uint32_t, uint32_t>> chunks,
               int addressLength, uint32_t seed) {
    MadeImage made;
    std::mt19937 random(seed);
    std::string inputs;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const auto [offset, size] = chunks[i];
        std::vector<char> bytes(size);
        for (uint32_t k = 0; k < size; ++k) {
            bytes[k] = char(random() & 0xFF);
            made.image[offset + k] = uint8_t(bytes[k]);
        }
        made.highest = std::max(made.highest, offset + size);
        const std::filesystem::path part = dir / ("part" + std::to_string(i) + ".bin");
        std::ofstream(part, std::ios::binary).write(bytes.data(), std::streamsize(size));
        // The offset belongs to the input file named just before it, so each part carries its own.
        inputs += " " + part.string() + " -binary -offset " + std::to_string(offset);
    }
    const std::filesystem::path hex = dir / "image.hex";
    Run("srec_cat" + inputs + " -o " + hex.string() +
        " -intel -address-length=" + std::to_string(addressLength) + " -output_block_size=16 2>&1");
    made.hex = ReadText(hex);
    const std::filesystem::path full = dir / "full.bin";
    // The end of the fill range is exclusive: 0 to 0x20000 is exactly the 128 KiB of the image.
    Run("srec_cat " + hex.string() + " -intel -fill 0xFF 0 0x20000 -o " + full.string() + " -binary 2>&1");
    // sha256sum prints the 64 hex digits first and the file name after them, so the cut leaves the
    // bare digest.
    made.sha256 = Run("sha256sum " + full.string()).substr(0, 64);
    return made;
}

class KorvexHex : public TempFolderTest {
protected:
    bool Parse(const std::string& text) { return firmware_.Parse(text.data(), text.size()); }
    // Kept from one Parse to the next within a test, so a test can load a good file first and then
    // see what a refused one leaves behind.
    KorvexFirmware firmware_;
};

TEST_F(KorvexHex, FilesOfSrecCatGiveTheirImageWordsAndHash) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> chunks;
        int addressLength; // 3: extended segment records, 4: extended linear
    };
    // The first case has a chunk from 0xFF00 to 0x10157 that crosses the 64 KiB border, so its
    // address record changes within the chunk. It ends at 0x1FFFF and the second at 0x103E9, both
    // odd, so their last word is half filler. The third fills the image to its very end.
    const Case cases[] = {
        {"linear, across 64 KiB", {{0x0000, 3000}, {0xFF00, 600}, {0x1F000, 4095}}, 4},
        {"segment, odd end", {{0x0100, 777}, {0x10000, 1001}}, 3},
        {"segment, to the last byte", {{0x1FFF0, 16}}, 3},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MadeImage made = Make(dir_, c.chunks, c.addressLength, seed++);
        ASSERT_FALSE(made.hex.empty()) << "srec_cat (Debian srecord) is needed";
        // Makes sure the file really holds the kind of address record the case is about: two data
        // bytes, address 0, then type 02 for a segment base or 04 for a linear one.
        EXPECT_NE(made.hex.find(c.addressLength == 3 ? ":02000002" : ":02000004"), std::string::npos);
        ASSERT_TRUE(Parse(made.hex)) << firmware_.Error().NarrowText();
        EXPECT_EQ(std::vector<uint8_t>(firmware_.Image(), firmware_.Image() + KorvexFirmware::kImageBytes),
                  made.image);
        // An odd end is rounded up to a whole word: 0x103E9 bytes are 66537, which gives 33269
        // words.
        EXPECT_EQ(firmware_.WordCount(), (made.highest + 1) / 2);
        EXPECT_EQ(firmware_.Sha256(), made.sha256);
        const uint32_t last = (made.highest - 1) / 2;
        // Words are low byte first. With an odd end the high byte is the 0xFF filler: for an end
        // of 66537 the last word is 33268, made of bytes 66536 and 66537.
        EXPECT_EQ(firmware_.Word(last), uint16_t(made.image[2 * last] | made.image[2 * last + 1] << 8));
    }
}

TEST_F(KorvexHex, ASpoiltFileIsRefusedWholeWithItsReason) {
    const std::string good = ":0400100001020304E2\n:00000001FF\n";
    ASSERT_TRUE(Parse(good));
    // The count runs from address 0, not from the first byte in the file: four bytes at 0x10 end
    // at 0x14, so 20 bytes or 10 words.
    EXPECT_EQ(firmware_.WordCount(), 10u);
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    // The record type and outside cases carry correct checksums, so the checksum test cannot
    // refuse them first. In "last byte then one over" the segment 0x1000 gives base 0x10000, and
    // two bytes at 0xFFFF land on 0x1FFFF, the last valid address, and 0x20000, the first one
    // outside.
    const Case cases[] = {
        {"checksum", ":0400100001020304E3\n:00000001FF\n", "checksum"},
        {"record type", ":0400100601020304DC\n:00000001FF\n", "record type"},
        {"outside the image", ":020000040002F8\n:0400000001020304F2\n:00000001FF\n", "outside"},
        {"past the last byte", ":02FFFF0001020304\n", "length"},
        {"last byte then one over", ":020000021000EC\n:02FFFF000102FD\n:00000001FF\n", "outside"},
        {"no end record", ":0400100001020304E2\n", "end record"},
        {"not hex", ":04001000010203G4E2\n:00000001FF\n", "not hex"},
        {"short line", ":0400\n:00000001FF\n", "whole record"},
        {"length", ":0500100001020304E2\n:00000001FF\n", "length"},
        {"empty", "", "empty"},
        {"too large", std::string(KorvexFirmware::kMaxFileBytes + 1, '\n'), "larger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good image is loaded before each case, so the checks below prove that a refused file
        // also discards what was there before.
        ASSERT_TRUE(Parse(good));
        EXPECT_FALSE(Parse(c.text));
        EXPECT_FALSE(firmware_.HasImage());
        EXPECT_EQ(firmware_.WordCount(), 0u);
        EXPECT_NE(std::string(firmware_.Error().NarrowText()).find(c.reason), std::string::npos)
            << firmware_.Error().NarrowText();
    }
}

// Records whose base and offset add up past 4 GiB: the sum must not wrap round into the image.
TEST_F(KorvexHex, AnAddressThatWrapsRoundIsRefused) {
    struct Case {
        const char* name;
        uint32_t offset;
        int addressLength;
        const char* base; // the address record srec_cat writes
    };
    // In the first case the record starts at 0xFFFFFFF0 and its 16 bytes end at 4 GiB, which is 0
    // in 32 bits; a bounds check on that sum alone would let it through. The segment case gives
    // 0xF0000 + 0xFFF0 = 0xFFFF0, which does not wrap but lies far beyond 128 KiB.
    const Case cases[] = {
        {"linear base FFFF, last 16 bytes below 4 GiB", 0xFFFFFFF0u, 4, ":02000004FFFFFC"},
        {"linear base FFFF, at its start", 0xFFFF0000u, 4, ":02000004FFFFFC"},
        {"segment base F000, top of 1 MiB", 0xFFFF0u, 3, ":02000002F0000C"},
    };
    std::vector<char> bytes(16);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i);
    const std::filesystem::path part = dir_ / "wrap.bin";
    std::ofstream(part, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path hex = dir_ / "wrap.hex";
        // Without this, the file of the previous case would stand in for one that srec_cat failed
        // to write.
        std::filesystem::remove(hex);
        ::Run("srec_cat " + part.string() + " -binary -offset " + std::to_string(c.offset) + " -o " +
            hex.string() + " -intel -address-length=" + std::to_string(c.addressLength) +
            " -output_block_size=16 2>&1");
        const std::string text = ReadText(hex);
        ASSERT_FALSE(text.empty()) << "srec_cat (Debian srecord) is needed";
        EXPECT_NE(text.find(c.base), std::string::npos) << text;
        ASSERT_TRUE(Parse(":0400100001020304E2\n:00000001FF\n"));
        EXPECT_FALSE(Parse(text));
        EXPECT_FALSE(firmware_.HasImage());
        EXPECT_NE(std::string(firmware_.Error().NarrowText()).find("outside"), std::string::npos)
            << firmware_.Error().NarrowText();
    }
    // The file from the fuzz seeds, exactly as a box maker could ship it.
    EXPECT_FALSE(Parse(":02000004FFFFFC\n:10FFF000000102030405060708090A0B0C0D0E0F89\n:00000001FF\n"));
    EXPECT_FALSE(firmware_.HasImage());
}

// The segment record moves the four bytes to 0x10000, so the words up to 0x10004 count although
// everything below is filler. A lone end record is a valid file with no words, unlike the empty
// file, which is refused.
TEST_F(KorvexHex, CommentLinesPassAndAnEndRecordAloneGivesNoWords) {
    ASSERT_TRUE(
        Parse("; built for the box\r\n:020000021000EC\r\n  \r\n:0400000001020304F2\r\n:00000001FF\r\n"));
    EXPECT_EQ(firmware_.Image()[0x10000], 1);
    EXPECT_EQ(firmware_.Image()[0x10003], 4);
    EXPECT_EQ(firmware_.Image()[0], 0xFF);
    EXPECT_EQ(firmware_.WordCount(), 0x10004u / 2);
    ASSERT_TRUE(Parse(":00000001FF\n"));
    EXPECT_EQ(firmware_.WordCount(), 0u);
}

// The stream to a box on the virtual bus.

class KorvexStream : public KorvexTest {
protected:
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array. With
    // the executable path set into this folder, the driver finds the HEX files the tests put there
    // and writes its log below it.
    KorvexStream() {
        char pattern[] = "/tmp/ordanix-test-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        platform::SetExecutablePathOverride((dir_ / "ordanix").string());
    }
    ~KorvexStream() override {
        platform::SetExecutablePathOverride("");
        std::error_code ec;
        // The error_code form does not throw on a failed removal, which matters inside a
        // destructor.
        std::filesystem::remove_all(dir_, ec);
    }
    // The frames to the box, with their times.
    std::vector<std::pair<uint32_t, std::vector<RegisterPair>>> Frames() {
        std::vector<std::pair<uint32_t, std::vector<RegisterPair>>> frames;
        // Take empties the list of heard frames, so each call returns just what came since the
        // last one.
        for (const HeardFrame& heard : Take())
            if (heard.frame.Identifier.Value() == kToKorvex)
                frames.emplace_back(heard.ms, PairsOf(heard.frame));
        return frames;
    }
    std::filesystem::path dir_;
};

TEST_F(KorvexStream, TheImageGoesOutPacedBetweenStartAndEndCommands) {
    // Five words, the last one odd: 0x0201, 0x0403, 0x0605, 0x0807, 0xFF09.
    WriteText(dir_ / "Korvex.hex", ":09000000010203040506070809CA\n:00000001FF\n");
    // Configured runs the box to the end of its configuration and drops the frames heard so far,
    // so the frames taken later begin with the stream.
    Module_Korvex& box = Configured(3);
    Panel().FirmwareRequest = 1;
    Run(20);
    EXPECT_EQ(Panel().FirmwareRequest, 0);
    // After 20 ms no data has gone out yet, so all five words still count as left.
    EXPECT_EQ(Panel().FirmwareWordsLeft, 5u);
    const std::string status = Panel().FirmwareStatus.NarrowText();
    EXPECT_NE(status.find("SHA-256 "), std::string::npos) << status;
    Run(300);
    const auto frames = Frames();
    // In a data frame the first pair gives the index of the first word. The second pair is no
    // register write but two image words, one in the register field and one in the value field.
    // The index therefore rises by 2, and the fifth word is paired with filler.
    const std::vector<std::vector<RegisterPair>> expected = {
        {{0xFF80, kKorvexGuard, false}, {0xFFA0, 0, false}},
        {{0xFFA0, 0, false}, {0x0201, 0x0403, false}},
        {{0xFFA0, 2, false}, {0x0605, 0x0807, false}},
        {{0xFFA0, 4, false}, {0xFF09, 0xFFFF, false}},
        {{0xFFC0, kKorvexGuard, false}},
    };
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(frames[i].second, expected[i]) << i;
    EXPECT_GE(frames[2].first - frames[0].first, 50u) << "the stream waits 50 ms after its start";
    EXPECT_GT(frames[3].first, frames[2].first) << "one data frame a cycle";
    // The box was configured in mode 3; after the end command the driver holds mode 0 and has let
    // go of the image.
    EXPECT_EQ(box.ApplicationMode(), 0u);
    EXPECT_FALSE(box.HasFirmwareImage());
    EXPECT_EQ(Panel().FirmwareWordsLeft, 0u);
    // No sleep was asked for: the pacing comes from the service cycles, not from blocking.
    EXPECT_TRUE(sleeper_.Requests().empty());
    const std::string log = ReadText(dir_ / "Log" / "KorvexFirmware.txt");
    EXPECT_NE(log.find(status.substr(status.find("SHA-256"), 71)), std::string::npos) << log;
}

TEST_F(KorvexStream, TheStreamReachesTheLastWordOfAFullImage) {
    // Two bytes at 0x1FFFC: word 0xFFFE, the last of 65535.
    WriteText(dir_ / "Korvex.hex", ":020000021000EC\n:02FFFC00ABCD8B\n:00000001FF\n");
    Module_Korvex& box = Configured(0);
    Panel().FirmwareRequest = 1;
    // 65535 words: one frame a cycle; look only at the last ones.
    std::vector<std::vector<RegisterPair>> frames;
    // 65535 words at two a frame make 32768 data frames, so 33000 cycles leave a little over 200
    // for the wait, the start and the end.
    for (int i = 0; i < 33000; ++i) {
        AdvanceMs(20);
        Service();
        // Taking the frames in every cycle also keeps the recorded list short. The filter passes
        // the stream's commands, which start at 0xFF80, and drops ordinary register traffic.
        for (const auto& [ms, pairs] : Frames())
            if (pairs[0].reg >= 0xFF80) frames.push_back(pairs);
        if (frames.size() > 4) frames.erase(frames.begin());
    }
    EXPECT_FALSE(box.HasFirmwareImage());
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[frames.size() - 3],
              (std::vector<RegisterPair>{{0xFFA0, 0xFFFC, false}, {0xFFFF, 0xFFFF, false}}));
    // Index 0xFFFE is the highest the stream reaches and still fits the 16-bit value. Bytes AB CD
    // give the word 0xCDAB, and the odd word count leaves filler beside it.
    EXPECT_EQ(frames[frames.size() - 2],
              (std::vector<RegisterPair>{{0xFFA0, 0xFFFE, false}, {0xCDAB, 0xFFFF, false}}));
    EXPECT_EQ(frames.back(), (std::vector<RegisterPair>{{0xFFC0, kKorvexGuard, false}}));
}

TEST_F(KorvexStream, ABadOrMissingFileSendsNothingAndLeavesTheBoxAsItWas) {
    struct Case {
        const char* name;
        std::string text; // empty: no file
        const char* reason;
    };
    const Case cases[] = {
        {"no file", "", "cannot be opened"},
        {"bad checksum", ":0400100001020304E3\n:00000001FF\n", "checksum"},
    };
    Module_Korvex& box = Configured(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file must be gone before each case, since the case without text depends on finding
        // none.
        std::filesystem::remove(dir_ / "Korvex.hex");
        if (!c.text.empty()) WriteText(dir_ / "Korvex.hex", c.text);
        Take();
        Panel().FirmwareRequest = 1;
        Run(500);
        for (const auto& [ms, pairs] : Frames())
            for (const RegisterPair& pair : pairs)
                EXPECT_LT(pair.reg, 0xFF80) << std::hex << pair.reg;
        EXPECT_FALSE(box.HasFirmwareImage());
        // The mode stays 3, whereas a finished download leaves it at 0.
        EXPECT_EQ(box.ApplicationMode(), 3u);
        EXPECT_NE(std::string(Panel().FirmwareStatus.NarrowText()).find(c.reason), std::string::npos)
            << Panel().FirmwareStatus.NarrowText();
    }
    // Without the guard no download starts at all.
    WriteText(dir_ / "Korvex.hex", ":0400100001020304E2\n:00000001FF\n");
    // The file is a good one here, so the refusal must come from the setting.
    coordinator_->Setup->KorvexGuard = "";
    Panel().FirmwareRequest = 1;
    Run(500);
    EXPECT_FALSE(box.HasFirmwareImage());
    EXPECT_NE(std::string(Panel().FirmwareStatus.NarrowText()).find("KorvexGuard"), std::string::npos);
}

TEST_F(KorvexStream, ThePowerModuleTakesItsOwnFile) {
    WriteText(dir_ / "Tarvosk.hex", ":0400000001020304F2\n:00000001FF\n");
    // Must be set before Configured, which claims the box and lets the driver read its parameters.
    // This value makes the driver look for the other file name.
    Parameters[0] = 1;
    Configured(0);
    Panel().FirmwareRequest = 1;
    Run(20);
    EXPECT_NE(std::string(Panel().FirmwareStatus.NarrowText()).find("Tarvosk.hex"), std::string::npos);
    EXPECT_EQ(Panel().FirmwareWordsLeft, 2u);
}

} // namespace
