// The window's save states: four slots per cartridge, each a state file in the per-user data
// folder, ~/.local/share/Corvale/brisklet/states/ (QStandardPaths' AppDataLocation with the
// settings store's organisation and application name), named by the SHA-1 of the
// cartridge's ROM and the slot: <40 hexadecimal digits>-<slot>.state.
//
// Saving and loading happen on the emulation thread between two frames, where the machine
// is still (the window posts them to its pacer); each says what it did in one line of the
// machine's log, debugout.txt. A state is written whole or not at all (safe_file), and a
// state that cannot be read or is refused (another cartridge, a damaged file, anything
// that is no state) changes nothing: not the game, not its battery RAM, not the screen.
//
// Threads: the slot choice belongs to the user-interface thread, Save and Load to the
// emulation thread.
#pragma once

#include <string>

#include "base/types.h"

class CMachine;

class CStateSlots {
public:
    static constexpr int kSlots = 4;

    // ---- User-interface thread ----
    int Slot() const { return m_slot; }
    void SetSlot(int slot);  // 1 to kSlots; anything else is ignored
    void NextSlot();         // 4 goes round to 1
    // The folder of the states; empty when the system names no per-user data folder.
    static std::string Folder();

    // ---- Emulation thread ----
    void RunStarting() { m_cartridgeHash.clear(); }
    // The file of a slot of the running cartridge in folder.
    std::string PathOf(const CMachine& machine, int slot, const std::string& folder);
    // The machine's state into the slot's file, the folder made first when it is missing.
    // said, when given, gets what was done in a few words for the screen (the log's line
    // without the file's path).
    bool Save(CMachine& machine, int slot, const std::string& folder, std::string* said = nullptr);
    // The slot's state into the machine and its frame onto the screen. False, and nothing
    // changed, for an empty slot or a state that cannot be read or is refused.
    bool Load(CMachine& machine, int slot, const std::string& folder, std::string* said = nullptr);

private:
    int m_slot = 1;
    std::string m_cartridgeHash;  // of the running cartridge, once a slot was named
};
