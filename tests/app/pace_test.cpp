// The pace in the main window: Emulation > Speed and its settings entry, its Fast-Forward
// multiples and the fast-forward keys, the refresh rate each pace gives the machine,
// Emulation > Pause with the P and N keys, Emulation > Reset, and every way of stopping a
// paused machine.
#include <QPushButton>
#include <QSpinBox>

#include "app/window/display_dlg.h"
#include "tests/app/shell_support.h"

namespace {

using shell::MainWindow;
using shell::WaitUntil;
using shell::WindowKey;

QAction* Item(CMainDlg& window, int command) {
    QAction* item = shell::CommandItem(window.m_pMenuBar, command);
    if (!item) ADD_FAILURE() << "no menu item " << command;
    return item;
}

// The commands whose items show a check mark.
std::vector<int> Checked(CMainDlg& window) {
    std::vector<int> checked;
    for (const int command : {ID_EMULATION_SPEED_NORMAL, ID_EMULATION_SPEED_DOUBLE, ID_EMULATION_SPEED_QUADRUPLE,
                              ID_EMULATION_SPEED_UNLIMITED, ID_EMULATION_PAUSE})
        if (Item(window, command)->isChecked()) checked.push_back(command);
    return checked;
}

u32 StoredSpeed() { return theApp.GetProfileInt(kEmulationSection, kSpeedEntry, 99); }

class PaceTest : public shell::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        shell::CountingCart().WriteTo("count.gb");
    }
    // Pauses with the P key and waits until the machine holds between two frames.
    static void PauseAndHold(MainWindow& window) {
        WindowKey(window->windowHandle(), QEvent::KeyPress, Qt::Key_P);
        WindowKey(window->windowHandle(), QEvent::KeyRelease, Qt::Key_P);
        ASSERT_TRUE(WaitUntil([&] { return window->m_pacer.HeldPaused(); }));
    }
};

TEST_F(PaceTest, SpeedFromTheSettingsEntry) {
    struct Case {
        const char* name;
        QVariant stored;  // invalid: no entry
        u32 speed;
        int item;
    };
    const Case cases[] = {
        {"absent", QVariant(), 1, ID_EMULATION_SPEED_NORMAL},
        {"0", QVariant(0u), 0, ID_EMULATION_SPEED_UNLIMITED},
        {"1", QVariant(1u), 1, ID_EMULATION_SPEED_NORMAL},
        {"2", QVariant(2u), 2, ID_EMULATION_SPEED_DOUBLE},
        {"4", QVariant(4u), 4, ID_EMULATION_SPEED_QUADRUPLE},
        {"3", QVariant(3u), 1, ID_EMULATION_SPEED_NORMAL},
        {"8", QVariant(8u), 1, ID_EMULATION_SPEED_NORMAL},
        {"4294967295", QVariant(4294967295u), 1, ID_EMULATION_SPEED_NORMAL},
        {"past 32 bits", QVariant(Q_UINT64_C(4294967298)), 1, ID_EMULATION_SPEED_NORMAL},
        {"negative", QVariant(-4), 1, ID_EMULATION_SPEED_NORMAL},
        {"garbage", QVariant(QStringLiteral("warp nine")), 1, ID_EMULATION_SPEED_NORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::ClearStore();
        if (c.stored.isValid()) shell::StoreSpeed(c.stored);
        MainWindow window;
        window.Show();
        EXPECT_EQ(window->m_pacer.Speed(), c.speed);
        EXPECT_EQ(Checked(*window), std::vector<int>{c.item});
    }
}

// A chosen speed is stored and checked at once, also while a cartridge runs, and the next
// start of the program reads it back.
TEST_F(PaceTest, ChosenSpeedIsKept) {
    const std::pair<int, u32> items[] = {{ID_EMULATION_SPEED_DOUBLE, 2},
                                         {ID_EMULATION_SPEED_UNLIMITED, 0},
                                         {ID_EMULATION_SPEED_QUADRUPLE, 4},
                                         {ID_EMULATION_SPEED_NORMAL, 1},
                                         {ID_EMULATION_SPEED_UNLIMITED, 0}};
    {
        MainWindow window;
        window.Show();
        ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
        for (const auto& [command, speed] : items) {
            SCOPED_TRACE(command);
            Item(*window, command)->trigger();
            EXPECT_EQ(window->m_pacer.Speed(), speed);
            EXPECT_EQ(StoredSpeed(), speed);
            EXPECT_EQ(Checked(*window), std::vector<int>{command});
        }
        EXPECT_TRUE(window->IsRunning());
    }
    EXPECT_NE(test::ReadTextFile(shell::StoreFile()).find("[Emulation]\nSpeed=0"), std::string::npos);
    MainWindow again;
    again.Show();
    EXPECT_EQ(again->m_pacer.Speed(), 0u);
}

// Emulation > Speed > Fast-Forward: its entry (2, 4, 8, 16 or 0; anything else is 8) read at
// the start, a chosen multiple stored and checked. Backspace fast-forwards while held; the
// FastForwardToggle key (given F9 here) turns it on and off, and a fast-forward turned on
// goes on when the keys go to another window, while one held ends.
TEST_F(PaceTest, FastForwardMultipleAndToggle) {
    const std::pair<QVariant, u32> stored[] = {
        {QVariant(), 8},   {QVariant(2u), 2},  {QVariant(16u), 16}, {QVariant(0u), 0},
        {QVariant(1u), 8}, {QVariant(32u), 8}, {QVariant(-2), 8},   {QVariant(QStringLiteral("x4")), 8}};
    for (const auto& [value, multiple] : stored) {
        SCOPED_TRACE(value.toString().toStdString());
        shell::ClearStore();
        if (value.isValid()) shell::StoreEntry("Emulation", "FastForward", value);
        MainWindow window;
        window.Show();
        EXPECT_EQ(window->m_pacer.FastForwardSpeed(), multiple);
    }

    shell::ClearStore();
    shell::StoreEntry("Keys", "FastForwardToggle1", int(Qt::Key_F9));
    MainWindow window;
    window.Show();
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    Item(*window, ID_EMULATION_FAST_FORWARD_16)->trigger();
    EXPECT_EQ(window->m_pacer.FastForwardSpeed(), 16u);
    EXPECT_EQ(theApp.GetProfileInt(kEmulationSection, kFastForwardEntry, 99), 16u);
    EXPECT_TRUE(Item(*window, ID_EMULATION_FAST_FORWARD_16)->isChecked());
    EXPECT_FALSE(Item(*window, ID_EMULATION_FAST_FORWARD_8)->isChecked());

    const auto key = [&](QEvent::Type type, int code) { WindowKey(window->windowHandle(), type, code); };
    key(QEvent::KeyPress, Qt::Key_F9);
    key(QEvent::KeyRelease, Qt::Key_F9);
    EXPECT_TRUE(window->m_pacer.FastForward());
    EXPECT_EQ(window->m_pacer.ForwardSpeed(), 16u);
    key(QEvent::KeyPress, Qt::Key_Backspace);  // held as well, then let go: still on
    key(QEvent::KeyRelease, Qt::Key_Backspace);
    EXPECT_TRUE(window->m_pacer.FastForward());
    key(QEvent::KeyPress, Qt::Key_F9);
    EXPECT_FALSE(window->m_pacer.FastForward());

    CDisplayDlg other(&*window);  // the keys go to another window
    key(QEvent::KeyPress, Qt::Key_F9);
    key(QEvent::KeyPress, Qt::Key_Backspace);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QGuiApplication::focusWindow() == other.windowHandle(); }, 5000));
    EXPECT_TRUE(window->m_pacer.FastForward()) << "the toggle's fast-forward ended with the focus";
    window->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 5000));
    key(QEvent::KeyPress, Qt::Key_F9);
    EXPECT_FALSE(window->m_pacer.FastForward());
    key(QEvent::KeyPress, Qt::Key_Backspace);
    other.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QGuiApplication::focusWindow() == other.windowHandle(); }, 5000));
    EXPECT_FALSE(window->m_pacer.FastForward()) << "a held fast-forward went on without its key";
}

// At the paced speeds the machine shows every frame; flat out, and while Backspace is held
// with an unlimited fast-forward, it takes the stored refresh cycles, also after Display
// Settings' OK.
TEST_F(PaceTest, RefreshRateByPace) {
    MainWindow window;
    window.Show();
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    EXPECT_EQ(window.RefreshRate(), 0u);
    const auto refreshBecomes = [&](u32 rate) { return WaitUntil([&] { return window.RefreshRate() == rate; }); };
    Item(*window, ID_EMULATION_FAST_FORWARD_UNLIMITED)->trigger();

    WindowKey(window->windowHandle(), QEvent::KeyPress, Qt::Key_Backspace);
    EXPECT_TRUE(refreshBecomes(2));  // the main window's default
    WindowKey(window->windowHandle(), QEvent::KeyRelease, Qt::Key_Backspace);
    EXPECT_TRUE(refreshBecomes(0));

    shell::Script ok({[] {
        CDisplayDlg* dialog = shell::ActiveModal<CDisplayDlg>();
        if (!dialog) return false;
        dialog->m_refreshSpin->setValue(5);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("OK")) button->click();
        return true;
    }});
    window.Command(ID_OPTIONS_DISPLAY);
    ASSERT_TRUE(ok.Finished());
    EXPECT_EQ(window.RefreshRate(), 0u);
    Item(*window, ID_EMULATION_SPEED_UNLIMITED)->trigger();
    EXPECT_TRUE(refreshBecomes(5));
    Item(*window, ID_EMULATION_SPEED_QUADRUPLE)->trigger();
    EXPECT_TRUE(refreshBecomes(0));
}

// Paused, the machine holds between two frames and the picture stays; N lets exactly one
// frame run; P goes on. The menu item shows the state.
TEST_F(PaceTest, PauseHoldsAndNStepsOneFrame) {
    MainWindow window;
    window.Show();
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    CScreenWnd& screen = window->m_screen;
    ASSERT_NO_FATAL_FAILURE(PauseAndHold(window));
    EXPECT_EQ(Checked(*window), (std::vector<int>{ID_EMULATION_SPEED_NORMAL, ID_EMULATION_PAUSE}));

    const u64 held = screen.PresentedFrames();  // every frame is presented at x1
    const u64 ended = window->m_pacer.FramesEnded();
    QTest::qWait(100);
    EXPECT_EQ(screen.PresentedFrames(), held);

    for (const u64 steps : {1u, 2u, 3u}) {
        WindowKey(window->windowHandle(), QEvent::KeyPress, Qt::Key_N);
        WindowKey(window->windowHandle(), QEvent::KeyRelease, Qt::Key_N);
        ASSERT_TRUE(
            WaitUntil([&] { return screen.PresentedFrames() == held + steps && window->m_pacer.HeldPaused(); }));
        EXPECT_EQ(window->m_pacer.FramesEnded(), ended + steps);
    }
    QTest::qWait(50);
    EXPECT_EQ(screen.PresentedFrames(), held + 3);
    EXPECT_TRUE(window->IsRunning());

    WindowKey(window->windowHandle(), QEvent::KeyPress, Qt::Key_Pause);
    EXPECT_TRUE(WaitUntil([&] { return screen.PresentedFrames() > held + 6; }));
    EXPECT_EQ(Checked(*window), std::vector<int>{ID_EMULATION_SPEED_NORMAL});
}

// Options > Pause toggles while a cartridge runs and does nothing without one; a new
// cartridge starts unpaused.
TEST_F(PaceTest, PauseItemAndANewCartridge) {
    MainWindow window;
    window.Show();
    QAction* pause = Item(*window, ID_EMULATION_PAUSE);
    pause->trigger();
    EXPECT_FALSE(pause->isChecked());
    EXPECT_FALSE(window->IsPaused());

    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    pause->trigger();
    EXPECT_TRUE(pause->isChecked());
    EXPECT_TRUE(WaitUntil([&] { return window->m_pacer.HeldPaused(); }));
    pause->trigger();
    EXPECT_FALSE(pause->isChecked());
    EXPECT_FALSE(window->IsPaused());

    pause->trigger();
    window.Open(m_dir.File("count.gb"));
    EXPECT_FALSE(window->IsPaused());
    EXPECT_FALSE(pause->isChecked());
    window.Command(ID_FILE_CLOSE);
    EXPECT_FALSE(pause->isChecked());
}

// Every way of stopping works on a paused machine, and each stores its battery RAM.
TEST_F(PaceTest, EveryStopWorksWhilePaused) {
    enum class Route { Close, OpenCancelled, OpenAnother, Reset, Escape, CloseBox };
    const std::pair<const char*, Route> routes[] = {
        {"Close", Route::Close},
        {"Open cancelled, then Close", Route::OpenCancelled},
        {"Open again", Route::OpenAnother},
        {"Reset", Route::Reset},
        {"Escape", Route::Escape},
        {"close box", Route::CloseBox},
    };
    int runs = 0;
    for (const auto& [name, route] : routes) {
        SCOPED_TRACE(name);
        MainWindow window;
        window.Show();
        ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
        ++runs;
        ASSERT_NO_FATAL_FAILURE(PauseAndHold(window));
        switch (route) {
            case Route::Close:
                window.Command(ID_FILE_CLOSE);
                break;
            case Route::OpenCancelled:
                // Open waits for a chosen file before it stops anything: the game stays,
                // paused as it was.
                window->m_chooseCartridge = [&] {
                    EXPECT_TRUE(window->IsRunning());
                    return QString();
                };
                window.Command(ID_FILE_OPEN);
                EXPECT_TRUE(window->IsRunning());
                EXPECT_TRUE(window->IsPaused());
                window.Command(ID_FILE_CLOSE);
                break;
            case Route::OpenAnother:
                ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
                ++runs;
                window.Command(ID_FILE_CLOSE);
                break;
            case Route::Reset: {
                const u64 before = window->m_screen.PresentedFrames();
                window.Command(ID_EMULATION_RESET);
                EXPECT_TRUE(window->IsRunning());
                EXPECT_FALSE(window->IsPaused());
                EXPECT_EQ(Runs(), runs);
                ASSERT_TRUE(WaitUntil([&] { return window->m_screen.PresentedFrames() > before + 1; }));
                ++runs;
                window.Command(ID_FILE_CLOSE);
                break;
            }
            case Route::Escape:
                WindowKey(window->windowHandle(), QEvent::KeyPress, Qt::Key_Escape);
                EXPECT_FALSE(window->isVisible());
                break;
            case Route::CloseBox:
                window->windowHandle()->close();
                EXPECT_FALSE(window->isVisible());
                break;
        }
        EXPECT_FALSE(window->IsRunning());
        EXPECT_FALSE(window->HasWorker());
        EXPECT_EQ(Runs(), runs);
    }
}

// Reset stops the running cartridge (its battery RAM stored) and starts the same image
// again; F2 does it too, also with Ctrl held; nothing happens while none runs; many resets
// in a row leave one machine running and the battery file whole.
TEST_F(PaceTest, ResetStartsTheSameImageAgain) {
    MainWindow window;
    window.Show();
    window.Command(ID_EMULATION_RESET);
    EXPECT_FALSE(window->IsRunning());
    EXPECT_FALSE(window->HasWorker());

    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    window->m_chooseCartridge = [] {
        ADD_FAILURE() << "Reset asked for a file";
        return QString();
    };
    const auto resetAndRun = [&](const std::function<void()>& reset) {
        const u64 before = window->m_screen.PresentedFrames();
        reset();
        ASSERT_TRUE(window->IsRunning());
        ASSERT_TRUE(WaitUntil([&] { return window->m_screen.PresentedFrames() > before + 1; }));
    };
    ASSERT_NO_FATAL_FAILURE(resetAndRun([&] { window.Command(ID_EMULATION_RESET); }));
    EXPECT_EQ(Runs(), 1);  // the first run's RAM, stored by the reset
    ASSERT_NO_FATAL_FAILURE(resetAndRun([&] {
        WindowKey(window->windowHandle(), QEvent::KeyPress, Qt::Key_F2);
        WindowKey(window->windowHandle(), QEvent::KeyRelease, Qt::Key_F2);
    }));
    EXPECT_EQ(Runs(), 2);
    ASSERT_NO_FATAL_FAILURE(resetAndRun([&] {  // with B (Ctrl) held
        WindowKey(window->windowHandle(), QEvent::KeyPress, Qt::Key_F2, Qt::ControlModifier);
        WindowKey(window->windowHandle(), QEvent::KeyRelease, Qt::Key_F2, Qt::ControlModifier);
    }));
    EXPECT_EQ(Runs(), 3);

    for (int i = 0; i < 25; ++i) {
        window.Command(ID_EMULATION_RESET);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(window->IsRunning());
    window.Command(ID_FILE_CLOSE);
    EXPECT_FALSE(window->HasWorker());
    EXPECT_EQ(Save(m_dir.File("count.sav")).size(), 2 * shell::kRamBankBytes);
    EXPECT_GE(Runs(), 4);
    EXPECT_LE(Runs(), 4 + 25);
}

// The speed changed many times a second, with fast-forward and pause in between, while a
// cartridge runs: it goes on running and stops in order.
TEST_F(PaceTest, SpeedChangedManyTimesWhileRunning) {
    MainWindow window;
    window.Show();
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    const int items[] = {ID_EMULATION_SPEED_NORMAL, ID_EMULATION_SPEED_UNLIMITED, ID_EMULATION_SPEED_DOUBLE,
                         ID_EMULATION_SPEED_QUADRUPLE};
    QWindow* handle = window->windowHandle();
    for (int i = 0; i < 120; ++i) {
        Item(*window, items[i % 4])->trigger();
        if (i % 7 == 0) WindowKey(handle, i % 14 ? QEvent::KeyRelease : QEvent::KeyPress, Qt::Key_Backspace);
        if (i % 11 == 0) WindowKey(handle, QEvent::KeyPress, Qt::Key_P);
        QCoreApplication::processEvents();
    }
    WindowKey(handle, QEvent::KeyRelease, Qt::Key_Backspace);
    if (window->IsPaused()) WindowKey(handle, QEvent::KeyPress, Qt::Key_P);
    const u64 before = window->m_screen.PresentedFrames();
    EXPECT_TRUE(WaitUntil([&] { return window->m_screen.PresentedFrames() > before + 2; }));
    window.Command(ID_FILE_CLOSE);
    EXPECT_FALSE(window->HasWorker());
    EXPECT_EQ(Runs(), 1);
}

}  // namespace
