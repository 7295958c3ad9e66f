// A press counts however short it is: a button pressed and let go while the paced machine
// sleeps between two frames, from the keyboard or a controller, stays down until the game
// has run one frame with it, and a recording notes the press and the release where the
// game saw them, so that the headless replay ends with the same count.
//
// The machine runs on the test's thread under the window's frame observer (the state
// controls), paced by a clock of the test's own: every wait between two frames runs the
// case's presses and releases there, as the user-interface thread would while the
// emulation thread sleeps.
#include <SDL.h>

#include <map>

#include "app/controls/state_controls.h"
#include "app/input/gamepad.h"
#include "app/input/joypad_input.h"
#include "app/window/resource_ids.h"
#include "tests/app/shell_support.h"
#include "tests/support/step_clock.h"
#include "tests/support/virtual_pad.h"

namespace {

constexpr u16 kSeenCount = 0xC000;

// The vertical-blank code reads the buttons (P1 bit 5 low) and counts the frames in which
// Start was down at 0xC000; the main loop only spins.
test::CartBuilder StartCountingCart() {
    test::CartBuilder cart;
    cart.Title("TAPS");
    cart.At(0x0040).Abs(0xC3, "vblank");
    cart.At(0x0150).Bytes({
        0x31, 0xFE, 0xFF,        // LD SP,0xFFFE
        0x3E, 0x01, 0xE0, 0xFF,  // IE = vertical blank
        0xFB,                    // EI
    });
    cart.Label("spin").Jr(0x18, "spin");
    cart.At(0x0300).Label("vblank").Bytes({
        0xF5,                    // PUSH AF
        0x3E, 0x10, 0xE0, 0x00,  // P1: the group of A, B, Select and Start
        0xF0, 0x00,              // LDH A,(P1)
        0xE6, 0x08,              // AND 0x08: Start, 0 when down
    });
    cart.Jr(0x20, "up")
        .Bytes({
            0xFA, 0x00, 0xC0, 0x3C, 0xEA, 0x00, 0xC0,  // INC (0xC000) by A
        });
    cart.Label("up").Bytes({0xF1, 0xD9});  // POP AF; RETI
    return cart;
}

enum class Source { Keyboard, Controller };

struct Change {
    u64 afterFrame;  // in the wait after this frame
    bool down;       // Start
};

struct TapCase {
    const char* name;
    Source source;
    bool recording;  // started in the wait after frame 1
    std::vector<Change> changes;
    int seen;  // frames whose vertical-blank code saw Start down
};

const TapCase kTapCases[] = {
    {"a keyboard tap in one wait", Source::Keyboard, false, {{3, true}, {3, false}}, 1},
    {"a controller tap in one wait", Source::Controller, false, {{3, true}, {3, false}}, 1},
    {"a press held over three waits is not made longer", Source::Keyboard, false, {{3, true}, {6, false}}, 3},
    {"two taps in one wait count once", Source::Keyboard, false, {{3, true}, {3, false}, {3, true}, {3, false}}, 1},
    {"a tap in each of two waits counts twice",
     Source::Controller,
     false,
     {{3, true}, {3, false}, {4, true}, {4, false}},
     2},
    {"recorded: the tap is noted as the game saw it", Source::Keyboard, true, {{3, true}, {3, false}}, 1},
};

class Taps : public shell::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        ShellTest::TearDown();
    }
};

TEST_F(Taps, APressCountsHoweverShort) {
    StartCountingCart().WriteTo("taps.gb");
    const std::string cart = m_dir.File("taps.gb");
    constexpr u64 kFrames = 10;
    for (const TapCase& c : kTapCases) {
        SCOPED_TRACE(c.name);
        test::SleepClock clock;
        CPacer pacer(clock);
        CStateControls controls(pacer, clock);
        controls.m_chooseRecording = [&](const QString&) { return QString::fromStdString(m_dir.File("taps.txt")); };
        CScreenWnd screen;
        screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
        CMachine machine(&screen, cart.c_str());
        CJoypadInput input([&](u8 joypad) { return controls.SetButtons(machine, joypad), true; },
                           [&] { return pacer.Paused(); });
        test::VirtualPad pad;
        ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
        CGamepad gamepad;
        input.AttachGamepad(&gamepad);
        input.RunChanged(true);

        std::multimap<u64, bool> changes;
        for (const Change& change : c.changes) changes.emplace(change.afterFrame, change.down);
        clock.during = [&] {
            const u64 frame = pacer.FramesEnded();
            if (c.recording && frame == 1 && !controls.Recording()) controls.OnCommand(ID_EMULATION_RECORD_INPUT, true);
            const auto [first, last] = changes.equal_range(frame);
            for (auto it = first; it != last; ++it) {
                if (c.source == Source::Keyboard) {
                    input.OnButtonKey(0x80, it->second, false);
                } else {
                    ASSERT_TRUE(pad.Button(SDL_CONTROLLER_BUTTON_START, it->second)) << SDL_GetError();
                    gamepad.Poll();
                }
            }
            changes.erase(first, last);
            if (frame == kFrames) pacer.RequestStop();
        };

        pacer.BeginRun();
        controls.BeginRun(QString::fromStdString(cart));
        machine.SetFrameObserver(&controls);
        ASSERT_EQ(machine.LoadAndRun(), 1);
        controls.RunEnded(machine);
        input.AttachGamepad(nullptr);

        EXPECT_EQ(machine.m_pMem[kSeenCount], c.seen);
        EXPECT_EQ(machine.m_joypad.load(), 0xFF);
        if (!c.recording) continue;

        // Begun at the end of frame 1; the tap waited for the end of frame 4 (the recording's
        // third), where the game's vertical-blank code saw it, and let go after the next.
        const std::string events = test::ReadTextFile(m_dir.File("taps.txt"));
        EXPECT_NE(events.find("\n0:FF\n3:7F\n4:FF\n"), std::string::npos) << events;
        const test::ToolResult replay = test::RunHeadless(
            {"--refresh", "0", "--load-state", m_dir.File("taps.state"), "--joypad-file", m_dir.File("taps.txt"),
             "--frames", std::to_string(kFrames - 1), "--dump-memory", m_dir.File("replay.bin"), cart});
        ASSERT_EQ(replay.exitCode, 0) << replay.err;
        EXPECT_EQ(test::ReadBinaryFile(m_dir.File("replay.bin")).at(kSeenCount), c.seen);
    }
}

}  // namespace
