#include "base/safe_file.h"

#include <cerrno>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace safe_file {

namespace {

std::string ErrorText(int error) { return std::system_category().message(error); }

// Plain blocking reads and writes from here on: the file is known to be a regular file.
void ClearNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

OpenedFile Refused(OpenOutcome outcome, int error = 0) {
    OpenedFile result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

OpenedFile OpenError(int error) { return Refused(error == ENOENT ? OpenOutcome::Missing : OpenOutcome::Failed, error); }

// Looked at before the open, so that a FIFO or a device is never opened at all; the open
// itself is non-blocking and checked again, for a name swapped in between.
OpenedFile OpenRegular(const std::string& path, int flags, bool mayBeAbsent) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        if (!(mayBeAbsent && errno == ENOENT)) return OpenError(errno);
    } else if (!S_ISREG(info.st_mode)) {
        return Refused(OpenOutcome::NotRegular);
    }
    OpenedFile result;
    result.file = CFileHandle(open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!result.file) return OpenError(errno);
    if (fstat(result.file.Fd(), &info) != 0) return OpenError(errno);
    if (!S_ISREG(info.st_mode)) return Refused(OpenOutcome::NotRegular);
    ClearNonBlocking(result.file.Fd());
    result.outcome = OpenOutcome::Opened;
    result.size = static_cast<u64>(info.st_size);
    return result;
}

constexpr int kMaxLinks = 40;  // as the kernel follows at most
constexpr std::size_t kRandomLetters = 8;
constexpr long kDefaultNameMax = 255;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr char kTempSuffix[] = ".tmp";

// Letters and digits for a temporary name, from the kernel's random source, or from the
// clock and the process where that gives none.
std::string RandomLetters() {
    unsigned char random[kRandomLetters] = {};
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        u64 mixed = (static_cast<u64>(now.tv_nsec) * 0x9E3779B97F4A7C15ull) ^ (static_cast<u64>(getpid()) << 32) ^
                    static_cast<u64>(now.tv_sec);
        for (unsigned char& byte : random) {
            mixed = mixed * 6364136223846793005ull + 1442695040888963407ull;
            byte = static_cast<unsigned char>(mixed >> 56);
        }
    }
    std::string letters;
    for (const unsigned char byte : random) letters += kLetters[byte % 36];
    return letters;
}

// STEM.xxxxxxxx.tmp, the x's of RandomLetters.
bool IsTemporaryName(std::string_view name, const std::string& stem) {
    const std::size_t suffix = sizeof kTempSuffix - 1;
    if (name.size() != stem.size() + 1 + kRandomLetters + suffix || name.substr(0, stem.size()) != stem ||
        name[stem.size()] != '.' || name.substr(name.size() - suffix) != kTempSuffix)
        return false;
    const std::string_view letters = name.substr(stem.size() + 1, kRandomLetters);
    return letters.find_first_not_of(kLetters) == std::string_view::npos;
}

bool ReadLink(const std::string& path, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

struct PathParts {
    std::string folder, name;
};

PathParts SplitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {std::string("."), path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

CFileHandle& CFileHandle::operator=(CFileHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

int CFileHandle::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void CFileHandle::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

std::string OpenedFile::Reason() const {
    switch (outcome) {
        case OpenOutcome::Opened:
            return "";
        case OpenOutcome::NotRegular:
            return "not a regular file";
        case OpenOutcome::TooLarge:
            return "too large";
        case OpenOutcome::Missing:
        case OpenOutcome::Failed:
            break;
    }
    return "cannot open: " + ErrorText(error);
}

OpenedFile OpenForReading(const std::string& path, u64 maxBytes) {
    OpenedFile result = OpenRegular(path, O_RDONLY, false);
    if (result.outcome == OpenOutcome::Opened && result.size > maxBytes) return Refused(OpenOutcome::TooLarge);
    return result;
}

OpenedFile OpenForWriting(const std::string& path) {
    OpenedFile result = OpenRegular(path, O_WRONLY | O_CREAT, true);
    if (result.outcome == OpenOutcome::Opened && ftruncate(result.file.Fd(), 0) != 0) return OpenError(errno);
    result.size = 0;
    return result;
}

long ReadFully(int fd, void* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, static_cast<char*>(buffer) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

bool WriteFully(int fd, const void* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool SameFile(const std::string& first, const std::string& second) {
    struct stat a, b;
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// ---- Replacing a file ----

CFileReplacement::CFileReplacement(const std::string& path) {
    struct stat old;
    bool exists = false;
    if (ResolveLinks(path) && OpenFolder() && CheckTarget(old, exists)) CreateTemporary(exists ? &old : nullptr);
}

// Follows the chain of links by hand: its last name may not exist yet.
bool CFileReplacement::ResolveLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) return Fail("cannot look at the file", errno);
            break;  // created by the rename
        }
        if (!S_ISLNK(info.st_mode)) break;
        std::string link;
        if (hops == kMaxLinks) return Fail("cannot follow the link", ELOOP);
        if (!ReadLink(current, link)) return Fail("cannot follow the link", errno);
        const std::string folder = SplitPath(current).folder;
        current = link[0] == '/' || folder == "." ? link : folder + "/" + link;
    }
    m_target = current;
    m_targetName = SplitPath(m_target).name;
    if (m_targetName.empty() || m_targetName == "." || m_targetName == "..") return Fail("not a file name", EISDIR);
    return true;
}

bool CFileReplacement::OpenFolder() {
    const std::string folder = SplitPath(m_target).folder;
    m_folder = CFileHandle(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folder && errno == EACCES)  // a folder one may write in but not list: no folder sync
        m_folder = CFileHandle(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return m_folder || Fail("cannot open the folder", errno);
}

// A file that is there must be a regular file that we may write.
bool CFileReplacement::CheckTarget(struct stat& old, bool& exists) {
    exists = fstatat(m_folder.Fd(), m_targetName.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists) return errno == ENOENT || Fail("cannot look at the file", errno);
    if (!S_ISREG(old.st_mode)) return Refuse("not a regular file");
    if ((old.st_mode & 0222) == 0) return Refuse("read-only");
    if (faccessat(m_folder.Fd(), m_targetName.c_str(), W_OK, AT_EACCESS) != 0)
        return Fail("cannot write the file", errno);
    return true;
}

// Unique within the folder, and no longer than the target's name may be. The new file
// gets the old one's permission bits (a new file: 0666 less the umask, as any program
// creates one); created with them, it is never more open than the old one while it is
// written, even where they cannot be set exactly afterwards.
bool CFileReplacement::CreateTemporary(const struct stat* old) {
    const mode_t mode = old ? old->st_mode & 0777 : 0666;
    const long nameMax = fpathconf(m_folder.Fd(), _PC_NAME_MAX);
    const std::size_t limit = static_cast<std::size_t>(nameMax > 0 ? nameMax : kDefaultNameMax);
    const std::size_t suffixLength = 1 + kRandomLetters + sizeof kTempSuffix - 1;  // ".xxxxxxxx.tmp"
    m_tempStem = m_targetName.substr(0, limit > suffixLength ? limit - suffixLength : 1);
    for (int attempt = 0; attempt < 100 && !m_temporary; ++attempt) {
        m_tempName = m_tempStem + "." + RandomLetters() + kTempSuffix;
        m_temporary = CFileHandle(
            openat(m_folder.Fd(), m_tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!m_temporary && errno != EEXIST) break;
    }
    if (!m_temporary) {
        const int error = errno;
        m_tempName.clear();
        return Fail("cannot create a temporary file", error);
    }
    if (old) {
        // Owner and group where allowed (root replacing a user's file); the bits the umask
        // took. Neither failing is a reason to lose the save.
        [[maybe_unused]] const bool ownerKept = fchown(m_temporary.Fd(), old->st_uid, old->st_gid) == 0;
        [[maybe_unused]] const bool bitsKept = fchmod(m_temporary.Fd(), mode) == 0;
    }
    return true;
}

CFileReplacement::~CFileReplacement() { Discard(); }

bool CFileReplacement::Write(const void* data, std::size_t size) {
    if (!Ready()) return false;
    return WriteFully(m_temporary.Fd(), data, size) || Fail("cannot write", errno);
}

bool CFileReplacement::Commit() {
    if (!Ready()) return false;
    if (fsync(m_temporary.Fd()) != 0) return Fail("cannot sync", errno);
    if (close(m_temporary.Release()) != 0) return Fail("cannot write", errno);
    if (renameat(m_folder.Fd(), m_tempName.c_str(), m_folder.Fd(), m_targetName.c_str()) != 0)
        return Fail("cannot replace the file", errno);
    m_committed = true;
    // The rename reaches the disk with the folder. Some file systems cannot sync a folder,
    // and a folder opened only as a path (EBADF) cannot be synced.
    if (fsync(m_folder.Fd()) != 0 && errno != EINVAL && errno != EROFS && errno != EBADF)
        return Fail("cannot sync the folder", errno);
    RemoveLeftovers();
    return true;
}

// A store killed between its temporary file's creation and the rename leaves the file; a
// later store of the same file removes it once it is old enough to be no live writer's.
// A folder that cannot be listed keeps them.
void CFileReplacement::RemoveLeftovers() {
    const int listing = openat(m_folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* const folder = fdopendir(listing);
    if (!folder) {
        close(listing);
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* entry = readdir(folder)) {
        struct stat info;
        if (!IsTemporaryName(entry->d_name, m_tempStem) ||
            fstatat(dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            now.tv_sec - info.st_mtim.tv_sec < kLeftoverSeconds)
            continue;
        unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

bool CFileReplacement::Fail(const std::string& what, int error) { return Refuse(what + ": " + ErrorText(error)); }

bool CFileReplacement::Refuse(const std::string& why) {
    if (m_error.empty()) m_error = why;
    Discard();
    return false;
}

void CFileReplacement::Discard() {
    m_temporary.Close();
    if (!m_committed && !m_tempName.empty() && m_folder) unlinkat(m_folder.Fd(), m_tempName.c_str(), 0);
    m_tempName.clear();
}

// ---- Whole files ----

bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<u8>& bytes, std::string& error,
                   struct stat* opened) {
    OpenedFile file = OpenForReading(path, maxBytes);
    if (!file.file) {
        error = file.outcome == OpenOutcome::TooLarge ? "larger than " + std::to_string(maxBytes) + " bytes"
                                                      : file.Reason();
        return false;
    }
    if (opened && fstat(file.file.Fd(), opened) != 0) {
        error = "cannot look at the file: " + ErrorText(errno);
        return false;
    }
    // One byte more than allowed tells a file that grew since it was looked at.
    std::vector<u8> contents(static_cast<std::size_t>(file.size) + 1);
    for (std::size_t got = 0;;) {
        const long n = ReadFully(file.file.Fd(), contents.data() + got, contents.size() - got);
        if (n < 0) {
            error = "cannot read: " + ErrorText(errno);
            return false;
        }
        got += static_cast<std::size_t>(n);
        if (got > maxBytes) {
            error = "larger than " + std::to_string(maxBytes) + " bytes";
            return false;
        }
        if (got < contents.size()) {
            contents.resize(got);
            break;
        }
        contents.resize(contents.size() * 2);
    }
    bytes = std::move(contents);
    return true;
}

bool WriteWholeFile(const std::string& path, std::span<const u8> bytes, std::string& error) {
    CFileReplacement file(path);
    if (file.Write(bytes.data(), bytes.size()) && file.Commit()) return true;
    error = file.Error();
    return false;
}

}  // namespace safe_file
