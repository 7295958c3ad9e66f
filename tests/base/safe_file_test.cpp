// The whole-file helpers of base/safe_file.h, as the save states and screenshots will use
// them: what they refuse and why, and that a refusal changes nothing. (The replacement
// underneath is put through hostile files in hostile_files_test.cpp.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/safe_file.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using test::ReadBinaryFile;
using test::ScratchDir;
using test::WriteBinaryFile;

// The bare names in the current folder, links and folders included and nothing below them; a set,
// so two listings compare equal whatever order the folder is read in.
std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename());
    return names;
}

// The two differ in length and in every byte, so a partial overwrite (9, 8, 7, 4, 5) equals
// neither.
const std::vector<u8> kOld = {1, 2, 3, 4, 5};
const std::vector<u8> kNew = {9, 8, 7};

TEST(SafeFileRead, WholeFilesAndWhatIsRefused) {
    ScratchDir dir;
    WriteBinaryFile("five", kOld);
    WriteBinaryFile("empty", {});
    // A plain blocking open of a fifo for reading waits until a writer comes, and none does here:
    // a reader that waited would hang the test.
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    fs::create_directory("folder");
    fs::create_symlink("five", "link");
    struct Case {
        const char* path;
        std::size_t maxBytes;
        std::string error;  // empty: read
        std::vector<u8> bytes;
    };
    // The limit is inclusive: five bytes pass at 5 and are refused at 4, and an empty file passes
    // at 0. /dev/zero never ends, so it has to be refused by its type, not by reading up to the
    // limit.
    const Case cases[] = {
        {"five", 5, "", kOld},
        {"link", 100, "", kOld},
        {"empty", 0, "", {}},
        {"five", 4, "larger than 4 bytes", {}},
        {"fifo", 100, "not a regular file", {}},
        {"folder", 100, "not a regular file", {}},
        {"/dev/zero", 100, "not a regular file", {}},
        {"missing", 100, "cannot open: No such file or directory", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A marker byte: a successful read must replace it, not append to it, so the empty file
        // has to leave no bytes at all.
        std::vector<u8> bytes = {0xEE};
        std::string error;
        const bool read = safe_file::ReadWholeFile(c.path, c.maxBytes, bytes, error);
        EXPECT_EQ(read, c.error.empty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(bytes, read ? c.bytes : std::vector<u8>{0xEE});  // untouched when refused
    }
}

TEST(SafeFileWrite, ReplacedWholeOrNotAtAll) {
    struct Case {
        const char* name;
        const char* path;
        std::function<void()> prepare;  // "file" holds kOld before
        std::string error;              // empty: written
        // Null where no file is left to read. A case that expects success must name one, since it
        // is also added to the expected names.
        const char* holder;             // where the bytes are looked for afterwards
    };
    const Case cases[] = {
        {"a new file", "file", [] { fs::remove("file"); }, "", "file"},
        {"an old file", "file", [] {}, "", "file"},
        {"through a link", "file",
         [] {
             // The old bytes move to "real" and "file" becomes a link to them, so a store through
             // the link has to show up under "real".
             fs::rename("file", "real");
             fs::create_symlink("real", "file");
         },
         "", "real"},
        {"read-only", "file", [] { fs::permissions("file", fs::perms::owner_read); }, "read-only", "file"},
        {"a folder", "file",
         [] {
             fs::remove("file");
             fs::create_directory("file");
         },
         "not a regular file", nullptr},
        {"in a missing folder", "nowhere/file", [] {}, "cannot open the folder: No such file or directory", "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WriteBinaryFile("file", kOld);
        c.prepare();
        // Taken after prepare, so that its links, folders and removals count as already there.
        std::set<std::string> names = Names();
        std::string error;
        EXPECT_EQ(safe_file::WriteWholeFile(c.path, kNew, error), c.error.empty());
        EXPECT_EQ(error, c.error);
        if (c.holder) {
            EXPECT_EQ(ReadBinaryFile(c.holder), c.error.empty() ? kNew : kOld);
        }
        // Adds a name only for the new file, whose folder was empty before: {} becomes {"file"}.
        // In the other written cases the holder is already in the set.
        if (c.error.empty()) names.insert(c.holder);
        EXPECT_EQ(Names(), names) << "nothing but the file itself may be new";
    }
}

}  // namespace

// What killed stores left beside a file goes at its next store: only regular files of the
// exact name of its temporary files, untouched for ten minutes (their times set back here).
TEST(SafeFileWrite, LeftoversOfTheSameFileGoAtItsNextStore) {
    ScratchDir dir;
    WriteBinaryFile("game.sav", kOld);
    const auto now = fs::file_time_type::clock::now();
    // The first three names fit the pattern, eight lower-case letters or digits before .tmp, and
    // ages of 11 and 9 minutes fall on either side of the limit. The next four each break the name
    // in one way: seven characters, capitals, a trailing ~, another file's name. The folder and
    // the fifo have fitting names and are old enough, so only their type spares them.
    const struct {
        const char* name;
        std::function<void(const char*)> make;
        std::chrono::seconds age;
        bool removed;
    } cases[] = {
        {"game.sav.k3x9a0qz.tmp", [](const char* n) { WriteBinaryFile(n, kNew); }, std::chrono::seconds(11 * 60), true},
        {"game.sav.00000000.tmp", [](const char* n) { WriteBinaryFile(n, {}); }, std::chrono::hours(24 * 30), true},
        {"game.sav.livewrit.tmp", [](const char* n) { WriteBinaryFile(n, kNew); }, std::chrono::seconds(9 * 60), false},
        {"game.sav.k3x9a0q.tmp", [](const char* n) { WriteBinaryFile(n, kNew); }, std::chrono::hours(1), false},
        {"game.sav.K3X9A0QZ.tmp", [](const char* n) { WriteBinaryFile(n, kNew); }, std::chrono::hours(1), false},
        {"game.sav.k3x9a0qz.tmp~", [](const char* n) { WriteBinaryFile(n, kNew); }, std::chrono::hours(1), false},
        {"other.sav.k3x9a0qz.tmp", [](const char* n) { WriteBinaryFile(n, kNew); }, std::chrono::hours(1), false},
        {"game.sav.folder00.tmp", [](const char* n) { fs::create_directory(n); }, std::chrono::hours(1), false},
        {"game.sav.fifo0000.tmp", [](const char* n) { ASSERT_EQ(mkfifo(n, 0644), 0); }, std::chrono::hours(1), false},
    };
    for (const auto& c : cases) {
        c.make(c.name);
        // Set after the entry is made, since writing a file would make its time current again.
        fs::last_write_time(c.name, now - c.age);
    }
    fs::create_symlink("game.sav", "game.sav.linkxxxx.tmp");  // a link, however old
    // The access time is left alone and the modification time goes back an hour.
    // fs::last_write_time would follow the link and age game.sav instead, hence the call with
    // AT_SYMLINK_NOFOLLOW.
    const timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "game.sav.linkxxxx.tmp", old, AT_SYMLINK_NOFOLLOW), 0);
    std::string error;
    ASSERT_TRUE(safe_file::WriteWholeFile("game.sav", kNew, error)) << error;
    for (const auto& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_symlink("game.sav.linkxxxx.tmp"));
    EXPECT_EQ(ReadBinaryFile("game.sav"), kNew);
}
