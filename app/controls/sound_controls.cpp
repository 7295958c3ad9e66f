/*
 * Maps menu commands and the Mute key to setters of the CSoundOutput. No choice is stored here:
 * each toggle and check mark reads the current value from Choices(), so the key and the menu item
 * work on the same switch.
 */
#include "app/controls/sound_controls.h"

#include "app/window/resource_ids.h"

namespace {
struct VolumeItem {
    int command;
    u32 percent;
};
constexpr VolumeItem kVolumeItems[] = {
    {ID_OPTIONS_SOUND_VOLUME_100, 100},
    {ID_OPTIONS_SOUND_VOLUME_75, 75},
    {ID_OPTIONS_SOUND_VOLUME_50, 50},
    {ID_OPTIONS_SOUND_VOLUME_25, 25},
};

const VolumeItem* FindVolumeItem(int command) {
    for (const VolumeItem& item : kVolumeItems)
        if (item.command == command) return &item;
    return nullptr;
}

// Channel 1 to 4: 0 to 3; -1 for another command.
int ChannelOf(int command) {
    // Relies on the four channel ids being consecutive: channel 3's id gives 2. The failure value
    // is -1 because 0 is a valid result.
    return command >= ID_OPTIONS_SOUND_CHANNEL_1 && command <= ID_OPTIONS_SOUND_CHANNEL_4
               ? command - ID_OPTIONS_SOUND_CHANNEL_1
               : -1;
}
}  // namespace

bool CSoundControls::OnCommand(int id) {
    if (id == ID_OPTIONS_SOUND_ENABLED) {
        m_sound.SetEnabled(!m_sound.Choices().enabled);
        return true;
    }
    if (const VolumeItem* item = FindVolumeItem(id)) {
        m_sound.SetVolume(item->percent);
        return true;
    }
    if (const int channel = ChannelOf(id); channel >= 0) {
        // channels holds one bit per channel, and the channel's bit is inverted. With channels at
        // 11 (binary 1011), channel index 2 has bit 0, so it is switched on.
        m_sound.SetChannel(channel, !((m_sound.Choices().channels >> channel) & 1));
        return true;
    }
    return false;
}

void CSoundControls::OnAction(KeyAction action, bool down) {
    if (action == KeyAction::Mute && down) m_sound.SetEnabled(!m_sound.Choices().enabled);
}

bool CSoundControls::IsChecked(int id) const {
    const SoundChoices& choices = m_sound.Choices();
    if (id == ID_OPTIONS_SOUND_ENABLED) return choices.enabled;
    // Compares for equality, so a volume that is none of the four levels leaves all of these items
    // unchecked.
    if (const VolumeItem* item = FindVolumeItem(id)) return choices.volume == item->percent;
    if (const int channel = ChannelOf(id); channel >= 0) return (choices.channels >> channel) & 1;
    return false;
}
