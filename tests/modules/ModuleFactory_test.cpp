/*
 * Checks how a module's 64-bit type code, passed as a low and a high 32-bit half, is turned into a
 * driver class. The first three tests question FindModuleType alone and look at the row it
 * returns, or at null when no row matches. The last two install the factory, build real objects
 * through Module_Ordanix::Create and probe their class with dynamic_cast. The factory is static
 * state shared by the whole test program, so both install it before the first Create and clear it
 * again at the end.
 */
#include "ModuleFactory.h"
#include "Module_Korvex.h"
#include "Module_Control.h"
#include "Module_ControlSD.h"
#include "Module_Nav.h"
#include "Module_Simple.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using CAN::Ordanix::FindModuleType;

// The third column is the code the row reports, which can differ from the one that found it: 50
// and 48 both give Module_Control and both report 48. Codes can also share a class and still
// report themselves, as 84 and 85 do with Module_Nav3.
TEST(ModuleFactory, TypeCodesNameTheirClasses) {
    const struct {
        uint64_t code;
        const char* className;
        uint64_t reported;
    } cases[] = {
        {CAN::Names::Korvex, "Module_Korvex", CAN::Names::Korvex},
        {CAN::Names::SwitchB, "Module_SwitchB", CAN::Names::SwitchB},
        {CAN::Names::SwitchB_Simple, "Module_SwitchB_Simple", CAN::Names::SwitchB_Simple},
        {CAN::Names::Button, "Module_Button", CAN::Names::Button},
        {CAN::Names::Button_Simple, "Module_Button_Simple", CAN::Names::Button_Simple},
        {CAN::Names::Ext_RunHold, "Module_Ext_RunHold", CAN::Names::Ext_RunHold},
        {CAN::Names::Ext_Engage_Vehicle, "Module_Ext_Engage_Vehicle", CAN::Names::Ext_Engage_Vehicle},
        {CAN::Names::Ext_Engage_Implement, "Module_Ext_Engage_Implement", CAN::Names::Ext_Engage_Implement},
        {CAN::Names::LoadCell, "Module_LoadCell", CAN::Names::LoadCell},
        {96, "Module_YieldCane", 96},
        {66, "Module_ExtInput", 66},
        {32, "Module_Lightbar", 32},
        {113, "Module_Mistraven_1", 113},
        {112, "Module_Mistraven", 112},
        {85, "Module_Nav3", 85},
        {81, "Module_Nav", 81},
        {84, "Module_Nav3", 84},
        {80, "Module_Nav", 80},
        {65, "Module_Switch_Implement", 65},
        {64, "Module_Switch", 64},
        {18, "Module_Temperature", 18},
        {16, "Module_Angle", 16},
        {49, "Module_ControlVostrel", 49},
        {0xEF1C03, "Module_ControlReichhardt", 0xEF1C03},
        {50, "Module_Control", 48},
        {48, "Module_Control", 48},
        {0xEF011E, "Module_ControlSD_Implement", 0xEF011E},
        {0xEF011D, "Module_ControlSD", 0xEF011D},
    };
    for (const auto& c : cases) {
        // The cast keeps bits 0 to 31 and the shift brings down bits 32 to 63, so for a small code
        // such as 96 the high half passed is 0.
        const CAN::Ordanix::ModuleType* type = FindModuleType(uint32_t(c.code), uint32_t(c.code >> 32));
        ASSERT_NE(type, nullptr) << std::hex << c.code;
        EXPECT_STREQ(type->className, c.className);
        EXPECT_EQ(type->reportedCode, c.reported);
    }
}

TEST(ModuleFactory, UnknownCodesAndSmallCodesWithAHighHalfMakeNothing) {
    // 0xEF011F and 0xEF1C04 each lie one past a known code, so a range check instead of equality
    // would be noticed. The last two values are the known codes 96 and 0xEF011D with a high half
    // of 1 and 0x2040: such codes match only when the high half is 0.
    for (uint64_t code :
         {uint64_t{0}, uint64_t{17}, uint64_t{0xEF011F}, uint64_t{0xEF021D}, uint64_t{0xEF1C04},
          uint64_t{96} | uint64_t{1} << 32, uint64_t{0xEF011D} | uint64_t{0x2040} << 32})
        EXPECT_EQ(FindModuleType(uint32_t(code), uint32_t(code >> 32)), nullptr) << std::hex << code;
}

TEST(ModuleFactory, NamesMatchUnderTheMask) {
    // XOR flips chosen bits of a known NAME. Flipping bits 40 to 44 or bits 48 to 63 must still
    // find the button, since the mask leaves them out; flipping bit 38 or bit 0 must not, since
    // those are compared.
    const uint64_t button = CAN::Names::Button;
    const auto find = [](uint64_t code) { return FindModuleType(uint32_t(code), uint32_t(code >> 32)); };
    ASSERT_NE(find(button ^ 0x00001F0000000000ull), nullptr);
    EXPECT_STREQ(find(button ^ 0x00001F0000000000ull)->className, "Module_Button");
    EXPECT_STREQ(find(button ^ 0xFFFF000000000000ull)->className, "Module_Button");
    EXPECT_EQ(find(button ^ 0x0000004000000000ull), nullptr);
    EXPECT_EQ(find(button ^ 0x0000000000000001ull), nullptr) << "the low half must be equal";
}

TEST(ModuleFactory, TheControllerRowsMakeTheirDriversAndRowsWithoutADriverMakeNothing) {
    CAN::Ordanix::InstallModuleFactory();
    const struct {
        uint32_t code;
        uint64_t reported;
    } controllers[] = {
        {48, 48}, {50, 48}, {49, 49}, {0xEF011D, 0xEF011D}, {0xEF011E, 0xEF011E}, {0xEF1C03, 0xEF1C03}};
    for (const auto& c : controllers) {
        std::unique_ptr<CAN::Module_Ordanix> module(CAN::Module_Ordanix::Create(c.code, 0));
        ASSERT_NE(module, nullptr) << std::hex << c.code;
        // The cast also accepts classes derived from Module_Control, so it holds for every row
        // here but cannot tell the implement variant apart; the separate check on 0xEF011E after
        // the loop does that.
        EXPECT_NE(dynamic_cast<CAN::Ordanix::Module_Control*>(module.get()), nullptr);
        EXPECT_EQ(module->TypeCode(), c.reported);
    }
    // The temporary unique_ptr lives until the comparison is finished, so the object still exists
    // while its cast pointer is tested.
    EXPECT_NE(dynamic_cast<CAN::Ordanix::Module_ControlSD_Implement*>(
                  std::unique_ptr<CAN::Module_Ordanix>(CAN::Module_Ordanix::Create(0xEF011E, 0)).get()),
              nullptr);
    std::unique_ptr<CAN::Module_Ordanix> korvex(
        CAN::Module_Ordanix::Create(uint32_t(CAN::Names::Korvex), uint32_t(CAN::Names::Korvex >> 32)));
    EXPECT_NE(dynamic_cast<CAN::Ordanix::Module_Korvex*>(korvex.get()), nullptr);
    EXPECT_EQ(korvex->TypeCode(), CAN::Names::Korvex);
    // Takes the factory out again so that later tests in the same process do not inherit it.
    CAN::Module_Ordanix::SetFactory(nullptr);
}

TEST(ModuleFactory, TheSimpleModuleRowsMakeTheirDriversAndTheNavUnitsTheirImplementFlag) {
    using namespace CAN::Ordanix;
    CAN::Ordanix::InstallModuleFactory();
    const auto make = [](uint32_t code) {
        return std::unique_ptr<CAN::Module_Ordanix>(CAN::Module_Ordanix::Create(code, 0));
    };
    // A dynamic_cast needs its target type at compile time, so each row carries its own cast as a
    // lambda; without captures it converts to the plain function pointer.
    const struct {
        uint32_t code;
        bool (*isClass)(CAN::Module_Ordanix*);
    } rows[] = {
        {96, [](CAN::Module_Ordanix* m) { return dynamic_cast<Module_YieldCane*>(m) != nullptr; }},
        {66, [](CAN::Module_Ordanix* m) { return dynamic_cast<Module_ExtInput*>(m) != nullptr; }},
        {32, [](CAN::Module_Ordanix* m) { return dynamic_cast<Module_Lightbar*>(m) != nullptr; }},
        {113, [](CAN::Module_Ordanix* m) { return dynamic_cast<Module_Mistraven_1*>(m) != nullptr; }},
        {112,
         [](CAN::Module_Ordanix* m) {
             // A cast to Module_Mistraven would also succeed for a derived class, so the second
             // cast makes sure that code 112 does not produce the variant belonging to 113.
             return dynamic_cast<Module_Mistraven*>(m) != nullptr &&
                    dynamic_cast<Module_Mistraven_1*>(m) == nullptr;
         }},
        {65, [](CAN::Module_Ordanix* m) { return dynamic_cast<Module_Switch_Implement*>(m) != nullptr; }},
        {64,
         [](CAN::Module_Ordanix* m) {
             return dynamic_cast<Module_Switch*>(m) != nullptr &&
                    dynamic_cast<Module_Switch_Implement*>(m) == nullptr;
         }},
        {18, [](CAN::Module_Ordanix* m) { return dynamic_cast<Module_Temperature*>(m) != nullptr; }},
        {16, [](CAN::Module_Ordanix* m) { return dynamic_cast<Module_Angle*>(m) != nullptr; }},
    };
    for (const auto& row : rows) {
        const auto module = make(row.code);
        ASSERT_NE(module, nullptr) << row.code;
        EXPECT_TRUE(row.isClass(module.get())) << row.code;
        EXPECT_EQ(module->TypeCode(), row.code);
        EXPECT_TRUE(module->IsOwnBusModule());
    }
    // Two independent properties are crossed: 84 and 85 are Nav3 units, 80 and 81 are not, and the
    // odd code of each pair carries Implement = 1.
    const struct {
        uint32_t code;
        bool nav3;
        uint8_t implement;
    } navs[] = {{85, true, 1}, {81, false, 1}, {84, true, 0}, {80, false, 0}};
    for (const auto& row : navs) {
        const auto module = make(row.code);
        auto* nav = dynamic_cast<Module_Nav*>(module.get());
        ASSERT_NE(nav, nullptr) << row.code;
        EXPECT_EQ(nav->IsNav3(), row.nav3) << row.code;
        // IsNav3() and the real class must agree, so the cast is compared with the expected flag
        // and has to fail for 80 and 81.
        EXPECT_EQ(dynamic_cast<Module_Nav3*>(nav) != nullptr, row.nav3) << row.code;
        EXPECT_EQ(nav->Implement, row.implement) << row.code;
        EXPECT_EQ(nav->TypeCode(), row.code);
    }
    CAN::Module_Ordanix::SetFactory(nullptr);
}

} // namespace
