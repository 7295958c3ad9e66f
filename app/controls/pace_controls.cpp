/*
 * Turns menu commands and key actions into calls on the pacer. The two speeds are held by the
 * pacer and written to the settings when chosen from the menu. Whether fast-forward runs is
 * decided by two flags kept here, one for the held key and one for the toggle, which
 * ApplyFastForward joins with "or"; whatever changes a flag must call it afterwards. The pause is
 * not copied here but read from the pacer each time.
 */
#include "app/controls/pace_controls.h"

#include "app/emu_app.h"
#include "app/window/resource_ids.h"

namespace {
// A radio item of Speed or Fast-Forward and the multiple of the console's pace it stands for.
struct SpeedItem {
    int command;
    u32 speed;
};
constexpr SpeedItem kSpeedItems[] = {
    {ID_EMULATION_SPEED_NORMAL, 1},
    {ID_EMULATION_SPEED_DOUBLE, 2},
    {ID_EMULATION_SPEED_QUADRUPLE, 4},
    {ID_EMULATION_SPEED_UNLIMITED, kSpeedUnlimited},
};
constexpr SpeedItem kFastForwardItems[] = {
    {ID_EMULATION_FAST_FORWARD_2, 2},
    {ID_EMULATION_FAST_FORWARD_4, 4},
    {ID_EMULATION_FAST_FORWARD_8, 8},
    {ID_EMULATION_FAST_FORWARD_16, 16},
    {ID_EMULATION_FAST_FORWARD_UNLIMITED, kSpeedUnlimited},
};

// The array is taken by reference so that its length is deduced and both tables share one search.
// Null means the command is not in that table, and callers go on to the next test.
template <std::size_t N>
const SpeedItem* Find(const SpeedItem (&items)[N], int command) {
    for (const SpeedItem& item : items)
        if (item.command == command) return &item;
    return nullptr;
}
}  // namespace

void CPaceControls::LoadSpeed() {
    // Goes straight to the pacer, not through SetSpeed, so that loading does not write the
    // settings back.
    m_pacer.SetSpeed(SpeedFromSetting(theApp.GetProfileInt(kEmulationSection, kSpeedEntry, 1)));
    m_pacer.SetFastForwardSpeed(
        FastForwardFromSetting(theApp.GetProfileInt(kEmulationSection, kFastForwardEntry, kFastForwardDefault)));
}

void CPaceControls::SetSpeed(u32 speed) {
    m_pacer.SetSpeed(speed);
    theApp.WriteProfileInt(kEmulationSection, kSpeedEntry, speed);
}

void CPaceControls::SetFastForwardSpeed(u32 speed) {
    m_pacer.SetFastForwardSpeed(speed);
    theApp.WriteProfileInt(kEmulationSection, kFastForwardEntry, speed);
}

bool CPaceControls::OnCommand(int id, bool running) {
    if (const SpeedItem* item = Find(kSpeedItems, id)) {
        SetSpeed(item->speed);
        return true;
    }
    if (const SpeedItem* item = Find(kFastForwardItems, id)) {
        SetFastForwardSpeed(item->speed);
        return true;
    }
    if (id == ID_EMULATION_PAUSE) {
        // While nothing runs, the command is still reported as handled; only its effect is left
        // out.
        if (running) m_pacer.SetPaused(!m_pacer.Paused());
        return true;
    }
    if (id == ID_EMULATION_NEXT_FRAME) {
        if (running) m_pacer.StepFrame();  // nothing unless paused
        return true;
    }
    return false;
}

void CPaceControls::OnAction(KeyAction action, bool down) {
    switch (action) {
        case KeyAction::FastForward:
            m_fastForwardHeld = down;
            ApplyFastForward();
            return;
        case KeyAction::FastForwardToggle:
            if (!down) return;
            // Asks the pacer, not m_fastForwardOn. With the key held and the toggle off, the pacer
            // is fast-forwarding, so this gives false, and the next line clears the held flag too:
            // fast-forward ends although the key is still down. With neither active it gives true.
            m_fastForwardOn = !m_pacer.FastForward();  // held, the toggle ends it too
            if (!m_fastForwardOn) m_fastForwardHeld = false;
            ApplyFastForward();
            return;
        case KeyAction::Pause:
            // Only the press counts; acting on the release as well would undo the pause at once.
            if (down) m_pacer.SetPaused(!m_pacer.Paused());
            return;
        case KeyAction::Step:
            if (down) m_pacer.StepFrame();
            return;
        default:
            return;
    }
}

bool CPaceControls::IsChecked(int id, bool running) const {
    if (const SpeedItem* item = Find(kSpeedItems, id)) return m_pacer.Speed() == item->speed;
    if (const SpeedItem* item = Find(kFastForwardItems, id)) return m_pacer.FastForwardSpeed() == item->speed;
    return id == ID_EMULATION_PAUSE && running && m_pacer.Paused();
}

void CPaceControls::KeysLetGo() {
    // The release may now go to another window, and without this the flag would stay set.
    m_fastForwardHeld = false;
    ApplyFastForward();
}

void CPaceControls::RunChanged() {
    m_fastForwardHeld = m_fastForwardOn = false;
    ApplyFastForward();
}
