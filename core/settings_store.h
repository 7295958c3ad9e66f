// The per-user settings store: unsigned 32-bit integers (and a few texts, such as the
// recent cartridges' paths) by section and entry, kept in
// ~/.config/Corvale/brisklet.conf ($XDG_CONFIG_HOME honoured). Usable without an
// application object, so the machine and the headless tools read it too.
#pragma once

#include <string>

#include "base/types.h"

class CSettingsStore {
public:
    // Where every store of the process keeps its settings: company, then application
    // ("Corvale", "brisklet" until set).
    static void SetRegistryKey(const char* company, const char* application);

    // The stored value, or def when the entry is absent or not an unsigned 32-bit number.
    u32 GetProfileInt(const char* section, const char* entry, u32 def) const;
    // True when the value reached the store.
    bool WriteProfileInt(const char* section, const char* entry, u32 value) const;

    // Texts, UTF-8. The stored text, or def when the entry is absent; whatever is stored
    // there (a number, a list) is read as text.
    std::string GetProfileString(const char* section, const char* entry, const std::string& def) const;
    bool WriteProfileString(const char* section, const char* entry, const std::string& value) const;
};
