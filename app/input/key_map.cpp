/*
 * Maps Qt key codes to actions, both ways, and moves the map to and from the settings. Lookups go
 * through ActionOf, which searches the rows of m_keys; changes go through Assign, Clear and
 * Append. They keep two rules the rest relies on: a key stands in one place only, and a row has no
 * gap before its last key. kKeyActions supplies masks, defaults and entry names, and its rows must
 * stay in KeyAction's order because the enum's value is the index.
 */
#include "app/input/key_map.h"

#include <QKeySequence>
#include <algorithm>
#include <string>

#include "app/settings_store.h"

const KeyActionInfo kKeyActions[kKeyActionCount] = {
    {KeyAction::Right, "Right", "Right", 0x01, {Qt::Key_Right}},
    {KeyAction::Left, "Left", "Left", 0x02, {Qt::Key_Left}},
    {KeyAction::Up, "Up", "Up", 0x04, {Qt::Key_Up}},
    {KeyAction::Down, "Down", "Down", 0x08, {Qt::Key_Down}},
    {KeyAction::A, "A", "A", 0x10, {Qt::Key_Space}},
    {KeyAction::B, "B", "B", 0x20, {Qt::Key_Control}},
    {KeyAction::Select, "Select", "Select", 0x40, {Qt::Key_Tab}},
    {KeyAction::Start, "Start", "Start", 0x80, {Qt::Key_Return, Qt::Key_Enter}},
    {KeyAction::FastForward, "FastForward", "Fast-forward", 0, {Qt::Key_Backspace}},
    {KeyAction::FastForwardToggle, "FastForwardToggle", "Fast-forward on / off", 0, {}},
    {KeyAction::Pause, "Pause", "Pause", 0, {Qt::Key_P, Qt::Key_Pause}},
    {KeyAction::Step, "Step", "Step one frame", 0, {Qt::Key_N}},
    {KeyAction::Reset, "Reset", "Reset", 0, {Qt::Key_F2}},
    {KeyAction::Rewind, "Rewind", "Rewind", 0, {Qt::Key_R}},
    {KeyAction::SaveState, "SaveState", "Save state", 0, {Qt::Key_F5}},
    {KeyAction::LoadState, "LoadState", "Load state", 0, {Qt::Key_F7}},
    {KeyAction::NextSlot, "NextSlot", "Next state slot", 0, {Qt::Key_F6}},
    {KeyAction::FullScreen, "FullScreen", "Full screen", 0, {Qt::Key_F11}},
    {KeyAction::Screenshot, "Screenshot", "Screenshot", 0, {Qt::Key_F12}},
    {KeyAction::Mute, "Mute", "Sound on / off", 0, {Qt::Key_M}},
};

namespace {
// GetProfileInt's answer for an entry that is absent or not a number.
constexpr u32 kUnread = 0xFFFFFFFFu;

// Qt's codes of named keys (arrows, function keys, media keys...); below them a key is
// the character it types.
constexpr int kFirstNamedKey = 0x01000000;
// The bound shuts out Qt::Key_unknown (0x01FFFFFF), which Qt reports for keys it cannot name.
constexpr int kPastNamedKeys = 0x01200000;

// Slots count from 0, entries from 1: slot 0 of Right is "Right1".
std::string EntryName(const KeyActionInfo& info, int slot) { return info.entry + std::to_string(slot + 1); }

int IndexOf(KeyAction action) { return static_cast<int>(action); }

bool IsDialogKey(int qtKey) {
    return qtKey == Qt::Key_Space || qtKey == Qt::Key_Tab || qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter;
}
}  // namespace

// Append does not look for duplicates, so no key may appear twice among the defaults in
// kKeyActions.
CKeyMap::CKeyMap() {
    for (const KeyActionInfo& info : kKeyActions)
        for (const int key : info.defaults)
            if (key) Append(info.action, key);
}

int CKeyMap::Normalise(int qtKey) { return qtKey == Qt::Key_Backtab ? int(Qt::Key_Tab) : qtKey; }

// Expects a key that has been through Normalise, since Backtab itself is refused. 0, the mark of
// an empty place, fails the lower bound of the character range and can never be assigned.
bool CKeyMap::Assignable(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Escape:
        case Qt::Key_F1:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Backtab:  // stored and assigned as Tab
            return false;
        default:
            break;
    }
    if (qtKey >= kFirstNamedKey) return qtKey < kPastNamedKeys;
    // A character: printable, not a lone surrogate. Qt gives letters as capitals.
    return qtKey >= 0x20 && qtKey <= 0x10FFFF && QChar::isPrint(static_cast<char32_t>(qtKey));
}

QString CKeyMap::KeyName(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Control:
            return QStringLiteral("Ctrl");
        case Qt::Key_Return:
            return QStringLiteral("Enter");
        case Qt::Key_Enter:
            return QStringLiteral("Keypad Enter");
        default:
            break;
    }
    const QString name = QKeySequence(qtKey).toString(QKeySequence::NativeText);
    // Qt names most keys; one it does not know comes back as the code taken for a character.
    const char32_t code = static_cast<char32_t>(qtKey);
    if (qtKey >= kFirstNamedKey && name == QString::fromUcs4(&code, 1))
        return QStringLiteral("Key 0x%1").arg(qtKey, 0, 16);
    return name;
}

std::optional<KeyAction> CKeyMap::ActionOf(int qtKey) const {
    const int key = Normalise(qtKey);
    // 0 fills the empty places, so searching for it would find the first action with a free one.
    if (key == 0) return std::nullopt;
    for (int action = 0; action < kKeyActionCount; ++action)
        if (std::ranges::find(m_keys[action], key) != m_keys[action].end()) return static_cast<KeyAction>(action);
    return std::nullopt;
}

u8 CKeyMap::ButtonMaskOf(int qtKey) const {
    const std::optional<KeyAction> action = ActionOf(qtKey);
    return action ? InfoOf(*action).mask : 0;
}

// With the defaults, Space (A) is kept from the window while Ctrl (B) passes through. Backtab is
// normalised here as well, because IsDialogKey knows only Tab.
bool CKeyMap::Consumes(int qtKey) const {
    const std::optional<KeyAction> action = ActionOf(qtKey);
    if (!action) return false;
    return !IsButton(*action) || IsDialogKey(Normalise(qtKey));
}

// The first 0 ends the row: {Return, Enter, 0} gives two keys, and a full row, where find returns
// the end, gives three. The span points into m_keys, so it shows later changes and must not
// outlive the map.
std::span<const int> CKeyMap::KeysOf(KeyAction action) const {
    const auto& keys = m_keys[IndexOf(action)];
    return {keys.data(), static_cast<std::size_t>(std::ranges::find(keys, 0) - keys.begin())};
}

// The new place is written first and the old one cleared after, so previousSlot still fits when
// both lie in the same row. With keys {P, Pause, 0}, putting P into slot 2 gives {P, Pause, P},
// and clearing slot 0 leaves {Pause, P, 0}. The key that stood in the chosen place is dropped.
bool CKeyMap::Assign(KeyAction action, int slot, int qtKey) {
    const int key = Normalise(qtKey);
    if (!Assignable(key) || slot < 0 || slot >= kKeysPerAction) return false;
    // Where the key is now, found before the new place is written.
    const std::optional<KeyAction> previous = ActionOf(key);
    int previousSlot = -1;
    if (previous) {
        const std::span<const int> keys = KeysOf(*previous);
        previousSlot = static_cast<int>(std::ranges::find(keys, key) - keys.begin());
        if (*previous == action && previousSlot == slot) return true;
    }
    auto& keys = m_keys[IndexOf(action)];
    // Limited to the first free place, so a slot further along leaves no gap.
    keys[std::min(slot, static_cast<int>(KeysOf(action).size()))] = key;
    if (previous) Clear(*previous, previousSlot);
    return true;
}

void CKeyMap::Clear(KeyAction action, int slot) {
    auto& keys = m_keys[IndexOf(action)];
    if (slot < 0 || slot >= kKeysPerAction) return;
    // Clearing slot 0 of {P, Pause, 0} gives {Pause, 0, 0}. The last place must be zeroed by hand,
    // as the shift leaves its old value there.
    std::shift_left(keys.begin() + slot, keys.end(), 1);
    keys.back() = 0;
}

void CKeyMap::Append(KeyAction action, int qtKey) {
    auto& keys = m_keys[IndexOf(action)];
    const std::size_t used = KeysOf(action).size();
    if (used < keys.size()) keys[used] = qtKey;
}

bool CKeyMap::AnyButtonKey() const {
    return std::ranges::any_of(kKeyActions, [this](const KeyActionInfo& info) {
        return IsButton(info.action) && !KeysOf(info.action).empty();
    });
}

// Reads everything before taking any key, because which actions have entries decides who is served
// first. If FastForward is stored with P and Pause has no entries, P goes to FastForward and Pause
// keeps only the Pause key.
CKeyMap CKeyMap::Load(const CSettingsStore& store) {
    std::array<std::array<u32, kKeysPerAction>, kKeyActionCount> stored{};
    std::array<bool, kKeyActionCount> present{};
    for (const KeyActionInfo& info : kKeyActions)
        for (int slot = 0; slot < kKeysPerAction; ++slot) {
            const u32 value = store.GetProfileInt(kKeysSection, EntryName(info, slot).c_str(), kUnread);
            stored[IndexOf(info.action)][slot] = value;
            // A stored 0 counts as present, so an action whose keys were all cleared stays empty
            // and does not get its defaults back.
            if (value != kUnread) present[IndexOf(info.action)] = true;
        }
    if (std::ranges::none_of(present, [](bool p) { return p; })) return CKeyMap();

    CKeyMap map{Empty{}};
    const auto take = [&map](KeyAction action, u32 value) {
        // Drops kUnread and whatever else would not fit a positive int.
        if (value > 0x7FFFFFFFu) return;
        const int key = CKeyMap::Normalise(static_cast<int>(value));
        if (CKeyMap::Assignable(key) && !map.Taken(key)) map.Append(action, key);
    };
    // The stored actions first: their keys win over the defaults of actions stored without.
    for (const KeyActionInfo& info : kKeyActions)
        if (present[IndexOf(info.action)])
            for (const u32 value : stored[IndexOf(info.action)]) take(info.action, value);
    for (const KeyActionInfo& info : kKeyActions)
        if (!present[IndexOf(info.action)])
            for (const int key : info.defaults) take(info.action, static_cast<u32>(key));
    // A store that leaves the keyboard no button at all is not a map anyone made.
    return map.AnyButtonKey() ? map : CKeyMap();
}

// Writes the empty places too: their zeros overwrite keys stored earlier and mark the action as
// present for Load. One failed write does not stop the others.
bool CKeyMap::Store(const CSettingsStore& store) const {
    bool stored = true;
    for (const KeyActionInfo& info : kKeyActions)
        for (int slot = 0; slot < kKeysPerAction; ++slot)
            stored &= store.WriteProfileInt(kKeysSection, EntryName(info, slot).c_str(),
                                            static_cast<u32>(m_keys[IndexOf(info.action)][slot]));
    return stored;
}
