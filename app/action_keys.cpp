/*
 * Looks up a virtual-key code in a small constant table, where several keys may share one action.
 */
#include "app/action_keys.h"

const ActionKey ActionKeyMap[5] = {
    {8, ProgramAction::FastForward, "Backspace", "fast-forward while held"},
    {80, ProgramAction::Pause, "P", "pause / go on"},
    {19, ProgramAction::Pause, "Pause", "pause / go on"},
    {78, ProgramAction::StepFrame, "N", "one frame, while paused"},
    {82, ProgramAction::Rewind, "R", "rewind while held (up to 30 s)"},
};

// The result points into the table itself, so it stays valid throughout.
const ActionKey* FindActionKey(int virtualKey) {
    for (const ActionKey& key : ActionKeyMap)
        if (key.virtualKey == virtualKey) return &key;
    return nullptr;
}
