/*
 * Keeps a list of distinct paths and turns its places into menu texts. Load filters what the store
 * holds, while Add takes its path unchecked. Changes reach the store only through Store.
 */
#include "app/recent.h"

#include <QDir>
#include <QFileInfo>
#include <string>

#include "app/settings_store.h"

namespace {
// Longer than any path the system takes (PATH_MAX).
constexpr int kMaxPathBytes = 4096;

std::string EntryName(int index) { return "File" + std::to_string(index + 1); }

QString Escaped(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }
}  // namespace

CRecentList CRecentList::Load(const CSettingsStore& store) {
    CRecentList list;
    for (int i = 0; i < kRecentCount; ++i) {
        const std::string stored = store.GetProfileString(kRecentSection, EntryName(i).c_str(), std::string());
        if (stored.empty() || stored.size() > kMaxPathBytes) continue;
        const QString path = QString::fromStdString(stored);
        // A skipped entry leaves no gap: with File2 unusable, File3 becomes the second path.
        if (!QDir::isAbsolutePath(path) || path.contains(QChar(0)) || list.m_paths.contains(path)) continue;
        list.m_paths.append(path);
    }
    return list;
}

bool CRecentList::Store(const CSettingsStore& store) const {
    bool stored = true;
    // &= does not short-circuit, so a failed write does not stop the later ones; places past the
    // list's end are cleared.
    for (int i = 0; i < kRecentCount; ++i)
        stored &= store.WriteProfileString(kRecentSection, EntryName(i).c_str(),
                                           i < m_paths.size() ? m_paths[i].toStdString() : std::string());
    return stored;
}

void CRecentList::Add(const QString& path) {
    m_paths.removeAll(path);
    m_paths.prepend(path);
    while (m_paths.size() > kRecentCount) m_paths.removeLast();
}

void CRecentList::Remove(const QString& path) { m_paths.removeAll(path); }

QString RecentMenuText(int index, const QString& path) {
    const QFileInfo file(path);
    QString folder = QDir::cleanPath(file.path());
    const QString home = QDir::homePath();
    // The slash keeps /home/user2 from being shortened as part of /home/user.
    if (folder == home || folder.startsWith(home + QLatin1Char('/')))
        folder = QLatin1Char('~') + folder.mid(home.size());
    // Name and folder go in with one arg call, so a "%3" in the file name is not filled in.
    return QStringLiteral("&%1 %2   (%3)").arg(index + 1).arg(Escaped(file.fileName()), Escaped(folder));
}
