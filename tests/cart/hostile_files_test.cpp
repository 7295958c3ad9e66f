// Whatever the file system hands the loader and the battery file in place of a plain
// file, the run ends, the cartridge image and every other file keep their bytes, a save
// is replaced only by a whole one, and no temporary file is left.
//
// Each case runs in a child process, so that one that blocks (a FIFO opened for reading
// waits for a writer for ever) fails its case instead of hanging the suite.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using test::CartBuilder;
using test::LoadedMachine;
using test::ReadBinaryFile;
using test::ReadTextFile;
using test::ScratchDir;
using test::WriteBinaryFile;

constexpr std::size_t kRamBank = 8192;
constexpr auto kRunLimit = std::chrono::seconds(20);

// Two RAM banks; the program spins.
std::vector<u8> BatteryImage(u8 ramCode = 1) {
    CartBuilder cart;
    cart.Type(3).RamSizeCode(ramCode);
    cart.At(0x150).Label("spin").Jr(0x18, "spin");
    return cart.Build();
}

std::vector<u8> OldSave() {
    std::vector<u8> bytes(2 * kRamBank);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i * 11 + 3);
    return bytes;
}

// What the run leaves in every RAM bank, whatever it loaded.
std::vector<u8> RunRam(std::size_t banks = 2, u8 value = 0xA5) { return std::vector<u8>(banks * kRamBank, value); }

void MakeFifo(const std::string& path) {
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
}

void MakeSocket(const std::string& path) {
    fs::remove(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);  // the socket file stays
}

void MakeLink(const std::string& target, const std::string& path) {
    fs::remove(path);
    fs::create_symlink(target, path);
}

// The image and the save into a folder of their own, which then gets the given rights.
void MoveIntoFolder(const std::string& folder, mode_t rights) {
    fs::create_directory(folder);
    fs::rename("cart.gb", folder + "/cart.gb");
    fs::rename("cart.sav", folder + "/cart.sav");
    fs::permissions(folder, static_cast<fs::perms>(rights));
}

// Loads the image, fills every RAM bank, destroys the machine (which stores the RAM) and
// ends the process: 0 loaded, 1 refused.
[[noreturn]] void RunChild(const std::string& image, bool ordinaryUser, bool smallFiles) {
    if (ordinaryUser && !test::ActAsOrdinaryUser()) _exit(20);
    if (smallFiles) {
        // The file system is full just past bank 0: the store's write comes up short.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kRamBank + 100, kRamBank + 100};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(21);
    }
    bool loaded = false;
    {
        LoadedMachine machine(image);
        loaded = machine.Loaded();
        CMachine& m = machine.M();
        if (loaded) {
            std::fill(m.m_pMem + 0xA000, m.m_pMem + 0xC000, 0xA5);
            for (i32 bank = 1; bank < m.m_ramBankCount; ++bank)
                std::fill(m.m_ramBanks[bank], m.m_ramBanks[bank] + kRamBank, 0xA5);
        }
    }
    _exit(loaded ? 0 : 1);
}

// Runs the child and waits for it at most kRunLimit. The exit status, or -1 when it had
// to be killed.
int RunAndWait(const std::string& image, bool ordinaryUser, bool smallFiles) {
    const pid_t child = fork();
    if (child == 0) RunChild(image, ordinaryUser, smallFiles);
    if (child < 0) return -2;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// Every name under the current folder (links not followed), with the bytes of those that
// are regular files.
std::map<std::string, std::vector<u8>> Snapshot() {
    std::map<std::string, std::vector<u8>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
        const std::string name = entry.path().lexically_normal().string();
        files[name] = !entry.is_symlink() && entry.is_regular_file() ? ReadBinaryFile(name) : std::vector<u8>{};
    }
    return files;
}

// The folders that cases take rights from, open to their owner again so that a snapshot
// sees into them; their old permissions are returned.
std::map<std::string, fs::perms> OpenFolders() {
    std::map<std::string, fs::perms> old;
    for (const char* folder : {"ro", "wo"})
        if (fs::exists(folder)) {
            old[folder] = fs::status(folder).permissions();
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        }
    return old;
}

fs::file_type TypeOf(const std::string& path) { return fs::symlink_status(path).type(); }

// 0 for anything but a regular file (links followed).
ino_t RegularFileInode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_ino : 0;
}

enum class Save {
    Kept,    // the old save is there as it was: same file, same bytes
    Stored,  // the run's RAM replaced it (or was created), whole
    None,    // there is no battery file for this run
};

struct HostileCase {
    const char* name;
    std::function<void()> prepare = {};  // after cart.gb and the old cart.sav are written
    std::string image = "cart.gb";
    bool loads = true;
    std::string log = {};  // a part of debugout.txt; empty: not looked at
    Save save = Save::Stored;
    std::string saveFile = "cart.sav";  // where the save's bytes lie (the end of a link)
    bool ordinaryUser = false;          // run without root's file privileges
    bool smallFiles = false;            // a file cannot grow past bank 0
    mode_t mode = 0;                    // the save's permission bits afterwards, 0: not looked at
};

const std::string kOpened = "Opening cart.sav...OK";
const std::string kNotOpened = "Opening cart.sav...FAILED";
const std::string kNotStored = "\nOpeningcart.savFAILED";
const std::string kStoredLog = "RUNNING ROM CODE...\n\nOpeningcart.sav";  // nothing after it
const std::string kNotRegularImage = "Error loading cartridge\nNot a regular file\n";

std::string LongName(std::size_t length, const char* extension) {
    return std::string(length - std::strlen(extension), 'n') + extension;
}

const std::string k255Save = LongName(255, ".sav");  // the longest name a folder can hold
const std::string k254Image = LongName(254, ".gb");  // whose battery file is that one

const HostileCase kCases[] = {
    // ---- The image ----
    {.name = "image is a FIFO",
     .prepare = [] { MakeFifo("cart.gb"); },
     .loads = false,
     .log = kNotRegularImage,
     .save = Save::Kept},
    {.name = "image is a directory",
     .prepare =
         [] {
             fs::remove("cart.gb");
             fs::create_directory("cart.gb");
         },
     .loads = false,
     .log = kNotRegularImage,
     .save = Save::Kept},
    {.name = "image is a device",
     .prepare = [] { MakeLink("/dev/zero", "cart.gb"); },
     .loads = false,
     .log = kNotRegularImage,
     .save = Save::Kept},
    {.name = "image is a socket",
     .prepare = [] { MakeSocket("cart.gb"); },
     .loads = false,
     .log = kNotRegularImage,
     .save = Save::Kept},
    {.name = "image is a dangling link",
     .prepare = [] { MakeLink("nowhere.gb", "cart.gb"); },
     .loads = false,
     .log = "]\n2\nOpen FAILED\n",
     .save = Save::Kept},
    {.name = "image is a loop of links",
     .prepare = [] { MakeLink("cart.gb", "cart.gb"); },
     .loads = false,
     .log = "]\n40\nOpen FAILED\n",
     .save = Save::Kept},
    {.name = "image is unreadable",
     .prepare = [] { fs::permissions("cart.gb", fs::perms::none); },
     .loads = false,
     .log = "]\n13\nOpen FAILED\n",
     .save = Save::Kept,
     .ordinaryUser = true},

    // ---- The battery file ----
    {.name = "save is a FIFO",
     .prepare = [] { MakeFifo("cart.sav"); },
     .log = kNotOpened + "RUNNING ROM CODE...\n" + kNotStored,
     .save = Save::Kept},
    {.name = "save is a directory",
     .prepare =
         [] {
             fs::remove("cart.sav");
             fs::create_directory("cart.sav");
         },
     .log = kNotOpened + "RUNNING ROM CODE...\n" + kNotStored,
     .save = Save::Kept},
    {.name = "save is a device",
     .prepare = [] { MakeLink("/dev/null", "cart.sav"); },
     .log = kNotOpened + "RUNNING ROM CODE...\n" + kNotStored,
     .save = Save::Kept},
    {.name = "save is a socket",
     .prepare = [] { MakeSocket("cart.sav"); },
     .log = kNotOpened + "RUNNING ROM CODE...\n" + kNotStored,
     .save = Save::Kept},
    {.name = "save is a loop of links",
     .prepare = [] { MakeLink("cart.sav", "cart.sav"); },
     .log = kNotOpened + "RUNNING ROM CODE...\n" + kNotStored,
     .save = Save::Kept},
    {.name = "save is unreadable",
     .prepare = [] { fs::permissions("cart.sav", fs::perms::none); },
     .log = kNotOpened + "RUNNING ROM CODE...\n" + kNotStored,
     .save = Save::Kept,
     .ordinaryUser = true},
    {.name = "save is read-only, even for root",
     .prepare = [] { fs::permissions("cart.sav", static_cast<fs::perms>(0444)); },
     .log = kOpened + "RUNNING ROM CODE...\n" + kNotStored,
     .save = Save::Kept,
     .mode = 0444},
    {.name = "save is in a read-only folder",
     .prepare = [] { MoveIntoFolder("ro", 0555); },
     .image = "ro/cart.gb",
     .log = "Opening ro/cart.sav...OKRUNNING ROM CODE...\n\nOpeningro/cart.savFAILED",
     .save = Save::Kept,
     .saveFile = "ro/cart.sav",
     .ordinaryUser = true},
    {.name = "save is in a folder one may write but not list",
     .prepare = [] { MoveIntoFolder("wo", 0333); },
     .image = "wo/cart.gb",
     .log = "Opening wo/cart.sav...OKRUNNING ROM CODE...\n\nOpeningwo/cart.sav",
     .saveFile = "wo/cart.sav",
     .ordinaryUser = true},
    {.name = "file system full",
     .log = kOpened + "RUNNING ROM CODE...\n" + kNotStored,
     .save = Save::Kept,
     .smallFiles = true},
    {.name = "save keeps its permission bits",
     .prepare = [] { fs::permissions("cart.sav", static_cast<fs::perms>(0640)); },
     .log = kOpened + kStoredLog,
     .mode = 0640},
    {.name = "save is a link to the real one",
     .prepare =
         [] {
             fs::create_directory("saves");
             fs::rename("cart.sav", "saves/real.sav");
             MakeLink("saves/real.sav", "cart.sav");
         },
     .log = kOpened + kStoredLog,
     .saveFile = "saves/real.sav"},
    {.name = "save is a link to a save not made yet",
     .prepare =
         [] {
             fs::create_directory("saves");
             fs::remove("cart.sav");
             MakeLink(fs::absolute("saves/new.sav").string(), "cart.sav");
         },
     .log = kNotOpened + kStoredLog,
     .saveFile = "saves/new.sav"},
    {.name = "links at the old temporary name are not followed",
     .prepare =
         [] {
             WriteBinaryFile("victim", std::vector<u8>(100, 0x77));
             MakeLink("victim", "cart.sav.tmp");
         },
     .log = kOpened + kStoredLog},
    {.name = "save name of 255 bytes",
     .prepare =
         [] {
             fs::rename("cart.gb", k254Image);
             fs::rename("cart.sav", k255Save);
         },
     .image = k254Image,
     .log = "..OKRUNNING ROM CODE...\n\nOpening" + k255Save,
     .saveFile = k255Save},

    // ---- The image and the battery file are one file ----
    {.name = "image named .sav",
     .prepare = [] { fs::rename("cart.gb", "cart.sav"); },
     .image = "cart.sav",
     .log = "No battery file: cart.sav is the cartridge image\nRUNNING ROM CODE...\n",
     .save = Save::None},
    {.name = "save is a link to the image",
     .prepare = [] { MakeLink("cart.gb", "cart.sav"); },
     .log = "No battery file: cart.sav is the cartridge image\nRUNNING ROM CODE...\n",
     .save = Save::None},

    // ---- The log ----
    {.name = "log is a FIFO", .prepare = [] { MakeFifo("debugout.txt"); }},
    {.name = "log is a directory", .prepare = [] { fs::create_directory("debugout.txt"); }},
};

// Named in test output by its name only.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileFiles : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFiles, RunEndsAndNothingIsLost) {
    const HostileCase& c = GetParam();
    ScratchDir dir;
    WriteBinaryFile("cart.gb", BatteryImage());
    WriteBinaryFile("cart.sav", OldSave());
    if (c.prepare) c.prepare();
    const auto folderPermissions = OpenFolders();
    const auto before = Snapshot();
    for (const auto& [folder, permissions] : folderPermissions) fs::permissions(folder, permissions);
    const fs::file_type saveType = TypeOf("cart.sav");
    const ino_t saveInode = RegularFileInode(c.saveFile);

    const int status = RunAndWait(c.image, c.ordinaryUser, c.smallFiles);
    OpenFolders();

    ASSERT_NE(status, -1) << "the run did not end";
    ASSERT_TRUE(status == 0 || status == 1) << "child status " << status;
    EXPECT_EQ(status == 0, c.loads);
    if (!c.log.empty()) {
        const std::string log = ReadTextFile("debugout.txt");
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        if (c.save == Save::Stored) {
            EXPECT_FALSE(log.ends_with("FAILED")) << log;
        }
    }

    // Every file that was there keeps its bytes, but the save where it is stored; nothing
    // new is left but the log and a new save.
    const auto after = Snapshot();
    for (const auto& [name, bytes] : before) {
        if (c.save == Save::Stored && name == fs::path(c.saveFile).lexically_normal().string()) continue;
        ASSERT_TRUE(after.count(name)) << name << " is gone";
        EXPECT_EQ(after.at(name), bytes) << name << " changed";
    }
    for (const auto& [name, bytes] : after) {
        const bool expected = before.count(name) || name == "debugout.txt" ||
                              (c.save == Save::Stored && name == fs::path(c.saveFile).lexically_normal().string());
        EXPECT_TRUE(expected) << "left behind: " << name;
    }
    EXPECT_EQ(TypeOf("cart.sav"), saveType) << "cart.sav was replaced by something else";

    switch (c.save) {
        case Save::Stored:
            EXPECT_EQ(ReadBinaryFile(c.saveFile), RunRam());
            break;
        case Save::Kept:
            if (saveInode) {
                struct stat now;
                ASSERT_EQ(stat(c.saveFile.c_str(), &now), 0);
                EXPECT_EQ(now.st_ino, saveInode) << "the save was replaced";
            }
            break;
        case Save::None:
            break;
    }
    if (c.mode) {
        struct stat now;
        ASSERT_EQ(stat(c.saveFile.c_str(), &now), 0);
        EXPECT_EQ(now.st_mode & 07777, c.mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFiles, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// ---- Several instances of one cartridge ----

// Eight processes run one battery cartridge with 1 MB of RAM, each filling it with its own
// byte, and stop at once. Whoever stores last wins, but the save is always one run's RAM
// whole, and no temporary file stays.
TEST(ConcurrentStores, EachLeavesOneWholeRun) {
    ScratchDir dir;
    constexpr int kInstances = 8, kRounds = 5;
    constexpr u8 kRamCode = 4;  // 128 banks
    WriteBinaryFile("cart.gb", BatteryImage(kRamCode));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> children;
        for (int instance = 0; instance < kInstances; ++instance) {
            const pid_t child = fork();
            if (child == 0) {
                close(go[1]);
                bool filled = false;
                {
                    LoadedMachine machine("cart.gb");
                    CMachine& m = machine.M();
                    if (machine.Loaded() && m.m_ramBankCount == 128) {
                        const u8 value = static_cast<u8>(0x10 + instance);
                        std::fill(m.m_pMem + 0xA000, m.m_pMem + 0xC000, value);
                        for (i32 bank = 1; bank < 128; ++bank)
                            std::fill(m.m_ramBanks[bank], m.m_ramBanks[bank] + kRamBank, value);
                        filled = true;
                    }
                    char byte;
                    if (read(go[0], &byte, 1) != 0) _exit(3);  // all start storing when the pipe closes
                }
                _exit(filled ? 0 : 2);
            }
            ASSERT_GT(child, 0);
            children.push_back(child);
        }
        close(go[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // all loaded, waiting
        close(go[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }

        const std::vector<u8> save = ReadBinaryFile("cart.sav");
        ASSERT_EQ(save.size(), 128 * kRamBank);
        const u8 first = save[0];
        EXPECT_TRUE(first >= 0x10 && first < 0x10 + kInstances) << int{first};
        EXPECT_EQ(static_cast<std::size_t>(std::count(save.begin(), save.end(), first)), save.size()) << "a mixed save";
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) names.insert(entry.path().filename());
        EXPECT_EQ(names, (std::set<std::string>{"cart.gb", "cart.sav", "debugout.txt"}));
    }
}

}  // namespace
