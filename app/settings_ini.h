// The text of the settings file: the INI form Qt's QSettings reads and writes on Linux, so
// that files written by earlier versions of the program keep loading and both read what
// the other writes.
//
//   [Display%20Settings]        a section: its name with %XX / %UXXXX escapes; [General]
//   Magnification=2             holds the entries of no section, [%General] the section
//   Refresh%20Rate=4            "General"; an entry's name is escaped alike, '\' for '/'
//   [Recent]
//   File1="/home/a, b.gb"       text: C-like escapes, quoted where it holds , ; = or
//                               starts or ends with a space; an unquoted , makes a list
//
// Values stay as they were written until one is changed, so that entries this program
// does not know (other types, lists, comments' neighbours) come through a store as they
// were; comments and blank lines are not kept, as QSettings keeps none.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/types.h"

namespace settings_ini {

// Full key ("Display Settings/Magnification"; an entry of no section has no '/') to the
// value as written in the file.
using Entries = std::map<std::string, std::string>;

// The entries of a settings file's text. False when the text is not one (not UTF-8, a NUL
// or other control byte, a line that is neither a section, an entry, a comment nor blank,
// a quote left open), with the reason naming the line.
bool Parse(std::string_view text, Entries& entries, std::string& reason);

// The text of a file holding the entries: sections and their entries in name order, as
// QSettings writes them.
std::string Write(const Entries& entries);

// A value as the file writes it: text (UTF-8; an invalid sequence is stored as U+FFFD)
// and a number.
std::string WrittenText(std::string_view text);
std::string WrittenNumber(u32 value);

// What a written value holds: a text, a list of texts (joined by ", " in text), or
// nothing this store reads (absent: an invalid or a binary-typed value).
struct Value {
    enum class Kind { Text, List, Absent } kind = Kind::Absent;
    std::string text;
};
Value Read(std::string_view written);

// An unsigned 32-bit number in decimal digits (a '+' and blanks around allowed), or none.
std::optional<u32> ReadNumber(std::string_view written);

}  // namespace settings_ini
