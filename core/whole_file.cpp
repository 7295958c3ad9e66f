/*
 * Reads and writes files through raw descriptors, reporting failure as false plus a text built
 * from errno. Reading checks type and size on the open descriptor, then collects into a local
 * buffer that reaches the caller by a swap at the very end. Writing goes through a temporary file,
 * and the steps after its creation share two variables, written and failure, so that the first
 * error stops the later steps and is the one reported.
 */
#include "core/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
std::string Reason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) close(fd);
    }
};
}  // namespace

bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<u8>& bytes, std::string& error) {
    // Non-blocking: opening a FIFO with no writer would otherwise wait for one.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = Reason("cannot open", errno);
        return false;
    }
    // Closes fd on every return below.
    const FdCloser closer{fd};
    struct stat info{};
    if (fstat(fd, &info) != 0) {
        error = Reason("cannot read", errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file";
        return false;
    }
    if (static_cast<u64>(info.st_size) > maxBytes) {
        error = "larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    // Read to the end, one byte past the limit, in case the file grew since fstat.
    std::vector<u8> contents(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == contents.size()) {
            // A full buffer of maxBytes + 1 means the file is too long. With a limit of 100, a
            // 100-byte file leaves one byte of 101 free and the next read returns 0; a 101st byte
            // fills it and is refused.
            if (contents.size() > maxBytes) {
                error = "larger than " + std::to_string(maxBytes) + " bytes";
                return false;
            }
            contents.resize(std::min(maxBytes + 1, contents.size() * 2));
        }
        const ssize_t n = read(fd, contents.data() + got, contents.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = Reason("cannot read", errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    contents.resize(got);
    bytes.swap(contents);
    return true;
}

bool WriteWholeFile(const std::string& path, std::span<const u8> bytes, std::string& error) {
    // A short name in the target's directory: fits wherever the target's name fits.
    const std::size_t slash = path.rfind('/');
    std::string temporary = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".brisklet-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Reason("cannot create a file", errno);
        return false;
    }
    // mkostemp creates the file readable by its owner alone.
    bool written = fchmod(fd, 0644) == 0;
    // Saved at once, since close and unlink can change errno.
    int failure = written ? 0 : errno;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as an I/O error; retrying it could loop forever.
        if (n <= 0) {
            failure = n < 0 ? errno : EIO;
            written = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    // Synced before the rename, so that the new name cannot reach the disk ahead of the data.
    if (written && fsync(fd) != 0) {
        failure = errno;
        written = false;
    }
    // Closed even after a failure, but an earlier error keeps its place in failure.
    if (close(fd) != 0 && written) {
        failure = errno;
        written = false;
    }
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = errno;
        written = false;
    }
    if (!written) {
        unlink(temporary.c_str());
        error = Reason("cannot write", failure);
    }
    return written;
}
