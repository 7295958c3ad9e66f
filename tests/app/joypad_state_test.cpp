// The merge of keyboard and controllers: a button is down while either source holds it,
// neither source's release undoes the other's press, and a source can let go of all.
#include <gtest/gtest.h>

#include "app/input/joypad_state.h"

namespace {

enum class Op { Press, Release, Set, ReleaseAll };
constexpr JoypadSource kKeys = JoypadSource::Keyboard;
constexpr JoypadSource kPad = JoypadSource::Gamepad;

struct Step {
    Op op;
    JoypadSource source;
    u8 buttons;
    u8 joypad;  // m_joypad afterwards
};

void Apply(JoypadState& state, const Step& step) {
    switch (step.op) {
        case Op::Press:
            state.Press(step.source, step.buttons);
            break;
        case Op::Release:
            state.Release(step.source, step.buttons);
            break;
        case Op::Set:
            state.Set(step.source, step.buttons);
            break;
        case Op::ReleaseAll:
            state.ReleaseAll(step.source);
            break;
    }
}

TEST(JoypadState, EitherSourceHoldsAButtonDown) {
    const Step steps[] = {
        {Op::Press, kKeys, 0x10, 0xEF},    // Space: A
        {Op::Set, kPad, 0x10, 0xEF},       // the controller's A as well
        {Op::Release, kKeys, 0x10, 0xEF},  // the key lets go, the controller still holds it
        {Op::Press, kKeys, 0x04, 0xEB},    // Up from the keyboard
        {Op::Set, kPad, 0x01, 0xFA},       // the controller now holds only Right
        {Op::Release, kPad, 0x04, 0xFA},   // a release of what the controller never held
        {Op::Press, kKeys, 0xA0, 0x5A},    // B and Start
        {Op::ReleaseAll, kKeys, 0, 0xFE},  // focus lost: the keyboard's buttons go
        {Op::Press, kPad, 0x80, 0x7E},    {Op::ReleaseAll, kPad, 0, 0xFF},  // controllers unplugged
        {Op::Release, kKeys, 0xFF, 0xFF},
    };
    JoypadState state;
    EXPECT_EQ(state.Joypad(), 0xFF);
    for (const Step& step : steps) {
        const u8 keyboardBefore = state.Held(kKeys), padBefore = state.Held(kPad);
        Apply(state, step);
        EXPECT_EQ(state.Joypad(), step.joypad) << "after step " << (&step - steps);
        // A step of one source never touches the other's set.
        if (step.source == kKeys) {
            EXPECT_EQ(state.Held(kPad), padBefore);
        }
        if (step.source == kPad) {
            EXPECT_EQ(state.Held(kKeys), keyboardBefore);
        }
    }
}

}  // namespace
