// What the user does to the sound: the items of Options > Sound (Enabled, Volume's four
// levels, Channel 1 to Channel 4) and the key of the Mute action, which switches Enabled.
// Everything acts on the window's CSoundOutput, which keeps the choices in the settings;
// the menu's check marks are read back from here.
#pragma once

#include "app/input/key_map.h"
#include "app/sound/sound_output.h"

class CSoundControls {
public:
    explicit CSoundControls(CSoundOutput& sound) : m_sound(sound) {}

    // The Sound items; false for every other command.
    bool OnCommand(int id);
    // The key of Mute went down or up over the main window; other actions are not the sound's.
    void OnAction(KeyAction action, bool down);
    // Whether the item of this command shows a check mark.
    bool IsChecked(int id) const;

private:
    CSoundOutput& m_sound;
};
