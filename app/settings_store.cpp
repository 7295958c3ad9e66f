#include "app/settings_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/settings_ini.h"
#include "base/safe_file.h"

namespace {

using settings_ini::Entries;

// Which file a name led to, and how it was when last looked at: a store or a look that
// finds it otherwise reads it again.
struct FileLook {
    bool named = false;  // something has the name, a link to nothing included
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};

    bool operator==(const FileLook& other) const {
        return named == other.named && present == other.present && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

FileLook LookOf(const struct stat& info) {
    FileLook look;
    look.named = look.present = true;
    look.device = info.st_dev;
    look.inode = info.st_ino;
    look.size = info.st_size;
    look.modified = info.st_mtim;
    look.changed = info.st_ctim;
    return look;
}

FileLook LookAt(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) return LookOf(info);
    FileLook look;
    look.named = lstat(path.c_str(), &info) == 0 || errno != ENOENT;
    return look;
}

// $XDG_CONFIG_HOME (relative to the working folder when relative), else ~/.config: where
// QSettings keeps the user's settings.
std::string ConfigFolder() {
    std::string folder;
    const char* const config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) {
        folder = config;
        if (folder[0] != '/') {
            std::vector<char> here(4096);
            if (getcwd(here.data(), here.size())) folder = std::string(here.data()) + "/" + folder;
        }
    } else {
        const char* const home = std::getenv("HOME");
        folder = std::string(home && *home ? home : "") + "/.config";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Why a name that is there leads to no file: a link to nothing, a loop of links, a folder
// on the way that is none or may not be searched.
std::string WhyUnreachable(const std::string& path) {
    struct stat info;
    const int error = stat(path.c_str(), &info) != 0 ? errno : 0;
    if (error == ENOENT) return "a link to nothing";
    if (error == ELOOP) return "a loop of links";
    return "cannot open: " + std::string(strerror(error));
}

// The folders down to the file's, made where missing (as QSettings makes them).
void MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0777);
}

// The process's one view of the settings file, behind the lock of every store.
class CSettingsFile {
public:
    void Name(const std::string& company, const std::string& application) {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_company = company;
        if (!application.empty()) m_application = application;
        const std::string path = PathFor(m_company, m_application);
        if (path == m_path) return;
        m_path = path;  // another file: nothing of the last one counts
        m_mode = Mode::Unread;
        m_entries.clear();
        m_notice.clear();
    }

    std::optional<std::string> Get(const std::string& key) {
        const std::lock_guard<std::mutex> lock(m_lock);
        Refresh();
        const auto found = m_entries.find(key);
        if (found == m_entries.end()) return std::nullopt;
        return found->second;
    }

    bool Set(const std::string& key, const std::string& written) {
        const std::lock_guard<std::mutex> lock(m_lock);
        Refresh();
        if (m_mode == Mode::MemoryOnly) {
            m_entries[key] = written;
            return true;
        }
        const auto found = m_entries.find(key);
        if (found != m_entries.end() && found->second == written) return true;  // the file holds it already
        Entries next = m_entries;
        next[key] = written;
        const bool stored = StoreFile(next);
        m_entries = std::move(next);  // kept for this run even when the file could not take it
        return stored;
    }

private:
    enum class Mode { Unread, File, MemoryOnly };

    static std::string PathFor(const std::string& company, const std::string& application) {
        return ConfigFolder() + "/" + company + "/" + application + ".conf";
    }

    // The file read again when it is not as it was last seen.
    void Refresh() {
        if (m_path.empty()) m_path = PathFor(m_company, m_application);
        if (m_mode == Mode::MemoryOnly) return;
        if (m_mode == Mode::File && LookAt(m_path) == m_seen) return;
        Load();
    }

    void Load() {
        const FileLook look = LookAt(m_path);
        if (!look.named) {  // none yet: the first store makes it
            m_entries.clear();
            m_mode = Mode::File;
            m_seen = look;
            return;
        }
        if (!look.present) return GiveUp(WhyUnreachable(m_path));
        std::vector<u8> bytes;
        std::string reason;
        struct stat opened;
        if (!safe_file::ReadWholeFile(m_path, kMaxSettingsFileBytes, bytes, reason, &opened)) return GiveUp(reason);
        Entries entries;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!settings_ini::Parse(text, entries, reason)) return GiveUp("not a settings file: " + reason);
        m_entries = std::move(entries);
        // No write bit, or no right to write it: never replaced (as battery files are not).
        if ((opened.st_mode & 0222) == 0 || access(m_path.c_str(), W_OK) != 0) {
            m_mode = Mode::MemoryOnly;
            return Tell(m_path + ": read-only; changes to the settings are not stored");
        }
        m_mode = Mode::File;
        m_seen = LookOf(opened);
    }

    // From now on the file is neither read nor written.
    void GiveUp(const std::string& reason) {
        const bool firstLook = m_mode == Mode::Unread;
        m_mode = Mode::MemoryOnly;
        Tell(m_path + ": " + reason +
             (firstLook ? "; running with the default settings, which are not stored"
                        : "; changes to the settings are no longer stored"));
    }

    // The one place the store speaks, once a run: on standard error, and to the listener
    // (the window's on-screen messages).
    void Tell(const std::string& text) {
        if (!m_notice.empty()) return;
        m_notice = "Settings file " + text;
        std::fprintf(stderr, "%s: settings file %s\n", program_invocation_short_name, text.c_str());
        if (m_listener) m_listener(m_notice);
    }

public:
    void OnNotice(std::function<void(const std::string&)> listener) {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_listener = std::move(listener);
        if (m_listener && !m_notice.empty()) m_listener(m_notice);
    }

private:
    bool StoreFile(const Entries& entries) {
        const std::string text = settings_ini::Write(entries);
        if (text.size() > kMaxSettingsFileBytes) return false;  // it would not be read again
        MakeFolders(m_path);
        safe_file::CFileReplacement file(m_path);
        if (!file.Write(text.data(), text.size()) || !file.Commit()) return false;
        m_seen = LookAt(m_path);
        return true;
    }

    std::mutex m_lock;
    std::string m_company = "Corvale";
    std::string m_application = "brisklet";
    std::string m_path;  // fixed at the first use
    Mode m_mode = Mode::Unread;
    FileLook m_seen;
    Entries m_entries;
    std::string m_notice;  // what was told, once it was
    std::function<void(const std::string&)> m_listener;
};

// Made at its first use, whenever that comes.
CSettingsFile& Settings() {
    static CSettingsFile file;
    return file;
}

std::string Key(const char* section, const char* entry) {
    return *section ? std::string(section) + "/" + entry : std::string(entry);
}

}  // namespace

void CSettingsStore::SetRegistryKey(const char* company, const char* application) {
    Settings().Name(company, application ? application : "");
}

void CSettingsStore::OnNotice(std::function<void(const std::string& text)> listener) {
    Settings().OnNotice(std::move(listener));
}

u32 CSettingsStore::GetProfileInt(const char* section, const char* entry, u32 def) const {
    const std::optional<std::string> written = Settings().Get(Key(section, entry));
    if (!written) return def;
    return settings_ini::ReadNumber(*written).value_or(def);
}

bool CSettingsStore::WriteProfileInt(const char* section, const char* entry, u32 value) const {
    return Settings().Set(Key(section, entry), settings_ini::WrittenNumber(value));
}

std::string CSettingsStore::GetProfileString(const char* section, const char* entry, const std::string& def) const {
    const std::optional<std::string> written = Settings().Get(Key(section, entry));
    if (!written) return def;
    settings_ini::Value value = settings_ini::Read(*written);
    return value.kind == settings_ini::Value::Kind::Absent ? def : std::move(value.text);
}

bool CSettingsStore::WriteProfileString(const char* section, const char* entry, const std::string& value) const {
    return Settings().Set(Key(section, entry), settings_ini::WrittenText(value));
}
