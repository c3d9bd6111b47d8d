// The Scroll Lock LED of a real X server (the CI's Xvfb): set and read back through its XKB indicator.

#include <QByteArray>
#include <QtGlobal>

namespace {
// Before the test program's QApplication exists: the X server's platform where there is one.
const bool onX = [] {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}();
} // namespace

#include "ui/QtTestApplication.h"

#include "ScrollLockIndicator.h"

namespace {

TEST(ScrollLockIndicatorTest, SetsAndReadsTheNamedIndicator) {
    if (!onX) GTEST_SKIP() << "no X server";
    std::unique_ptr<UScrollLockIndicator> led = MakeX11ScrollLockIndicator();
    ASSERT_NE(led, nullptr) << "the server has a \"Scroll Lock\" indicator";
    bool before = false;
    ASSERT_TRUE(led->Read(before));
    for (bool on : {!before, before}) {
        EXPECT_EQ(led->Set(on), UScrollLockIndicator::Change::Set) << "directly, no key synthesised";
        bool now = !on;
        ASSERT_TRUE(led->Read(now));
        EXPECT_EQ(now, on);
    }
}

TEST(ScrollLockIndicatorTest, NoneOffTheXServer) {
    if (onX) GTEST_SKIP() << "on an X server";
    EXPECT_EQ(MakeX11ScrollLockIndicator(), nullptr);
}

} // namespace
