// The window program and the headless tool over a settings file that is no usable file:
// each starts, runs a cartridge and ends as it should (the window by SIGTERM; a hang fails
// by the case's own time limit) and leaves the object exactly as it was. The window runs
// with the default settings and says so once on standard error; the headless tool reads no
// settings and says nothing of them.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_store.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kTimeLimit = 30s;  // far above a start, under sanitizers too
const std::string kValid = "[Display%20Settings]\nMagnification=3\nRefresh%20Rate=7\n";

// Everything about the object that a program could change.
std::string Snapshot(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return "absent";
    std::string shot;
    for (const auto number :
         {u64{info.st_mode}, u64{info.st_ino}, u64(info.st_size), u64(info.st_mtim.tv_sec), u64(info.st_mtim.tv_nsec)})
        shot.append(std::to_string(number)).append(" ");
    if (S_ISLNK(info.st_mode)) shot.append("-> ").append(fs::read_symlink(path).string());
    if (S_ISREG(info.st_mode))
        shot.append("bytes ").append(std::to_string(std::hash<std::string>()(test::ReadTextFile(path))));
    if (S_ISDIR(info.st_mode))
        for (const fs::directory_entry& entry : fs::directory_iterator(path)) shot.append(" ").append(entry.path());
    return shot;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

struct ProgramEnd {
    bool ran = false;    // the cartridge got going
    bool ended = false;  // within the time limit
    int status = -1;
    std::string err;
};

// The window program on the offscreen platform with the cartridge on its command line,
// in the current folder; SIGTERM once the cartridge runs.
ProgramEnd RunWindow(const std::string& cart, bool asOrdinaryUser) {
    ProgramEnd end;
    fs::remove("debugout.txt");
    const pid_t child = fork();
    if (child < 0) return end;
    if (child == 0) {
        freopen("window.stderr", "w", stderr);
        freopen("/dev/null", "w", stdout);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_RUNTIME_DIR", fs::current_path().c_str(), 1);
        setenv("XDG_DATA_HOME", fs::current_path().c_str(), 1);
        setenv("LSAN_OPTIONS", "suppressions=" BRISKLET_SOURCE_DIR "/tests/desktop/lsan.supp", 1);
        setenv("TSAN_OPTIONS",
               "ignore_noninstrumented_modules=1 suppressions=" BRISKLET_SOURCE_DIR "/tests/app/tsan.supp", 1);
        if (asOrdinaryUser && !test::ActAsOrdinaryUser()) _exit(126);
        execl(BRISKLET_WINDOW_PATH, BRISKLET_WINDOW_PATH, cart.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    int status = 0;
    bool gone = false;
    while (!end.ran && std::chrono::steady_clock::now() < deadline && !gone) {
        end.ran = test::ReadTextFile("debugout.txt").find("RUNNING ROM CODE") != std::string::npos;
        gone = waitpid(child, &status, WNOHANG) == child;
        if (!end.ran) std::this_thread::sleep_for(20ms);
    }
    if (!gone) kill(child, SIGTERM);
    while (!gone && std::chrono::steady_clock::now() < deadline) {
        gone = waitpid(child, &status, WNOHANG) == child;
        if (!gone) std::this_thread::sleep_for(20ms);
    }
    if (!gone) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    end.ended = gone;
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    end.err = test::ReadTextFile("window.stderr");
    return end;
}

// Makes the object at the settings file's name, in the test's own folder; false with the
// reason when this system does not let it be made.
using Maker = std::function<bool(const std::string& conf, std::string& skip)>;

bool RegularFile(const std::string& conf, const std::string& text, mode_t mode) {
    test::WriteBinaryFile(conf, std::vector<u8>(text.begin(), text.end()));
    return chmod(conf.c_str(), mode) == 0;
}

TEST(HostileSettings, TheWindowRunsWithTheDefaultsAndNeitherProgramTouchesTheObject) {
    test::ScratchDir dir;
    const std::string folder = dir.File("config/Corvale");
    fs::create_directories(folder);
    const std::string conf = folder + "/brisklet.conf";
    const std::string cart = dir.File("spin.gb");
    test::CartBuilder spin;
    spin.At(0x150).Label("spin").Jr(0x18, "spin");
    spin.WriteTo(cart);
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);

    std::string large = kValid;
    while (large.size() < (2u << 20)) large += "Padding=0123456789012345678901234567890123456789\n";
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) >> 3);
    std::string utf16 = "\xFF\xFE";
    for (const char c : kValid) utf16 += std::string{c, '\0'};

    struct Case {
        const char* name;
        Maker make;
        const char* said;
        bool asOrdinaryUser = false;
    };
    const Case cases[] = {
        {"FIFO", [](const std::string& c, std::string&) { return mkfifo(c.c_str(), 0644) == 0; }, "not a regular file"},
        {"link to a device node",
         [&](const std::string& c, std::string& skip) {
             const std::string node = dir.File("null-node");
             if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                 skip = std::string("mknod refused: ") + std::strerror(errno);
                 return false;
             }
             return symlink(node.c_str(), c.c_str()) == 0;
         },
         "not a regular file"},
        {"directory", [](const std::string& c, std::string&) { return mkdir(c.c_str(), 0755) == 0; },
         "not a regular file"},
        {"socket",
         [](const std::string& c, std::string&) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             c.copy(address.sun_path, sizeof address.sun_path - 1);
             const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
             close(fd);
             return bound;
         },
         "not a regular file"},
        {"dangling link",
         [&](const std::string& c, std::string&) { return symlink(dir.File("nothing").c_str(), c.c_str()) == 0; },
         "a link to nothing"},
        {"looping link", [](const std::string& c, std::string&) { return symlink(c.c_str(), c.c_str()) == 0; },
         "a loop of links"},
        {"unreadable", [](const std::string& c, std::string&) { return RegularFile(c, kValid, 0); },
         "cannot open: Permission denied", true},
        {"read-only", [](const std::string& c, std::string&) { return RegularFile(c, kValid, 0444); }, "read-only"},
        {"2 MB", [&](const std::string& c, std::string&) { return RegularFile(c, large, 0644); },
         "larger than 1048576 bytes"},
        {"garbage", [&](const std::string& c, std::string&) { return RegularFile(c, garbage, 0644); },
         "not a settings file"},
        {"UTF-16", [&](const std::string& c, std::string&) { return RegularFile(c, utf16, 0644); },
         "not a settings file: line 1 is not UTF-8 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string skip;
        if (!c.make(conf, skip)) {
            ASSERT_FALSE(skip.empty()) << "cannot make the object: " << std::strerror(errno);
            std::printf("[ SKIPPED  ] the row \"%s\": %s\n", c.name, skip.c_str());
            continue;
        }
        const std::string before = Snapshot(conf);
        const std::string said = "settings file " + conf + ": " + c.said;

        const ProgramEnd window = RunWindow(cart, c.asOrdinaryUser);
        EXPECT_TRUE(window.ran) << window.err;
        EXPECT_TRUE(window.ended);
        EXPECT_EQ(window.status, 0) << window.err;
        EXPECT_EQ(Count(window.err, said), 1u) << window.err;
        EXPECT_EQ(Count(window.err, "\n"), 2u) << window.err;  // and the ending: no warning of a failed store
        EXPECT_EQ(Snapshot(conf), before);

        // The headless tool reads no settings at all: it says nothing of the object.
        const test::ToolResult headless = test::RunHeadless({"--frames", "30", cart}, c.asOrdinaryUser);
        EXPECT_EQ(headless.exitCode, 0) << headless.err;
        EXPECT_EQ(Count(headless.err, "settings file"), 0u) << headless.err;
        EXPECT_EQ(Snapshot(conf), before);

        chmod(conf.c_str(), 0644);
        fs::remove_all(conf);
    }
}

}  // namespace
