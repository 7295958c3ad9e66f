// Machine states in the window: File > Save State and Load State in four slots per
// cartridge, their files' names and folder, states refused whatever they hold, folders that
// cannot be made or written; rewind while R is held over bank switches and battery writes;
// input recordings that the headless tool replays to the same machine state. Everything
// runs with the machine on its own thread, so the thread sanitizer sees that the
// user-interface thread never touches the machine's memory.
#include <sys/resource.h>
#include <sys/stat.h>

#include <QStandardPaths>
#include <csignal>
#include <future>
#include <memory>
#include <random>
#include <set>

#include "app/controls/state_controls.h"
#include "base/sha1.h"
#include "session/joypad_events.h"
#include "session/machine_state.h"
#include "tests/app/shell_support.h"

namespace {

using shell::MainWindow;
using shell::WaitUntil;
using shell::WindowKey;
namespace fs = std::filesystem;

// MBC1 with battery RAM and four ROM banks, each with its number at 0x4000. At every
// vertical blank it counts in battery RAM (0xA000), maps ROM bank count & 3 and copies the
// byte at 0x4000 to 0xC000, scrolls the background across by the count and down by the
// direction keys held, so the picture and the memory tell every frame and every input
// apart.
test::CartBuilder FrameCart(const std::string& title = "STATEWIN") {
    test::CartBuilder cart;
    cart.Title(title).Type(3).RomSizeCode(1).RamSizeCode(1);
    for (int bank = 1; bank < 4; ++bank) cart.At(0x4000, bank).Byte(static_cast<u8>(bank));
    cart.At(0x0040).Abs(0xC3, "vblank");  // JP vblank
    cart.At(0x0150)
        .Op16(0x21, 0x8000)   // LD HL,0x8000: tile 0, a pattern
        .Bytes({0x06, 0x10})  // LD B,16
        .Label("tile")
        .Bytes({0x7D, 0xEE, 0x5A, 0x22, 0x05})  // LD A,L; XOR 0x5A; LD (HL+),A; DEC B
        .Jr(0x20, "tile")                       // JR NZ,tile
        .Bytes({0x3E, 0x91, 0xE0, 0x40})        // LCDC 0x91: display, tiles at 0x8000, background
        .Bytes({0x3E, 0x01, 0xE0, 0xFF})        // IE: vertical blank
        .Label("idle")
        .Bytes({0x76})  // HALT
        .Jr(0x18, "idle");
    cart.At(0x0200)
        .Label("vblank")
        .Op16(0xFA, 0xA000)                           // LD A,(0xA000)
        .Bytes({0x3C})                                // INC A
        .Op16(0xEA, 0xA000)                           // LD (0xA000),A: a battery write
        .Bytes({0xE0, 0x43})                          // LDH (SCX),A
        .Bytes({0xE6, 0x03})                          // AND 3
        .Op16(0xEA, 0x2000)                           // LD (0x2000),A: a bank switch
        .Op16(0xFA, 0x4000)                           // LD A,(0x4000)
        .Op16(0xEA, 0xC000)                           // LD (0xC000),A
        .Bytes({0x3E, 0x20, 0xE0, 0x00, 0xF0, 0x00})  // P1: the direction keys
        .Bytes({0x2F, 0xE6, 0x0F, 0x47})              // CPL; AND 0x0F; LD B,A
        .Bytes({0xF0, 0x42, 0x80, 0xE0, 0x42})        // SCY += B
        .Bytes({0xD9});                               // RETI
    return cart;
}

// Where things are in a state file (docs/state_format.md).
constexpr std::size_t kStateJoypad = 65;
constexpr std::size_t kStateTimerCountdown = 53;
constexpr std::size_t kStateMemory = 1158;  // 0x8000 and up
constexpr std::size_t kStateFrame = 33926;  // the frame buffer
u8 MemoryIn(const std::vector<u8>& state, u16 address) { return state.at(kStateMemory + (address - 0x8000u)); }
std::vector<u8> FrameIn(const std::vector<u8>& state) {
    return {state.begin() + kStateFrame, state.begin() + kStateFrame + kFrameBytes};
}

std::vector<u8> ShownFrame(CMainDlg& window) {
    std::vector<u8> frame(kFrameBytes);
    window.m_screen.CopyShownFrame(frame.data());
    return frame;
}

class StateTest : public shell::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_data = m_dir.File("data");
        setenv("XDG_DATA_HOME", m_data.c_str(), 1);
        FrameCart().WriteTo("frames.gb");
        FrameCart("OTHERCART").WriteTo("other.gb");
        m_window.Show();
    }

    static std::string Log() { return test::ReadTextFile("debugout.txt"); }
    static bool WaitForLog(const std::string& text) {
        return WaitUntil([&] { return Log().find(text) != std::string::npos; }, 10000);
    }
    // Lines of the log that hold text.
    static int LogLines(const std::string& text) {
        const std::string log = Log();
        int count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }
    std::string StatesFolder() const {
        return m_data + "/Corvale/" + QCoreApplication::applicationName().toStdString() + "/states";
    }
    // The file of a slot: the SHA-1 of the image and the slot.
    std::string SlotFile(const std::string& image, int slot) const {
        const std::vector<u8> bytes = test::ReadBinaryFile(image);
        return StatesFolder() + "/" + Sha1Hex(Sha1(bytes.data(), bytes.size())) + "-" + std::to_string(slot) + ".state";
    }

    // The machine's state at its next frame end (at once while it is held paused).
    std::vector<u8> StateNow() {
        auto taken = std::make_shared<std::promise<std::vector<u8>>>();
        std::future<std::vector<u8>> state = taken->get_future();
        m_window->m_pacer.Post([taken](CMachine& machine) { taken->set_value(SaveState(machine)); });
        EXPECT_TRUE(WaitUntil([&] { return state.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return state.valid() ? state.get() : std::vector<u8>{};
    }
    void PauseAndHold() {
        WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_P);
        WindowKey(m_window->windowHandle(), QEvent::KeyRelease, Qt::Key_P);
        ASSERT_TRUE(WaitUntil([&] { return m_window->m_pacer.HeldPaused(); }));
    }
    // N, frames times, each frame ended and held.
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) {
            const u64 ended = m_window->m_pacer.FramesEnded();
            WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_N);
            WindowKey(m_window->windowHandle(), QEvent::KeyRelease, Qt::Key_N);
            ASSERT_TRUE(WaitUntil(
                [&] { return m_window->m_pacer.FramesEnded() == ended + 1 && m_window->m_pacer.HeldPaused(); }));
        }
    }
    void WaitFrames(u64 frames) {
        const u64 start = m_window->m_screen.PresentedFrames();
        ASSERT_TRUE(WaitUntil([&] { return m_window->m_screen.PresentedFrames() >= start + frames; }));
    }
    void Key(int key, bool down) {
        WindowKey(m_window->windowHandle(), down ? QEvent::KeyPress : QEvent::KeyRelease, key);
    }
    void Command(int id) { m_window.Command(id); }

    std::string m_data;
    MainWindow m_window;
};

// ---- Slots ----

// Each slot has its file, named by the image's SHA-1 and the slot, in the data folder made
// when it is first needed; saving writes the whole state and nothing beside it; F6 goes
// round the four slots, and the menu shows the one chosen.
TEST_F(StateTest, SlotsNamesAndTheAtomicWrite) {
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("frames.gb")));
    ASSERT_FALSE(fs::exists(m_data));
    ASSERT_NO_FATAL_FAILURE(PauseAndHold());

    const auto slotItem = [&](int slot) {
        return shell::MenuAction(m_window->m_pMenuBar, QStringLiteral("&Emulation"), QStringLiteral("State Slo&t"))
            ->menu()
            ->actions()
            .at(slot - 1);
    };
    int saves = 0;
    for (const int slot : {1, 2, 3, 4, 1}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(m_window->m_stateControls.Slot(), slot);
        EXPECT_TRUE(slotItem(slot)->isChecked());
        const std::vector<u8> state = StateNow();
        WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_F5);
        WindowKey(m_window->windowHandle(), QEvent::KeyRelease, Qt::Key_F5);
        const std::string file = SlotFile("frames.gb", slot);
        ++saves;
        ASSERT_TRUE(WaitUntil([&] { return LogLines("State saved to slot ") == saves; }));
        EXPECT_NE(Log().rfind("State saved to slot " + std::to_string(slot) + ": " + file + "\n"), std::string::npos);
        EXPECT_EQ(test::ReadBinaryFile(file), state);
        Step(1);
        WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_F6);  // the next slot
        WindowKey(m_window->windowHandle(), QEvent::KeyRelease, Qt::Key_F6);
    }
    // Slot 1 saved twice: replaced whole, no temporary file left.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(StatesFolder())) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{SlotFile("frames.gb", 1), SlotFile("frames.gb", 2),
                                               SlotFile("frames.gb", 3), SlotFile("frames.gb", 4)}));

    // The menu's slot items choose too.
    slotItem(3)->trigger();
    EXPECT_EQ(m_window->m_stateControls.Slot(), 3);
    EXPECT_TRUE(slotItem(3)->isChecked());
    EXPECT_FALSE(slotItem(1)->isChecked());
}

// Loaded while paused, the machine is exactly the state, its picture on the screen, and it
// runs on from there as it did; the buttons held now replace the state's.
TEST_F(StateTest, SaveAndLoadWhilePaused) {
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("frames.gb")));
    ASSERT_NO_FATAL_FAILURE(PauseAndHold());
    const std::vector<u8> saved = StateNow();
    Command(ID_EMULATION_SAVE_STATE);
    ASSERT_TRUE(WaitForLog("State saved to slot 1"));
    ASSERT_NO_FATAL_FAILURE(Step(5));
    const std::vector<u8> later = StateNow();
    ASSERT_NE(MemoryIn(later, 0xA000), MemoryIn(saved, 0xA000));

    WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_F7);
    WindowKey(m_window->windowHandle(), QEvent::KeyRelease, Qt::Key_F7);
    ASSERT_TRUE(WaitForLog("State loaded from slot 1: " + SlotFile("frames.gb", 1) + "\n"));
    EXPECT_EQ(StateNow(), saved);
    EXPECT_TRUE(WaitUntil([&] { return ShownFrame(*m_window) == FrameIn(saved); }));
    ASSERT_NO_FATAL_FAILURE(Step(5));
    EXPECT_EQ(StateNow(), later);

    // A button held while the state goes back in stays held: Up, pressed while the game ran.
    WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_P);  // P again: the game goes on
    WindowKey(m_window->windowHandle(), QEvent::KeyRelease, Qt::Key_P);
    ASSERT_TRUE(WaitUntil([&] { return !m_window->m_pacer.HeldPaused(); }));
    m_window.HoldButtons(0xFB);
    ASSERT_NO_FATAL_FAILURE(PauseAndHold());
    Command(ID_EMULATION_LOAD_STATE);
    ASSERT_TRUE(WaitUntil([&] { return LogLines("State loaded from slot 1") == 2; }));
    std::vector<u8> expected = saved;
    expected[kStateJoypad] = 0xFB;
    EXPECT_EQ(StateNow(), test::Resealed(expected));
    EXPECT_EQ(m_window.Joypad(), 0xFB);
}

// While the game runs: the load lands between two frames and the game goes on from the
// state, its count in battery RAM back where it was.
TEST_F(StateTest, SaveAndLoadWhileRunning) {
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("frames.gb")));
    Command(ID_EMULATION_SAVE_STATE);
    ASSERT_TRUE(WaitForLog("State saved to slot 1"));
    const u8 savedCount = MemoryIn(test::ReadBinaryFile(SlotFile("frames.gb", 1)), 0xA000);
    ASSERT_NO_FATAL_FAILURE(WaitFrames(20));
    const u8 before = MemoryIn(StateNow(), 0xA000);
    Command(ID_EMULATION_LOAD_STATE);
    ASSERT_TRUE(WaitForLog("State loaded from slot 1"));
    const u8 after = MemoryIn(StateNow(), 0xA000);
    EXPECT_LE(static_cast<u8>(after - savedCount), 2);  // served at the load's frame end or the next
    EXPECT_GT(static_cast<u8>(before - savedCount), 10);
    EXPECT_TRUE(m_window->IsRunning());
}

// Nothing is saved or loaded while no cartridge runs; the slot is chosen all the same.
TEST_F(StateTest, NothingWithoutACartridge) {
    Command(ID_EMULATION_SAVE_STATE);
    Command(ID_EMULATION_LOAD_STATE);
    Command(ID_EMULATION_RECORD_INPUT);
    Command(ID_EMULATION_STOP_RECORDING);
    Command(ID_EMULATION_NEXT_SLOT);
    EXPECT_EQ(m_window->m_stateControls.Slot(), 2);
    EXPECT_FALSE(m_window->m_stateControls.Recording());
    QTest::qWait(50);
    EXPECT_FALSE(fs::exists(m_data));
    EXPECT_FALSE(fs::exists("debugout.txt"));
}

// Whatever a slot's file holds that is no state of this cartridge, the load says why in one
// line and changes nothing: not the machine, not the screen; and the reader never waits
// on a FIFO. The battery file then holds the game's own RAM.
TEST_F(StateTest, RefusedStatesChangeNothing) {
    // A state of another cartridge, from that cartridge's own slot.
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("other.gb")));
    Command(ID_EMULATION_SAVE_STATE);
    ASSERT_TRUE(WaitForLog("State saved to slot 1"));
    const std::vector<u8> otherState = test::ReadBinaryFile(SlotFile("other.gb", 1));
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("frames.gb")));
    ASSERT_NO_FATAL_FAILURE(PauseAndHold());
    Command(ID_EMULATION_SAVE_STATE);
    ASSERT_TRUE(WaitForLog("State saved to slot 1"));
    const std::vector<u8> good = test::ReadBinaryFile(SlotFile("frames.gb", 1));
    ASSERT_NO_FATAL_FAILURE(Step(3));

    std::mt19937 random(9);
    std::vector<u8> noise(70000);
    for (u8& byte : noise) byte = static_cast<u8>(random());
    std::vector<u8> badVersion = good;
    badVersion[8] = 4;
    std::vector<u8> damaged = good;
    damaged[kStateMemory + 0x4000] ^= 1;  // a byte of work RAM
    std::vector<u8> badField = good;
    badField[kStateTimerCountdown] = 0;  // 1 to 64, its low byte
    badField = test::Resealed(badField);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const auto bytes = [](std::vector<u8> content) {
        return [content](const std::string& path) { test::WriteBinaryFile(path, content); };
    };
    const Case cases[] = {
        {"another cartridge's", bytes(otherState), "the state belongs to another cartridge"},
        {"empty", bytes({}), "the file is empty"},
        {"a few bytes", bytes({'B', 'R', 'K'}), "the state is truncated (3 bytes)"},
        {"half a state", bytes({good.begin(), good.begin() + static_cast<long>(good.size() / 2)}),
         "the state is truncated"},
        {"a state and more", bytes([&] {
             std::vector<u8> longer = good;
             longer.push_back(0);
             return longer;
         }()),
         "bytes long, not"},
        {"another version", bytes(badVersion), "state version 4 is not supported"},
        {"a damaged one", bytes(damaged), "the state is damaged (its checksum does not match)"},
        {"an impossible field", bytes(badField), "the state holds an impossible timer countdown"},
        {"random bytes", bytes(noise), "not a Brisklet machine state"},
        {"larger than any state", bytes(std::vector<u8>(kMaxStateBytes + 1, 'B')), "larger than"},
        {"a directory", [](const std::string& path) { fs::create_directory(path); }, "not a regular file"},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
    };
    const std::string file = SlotFile("frames.gb", 1);
    const std::vector<u8> before = StateNow();
    const std::vector<u8> shown = ShownFrame(*m_window);
    int refusals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        c.make(file);
        Command(ID_EMULATION_LOAD_STATE);
        ++refusals;
        ASSERT_TRUE(WaitUntil([&] { return LogLines("State not loaded from slot 1: ") == refusals; }));
        const std::string log = Log();
        const std::size_t start = log.rfind("State not loaded from slot 1: ");
        const std::string line = log.substr(start, log.find('\n', start) - start);
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_EQ(StateNow(), before);
        EXPECT_EQ(ShownFrame(*m_window), shown);
    }
    // An empty slot says so.
    fs::remove_all(file);
    Command(ID_EMULATION_LOAD_STATE);
    ASSERT_TRUE(WaitForLog("State slot 1 is empty: no " + file + "\n"));
    EXPECT_EQ(StateNow(), before);
    EXPECT_EQ(LogLines("State loaded"), 0);

    Command(ID_FILE_CLOSE);
    const std::vector<u8> battery = Save("frames.sav");
    ASSERT_EQ(battery.size(), 2 * shell::kRamBankBytes);
    EXPECT_EQ(battery[0], MemoryIn(before, 0xA000));
}

// A folder that cannot be made or written, and a disk that is full: the save says why in
// one line, leaves no file behind and the slot's previous state as it was; the game runs
// on.
TEST_F(StateTest, FoldersThatCannotBeWritten) {
    ASSERT_TRUE(test::ActAsOrdinaryUser());
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("frames.gb")));
    Command(ID_EMULATION_SAVE_STATE);
    ASSERT_TRUE(WaitForLog("State saved to slot 1"));
    const std::string file = SlotFile("frames.gb", 1);
    const std::vector<u8> previous = test::ReadBinaryFile(file);

    struct Case {
        const char* name;
        std::string dataHome;  // XDG_DATA_HOME
        std::function<void()> before, after;
        std::string reason;
    };
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    const Case cases[] = {
        {"the data folder under a regular file", m_dir.File("frames.gb") + "/data", {}, {}, "cannot make the folder"},
        {"a read-only home", m_dir.File("home/data"),
         [&] {
             fs::create_directories(m_dir.File("home"));
             fs::permissions(m_dir.File("home"), fs::perms::owner_read | fs::perms::owner_exec);
         },
         [&] { fs::permissions(m_dir.File("home"), fs::perms::owner_all); }, "Permission denied"},
        {"a read-only states folder", m_data,
         [&] { fs::permissions(StatesFolder(), fs::perms::owner_read | fs::perms::owner_exec); },
         [&] { fs::permissions(StatesFolder(), fs::perms::owner_all); }, "cannot write " + file},
        {"a read-only state", m_data, [&] { fs::permissions(file, fs::perms::owner_read); },
         [&] { fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write); }, "cannot write " + file},
        {"a full disk", m_data,
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit small{20000, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &unlimited); }, "cannot write " + file},
    };
    int refusals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
        if (c.before) c.before();
        Command(ID_EMULATION_SAVE_STATE);
        ++refusals;
        ASSERT_TRUE(WaitUntil([&] { return LogLines("State not saved to slot 1: ") == refusals; }));
        if (c.after) c.after();
        EXPECT_NE(Log().find(std::string("State not saved to slot 1: ")), std::string::npos);
        EXPECT_NE(Log().rfind(c.reason), std::string::npos) << Log();
        EXPECT_EQ(test::ReadBinaryFile(file), previous);
        EXPECT_EQ(std::distance(fs::directory_iterator(StatesFolder()), fs::directory_iterator()), 1);
        EXPECT_FALSE(fs::exists(m_dir.File("home/data")));
    }
    setenv("XDG_DATA_HOME", m_data.c_str(), 1);
    const u8 count = MemoryIn(StateNow(), 0xA000);
    ASSERT_NO_FATAL_FAILURE(WaitFrames(3));
    EXPECT_NE(MemoryIn(StateNow(), 0xA000), count);  // still running
    Command(ID_EMULATION_LOAD_STATE);
    EXPECT_TRUE(WaitForLog("State loaded from slot 1"));
}

// ---- Rewind ----

// R held steps back one frame for every frame end (here one N each, paused), through bank
// switches and battery writes, to exactly the states the machine went through; let go, the
// game runs the same frames again, and the battery file holds the RAM of where it stands.
TEST_F(StateTest, RewindOverBankSwitchesAndBatteryWrites) {
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("frames.gb")));
    ASSERT_NO_FATAL_FAILURE(PauseAndHold());
    std::vector<std::vector<u8>> states{StateNow()};
    for (int frame = 1; frame <= 10; ++frame) {
        ASSERT_NO_FATAL_FAILURE(Step(1));
        states.push_back(StateNow());
    }
    std::set<u8> banks;
    for (const std::vector<u8>& state : states) banks.insert(MemoryIn(state, 0xC000));
    EXPECT_GE(banks.size(), 3u);  // the banks were mapped by turns
    EXPECT_EQ(static_cast<u8>(MemoryIn(states[10], 0xA000) - MemoryIn(states[0], 0xA000)), 10);

    Key(Qt::Key_R, true);
    // The frame that runs first is not kept; each step after it puts back the frame before.
    for (int frame = 10; frame >= 0; --frame) {
        SCOPED_TRACE(frame);
        ASSERT_NO_FATAL_FAILURE(Step(1));
        EXPECT_EQ(StateNow(), states[frame]);
        EXPECT_TRUE(WaitUntil([&] { return ShownFrame(*m_window) == FrameIn(states[frame]); }));
    }
    Key(Qt::Key_R, false);
    // A press within kRepeatGrace would be R's auto-repeat: the rewind lasts that long.
    ASSERT_TRUE(WaitUntil([&] { return !m_window->m_stateControls.Rewind().Rewinding(); }));
    for (int frame = 1; frame <= 10; ++frame) {
        ASSERT_NO_FATAL_FAILURE(Step(1));
        EXPECT_EQ(StateNow(), states[frame]) << frame;
    }
    // Back once more, then the game stops there.
    Key(Qt::Key_R, true);
    ASSERT_NO_FATAL_FAILURE(Step(6));
    Key(Qt::Key_R, false);
    EXPECT_EQ(StateNow(), states[5]);
    Command(ID_FILE_CLOSE);
    EXPECT_EQ(Save("frames.sav").at(0), MemoryIn(states[5], 0xA000));
}

// R is the program's own key: consumed, with Ctrl or Shift too; nothing happens to the
// window's other keys while it is held, and the keys going to another window let it go.
TEST_F(StateTest, RewindKeyIsConsumed) {
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("frames.gb")));
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ControlModifier},
                                                  Qt::KeyboardModifiers{Qt::ShiftModifier}}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_R, modifiers);
        EXPECT_TRUE(theApp.ProcessMessageFilter(m_window->m_pScreenWidget, &press));
        EXPECT_TRUE(m_window->m_stateControls.Rewind().Held());
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_R, modifiers);
        EXPECT_TRUE(theApp.ProcessMessageFilter(m_window->m_pScreenWidget, &release));
        EXPECT_FALSE(m_window->m_stateControls.Rewind().Held());
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_R, {});
    theApp.ProcessMessageFilter(m_window->m_pScreenWidget, &press);
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    EXPECT_TRUE(WaitUntil([&] { return !m_window->m_stateControls.Rewind().Held(); }));
}

// ---- Input recordings ----

// The recorded play, at every speed and with fast-forward, replayed by the headless tool
// with the command the events file names ends in the very state, picture included, the
// window stood in when the recording stopped.
TEST_F(StateTest, RecordingReplaysHeadlessToTheSameState) {
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("frames.gb")));
    QString suggested;
    m_window->m_stateControls.m_chooseRecording = [&](const QString& name) {
        suggested = name;
        return QString::fromStdString(m_dir.File("play.txt"));
    };
    Command(ID_EMULATION_RECORD_INPUT);
    EXPECT_EQ(suggested.toStdString(), m_dir.File("frames-input.txt"));
    ASSERT_TRUE(
        WaitForLog("Recording input to " + m_dir.File("play.txt") + ", from the state in " + m_dir.File("play.state")));
    EXPECT_TRUE(m_window->m_stateControls.Recording());

    const auto hold = [&](int key, u64 frames) {
        Key(key, true);
        WaitFrames(frames);
        Key(key, false);
        WaitFrames(2);
    };
    hold(Qt::Key_Down, 5);
    hold(Qt::Key_Space, 3);
    // Neither rewind nor a load while recording.
    Key(Qt::Key_R, true);
    EXPECT_FALSE(m_window->m_stateControls.Rewind().Held());
    Key(Qt::Key_R, false);
    Command(ID_EMULATION_LOAD_STATE);
    EXPECT_TRUE(WaitForLog("State not loaded from slot 1: an input recording runs"));
    // Unlimited and fast-forward show every frame while recording.
    Command(ID_EMULATION_SPEED_UNLIMITED);
    Key(Qt::Key_Up, true);
    WaitFrames(300);
    EXPECT_EQ(m_window.RefreshRate(), 0u);
    Key(Qt::Key_Up, false);
    Command(ID_EMULATION_SPEED_NORMAL);
    hold(Qt::Key_Left, 4);
    Key(Qt::Key_Backspace, true);
    Key(Qt::Key_Right, true);
    WaitFrames(200);
    EXPECT_EQ(m_window.RefreshRate(), 0u);
    Key(Qt::Key_Right, false);
    Key(Qt::Key_Backspace, false);
    WaitFrames(3);
    ASSERT_NO_FATAL_FAILURE(PauseAndHold());
    Command(ID_EMULATION_STOP_RECORDING);
    ASSERT_TRUE(WaitForLog("Recording stopped after "));
    EXPECT_FALSE(m_window->m_stateControls.Recording());
    const std::vector<u8> window = StateNow();
    const std::vector<u8> shown = ShownFrame(*m_window);
    EXPECT_EQ(shown, FrameIn(window));

    // The events file: the frames in a comment, the replay's command, events in order.
    const std::string text = test::ReadTextFile(m_dir.File("play.txt"));
    const std::size_t at = text.find("# frames: ");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string frames = text.substr(at + 10, text.find('\n', at) - at - 10);
    EXPECT_NE(text.find("# replay: brisklet-headless --refresh 0 --load-state '" + m_dir.File("play.state") +
                        "' --joypad-file '" + m_dir.File("play.txt") + "' --frames " + frames + " '" +
                        m_dir.File("frames.gb") + "'\n"),
              std::string::npos)
        << text;
    EXPECT_NE(Log().find("Recording stopped after " + frames + " frames: " + m_dir.File("play.txt")),
              std::string::npos);
    std::vector<JoypadEvent> events;
    std::string error;
    ASSERT_TRUE(ParseJoypadEvents(text, events, error)) << error;
    ASSERT_GE(events.size(), 9u);  // the start, and each key down and up
    EXPECT_EQ(events.front(), (JoypadEvent{0, 0xFF}));
    EXPECT_EQ(events.back().buttons, 0xFF);
    EXPECT_TRUE(std::is_sorted(events.begin(), events.end(),
                               [](const JoypadEvent& a, const JoypadEvent& b) { return a.frame < b.frame; }));
    EXPECT_LE(events.back().frame, std::stoull(frames));
    EXPECT_GT(std::stoull(frames), 500u);

    // The replay, on a copy of the image in a folder of its own (it writes its own log and
    // battery file), with its sound made as the window made it, so that the whole state,
    // the sound unit's included, is the window's.
    fs::create_directory(m_dir.File("replay"));
    fs::copy_file("frames.gb", m_dir.File("replay/frames.gb"));
    fs::current_path(m_dir.File("replay"));
    const test::ToolResult replay = test::RunHeadless(
        {"--refresh", "0", "--load-state", m_dir.File("play.state"), "--joypad-file", m_dir.File("play.txt"),
         "--frames", frames, "--save-state", frames + ":" + m_dir.File("replay/end.state"), "--wav",
         m_dir.File("replay/sound.wav"), m_dir.File("replay/frames.gb")});
    fs::current_path(m_dir.Path());
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    EXPECT_EQ(test::ReadBinaryFile(m_dir.File("replay/end.state")), window);
}

// The run ending ends the recording with it: its events file holds every frame so far.
// Recordings whose files cannot be written do not start and leave nothing behind, and the
// buttons reach the machine at once again.
TEST_F(StateTest, RecordingEndsWithTheRunAndUnwritableOnesDoNotStart) {
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("frames.gb")));
    std::string chosen = m_dir.File("run.state");  // either file's name names the recording
    m_window->m_stateControls.m_chooseRecording = [&](const QString&) { return QString::fromStdString(chosen); };
    Command(ID_EMULATION_RECORD_INPUT);
    ASSERT_TRUE(WaitForLog("Recording input to " + m_dir.File("run.txt")));
    Command(ID_EMULATION_RECORD_INPUT);  // one at a time
    EXPECT_TRUE(WaitForLog("Recording not started: one is running already"));
    ASSERT_NO_FATAL_FAILURE(WaitFrames(10));
    Command(ID_FILE_CLOSE);
    const std::string text = test::ReadTextFile(m_dir.File("run.txt"));
    const std::size_t at = text.find("# frames: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GE(std::stoi(text.substr(at + 10)), 10);
    EXPECT_NE(Log().find("Recording stopped after "), std::string::npos);
    EXPECT_TRUE(fs::exists(m_dir.File("run.state")));

    struct Case {
        const char* name;
        std::string chosen;
        const char* reason;
    };
    fs::create_directory(m_dir.File("taken.txt"));  // the events file's name is a folder's
    const Case cases[] = {
        {"a folder that is not there", m_dir.File("missing/rec.txt"), "Recording not started: cannot write "},
        {"the events file's name taken", m_dir.File("taken.txt"), "Recording not started: cannot write "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("frames.gb")));
        chosen = c.chosen;
        Command(ID_EMULATION_RECORD_INPUT);
        ASSERT_TRUE(WaitForLog(c.reason));
        EXPECT_TRUE(WaitUntil([&] { return !m_window->m_stateControls.Recording(); }));
        const RecordingFiles files = RecordingFiles::For(c.chosen);
        EXPECT_FALSE(fs::exists(files.state));
        EXPECT_FALSE(fs::is_regular_file(files.events));
        // The buttons reach the machine at once.
        Key(Qt::Key_Space, true);
        EXPECT_EQ(m_window.Joypad(), 0xEF);
        Key(Qt::Key_Space, false);
        EXPECT_EQ(m_window.Joypad(), 0xFF);
        EXPECT_EQ(m_window.RefreshRate(), 0u);  // Normal shows every frame anyway
    }
}

TEST(RecordingFiles, TheTwoFilesOfAChosenName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/play.txt", "/a/play"},     {"/a/play.state", "/a/play"}, {"/a/play", "/a/play"},
        {"/a/play.TXT", "/a/play.TXT"}, {"/a/.txt", "/a/.txt"},       {"/a.txt/play", "/a.txt/play"},
    };
    for (const auto& [chosen, base] : cases) {
        const RecordingFiles files = RecordingFiles::For(chosen);
        EXPECT_EQ(files.events, std::string(base) + ".txt") << chosen;
        EXPECT_EQ(files.state, std::string(base) + ".state") << chosen;
    }
}

}  // namespace
