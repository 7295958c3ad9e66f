#include <gtest/gtest.h>

#include "tests/support/machine_fixture.h"

using namespace test;

TEST(Smoke, LoadsAndSteps) {
    ScratchDir dir;
    CartBuilder cart;
    cart.At(0x150).Bytes({0x3E, 0x12, 0x06, 0x34});  // LD A,0x12; LD B,0x34
    LoadedMachine m(cart);
    ASSERT_TRUE(m.Loaded());
    m.Steps(4);  // NOP; JP 0x0150; LD A; LD B
    EXPECT_EQ(g_regs.AF.hi, 0x12);
    EXPECT_EQ(g_regs.BC.hi, 0x34);
}
