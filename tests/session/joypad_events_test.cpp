// The joypad events form: one event, the events file with its comments and blanks, the
// line a malformed file is refused at, and the writer whose output the reader takes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/joypad_events.h"

namespace {

// The frame is an unsigned decimal that may have leading zeros ("007" is 7) but no sign, 0x prefix
// or surrounding blank. 18446744073709551615 is the largest 64-bit value and is read; one more is
// refused instead of wrapping to 0.
TEST(JoypadEvents, OneEventIsDecimalFrameColonOneOrTwoHexDigits) {
    const struct {
        const char* text;
        bool valid;
        JoypadEvent event;
    } cases[] = {
        {"0:FF", true, {0, 0xFF}},
        {"12:7f", true, {12, 0x7F}},
        {"3:A", true, {3, 0x0A}},
        {"007:0", true, {7, 0x00}},
        {"18446744073709551615:01", true, {UINT64_MAX, 0x01}},
        {"18446744073709551616:01", false, {}},
        {"", false, {}},
        {"3", false, {}},
        {"3:", false, {}},
        {":FE", false, {}},
        {"3:1FF", false, {}},
        {"3:G0", false, {}},
        {"-1:FE", false, {}},
        {"+1:FE", false, {}},
        {"0x3:FE", false, {}},
        {" 3:FE", false, {}},
        {"3:FE ", false, {}},
        {"3::FE", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The preset 99 and 0x99 must survive a refused text: the caller's event is written on
        // success alone.
        JoypadEvent event{99, 0x99};
        EXPECT_EQ(ParseJoypadEvent(c.text, event), c.valid);
        EXPECT_EQ(event, (c.valid ? c.event : JoypadEvent{99, 0x99}));
    }
}

TEST(JoypadEvents, FileEventsInOrderCommentsAndBlanksIgnored) {
    const std::string text =
        "# recorded: 300 frames\n"
        "\n"
        "0:FF\r\n"
        "  5:fe\t# right\n"
        "5:FC\n"
        "   \n"
        "# 6:00 is a comment\n"
        "2:7F";  // no newline at the end
    // One event is there beforehand because the parser appends to the caller's list. The order is
    // the file's, not the frames': frame 2 stays behind both events of frame 5.
    std::vector<JoypadEvent> events = {{1, 0x11}};
    std::string error;
    ASSERT_TRUE(ParseJoypadEvents(text, events, error)) << error;
    EXPECT_EQ(events, (std::vector<JoypadEvent>{{1, 0x11}, {0, 0xFF}, {5, 0xFE}, {5, 0xFC}, {2, 0x7F}}));
}

TEST(JoypadEvents, MalformedFileIsRefusedAtItsFirstBadLine) {
    const struct {
        std::string text, error;
    } cases[] = {
        {"1:FE\n2:FD\nthree\n4:FB\n", "line 3: \"three\" is not an event F:HH (frame, colon, buttons in hexadecimal)"},
        {"\n\n# c\n  1:FE 2:FD  # two\n", "line 4: \"1:FE 2:FD  # two\""},
        {"1:FE\r\nbad\r\n", "line 2: \"bad\""},
        {std::string("1:\0FE", 5), "line 1: \"1:?FE\""},
        {std::string(100, 'x'), "line 1: \"" + std::string(40, 'x') + "...\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<JoypadEvent> events = {{1, 0x11}};
        std::string error;
        EXPECT_FALSE(ParseJoypadEvents(c.text, events, error));
        // Searching at position 0 alone makes this a prefix test, so a case may leave out the
        // message's fixed tail.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(events, (std::vector<JoypadEvent>{{1, 0x11}})) << "nothing taken from a refused file";
    }
}

TEST(JoypadEvents, WrittenFileReadsBackAsTheSameEvents) {
    const std::vector<JoypadEvent> events = {{0, 0xFF}, {1, 0x0E}, {1, 0xFE}, {300, 0x7F}, {UINT64_MAX, 0x00}};
    // The newline inside a comment has to become a space; otherwise "lines" would stand on a line
    // of its own, which the reader refuses.
    const std::string text = FormatJoypadEvents(events, {"replay with --frames 300", "two\nlines"});
    EXPECT_EQ(text, "# replay with --frames 300\n# two lines\n0:FF\n1:0E\n1:FE\n300:7F\n18446744073709551615:00\n");
    std::vector<JoypadEvent> read;
    std::string error;
    ASSERT_TRUE(ParseJoypadEvents(text, read, error)) << error;
    EXPECT_EQ(read, events);
}

}  // namespace
