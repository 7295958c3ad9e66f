// Joypad events: "F:HH", the buttons becoming the hexadecimal byte HH (active-low, as
// m_joypad holds them) right after the F-th presented frame, F = 0 meaning before the
// first instruction. The headless tool takes them one by one (--joypad) or as an events
// file (--joypad-file); a recording of play is a state and an events file.
//
// The events file: one event a line; "#" starts a comment that runs to the end of the
// line; blanks around an event and empty lines are ignored. Events of the same frame take
// effect in the order of the file, so the last one wins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

struct JoypadEvent {
    u64 frame;
    u8 buttons;

    bool operator==(const JoypadEvent&) const = default;
};

// A larger events file is refused before it is read.
inline constexpr std::size_t kMaxJoypadFileBytes = 16u << 20;

// Exactly "F:HH": decimal digits, a colon, one or two hexadecimal digits.
bool ParseJoypadEvent(std::string_view text, JoypadEvent& event);

// The whole file, its events appended to events. False at the first line that is not an
// event, with error naming it ("line 3: ..."); events is then unchanged.
bool ParseJoypadEvents(std::string_view text, std::vector<JoypadEvent>& events, std::string& error);

// The file form: each comment as a line of its own after "# ", then one event a line.
std::string FormatJoypadEvents(const std::vector<JoypadEvent>& events, const std::vector<std::string>& comments = {});
