// The rewind history: stepping back frame by frame gives back exactly the states the
// machine went through, over bank switches and battery RAM writes; the machine runs on
// from there as it did; the caps drop the oldest frames; nothing is held before the first
// frame is recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/machine_state.h"
#include "session/rewind.h"
#include "tests/session/state_carts.h"
#include "tests/support/machine_fixture.h"

namespace {

using test::LoadedMachine;
using test::ReadBinaryFile;
using test::RunFrames;
using test::ScratchDir;

std::vector<u8> Body(const CMachine& machine) {
    std::vector<u8> body(StateBodySize(machine));
    CaptureStateBody(machine, body);
    return body;
}

// Records every frame end into the history and keeps a whole copy of each state beside it.
void RecordFrames(CMachine& machine, CRewindHistory& history, int frames, std::vector<std::vector<u8>>& states) {
    RunFrames(machine, frames, [&](CMachine& m) {
        history.Record(m);
        states.push_back(Body(m));
    });
}

// The battery file a machine in this state stores: the mapped bank from the address space.
std::vector<u8> BatteryOf(const std::vector<u8>& body, int banks) {
    constexpr std::size_t kRamBankField = 28, kMemory = 1118, kFrame = 32768 + 23040;
    std::vector<u8> file;
    for (int bank = 0; bank < banks; ++bank) {
        const std::size_t at = bank == body[kRamBankField] ? kMemory + 0x2000 : kMemory + kFrame + 8192u * bank;
        file.insert(file.end(), body.begin() + static_cast<long>(at), body.begin() + static_cast<long>(at + 8192));
    }
    return file;
}

TEST(Rewind, StepsBackFrameByFrameThroughBankSwitchesAndBatteryWrites) {
    for (const test::StateCart& c : test::StateCarts()) {
        if (c.name != "ROM banks" && c.name != "battery RAM") continue;
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        c.cart.WriteTo("cart.gb");
        LoadedMachine lm("cart.gb");
        CMachine& m = lm.M();
        CRewindHistory history;
        std::vector<std::vector<u8>> states;
        RecordFrames(m, history, 40, states);
        ASSERT_EQ(history.Frames(), 40u);

        for (int frame = 39; frame >= 10; --frame) {
            ASSERT_TRUE(history.StepBack(m));
            ASSERT_TRUE(Body(m) == states[frame]) << "frame " << frame;
        }
        EXPECT_EQ(history.Frames(), 10u);

        // On from frame 10, recording again: the same frames as the first time.
        std::vector<std::vector<u8>> again;
        RecordFrames(m, history, 20, again);
        for (int k = 0; k < 20; ++k) EXPECT_TRUE(again[k] == states[11 + k]) << "frame " << 11 + k;
        EXPECT_EQ(history.Frames(), 30u);

        // All the way back to the first frame, and no further.
        std::vector<std::vector<u8>> held(states.begin(), states.begin() + 10);
        held.insert(held.end(), again.begin(), again.end());
        for (std::size_t k = held.size(); k-- > 0;) {
            ASSERT_TRUE(history.StepBack(m));
            ASSERT_TRUE(Body(m) == held[k]) << "frame " << (k < 10 ? k : k + 1);
        }
        const std::vector<u8> first = Body(m);
        EXPECT_FALSE(history.StepBack(m));
        EXPECT_TRUE(Body(m) == first) << "an empty history changed the machine";
        EXPECT_EQ(history.Frames(), 0u);

        // The battery file holds the RAM as it was at the frame stepped back to.
        const int banks = m.m_ramBankCount;
        lm.Destroy();
        if (banks > 0) {
            EXPECT_EQ(ReadBinaryFile("cart.sav"), BatteryOf(states[0], banks));
            EXPECT_NE(BatteryOf(states[0], banks), BatteryOf(states[39], banks)) << "no battery write to undo";
        }
    }
}

TEST(Rewind, CapsDropTheOldestFrames) {
    ScratchDir dir;
    test::PictureCart().WriteTo("cart.gb");
    LoadedMachine lm("cart.gb");
    CMachine& m = lm.M();
    const std::size_t body = StateBodySize(m);

    const struct {
        const char* name;
        std::size_t memoryCap, frameCap;
    } cases[] = {
        {"ten frames", CRewindHistory::kDefaultMemoryCap, 10},
        {"memory for five whole states", 5 * body, CRewindHistory::kDefaultFrameCap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRewindHistory history(c.memoryCap, c.frameCap);
        std::vector<std::vector<u8>> states;
        RunFrames(m, 40, [&](CMachine& machine) {
            history.Record(machine);
            states.push_back(Body(machine));
            EXPECT_LE(history.MemoryUsed(), c.memoryCap);
            EXPECT_LE(history.Frames(), c.frameCap);
        });
        const std::size_t kept = history.Frames();
        EXPECT_GT(kept, 1u);
        EXPECT_LT(kept, 40u);
        for (std::size_t k = 0; k < kept; ++k) {
            ASSERT_TRUE(history.StepBack(m));
            ASSERT_TRUE(Body(m) == states[states.size() - 1 - k]) << "frame " << states.size() - 1 - k;
        }
        EXPECT_FALSE(history.StepBack(m));
    }
}

TEST(Rewind, NothingHeldBeforeTheFirstRecordAndOneCartridgeAtATime) {
    ScratchDir dir;
    test::BatteryCart().WriteTo("battery.gb");
    test::TimerCart().WriteTo("timer.gb");
    LoadedMachine battery("battery.gb"), timer("timer.gb");

    CRewindHistory history;
    EXPECT_EQ(history.MemoryUsed(), 0u);
    EXPECT_EQ(history.Frames(), 0u);
    EXPECT_FALSE(history.StepBack(timer.M()));

    RunFrames(battery.M(), 3, [&](CMachine& m) { history.Record(m); });
    EXPECT_EQ(history.Frames(), 3u);
    EXPECT_GT(history.MemoryUsed(), 0u);
    const std::vector<u8> before = Body(timer.M());  // the registers are the process's: taken after the run
    EXPECT_FALSE(history.StepBack(timer.M())) << "a state of another size was put into the machine";
    EXPECT_TRUE(Body(timer.M()) == before);

    RunFrames(timer.M(), 2, [&](CMachine& m) { history.Record(m); });
    EXPECT_EQ(history.Frames(), 2u) << "another cartridge starts a new history";
    history.Clear();
    EXPECT_EQ(history.Frames(), 0u);
    EXPECT_FALSE(history.StepBack(timer.M()));
}

}  // namespace
