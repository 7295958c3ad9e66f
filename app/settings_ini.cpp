/*
 * Converts between the text of a settings file and a map of full keys to values, and between a
 * value's written form and the text or number it holds. Parse checks the whole text, joins
 * carried-on lines and unescapes names, but leaves values as written; Write groups the keys by
 * section again and escapes only the names. Values are decoded one at a time by Read and
 * ReadNumber, and made by WrittenText and WrittenNumber. Decoding goes through UTF-16 units,
 * because one character may be spelled as two escapes. Nothing is shared between calls.
 */
#include "app/settings_ini.h"

#include <algorithm>
#include <vector>

namespace settings_ini {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// ---- UTF-8 and UTF-16, the forms the file and QSettings' escapes use ----

// The code point at text[at], advancing at; an invalid sequence gives none and advances
// one byte.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    // C0 and C1 could only begin overlong forms, and F5 and above only values past 0x10FFFF. Those
    // leads and stray continuation bytes leave length at 0 and are refused below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    }
    if (length == 0 || at + length > text.size()) {
        ++at;
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        cp = cp << 6 | (byte(at + i) & 0x3F);
    }
    // Indexed by length: the smallest value that needs that many bytes. E0 80 80 would decode to
    // 0, below 0x800, and is refused as overlong; encoded surrogates are refused too.
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++at;
        return std::nullopt;
    }
    at += length;
    return cp;
}

// Does not check cp: callers must pass no surrogate and nothing above 0x10FFFF. CodePoints and
// Utf16Text::Utf8 see to that by putting in kReplacement.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Each byte that NextCodePoint refuses becomes a U+FFFD of its own. The loop ends because that
// function advances at even when it gives none.
std::u32string CodePoints(std::string_view text) {
    std::u32string cps;
    for (std::size_t at = 0; at < text.size();) cps += NextCodePoint(text, at).value_or(kReplacement);
    return cps;
}

// The UTF-16 units of a code point: one, or a pair of surrogates.
std::size_t Utf16Units(char32_t cp, u16 units[2]) {
    if (cp < 0x10000) {
        units[0] = static_cast<u16>(cp);
        return 1;
    }
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00.
    units[0] = static_cast<u16>(0xD800 + ((cp - 0x10000) >> 10));
    units[1] = static_cast<u16>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    return 2;
}

// QSettings' escapes give UTF-16 units; a pair of surrogates is one code point, a lone one
// is replaced.
class Utf16Text {
public:
    void Unit(u16 unit) { m_units.push_back(unit); }
    void CodePoint(char32_t cp) {
        u16 units[2];
        const std::size_t count = Utf16Units(cp, units);
        m_units.insert(m_units.end(), units, units + count);
    }
    std::size_t Size() const { return m_units.size(); }
    // For cutting only: a size above the present one would pad the text with NUL units.
    void Truncate(std::size_t size) { m_units.resize(size); }
    std::string Utf8() const {
        std::string out;
        for (std::size_t i = 0; i < m_units.size(); ++i) {
            const char32_t unit = m_units[i];
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < m_units.size() && m_units[i + 1] >= 0xDC00 &&
                m_units[i + 1] <= 0xDFFF) {
                // The reverse of Utf16Units: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
                // U+1F600. The second unit is used up here, hence the extra step of i.
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (m_units[i + 1] - 0xDC00));
                ++i;
            } else {
                AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
            }
        }
        return out;
    }

private:
    std::vector<u16> m_units;
};

// Gives -1 for anything but a hex digit, so callers test for >= 0 before using the result. Read
// also takes the value of octal digits from it.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char kHexUpper[] = "0123456789ABCDEF";
const char kHexLower[] = "0123456789abcdef";

// A newline is not a blank here, so Trimmed stops at one; Read deals with newlines itself.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// ---- Section and entry names ----

bool IsPlainNameChar(char32_t cp) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '-' || cp == '.' ||
           cp == '_';
}

// A '/' becomes a backslash, and a real backslash becomes %5C, so the two stay apart when read
// back. Two-digit escapes hold a code point, not a UTF-8 byte: U+00E9 is written %E9. Higher ones
// are written per UTF-16 unit, so U+1F600 becomes %UD83D%UDE00.
std::string EscapedName(std::string_view name) {
    std::string out;
    for (const char32_t cp : CodePoints(name)) {
        if (IsPlainNameChar(cp)) {
            out += static_cast<char>(cp);
        } else if (cp == '/') {
            out += '\\';
        } else if (cp < 0x100) {
            out += '%';
            out += kHexUpper[cp >> 4];
            out += kHexUpper[cp & 15];
        } else {
            u16 units[2];
            const std::size_t count = Utf16Units(cp, units);
            for (std::size_t i = 0; i < count; ++i) {
                out += "%U";
                for (int shift = 12; shift >= 0; shift -= 4) out += kHexUpper[(units[i] >> shift) & 15];
            }
        }
    }
    return out;
}

std::string UnescapedName(std::string_view name) {
    if (name.find_first_of("%\\") == std::string_view::npos &&
        std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(name);  // nothing escaped: the common case
    Utf16Text units;
    for (std::size_t at = 0; at < name.size();) {
        const char c = name[at];
        if (c == '\\') {
            units.Unit('/');
            ++at;
            continue;
        }
        if (c == '%') {
            const bool wide = at + 1 < name.size() && name[at + 1] == 'U';
            const std::size_t first = at + (wide ? 2 : 1), digits = wide ? 4 : 2;
            u32 value = 0;
            std::size_t got = 0;
            while (got < digits && first + got < name.size() && HexDigit(name[first + got]) >= 0)
                value = value << 4 | static_cast<u32>(HexDigit(name[first + got++]));
            // An escape counts only with all its digits. In "%4G" just one is found, so the '%' is
            // taken as a plain character below and the scan goes on at the '4'.
            if (got == digits) {
                units.Unit(static_cast<u16>(value));
                at = first + digits;
                continue;
            }
        }
        units.CodePoint(NextCodePoint(name, at).value_or(kReplacement));
    }
    return units.Utf8();
}

// The section a header names: "General" holds the entries of no section.
std::string SectionOfHeader(std::string_view inside) {
    inside = Trimmed(inside);
    if (inside == "General") return "";
    // Tested before unescaping: "%Ge" is no hex escape, so UnescapedName would return "%General"
    // unchanged. A section really called "%General" is written [%25General] and does not clash.
    if (inside == "%General") return "General";
    return UnescapedName(inside);
}

std::string HeaderOfSection(const std::string& section) {
    if (section.empty()) return "[General]";
    if (section == "General") return "[%General]";
    return std::string("[").append(EscapedName(section)).append("]");
}

// ---- Values ----

// Whether a value's text ends inside an escape: a backslash at the end of a line carries
// the value on to the next one.
bool EndsInEscape(std::string_view written) {
    bool escaped = false;
    // Backslashes pair up from the left: after two of them the value is complete, after three the
    // last one is still open.
    for (const char c : written) escaped = !escaped && c == '\\';
    return escaped;
}

bool QuoteLeftOpen(std::string_view written) {
    bool quoted = false;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\\') {
            // Skips the escaped character, so that \" neither opens nor closes a quote.
            ++i;
        } else if (written[i] == '"') {
            quoted = !quoted;
        } else if (written[i] == ';' && !quoted) {
            return false;  // the rest is a comment
        }
    }
    return quoted;
}

// "@@x" is the text "@x"; "@Type(...)" a value of another type, of which only byte
// arrays and texts read as text.
Value TypedOrText(std::string text) {
    if (text.size() >= 2 && text[0] == '@' && text[1] == '@') return {Value::Kind::Text, text.substr(1)};
    if (!text.empty() && text[0] == '@' && text.back() == ')') {
        const std::size_t open = text.find('(');
        if (open != std::string::npos) {
            // For "@ByteArray(abc)" open is 10, the type is the nine characters before it, and the
            // text is the three between the parentheses. Other types come back as Absent, on which
            // GetProfileString falls back to its default.
            const std::string type = text.substr(1, open - 1);
            if (type == "ByteArray" || type == "String")
                return {Value::Kind::Text, text.substr(open + 1, text.size() - open - 2)};
            return {};
        }
    }
    return {Value::Kind::Text, std::move(text)};
}

}  // namespace

bool Parse(std::string_view text, Entries& entries, std::string& reason) {
    // Left in place, a byte order mark would stick to the first line, and a '[' behind it would no
    // longer open a section.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Text first: UTF-8 with no control bytes but tab and the line ends.
    std::size_t line = 1;
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // Counted before the checks, so line stays the number of the line being looked at.
        if (c == '\n') ++line;
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') {
            reason = "line " + std::to_string(line) + " holds a control byte";
            return false;
        }
        if (c < 0x80) {
            ++at;
        } else if (!NextCodePoint(text, at)) {
            reason = "line " + std::to_string(line) + " is not UTF-8 text";
            return false;
        }
    }

    std::vector<std::string_view> lines;
    // The <= gives a text that ends in a newline one last empty line, which is skipped as blank
    // below. The loop ends once start is one past the size.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view one = text.substr(start, end - start);
        if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
        lines.push_back(one);
        start = end + 1;
    }

    // Filled on the side and moved to the caller at the end, so a refused text leaves entries as
    // they were. When a key occurs twice, the later value wins.
    Entries read;
    std::string section;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        const std::string_view trimmed = Trimmed(lines[i]);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            // This also refuses a lone "[", so the substr below has both brackets to take off.
            // Anything after the closing bracket, even a comment, makes the line fail.
            if (trimmed.back() != ']') {
                reason = "line " + number + " opens a section it does not close";
                return false;
            }
            section = SectionOfHeader(trimmed.substr(1, trimmed.size() - 2));
            continue;
        }
        // The first '=' is the separator, since EscapedName writes one inside a name as %3D; any
        // further ones belong to the value.
        const std::size_t equals = trimmed.find('=');
        const std::string name =
            equals == std::string_view::npos ? std::string() : UnescapedName(Trimmed(trimmed.substr(0, equals)));
        if (name.empty()) {
            reason = "line " + number + " is neither a section nor an entry";
            return false;
        }
        // A carried-on value keeps its backslash and newline, so Write can give it back unchanged
        // and Read drops the pair. The inner ++i moves the outer loop past the lines taken, while
        // number still names the first of them in a message. On the last line an open backslash
        // simply stays at the end.
        std::string written(Trimmed(trimmed.substr(equals + 1)));
        while (EndsInEscape(written) && i + 1 < lines.size()) written.append("\n").append(lines[++i]);
        if (QuoteLeftOpen(written)) {
            reason = "line " + number + " leaves a quote open";
            return false;
        }
        // Mostly in name order already: the hint makes that a constant-time insertion.
        read.insert_or_assign(read.end(), section.empty() ? name : section + "/" + name, std::move(written));
    }
    entries = std::move(read);
    return true;
}

std::string Write(const Entries& entries) {
    // By section, each section's entries in name order (the full keys' order within it).
    std::map<std::string, std::vector<std::pair<std::string, const std::string*>>> sections;
    // The map holds pointers to the values in entries, which stays alive and unchanged until the
    // text is built.
    for (const auto& [key, written] : entries) {
        // Only the first '/' divides: "A/B/C" is written under [A] as B\C. A header [A\B] with an
        // entry C therefore comes back in another form, but reads as the same full key.
        const std::size_t slash = key.find('/');
        const std::string section = slash == std::string::npos ? std::string() : key.substr(0, slash);
        sections[section].emplace_back(slash == std::string::npos ? key : key.substr(slash + 1), &written);
    }
    std::string text;
    // The empty section name sorts first, so [General] leads the file when there are entries of no
    // section.
    for (const auto& [section, items] : sections) {
        if (!text.empty()) text += '\n';
        text += HeaderOfSection(section) + '\n';
        for (const auto& [name, written] : items) text += EscapedName(name) + '=' + *written + '\n';
    }
    return text;
}

// The result holds no raw control character, so it stays on one line and passes the checks in
// Parse. Read gives the same text back, apart from invalid bytes, which have become U+FFFD.
std::string WrittenText(std::string_view text) {
    std::u32string cps = CodePoints(text);
    // Without the doubling, a text such as "@String(x)" would be read as a typed value;
    // TypedOrText takes the extra '@' off again.
    if (!cps.empty() && cps.front() == '@') cps.insert(cps.begin(), U'@');
    // Read drops blanks at the ends unless they are quoted. Tabs need no check here, as they are
    // written as \t, which counts as content.
    bool quoted = !cps.empty() && (cps.front() == ' ' || cps.back() == ' ');
    for (const char32_t cp : cps) quoted = quoted || cp == ',' || cp == ';' || cp == '=';

    static constexpr char kNamed[] = "\a\b\t\n\v\f\r";
    static constexpr char kNames[] = "abtnvfr";
    std::string out = quoted ? "\"" : "";
    // A hexadecimal escape takes every hex digit after it: one right behind it is
    // escaped too.
    bool afterHex = false;
    for (const char32_t cp : cps) {
        if (cp < 0x20) {
            const char* const named =
                cp != 0 ? std::char_traits<char>::find(kNamed, 7, static_cast<char>(cp)) : nullptr;
            if (named) {
                out += '\\';
                out += kNames[named - kNamed];
                afterHex = false;
            } else {
                out += "\\x";
                if (cp >= 16) out += kHexLower[cp >> 4];
                out += kHexLower[cp & 15];
                afterHex = true;
            }
        } else if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
            afterHex = false;
        } else if (afterHex && cp < 0x80 && HexDigit(static_cast<char>(cp)) >= 0) {
            // U+0001 followed by 'a' is written \x1\x61; as \x1a it would read back as the single
            // unit 0x1A. afterHex stays set, because this escape would swallow a following digit
            // as well.
            out += "\\x";
            out += kHexLower[cp >> 4];
            out += kHexLower[cp & 15];
        } else {
            AppendUtf8(out, cp);
            afterHex = false;
        }
    }
    if (quoted) out += '"';
    return out;
}

std::string WrittenNumber(u32 value) { return std::to_string(value); }

Value Read(std::string_view written) {
    std::vector<std::string> items;
    bool list = false;
    Utf16Text item;
    std::size_t kept = 0;  // the item without the blanks that trail it
    bool started = false;  // something but blanks in the item
    bool quoted = false;
    const auto significant = [&] {
        kept = item.Size();
        started = true;
    };
    const auto endItem = [&] {
        // Blanks inside an item are stored before it is known whether more follows, then cut here.
        // For "  a b  ," the leading ones are never stored, the item grows to five units, kept
        // stays at 3 and "a b" remains.
        item.Truncate(kept);
        items.push_back(item.Utf8());
        item = Utf16Text();
        kept = 0;
        started = false;
    };
    for (std::size_t at = 0; at < written.size();) {
        const char c = written[at];
        if (c == '\\') {
            // Nothing follows the backslash: it is dropped, and what was read before it still
            // counts.
            if (at + 1 >= written.size()) break;
            const char next = written[at + 1];
            at += 2;
            static constexpr char kNames[] = "abfnrtv";
            static constexpr char kNamed[] = "\a\b\f\n\r\t\v";
            if (const char* name = std::char_traits<char>::find(kNames, 7, next)) {
                item.Unit(static_cast<u16>(kNamed[name - kNames]));
            } else if (next == '"' || next == '\'' || next == '?' || next == '\\') {
                item.Unit(static_cast<u16>(next));
            } else if (next == 'x' || (next >= '0' && next <= '7')) {
                const bool hex = next == 'x';
                u32 value = hex ? 0 : static_cast<u32>(next - '0');
                bool any = !hex;
                while (at < written.size() &&
                       (hex ? HexDigit(written[at]) >= 0 : written[at] >= '0' && written[at] <= '7')) {
                    // The run of digits has no length limit, but the mask keeps the last 16 bits:
                    // \x1F600 gives the unit F600. A character beyond U+FFFF therefore takes two
                    // escapes, which Utf8 joins.
                    value = ((value << (hex ? 4 : 3)) | static_cast<u32>(HexDigit(written[at++]))) & 0xFFFF;
                    any = true;
                }
                // \x without a digit adds nothing and does not count as content.
                if (!any) continue;
                item.Unit(static_cast<u16>(value));
            } else {
                // A line carried on, or an escape of no meaning: nothing, as QSettings reads it.
                if (static_cast<unsigned char>(next) >= 0x80) {
                    // at - 1 is where the character after the backslash starts. It is passed over
                    // whole, or its remaining bytes would be read as invalid and each give a
                    // U+FFFD.
                    std::size_t skip = at - 1;
                    NextCodePoint(written, skip);
                    at = skip;
                }
                continue;
            }
            significant();
        } else if (c == '"') {
            quoted = !quoted;
            ++at;
            // Counting the closing quote as content moves kept past the blanks inside the quotes,
            // so "a " keeps its space.
            significant();
        } else if (!quoted && c == ',') {
            endItem();
            list = true;
            ++at;
        } else if (!quoted && c == ';') {
            break;  // a comment
        } else if (!quoted && (IsBlank(c) || c == '\n')) {
            if (started) item.Unit(static_cast<u16>(c));
            ++at;
        } else {
            item.CodePoint(NextCodePoint(written, at).value_or(kReplacement));
            significant();
        }
    }
    // The last item has no comma to end it. This also makes sure there is at least one item for
    // front(), even when written is empty; a trailing comma gives an empty last item.
    endItem();
    if (!list) return TypedOrText(std::move(items.front()));
    Value value{Value::Kind::List, {}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) value.text += ", ";
        // List items lose only the doubled '@'; unlike a single value, one that looks typed stays
        // as it is.
        value.text += items[i].size() >= 2 && items[i].compare(0, 2, "@@") == 0 ? items[i].substr(1) : items[i];
    }
    return value;
}

std::optional<u32> ReadNumber(std::string_view written) {
    const Value value = Read(written);
    if (value.kind != Value::Kind::Text) return std::nullopt;
    std::string_view digits = Trimmed(value.text);
    // A single '+' may lead, and a blank after it is refused below like any other character that
    // is not a digit, a '-' or '.' included.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    u64 number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<u64>(c - '0');
        // Checking after each digit keeps number within 32 bits before the next multiplication, so
        // the u64 cannot overflow however long the text is: 4294967295 passes, 4294967296 gives
        // none.
        if (number > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<u32>(number);
}

}  // namespace settings_ini
