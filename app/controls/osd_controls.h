// What the on-screen messages show of the session: Options > On-Screen Messages (kept in
// the settings store, group "OnScreen", entry "Messages": on unless 0 is stored), the
// lasting marks of the pace and the states (paused, fast-forward and its multiple,
// rewinding, recording) and, while no cartridge runs, the hint on how to begin. The
// window calls Update after anything that may change them.
#pragma once

#include "app/controls/state_controls.h"
#include "app/window/osd.h"
#include "session/pacer.h"

class COsdControls {
public:
    COsdControls(COsd& osd, const CPacer& pacer, const CStateControls& states)
        : m_osd(osd), m_pacer(pacer), m_states(states) {}

    void Load();  // the stored choice
    // On-Screen Messages; false for every other command.
    bool OnCommand(int id);
    bool IsChecked(int id) const;
    // The marks and the hint as the session stands now.
    void Update(bool running);

private:
    COsd& m_osd;
    const CPacer& m_pacer;
    const CStateControls& m_states;
};
