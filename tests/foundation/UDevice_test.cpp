/*
 * Pins down what a device does when a derived class overrides nothing, and how text output picks
 * the narrow or the wide write. The second part uses a device that logs the calls it receives, so
 * the tests compare the log and no real output is needed.
 */
#include "UDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class PlainDevice : public UDevice {};

// Records which write the string rule chose.
class RecordingDevice : public UDevice {
public:
    bool WriteChars(const char* text) override {
        log += "chars:";
        log += text;
        log += ";";
        return true;
    }
    bool WriteWide(const char16_t* text) override {
        log += "wide:";
        // Code units are logged as numbers so that characters outside ASCII stay readable in the
        // log.
        for (; *text; ++text)
            log += std::to_string(static_cast<unsigned>(*text)) + ",";
        log += ";";
        return true;
    }
    std::string log;
};

TEST(UDevice, BaseDefaultsAreHarmless) {
    PlainDevice device;
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(device.ReadLine().IsEmpty());
    EXPECT_TRUE(device.AtEnd());
    EXPECT_TRUE(device.AtEndOfLine());
    EXPECT_EQ(device.Size(), 0u);
    EXPECT_EQ(device.Length(), 0u);
    EXPECT_EQ(device.ComputeSize(), 0u);
    EXPECT_EQ(device.Tell(), 0u);
    EXPECT_EQ(device.ReadChar(), 0);
    char buffer[4] = {'x', 'y', 'z', 'w'};
    // The default reports success yet leaves the buffer alone, so its result does not mean that
    // text was read.
    EXPECT_TRUE(device.ReadLineChars(buffer, 3));
    EXPECT_EQ(std::string(buffer, 4), "xyzw");
    EXPECT_EQ(device.Read(buffer, 4), 0u);
    EXPECT_EQ(device.Write(buffer, 4), 0u);
    EXPECT_FALSE(device.WriteChar('a'));
    EXPECT_FALSE(device.WriteNewLine());
    EXPECT_FALSE(device.IsCancelled());
    EXPECT_EQ(device.Reserved(), 0);
    EXPECT_TRUE(device.Description().IsEmpty());
    EXPECT_EQ(device.portEntry, nullptr);
    device.Close();
    device.Close();
}

TEST(UDevice, WriteStringTakesWideTextOnlyForCharactersAbove127) {
    RecordingDevice device;
    EXPECT_TRUE(device.WriteString(UString("abc")));
    // One character above 127, here 233, sends the whole text through the wide write.
    EXPECT_TRUE(device.WriteString(UString(u"caf\u00E9")));
    EXPECT_EQ(device.log, "chars:abc;wide:99,97,102,233,;");
}

TEST(UDevice, ChainedOutputsWriteInOrder) {
    RecordingDevice device;
    device << UString("one") << "two";
    EXPECT_EQ(device.log, "chars:one;chars:two;");
}

} // namespace
