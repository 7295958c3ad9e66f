// The cartridges opened last, newest first, at most eight: File > Recent Cartridges. Kept
// in the settings store, group "Recent", entries "File1" to "File8", each a full path (an
// empty text for an empty place). Whatever the store holds loads into a usable list:
// entries that are no absolute path, are too long to be one, or repeat one already taken
// are left out.
#pragma once

#include <QString>
#include <QStringList>

class CSettingsStore;

inline constexpr const char* kRecentSection = "Recent";
inline constexpr int kRecentCount = 8;

class CRecentList {
public:
    static CRecentList Load(const CSettingsStore& store);
    // Writes every entry of the group; true when all of them reached the store.
    bool Store(const CSettingsStore& store) const;

    // The path goes to the front; an older place of the same path goes, and the oldest
    // falls off past eight.
    void Add(const QString& path);
    void Remove(const QString& path);

    const QStringList& Paths() const { return m_paths; }
    bool operator==(const CRecentList&) const = default;

private:
    QStringList m_paths;
};

// As the menu shows a path: "&1 name.gb   (folder)", the home folder as "~", and an "&" of
// the path doubled so that it is not taken for a mnemonic.
QString RecentMenuText(int index, const QString& path);
