#include "app/controls/pace_controls.h"

#include "app/emu_app.h"
#include "app/window/resource_ids.h"

namespace {
struct SpeedItem {
    int command;
    u32 speed;
};
constexpr SpeedItem kSpeedItems[] = {
    {ID_OPTIONS_SPEED_NORMAL, 1},
    {ID_OPTIONS_SPEED_DOUBLE, 2},
    {ID_OPTIONS_SPEED_QUADRUPLE, 4},
    {ID_OPTIONS_SPEED_UNLIMITED, kSpeedUnlimited},
};

const SpeedItem* FindSpeedItem(int command) {
    for (const SpeedItem& item : kSpeedItems)
        if (item.command == command) return &item;
    return nullptr;
}
}  // namespace

void CPaceControls::LoadSpeed() {
    m_pacer.SetSpeed(SpeedFromSetting(theApp.GetProfileInt(kEmulationSection, kSpeedEntry, 1)));
}

void CPaceControls::SetSpeed(u32 speed) {
    m_pacer.SetSpeed(speed);
    theApp.WriteProfileInt(kEmulationSection, kSpeedEntry, speed);
}

bool CPaceControls::OnCommand(int id, bool running) {
    if (const SpeedItem* item = FindSpeedItem(id)) {
        SetSpeed(item->speed);
        return true;
    }
    if (id != ID_OPTIONS_PAUSE) return false;
    if (running) m_pacer.SetPaused(!m_pacer.Paused());
    return true;
}

void CPaceControls::OnAction(KeyAction action, bool down) {
    switch (action) {
        case KeyAction::FastForward:
            m_pacer.SetFastForward(down);
            return;
        case KeyAction::Pause:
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
    if (const SpeedItem* item = FindSpeedItem(id)) return m_pacer.Speed() == item->speed;
    return id == ID_OPTIONS_PAUSE && running && m_pacer.Paused();
}
