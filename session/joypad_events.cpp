/*
 * Turns joypad events from text into pairs of frame and buttons, and back. ParseJoypadEvents cuts
 * a text into lines, strips comments and outer blanks and hands what remains to ParseJoypadEvent,
 * which accepts one strict event. FormatJoypadEvents writes text that ParseJoypadEvents reads back
 * as the same events.
 */
#include "session/joypad_events.h"

#include <cstdio>

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The line as it can be shown in one line of a message: printable, and not too long.
std::string Shown(std::string_view line) {
    constexpr std::size_t kShown = 40;
    std::string shown;
    for (std::size_t i = 0; i < line.size() && i < kShown; ++i)
        shown += (line[i] >= 0x20 && line[i] < 0x7F) ? line[i] : '?';
    if (line.size() > kShown) shown += "...";
    return shown;
}
}  // namespace

// Blanks are refused here, so callers trim first; on failure event is left untouched. "120:F7"
// splits at position 3 into frame 120 and buttons 0xF7.
bool ParseJoypadEvent(std::string_view text, JoypadEvent& event) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    u64 frame = 0;
    for (const char c : text.substr(0, colon)) {
        if (c < '0' || c > '9') return false;
        const u64 digit = static_cast<u64>(c - '0');
        // Tested before multiplying, so frame cannot wrap: after 1844674407370955161 a digit 5
        // still fits in 64 bits, and a 6 is refused.
        if (frame > (UINT64_MAX - digit) / 10) return false;
        frame = frame * 10 + digit;
    }
    const std::string_view buttons = text.substr(colon + 1);
    if (buttons.empty() || buttons.size() > 2) return false;
    u32 value = 0;
    for (const char c : buttons) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        value = value * 16 + static_cast<u32>(digit);
    }
    event = {frame, static_cast<u8>(value)};
    return true;
}

bool ParseJoypadEvents(std::string_view text, std::vector<JoypadEvent>& events, std::string& error) {
    std::vector<JoypadEvent> parsed;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a line end takes all that is left; npos + 1 would wrap to 0, remove
        // nothing and keep the loop going forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        const std::string_view event = Trimmed(line.substr(0, line.find('#')));
        if (event.empty()) continue;
        JoypadEvent parsedEvent{};
        if (!ParseJoypadEvent(event, parsedEvent)) {
            error = "line " + std::to_string(lineNumber) + ": \"" + Shown(Trimmed(line)) +
                    "\" is not an event F:HH (frame, colon, buttons in hexadecimal)";
            return false;
        }
        parsed.push_back(parsedEvent);
    }
    events.insert(events.end(), parsed.begin(), parsed.end());
    return true;
}

std::string FormatJoypadEvents(const std::vector<JoypadEvent>& events, const std::vector<std::string>& comments) {
    std::string text;
    for (std::string comment : comments) {
        // A line end inside a comment would put its remainder on a line without "#", which the
        // parser would then take for an event.
        for (char& c : comment)
            if (c == '\n' || c == '\r') c = ' ';
        text += "# " + comment + "\n";
    }
    // The longest line is 20 digits, a colon, two digits and the line end: 24 characters, plus the
    // closing zero.
    char line[32];
    for (const JoypadEvent& event : events) {
        std::snprintf(line, sizeof line, "%llu:%02X\n", static_cast<unsigned long long>(event.frame), event.buttons);
        text += line;
    }
    return text;
}
