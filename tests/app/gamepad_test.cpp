// Game controllers through SDL's virtual joysticks, no hardware: buttons, d-pad and left
// stick as the console's buttons, controllers plugged in before and after the start,
// unplugged while holding a button, two at once, and none at all; SDL keeps off the
// program's signals.
#include <QSignalSpy>
#include <csignal>
#include <vector>

#include "app/input/gamepad.h"
#include "tests/app/shell_support.h"
#include "tests/support/virtual_pad.h"

namespace {

// Every virtual controller of a case must be plugged in and take what it is given.
class VirtualPad : public test::VirtualPad {
public:
    VirtualPad() { EXPECT_TRUE(Plugged()) << SDL_GetError(); }
    void Button(SDL_GameControllerButton button, bool down) {
        EXPECT_TRUE(test::VirtualPad::Button(button, down)) << SDL_GetError();
    }
    void Axis(SDL_GameControllerAxis axis, int value) {
        EXPECT_TRUE(test::VirtualPad::Axis(axis, value)) << SDL_GetError();
    }
};

// SDL kept running around each case, so that controllers can be attached before the
// gamepad starts; its signal handlers stay off as in the program.
class Gamepad : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }
};

TEST_F(Gamepad, NoControllerHoldsNothingAndPollsRarely) {
    CGamepad gamepad;
    ASSERT_TRUE(gamepad.Available());
    QSignalSpy changes(&gamepad, &CGamepad::ButtonsChanged);
    gamepad.Poll();
    gamepad.Poll();
    EXPECT_EQ(gamepad.Held(), 0);
    EXPECT_EQ(changes.count(), 0);
    if (gamepad.Controllers() == 0) {
        EXPECT_EQ(gamepad.PollInterval(), CGamepad::kIdlePollMs);
    }
}

TEST_F(Gamepad, ButtonsAndDpadPressTheConsoleButtons) {
    const std::pair<SDL_GameControllerButton, u8> cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x01},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x02},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x04},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x08},
        {SDL_CONTROLLER_BUTTON_A, 0x10},
        {SDL_CONTROLLER_BUTTON_B, 0x20},
        {SDL_CONTROLLER_BUTTON_BACK, 0x40},
        {SDL_CONTROLLER_BUTTON_START, 0x80},
        {SDL_CONTROLLER_BUTTON_X, 0x00},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0x00},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x00},
    };
    VirtualPad pad;
    CGamepad gamepad;
    QSignalSpy changes(&gamepad, &CGamepad::ButtonsChanged);
    for (const auto& [button, mask] : cases) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(button));
        changes.clear();
        pad.Button(button, true);
        gamepad.Poll();
        EXPECT_EQ(gamepad.Held(), mask);
        pad.Button(button, false);
        gamepad.Poll();
        EXPECT_EQ(gamepad.Held(), 0);
        // Told once on the press and once on the release, for a button that counts.
        ASSERT_EQ(changes.count(), mask ? 2 : 0);
        if (mask) {
            EXPECT_EQ(changes[0][0].value<u8>(), mask);
            EXPECT_EQ(changes[1][0].value<u8>(), 0);
        }
    }
    // Held together, they add up.
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pad.Button(SDL_CONTROLLER_BUTTON_START, true);
    gamepad.Poll();
    EXPECT_EQ(gamepad.Held(), 0x94);
}

TEST_F(Gamepad, LeftStickBeyondTheDeadZoneIsTheArrows) {
    struct StickCase {
        int x, y;
        u8 held;
    };
    constexpr int kEdge = CGamepad::kStickDeadZone;
    const StickCase cases[] = {
        {0, 0, 0x00},          {kEdge, 0, 0x00},      {-kEdge, -kEdge, 0x00},  // at rest, within the zone
        {kEdge + 1, 0, 0x01},  {-kEdge - 1, 0, 0x02}, {0, -kEdge - 1, 0x04},
        {0, kEdge + 1, 0x08},  {23170, -23170, 0x05},  // full tilt up and right
        {-32768, 32767, 0x0A},                         // the far corner down and left
        {9000, 32767, 0x08},                           // down, a little off to the right
    };
    VirtualPad pad;
    CGamepad gamepad;
    for (const StickCase& stick : cases) {
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, stick.x);
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, stick.y);
        gamepad.Poll();
        EXPECT_EQ(gamepad.Held(), stick.held) << "x " << stick.x << ", y " << stick.y;
    }
    // The right stick and the triggers are not the arrows.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    gamepad.Poll();
    EXPECT_EQ(gamepad.Held(), 0);
}

// Plugged in while the program runs, the controller is taken up by the timer's own polls,
// which speed up while it is there; unplugged while it holds a button, the button is let go.
TEST_F(Gamepad, HotPlugAndUnplugWhileHeld) {
    CGamepad gamepad;
    const int before = gamepad.Controllers();
    QSignalSpy changes(&gamepad, &CGamepad::ButtonsChanged);

    auto pad = std::make_unique<VirtualPad>();
    ASSERT_TRUE(shell::WaitUntil([&] { return gamepad.Controllers() == before + 1; }, 5000));
    EXPECT_EQ(gamepad.PollInterval(), CGamepad::kPollMs);
    pad->Button(SDL_CONTROLLER_BUTTON_A, true);
    pad->Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    ASSERT_TRUE(shell::WaitUntil([&] { return gamepad.Held() == 0x12; }, 5000));

    pad->Unplug();
    ASSERT_TRUE(shell::WaitUntil([&] { return gamepad.Held() == 0; }, 5000));
    EXPECT_EQ(gamepad.Controllers(), before);
    ASSERT_GE(changes.count(), 2);
    EXPECT_EQ(changes.back()[0].value<u8>(), 0);
    if (before == 0) {
        EXPECT_EQ(gamepad.PollInterval(), CGamepad::kIdlePollMs);
    }

    // Plugged in again, it plays again.
    VirtualPad again;
    again.Button(SDL_CONTROLLER_BUTTON_START, true);
    ASSERT_TRUE(shell::WaitUntil([&] { return gamepad.Held() == 0x80; }, 5000));
}

TEST_F(Gamepad, ControllersAttachedBeforeTheStartAreTakenUpOnceAndPolledAsNeeded) {
    VirtualPad pad;
    CGamepad gamepad;
    const int atStart = gamepad.Controllers();
    EXPECT_GE(atStart, 1);
    gamepad.Poll();  // SDL's "added" event for it finds it open already
    EXPECT_EQ(gamepad.Controllers(), atStart);
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    gamepad.Poll();
    EXPECT_EQ(gamepad.Held(), 0x20);
    // Needed for nothing, it is polled at the idle pace, and seen as ever when polled.
    EXPECT_EQ(gamepad.PollInterval(), CGamepad::kPollMs);
    gamepad.SetActive(false);
    EXPECT_EQ(gamepad.PollInterval(), CGamepad::kIdlePollMs);
    pad.Button(SDL_CONTROLLER_BUTTON_B, false);
    gamepad.Poll();
    EXPECT_EQ(gamepad.Held(), 0);
    EXPECT_EQ(gamepad.PollInterval(), CGamepad::kIdlePollMs);
    gamepad.SetActive(true);
    EXPECT_EQ(gamepad.PollInterval(), CGamepad::kPollMs);
}

TEST_F(Gamepad, TwoControllersAreMerged) {
    VirtualPad first, second;
    CGamepad gamepad;
    first.Button(SDL_CONTROLLER_BUTTON_A, true);
    first.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    second.Button(SDL_CONTROLLER_BUTTON_START, true);
    second.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    gamepad.Poll();
    EXPECT_EQ(gamepad.Held(), 0x91);
    // Right is still held by the second one's stick.
    first.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    gamepad.Poll();
    EXPECT_EQ(gamepad.Held(), 0x91);
    second.Unplug();
    gamepad.Poll();
    EXPECT_EQ(gamepad.Held(), 0x10);
}

// Started without the hint, SDL would put its own handlers on SIGINT and SIGTERM where
// none is set; the program needs them for itself.
TEST(GamepadSignals, SdlLeavesTheProgramsSignalsAlone) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);  // as in a program that never set it
    const int kSignals[] = {SIGINT, SIGTERM};
    struct sigaction before[2]{};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(sigaction(kSignals[i], &fallback, &before[i]), 0);
    {
        CGamepad gamepad;
        EXPECT_TRUE(gamepad.Available());
        for (const int number : kSignals) {
            struct sigaction now {};
            ASSERT_EQ(sigaction(number, nullptr, &now), 0);
            EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << number;
        }
    }
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &before[i], nullptr);
}

}  // namespace
