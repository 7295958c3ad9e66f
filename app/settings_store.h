// The per-user settings store: unsigned 32-bit integers (and a few texts, such as the
// recent cartridges' paths) by section and entry, kept in
// ~/.config/Corvale/brisklet.conf ($XDG_CONFIG_HOME honoured) in the text QSettings
// reads and writes (app/settings_ini.h). Usable from any thread and without an
// application object, so the machine and the headless tools read it too.
//
// The file is read only when it is a regular file (a symbolic link to one counts) of at
// most kMaxSettingsFileBytes, opened without blocking, and replaced only the way battery
// files are (base/safe_file.h: a unique temporary file, synced, renamed over it; a link's
// target replaced only when it is a regular file). When the file cannot be used (a FIFO, a
// device, a directory, too large, unreadable, not a settings file) or is read-only, the
// program goes on with what the store holds in memory (the defaults, when the file could
// not be read), says so once, and never writes the file again; values written from then
// on last until the program ends. Changes another program makes to the file are read at
// the next access, and a store applies its entry to the file as it is then.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/types.h"

inline constexpr std::size_t kMaxSettingsFileBytes = 1u << 20;

class CSettingsStore {
public:
    // Where every store of the process keeps its settings: company, then application
    // ("Corvale", "brisklet" until set). The file's place is fixed when the names are set
    // (or at the first use), from the environment as it is then.
    static void SetRegistryKey(const char* company, const char* application);
    // Who is told, besides standard error, that the file cannot be used or is read-only
    // ("Settings file ..."): at once when that was said already, else when it is, on the
    // thread that uses the store then, under its lock (the listener must not use the
    // store). Null: nobody.
    static void OnNotice(std::function<void(const std::string& text)> listener);

    // The stored value, or def when the entry is absent or not an unsigned 32-bit number.
    u32 GetProfileInt(const char* section, const char* entry, u32 def) const;
    // True when the value is stored: in the file, or, once the file cannot be used, in
    // memory until the program ends (the store has said so).
    bool WriteProfileInt(const char* section, const char* entry, u32 value) const;

    // Texts, UTF-8. The stored text, or def when the entry is absent; whatever is stored
    // there (a number, a list) is read as text.
    std::string GetProfileString(const char* section, const char* entry, const std::string& def) const;
    bool WriteProfileString(const char* section, const char* entry, const std::string& value) const;
};
