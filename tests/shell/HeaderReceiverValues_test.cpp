// The run screen's header shows a receiver by the state the hand-over brought to the pages' copy: heard,
// and adequate or not. The copy has no port of its own.

#include "ShellTest.h"

#include "GUI_Header.h"
#include "MainScreenView.h"

#include <gtest/gtest.h>

namespace {

class HeaderReceiverValues : public ShellTest {};

TEST_F(HeaderReceiverValues, AHeardReceiverIsShownValidAndAnAdequateOneStrictlySo) {
    GuideData& data = guide->Data();
    data.Ports.At(0).settings = UCommPortSetup(12, 115200);
    ASSERT_EQ(data.Receivers.At(0).GetPort(), nullptr) << "the pages' copy has no port";
    const struct {
        uint8_t present, adequate;
        bool valid, strict;
    } cases[] = {{0, 0, false, false}, {1, 0, true, false}, {1, 1, true, true}, {0, 1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "present " << int(c.present) << ", adequate " << int(c.adequate));
        data.Receivers.At(0).present = c.present;
        data.Receivers.At(0).adequate = c.adequate;
        GUI_HeaderValues values;
        GatherHeaderValues(values);
        EXPECT_TRUE(values.Receivers[0].Configured);
        EXPECT_EQ(values.Receivers[0].Valid, c.valid);
        EXPECT_EQ(values.Receivers[0].StrictValid, c.strict);
        EXPECT_FALSE(values.Receivers[1].Valid) << "the implement's receiver is not heard";
    }
}

} // namespace
