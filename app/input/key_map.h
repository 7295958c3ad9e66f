// Which keys press the console's buttons and which start the program's own actions. Each
// action has up to three keys; a key serves one action only. The defaults give the
// buttons the joypad's classic keys (arrows, Space A, Ctrl B, Tab Select, Enter and keypad
// Enter Start), so a program without a stored map plays as it always did.
//
// Kept in the settings store, group "Keys": for every action three entries, <Name>1 to
// <Name>3, each a Qt key code or 0 for an empty place.
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <span>

#include "base/types.h"

class CSettingsStore;

enum class KeyAction : u8 {
    Right,
    Left,
    Up,
    Down,
    A,
    B,
    Select,
    Start,  // the console's buttons, in m_joypad's bit order
    FastForward,
    FastForwardToggle,
    Pause,
    Step,
    Reset,
    Rewind,
    SaveState,
    LoadState,
    NextSlot,
    FullScreen,
    Screenshot,
    Mute,
};
inline constexpr int kKeyActionCount = 20;
inline constexpr int kKeysPerAction = 3;
inline constexpr const char* kKeysSection = "Keys";

struct KeyActionInfo {
    KeyAction action;
    const char* entry;             // the stem of its settings entries
    const char* label;             // as the Keys dialog shows it
    u8 mask;                       // the button's bit of m_joypad; 0 for the program's own actions
    int defaults[kKeysPerAction];  // Qt key codes, 0 where there is none
};
// One row per action, in KeyAction's order.
extern const KeyActionInfo kKeyActions[kKeyActionCount];

inline const KeyActionInfo& InfoOf(KeyAction action) { return kKeyActions[static_cast<int>(action)]; }
inline bool IsButton(KeyAction action) { return InfoOf(action).mask != 0; }

class CKeyMap {
public:
    CKeyMap();  // the defaults

    // The stored map; the defaults when nothing usable is stored. Entries that are not a
    // key that can be assigned, or repeat a key already taken, are left out; an action
    // without entries gets its default keys where they are still free.
    static CKeyMap Load(const CSettingsStore& store);
    // Writes every entry of the group; true when all of them reached the store.
    bool Store(const CSettingsStore& store) const;

    // Shift+Tab arrives as Backtab: it is the Tab key.
    static int Normalise(int qtKey);
    // Escape, F1 and Alt stay the window's and the window system's; codes that name no key
    // are refused too.
    static bool Assignable(int qtKey);
    // As the dialog and the help name the key.
    static QString KeyName(int qtKey);

    std::optional<KeyAction> ActionOf(int qtKey) const;
    // The button's bit of m_joypad the key presses, 0 when it presses none.
    u8 ButtonMaskOf(int qtKey) const;
    // Whether the keyboard filter keeps the key from the main window: keys of the program's
    // actions always; keys of buttons when the window would act on them itself (Space
    // presses a push button, Tab moves the focus, Enter accepts).
    bool Consumes(int qtKey) const;

    std::span<const int> KeysOf(KeyAction action) const;
    // Puts the key in the action's place `slot` (past its last key: after it), after
    // taking it away from wherever it was. False, and nothing changed, for a key that
    // cannot be assigned or a place out of range.
    bool Assign(KeyAction action, int slot, int qtKey);
    // Empties the place; the keys after it move up.
    void Clear(KeyAction action, int slot);

    bool operator==(const CKeyMap&) const = default;

private:
    struct Empty {};
    explicit CKeyMap(Empty) {}
    void Append(KeyAction action, int qtKey);  // a free, assignable key into a free place
    bool Taken(int qtKey) const { return ActionOf(qtKey).has_value(); }
    bool AnyButtonKey() const;

    // Each action's keys from the front, 0 after the last.
    std::array<std::array<int, kKeysPerAction>, kKeyActionCount> m_keys{};
};
