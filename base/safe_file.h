// Files that must never block and never be lost: cartridge images, battery files, the log,
// save states, screenshots.
//
// Reading and writing in place: only a regular file is ever opened. A FIFO, a device, a
// socket or a directory is refused before it is opened, so no open can wait for a writer
// and no read for data that never comes; every open is non-blocking as well, in case the
// name is swapped between the look and the open.
//
// Replacing: the new contents go to a temporary file of a unique name beside the file,
// created exclusively (never through a link), written, synced and renamed over the old
// file; the folder is synced after. A failure at any step removes the temporary file and
// leaves the old file as it was. A symbolic link is resolved and its target replaced, in
// the target's folder; the target keeps its permission bits; a file with no write bit is
// never replaced, not even by root. A store that succeeds removes what interrupted stores
// of the same file left beside it: regular files of exactly its temporary files' name
// (NAME.xxxxxxxx.tmp) not modified for kLeftoverSeconds, so that another writer's live
// temporary file is never touched.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "base/types.h"

namespace safe_file {

inline constexpr u64 kNoSizeLimit = ~u64{0};
inline constexpr long kLeftoverSeconds = 10 * 60;

// An open file descriptor, closed when the handle goes.
class CFileHandle {
public:
    CFileHandle() = default;
    explicit CFileHandle(int fd) : m_fd(fd) {}
    ~CFileHandle() { Close(); }
    CFileHandle(CFileHandle&& other) noexcept : m_fd(other.Release()) {}
    CFileHandle& operator=(CFileHandle&& other) noexcept;
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    int Fd() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int Release();
    void Close();

private:
    int m_fd = -1;
};

enum class OpenOutcome {
    Opened,
    Missing,     // nothing of that name, a dangling link included
    NotRegular,  // a FIFO, device, socket or directory: not opened
    TooLarge,    // a regular file above the size limit: not kept open
    Failed,      // any other error: no permission, a loop of links, an I/O error...
};

struct OpenedFile {
    CFileHandle file;  // open only when outcome is Opened
    OpenOutcome outcome = OpenOutcome::Failed;
    int error = 0;  // errno behind Missing and Failed
    u64 size = 0;   // of the opened file

    // A short text for messages: "not a regular file", "cannot open: Permission denied".
    std::string Reason() const;
};

// An existing regular file of at most maxBytes, for reading.
OpenedFile OpenForReading(const std::string& path, u64 maxBytes = kNoSizeLimit);

// A regular file for writing from its start: created when absent, else truncated. A name
// that is there but is no regular file is left alone.
OpenedFile OpenForWriting(const std::string& path);

// Reads until size bytes have arrived or the file ends: the number that arrived, or -1
// on an error (errno tells which).
long ReadFully(int fd, void* buffer, std::size_t size);
// Writes all size bytes; false on an error or when the file cannot grow (errno tells which).
bool WriteFully(int fd, const void* data, std::size_t size);

// Both names reach one file (the same device and inode), whatever the names say.
bool SameFile(const std::string& first, const std::string& second);

// Replaces the file at a path whole or not at all; see the top of this file. Write as
// often as needed, then Commit. Destroyed without a successful Commit, it removes its
// temporary file and the old file stays as it was.
class CFileReplacement {
public:
    explicit CFileReplacement(const std::string& path);
    ~CFileReplacement();
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;

    // The temporary file is open and nothing has failed yet.
    bool Ready() const { return m_temporary && m_error.empty(); }
    bool Write(const void* data, std::size_t size);
    bool Commit();

    // Why it failed, empty while it has not.
    const std::string& Error() const { return m_error; }
    // The file that is replaced: the path, or the end of its chain of links.
    const std::string& Target() const { return m_target; }

private:
    bool ResolveLinks(const std::string& path);
    bool OpenFolder();
    bool CheckTarget(struct stat& old, bool& exists);
    bool CreateTemporary(const struct stat* old);
    bool Fail(const std::string& what, int error);  // false, the reason kept, the temporary file gone
    bool Refuse(const std::string& why);
    void Discard();
    void RemoveLeftovers();

    std::string m_target;      // the file replaced
    std::string m_targetName;  // its name in its folder
    std::string m_tempStem;    // what every temporary file of the target is named after
    std::string m_tempName;    // the temporary file's name in the same folder
    CFileHandle m_folder;
    CFileHandle m_temporary;
    std::string m_error;
    bool m_committed = false;
};

// Whole files, for those that hold one piece of data (states, screenshots). Each gives
// false with the reason in error, and then changes nothing.
// ReadWholeFile's opened, when given, gets the file's status as it was opened (which file
// it was, of what size and age).
bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<u8>& bytes, std::string& error,
                   struct stat* opened = nullptr);
bool WriteWholeFile(const std::string& path, std::span<const u8> bytes, std::string& error);

}  // namespace safe_file
