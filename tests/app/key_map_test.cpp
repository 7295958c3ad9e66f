// The key map: its defaults are the joypad's key table, a key serves one action, Escape,
// F1 and Alt are never taken, and whatever the settings store holds loads into a usable map.
#include <QKeySequence>
#include <random>
#include <set>

#include "app/input/joypad_keys.h"
#include "app/input/key_map.h"
#include "app/settings_store.h"
#include "tests/app/shell_support.h"

namespace {

// Checks the key map by comparing what it reports with hand-written key lists, with the joypad's
// fixed table and with a second map built through Assign and Clear. The plain tests work on a
// default-built map in memory, while those on the KeyMapStore fixture write entries into the
// settings store and read them back through Load. Cases that change or load a map also pass it to
// ExpectUsable, which holds the rules every map must keep whatever was done to it. Places are
// counted from 0 in Assign and Clear but from 1 in the stored entry names, so place 0 of A is the
// entry A1.
std::vector<int> Keys(const CKeyMap& map, KeyAction action) {
    const std::span<const int> keys = map.KeysOf(action);
    return {keys.begin(), keys.end()};
}

void StoreKey(const char* entry, const QVariant& value) { shell::StoreEntry("Keys", entry, value); }

// Every key is in one action at most, each can be assigned, and the keyboard has a button.
void ExpectUsable(const CKeyMap& map) {
    // One set for all actions, so a key repeated within an action fails just as one shared between
    // two actions does.
    std::set<int> seen;
    bool anyButton = false;
    for (const KeyActionInfo& info : kKeyActions) {
        for (const int key : map.KeysOf(info.action)) {
            EXPECT_TRUE(CKeyMap::Assignable(key)) << key;
            EXPECT_TRUE(seen.insert(key).second) << "key " << key << " twice";
            // The lookup from key to action must agree with the lists, or a key shown under one
            // action would trigger another.
            EXPECT_EQ(map.ActionOf(key), info.action);
        }
        // Only joypad buttons count here: a map with keys for Pause or Screenshot alone would
        // leave the game unplayable.
        anyButton |= IsButton(info.action) && !map.KeysOf(info.action).empty();
    }
    EXPECT_TRUE(anyButton);
}

// With no stored map the filter must behave as it does with the fixed table: the same
// button for every key, and the same keys kept from the window.
TEST(KeyMap, DefaultButtonsAreTheJoypadKeyTable) {
    const CKeyMap map;
    // Holds the joypad's keys, the refused ones and some that have no use by default. Keys such as
    // P are left out because the map consumes them although they press no button, which the next
    // test checks.
    const int keys[] = {Qt::Key_Right,   Qt::Key_Left, Qt::Key_Up,      Qt::Key_Down,   Qt::Key_Space,
                        Qt::Key_Control, Qt::Key_Tab,  Qt::Key_Backtab, Qt::Key_Return, Qt::Key_Enter,
                        Qt::Key_Escape,  Qt::Key_F1,   Qt::Key_Shift,   Qt::Key_Alt,    Qt::Key_A,
                        Qt::Key_X,       Qt::Key_Z,    Qt::Key_1,       Qt::Key_Home,   Qt::Key_Delete};
    for (const int key : keys) {
        // A key without a row gives null; the expected mask is then 0 and the key must not be
        // consumed.
        const JoypadKey* row = FindJoypadKey(VirtualKeyFromQt(key));
        EXPECT_EQ(map.ButtonMaskOf(key), row ? row->mask : 0) << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(map.Consumes(key), row && row->consumed) << QKeySequence(key).toString().toStdString();
    }
    for (const JoypadKey& row : JoypadKeyMap) {
        int keysOfButton = 0;
        // Backtab counts as Tab, so including it would give Select two keys where one is expected.
        for (const int key : keys) keysOfButton += map.ButtonMaskOf(key) == row.mask && key != Qt::Key_Backtab;
        EXPECT_EQ(keysOfButton, row.mask == 0x80 ? 2 : 1) << row.button;  // Start: Return and keypad Enter
    }
}

TEST(KeyMap, DefaultKeysOfTheProgramsActions) {
    // The lists are compared in order: P must be in Pause's first place and the Pause key in its
    // second.
    const std::pair<KeyAction, std::vector<int>> actions[] = {
        {KeyAction::FastForward, {Qt::Key_Backspace}},
        {KeyAction::Pause, {Qt::Key_P, Qt::Key_Pause}},
        {KeyAction::Step, {Qt::Key_N}},
        {KeyAction::Rewind, {Qt::Key_R}},
        {KeyAction::SaveState, {Qt::Key_F5}},
        {KeyAction::LoadState, {Qt::Key_F7}},
        {KeyAction::NextSlot, {Qt::Key_F6}},
        {KeyAction::FullScreen, {Qt::Key_F11}},
        {KeyAction::Screenshot, {Qt::Key_F12}},
    };
    const CKeyMap map;
    for (const auto& [action, keys] : actions) {
        EXPECT_EQ(Keys(map, action), keys) << InfoOf(action).label;
        for (const int key : keys) {
            EXPECT_TRUE(map.Consumes(key));
            EXPECT_EQ(map.ButtonMaskOf(key), 0);
        }
    }
    ExpectUsable(map);
}

// Each case makes one Assign on a fresh default map. Assigning to a filled place replaces its key,
// and a place beyond the last key appends: A holds only Space, so X at place 2 lands at place 1. A
// key is first taken from wherever it was, even within the same action: keypad Enter put in
// Start's place 0 replaces Return and leaves its old place, so Start ends with that one key.
TEST(KeyMap, AssigningMovesAKeyAndRefusesTheWindowsKeys) {
    struct AssignCase {
        const char* name;
        KeyAction action;
        int slot;
        int key;
        bool taken;
        // Lists the full key list of each action that differs from the defaults, including the one
        // that lost the key. An empty list of actions means that the map must stay as it was,
        // whether the key was refused or already in place.
        std::vector<std::pair<KeyAction, std::vector<int>>> after;  // the actions that changed
    };
    const AssignCase cases[] = {
        {"Space to Start's third place",
         KeyAction::Start,
         2,
         Qt::Key_Space,
         true,
         {{KeyAction::Start, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}}, {KeyAction::A, {}}}},
        {"X in place of Space", KeyAction::A, 0, Qt::Key_X, true, {{KeyAction::A, {Qt::Key_X}}}},
        {"past the last key: after it", KeyAction::A, 2, Qt::Key_X, true, {{KeyAction::A, {Qt::Key_Space, Qt::Key_X}}}},
        {"Enter where it is", KeyAction::Start, 0, Qt::Key_Return, true, {}},
        {"keypad Enter to the first place of its own action",
         KeyAction::Start,
         0,
         Qt::Key_Enter,
         true,
         {{KeyAction::Start, {Qt::Key_Enter}}}},
        {"P from Pause to Right",
         KeyAction::Right,
         1,
         Qt::Key_P,
         true,
         {{KeyAction::Right, {Qt::Key_Right, Qt::Key_P}}, {KeyAction::Pause, {Qt::Key_Pause}}}},
        {"Shift+Tab is Tab",
         KeyAction::B,
         0,
         Qt::Key_Backtab,
         true,
         {{KeyAction::B, {Qt::Key_Tab}}, {KeyAction::Select, {}}}},
        {"Escape", KeyAction::A, 0, Qt::Key_Escape, false, {}},
        {"F1", KeyAction::A, 1, Qt::Key_F1, false, {}},
        {"Alt", KeyAction::A, 1, Qt::Key_Alt, false, {}},
        {"AltGr", KeyAction::A, 1, Qt::Key_AltGr, false, {}},
        {"no key", KeyAction::A, 1, 0, false, {}},
        {"unknown key", KeyAction::A, 1, Qt::Key_unknown, false, {}},
        {"a place out of range", KeyAction::A, 3, Qt::Key_X, false, {}},
        {"a place before the first", KeyAction::A, -1, Qt::Key_X, false, {}},
    };
    for (const AssignCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKeyMap map;
        EXPECT_EQ(map.Assign(c.action, c.slot, c.key), c.taken);
        CKeyMap expected;
        for (const auto& [action, keys] : c.after) {
            EXPECT_EQ(Keys(map, action), keys) << InfoOf(action).label;
            while (!expected.KeysOf(action).empty()) expected.Clear(action, 0);
        }
        // Nothing else moved.
        for (const KeyActionInfo& info : kKeyActions) {
            // Actions not named in the case are compared with the defaults, so a key lost by an
            // action the case doesn't mention is caught.
            const bool changed = std::ranges::any_of(c.after, [&](const auto& a) { return a.first == info.action; });
            if (!changed) {
                EXPECT_EQ(Keys(map, info.action), Keys(expected, info.action)) << info.label;
            }
        }
        ExpectUsable(map);
    }
}

TEST(KeyMap, ClearingAPlaceMovesTheLaterKeysUp) {
    CKeyMap map;
    // Start now holds Return, Enter and S, and the steps below depend on all three being there.
    ASSERT_TRUE(map.Assign(KeyAction::Start, 2, Qt::Key_S));
    map.Clear(KeyAction::Start, 0);
    EXPECT_EQ(Keys(map, KeyAction::Start), (std::vector<int>{Qt::Key_Enter, Qt::Key_S}));
    EXPECT_FALSE(map.ActionOf(Qt::Key_Return).has_value());
    map.Clear(KeyAction::Start, 5);  // out of range: nothing
    // Emptied from the back: place 1 holds S and place 0 holds Enter. Clearing place 0 first would
    // move S up and leave place 1 empty.
    map.Clear(KeyAction::Start, 1);
    map.Clear(KeyAction::Start, 0);
    EXPECT_TRUE(map.KeysOf(KeyAction::Start).empty());
}

class KeyMapStore : public shell::ShellTest {};

TEST_F(KeyMapStore, StoredFormRoundTrips) {
    EXPECT_EQ(CKeyMap::Load(CSettingsStore()), CKeyMap());  // nothing stored: the defaults
    CKeyMap map;
    ASSERT_TRUE(map.Assign(KeyAction::A, 1, Qt::Key_X));
    // Takes Space from A, whose X moves up to the first place, and replaces P. The map is then A
    // with X, and Pause with Space and the Pause key.
    ASSERT_TRUE(map.Assign(KeyAction::Pause, 0, Qt::Key_Space));
    ASSERT_TRUE(map.Store(CSettingsStore()));
    EXPECT_EQ(CKeyMap::Load(CSettingsStore()), map);

    // The file's text is checked too, since a round trip alone would pass with any format that
    // Store and Load agree on. Empty places are written as 0, which tells an action without keys
    // from one that was never stored and gets its defaults. The line end in each search keeps
    // A1=88 from matching a longer number.
    const std::string file = test::ReadTextFile(shell::StoreFile());
    for (const char* line : {"[Keys]", "A1=88", "A2=0", "A3=0", "Pause1=32", "Pause2=16777224", "Start1=16777220",
                             "Start2=16777221", "FastForward1=16777219", "Screenshot1=16777275"})
        EXPECT_NE(file.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << file;
}

// Whatever the group holds, the map that loads can be used; what is sound in it is kept.
TEST_F(KeyMapStore, AnyStoredContentLoadsIntoAUsableMap) {
    struct StoreCase {
        const char* name;
        std::vector<std::pair<const char*, QVariant>> entries;
        std::function<void(CKeyMap&)> expected;  // applied to the defaults
    };
    // Clears place 0 until nothing is left, because the later keys move up each time.
    const auto clear = [](CKeyMap& map, KeyAction action) {
        while (!map.KeysOf(action).empty()) map.Clear(action, 0);
    };
    // Three outcomes to keep apart. An action whose entries can't be read as numbers keeps its
    // defaults; one whose stored numbers give no usable key ends up empty; and if no button has a
    // key, the whole map falls back to the defaults, so even the sound Q for Pause is dropped. In
    // the out-of-range case A is expected to keep Space, while B, stored as 2147483648, is
    // expected to be empty.
    const StoreCase cases[] = {
        {"text instead of numbers", {{"A1", "Space"}, {"B1", "x"}, {"Start1", ""}}, [](CKeyMap&) {}},
        {"an unassignable key leaves its action empty",
         {{"A1", int(Qt::Key_Escape)}, {"A2", int(Qt::Key_F1)}},
         [&](CKeyMap& map) { clear(map, KeyAction::A); }},
        {"a key twice: the first action in the table keeps it",
         {{"Up1", int(Qt::Key_W)}, {"A1", int(Qt::Key_W)}, {"A2", int(Qt::Key_W)}},
         [&](CKeyMap& map) {
             // Up comes before A in the table and gets W in place of its arrow key. Both of A's
             // entries are then duplicates, and A doesn't fall back to Space.
             map.Assign(KeyAction::Up, 0, Qt::Key_W);
             clear(map, KeyAction::A);
         }},
        {"numbers out of any range",
         {{"A1", "4294967295"}, {"A2", "99999999999"}, {"A3", "-5"}, {"B1", "2147483648"}},
         [&](CKeyMap& map) { clear(map, KeyAction::B); }},
        {"gaps close up",
         {{"Start1", 0}, {"Start2", 0}, {"Start3", int(Qt::Key_S)}},
         [](CKeyMap& map) {
             // Start goes from Return and Enter to Enter alone, and S then replaces that, leaving
             // S as the only key in the first place.
             map.Clear(KeyAction::Start, 0);
             map.Assign(KeyAction::Start, 0, Qt::Key_S);
         }},
        {"Shift+Tab stored as Backtab is Tab", {{"Select1", int(Qt::Key_Backtab)}}, [](CKeyMap&) {}},
        {"a stored key wins over an unstored action's default",
         {{"Pause1", int(Qt::Key_Space)}},
         [&](CKeyMap& map) {
             // Without this the Pause key would stay in the second place. The Assign that follows
             // also takes Space from A, which has no stored entry and so ends up empty.
             clear(map, KeyAction::Pause);
             map.Assign(KeyAction::Pause, 0, Qt::Key_Space);
         }},
        {"every button empty is not a map",
         {{"Right1", 0},
          {"Left1", 0},
          {"Up1", 0},
          {"Down1", 0},
          {"A1", 0},
          {"B1", 0},
          {"Select1", 0},
          {"Start1", 0},
          {"Pause1", int(Qt::Key_Q)}},
         [](CKeyMap&) {}},
        {"entries of no action",
         {{"Jump1", int(Qt::Key_J)}, {"A", int(Qt::Key_J)}, {"A4", int(Qt::Key_J)}},
         [](CKeyMap&) {}},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries left from the case before would otherwise be loaded along with this one's.
        shell::ClearStore();
        for (const auto& [entry, value] : c.entries) StoreKey(entry, value);
        CKeyMap expected;
        c.expected(expected);
        const CKeyMap loaded = CKeyMap::Load(CSettingsStore());
        ExpectUsable(loaded);
        for (const KeyActionInfo& info : kKeyActions)
            EXPECT_EQ(Keys(loaded, info.action), Keys(expected, info.action)) << info.label;
    }
}

// Random numbers in every entry, many times over: never a crash, always a usable map.
TEST_F(KeyMapStore, RandomStoresLoadIntoUsableMaps) {
    // The fixed seed gives the same stores on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const int someKeys[] = {0,          Qt::Key_Escape, Qt::Key_Space, Qt::Key_Up, Qt::Key_A, Qt::Key_Backtab,
                            Qt::Key_F1, Qt::Key_Return, 0x7FFFFFFF,    -1,         0x01234567};
    for (int round = 0; round < 40; ++round) {
        shell::ClearStore();
        for (const KeyActionInfo& info : kKeyActions)
            for (int slot = 1; slot <= kKeysPerAction; ++slot) {
                // Leaves out about a third of the entries, so that stored keys also meet the
                // defaults of unstored actions.
                if (random() % 3 == 0) continue;
                const std::string entry = info.entry + std::to_string(slot);
                // Half of the values come from the list, where repeats and refused keys are
                // frequent. The others run from -4096 to 4294963199, below zero and beyond a
                // 32-bit int; the 64-bit type keeps the subtraction from wrapping.
                if (random() % 2)
                    StoreKey(entry.c_str(), someKeys[random() % std::size(someKeys)]);
                else
                    StoreKey(entry.c_str(), static_cast<qint64>(random()) - 0x1000);
            }
        ExpectUsable(CKeyMap::Load(CSettingsStore()));
    }
}

TEST(KeyMap, KeyNames) {
    // Return and keypad Enter need different names, as both belong to Start by default. The last
    // pair shows a key that is named by its number in hexadecimal.
    const std::pair<int, const char*> names[] = {
        {Qt::Key_Control, "Ctrl"}, {Qt::Key_Return, "Enter"},        {Qt::Key_Enter, "Keypad Enter"},
        {Qt::Key_Space, "Space"},  {Qt::Key_Backspace, "Backspace"}, {Qt::Key_F12, "F12"},
        {Qt::Key_A, "A"},          {Qt::Key_Right, "Right"},         {Qt::Key_Super_L, "Key 0x1000053"},
    };
    for (const auto& [key, name] : names) EXPECT_EQ(CKeyMap::KeyName(key).toStdString(), name);
}

}  // namespace
