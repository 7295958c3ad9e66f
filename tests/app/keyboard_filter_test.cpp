// The keyboard filter with the classic keys (no stored key map): the eight joypad keys over
// the main window drive the running machine's m_joypad, Space, Tab and Enter never reach
// the window, and no press counts without a running machine, before the window is
// initialised, or in another window; a release counts wherever it comes from, Alt held
// included. The program's action keys (fast-forward, pause, one frame) act with Ctrl or
// Shift held too, and a fast-forward let go anywhere ends.
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/window/display_dlg.h"
#include "tests/app/shell_support.h"

namespace {

using shell::MainWindow;
using shell::WindowKey;

// A focusable widget inside the main window that records the key events it receives.
class KeyProbe : public QWidget {
public:
    explicit KeyProbe(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(0, 0, 8, 8);
    }
    int presses = 0, releases = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++presses;
        event->ignore();
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        ++releases;
        event->ignore();
    }
};

enum class Kind { Press, Release, RepeatRelease, RepeatPress };

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    Kind kind;
    u8 before, after;
    bool consumed;
};

// One event each, on a machine whose buttons start at `before`.
const KeyCase kKeyCases[] = {
    {"Right down", Qt::Key_Right, Qt::KeypadModifier, Kind::Press, 0xFF, 0xFE, false},
    {"Left down", Qt::Key_Left, Qt::KeypadModifier, Kind::Press, 0xFF, 0xFD, false},
    {"Up down", Qt::Key_Up, Qt::KeypadModifier, Kind::Press, 0xFF, 0xFB, false},
    {"Down down", Qt::Key_Down, Qt::KeypadModifier, Kind::Press, 0xFF, 0xF7, false},
    {"Space down", Qt::Key_Space, {}, Kind::Press, 0xFF, 0xEF, true},
    {"Ctrl down", Qt::Key_Control, Qt::ControlModifier, Kind::Press, 0xFF, 0xDF, false},
    {"Tab down", Qt::Key_Tab, {}, Kind::Press, 0xFF, 0xBF, true},
    {"Shift+Tab down", Qt::Key_Backtab, Qt::ShiftModifier, Kind::Press, 0xFF, 0xBF, true},
    {"Return down", Qt::Key_Return, {}, Kind::Press, 0xFF, 0x7F, true},
    {"keypad Enter down", Qt::Key_Enter, Qt::KeypadModifier, Kind::Press, 0xFF, 0x7F, true},
    {"Right down while Up is held", Qt::Key_Right, Qt::KeypadModifier, Kind::Press, 0xFB, 0xFA, false},
    {"Right up while Up is held", Qt::Key_Right, Qt::KeypadModifier, Kind::Release, 0xFA, 0xFB, false},
    {"Space up", Qt::Key_Space, {}, Kind::Release, 0xEF, 0xFF, true},
    {"Ctrl up", Qt::Key_Control, {}, Kind::Release, 0xDF, 0xFF, false},
    {"Return up", Qt::Key_Return, {}, Kind::Release, 0x7F, 0xFF, true},
    {"Tab up keeps Start held", Qt::Key_Tab, {}, Kind::Release, 0x3F, 0x7F, true},
    {"Space auto-repeat up keeps A held", Qt::Key_Space, {}, Kind::RepeatRelease, 0xEF, 0xEF, true},
    {"Space auto-repeat down", Qt::Key_Space, {}, Kind::RepeatPress, 0xEF, 0xEF, true},
    {"Left auto-repeat up keeps Left held", Qt::Key_Left, Qt::KeypadModifier, Kind::RepeatRelease, 0xFD, 0xFD, false},
    {"Alt+Space down", Qt::Key_Space, Qt::AltModifier, Kind::Press, 0xFF, 0xFF, false},
    {"Alt+Right down", Qt::Key_Right, Qt::AltModifier | Qt::KeypadModifier, Kind::Press, 0xFF, 0xFF, false},
    {"Alt+Return up still lets go", Qt::Key_Return, Qt::AltModifier, Kind::Release, 0x7F, 0xFF, false},
    {"Alt+Left up still lets go", Qt::Key_Left, Qt::AltModifier | Qt::KeypadModifier, Kind::Release, 0xFD, 0xFF, false},
    {"letter A down", Qt::Key_A, {}, Kind::Press, 0xFF, 0xFF, false},
    {"F1 down", Qt::Key_F1, {}, Kind::Press, 0xFF, 0xFF, false},
    {"Shift down", Qt::Key_Shift, Qt::ShiftModifier, Kind::Press, 0xFF, 0xFF, false},
};

QEvent::Type TypeOf(Kind kind) {
    return kind == Kind::Press || kind == Kind::RepeatPress ? QEvent::KeyPress : QEvent::KeyRelease;
}
bool Repeats(Kind kind) { return kind == Kind::RepeatRelease || kind == Kind::RepeatPress; }

class KeyboardFilter : public shell::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        shell::CountingCart().WriteTo("count.gb");
        m_window.Show();
        m_probe = new KeyProbe(m_window->m_pClient);
        m_probe->show();
        ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("count.gb")));
    }

    MainWindow m_window;
    KeyProbe* m_probe = nullptr;
};

// The filter called as the application calls it, for the screen widget and for the
// top-level window (the first receiver of a real key event).
TEST_F(KeyboardFilter, TableThroughTheFilter) {
    QObject* const targets[] = {m_window->m_pScreenWidget, m_window->windowHandle()};
    for (QObject* target : targets) {
        for (const KeyCase& c : kKeyCases) {
            SCOPED_TRACE(std::string(c.name) + (target->isWidgetType() ? " (screen widget)" : " (window)"));
            m_window.HoldButtons(c.before);
            QKeyEvent event(TypeOf(c.kind), c.key, c.modifiers, QString(), Repeats(c.kind));
            EXPECT_EQ(theApp.ProcessMessageFilter(target, &event), c.consumed);
            EXPECT_EQ(m_window.Joypad(), c.after);
        }
    }
}

// The same table through the window system's delivery: a consumed key never reaches the
// focus widget inside the main window, a passed-on key does.
TEST_F(KeyboardFilter, TableThroughRealDelivery) {
    m_probe->setFocus();
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        m_window.HoldButtons(c.before);
        m_probe->presses = m_probe->releases = 0;
        WindowKey(m_window->windowHandle(), TypeOf(c.kind), c.key, c.modifiers, Repeats(c.kind));
        EXPECT_EQ(m_window.Joypad(), c.after);
        const int seen = TypeOf(c.kind) == QEvent::KeyPress ? m_probe->presses : m_probe->releases;
        EXPECT_EQ(seen, c.consumed ? 0 : 1);
    }
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->IsRunning());
}

// Escape is not a joypad key: it reaches the window and ends it, stopping the machine.
TEST_F(KeyboardFilter, EscapeStillEndsTheWindow) {
    WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_window->result(), QDialog::Rejected);
    EXPECT_FALSE(m_window->IsRunning());
}

// Enter is Start while a cartridge runs, both through QTest (the focus widget first) and
// through the window; the window stays.
TEST_F(KeyboardFilter, EnterIsStartAndTheWindowStays) {
    m_window->m_pScreenWidget->setFocus();
    QTest::keyPress(m_window->m_pScreenWidget, Qt::Key_Return);
    EXPECT_EQ(m_window.Joypad(), 0x7F);
    QTest::keyRelease(m_window->m_pScreenWidget, Qt::Key_Return);
    EXPECT_EQ(m_window.Joypad(), 0xFF);
    WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(m_window.Joypad(), 0x7F);
    WindowKey(m_window->windowHandle(), QEvent::KeyRelease, Qt::Key_Enter, Qt::KeypadModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->IsRunning());
}

// Space held over a push button inside the main window (X11 repeats it as release + press
// pairs) presses A and never clicks the button; Tab does not move the focus.
TEST_F(KeyboardFilter, SpaceAndTabDoNotReachTheWindowsControls) {
    auto* button = new QPushButton(QStringLiteral("probe"), m_window->m_pClient);
    button->setFocusPolicy(Qt::StrongFocus);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    button->setFocus();
    QWindow* window = m_window->windowHandle();

    WindowKey(window, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(m_window.Joypad(), 0xEF);
    for (int i = 0; i < 3; ++i) {
        WindowKey(window, QEvent::KeyRelease, Qt::Key_Space, {}, true);
        WindowKey(window, QEvent::KeyPress, Qt::Key_Space, {}, true);
        EXPECT_EQ(m_window.Joypad(), 0xEF);
    }
    WindowKey(window, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(m_window.Joypad(), 0xFF);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->isDown());

    WindowKey(window, QEvent::KeyPress, Qt::Key_Tab);
    EXPECT_EQ(m_window.Joypad(), 0xBF);
    EXPECT_EQ(m_window->focusWidget(), button);
    WindowKey(window, QEvent::KeyRelease, Qt::Key_Tab);
    EXPECT_EQ(m_window.Joypad(), 0xFF);

    // The same button once the cartridge is closed: Space clicks it again.
    m_window.Command(ID_FILE_CLOSE);
    WindowKey(window, QEvent::KeyPress, Qt::Key_Space);
    WindowKey(window, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
}

// The filter keys on m_hMainDlg: while it is null (before the window's initialisation)
// every key is passed on and the machine's buttons stay as they are.
TEST_F(KeyboardFilter, NothingBeforeTheWindowIsInitialised) {
    QWidget* const initialised = theApp.m_hMainDlg;
    ASSERT_EQ(initialised, &*m_window);
    theApp.m_hMainDlg = nullptr;
    m_probe->setFocus();
    for (const int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Right}) {
        QKeyEvent event(QEvent::KeyPress, key, {});
        EXPECT_FALSE(theApp.ProcessMessageFilter(m_window->m_pScreenWidget, &event));
        WindowKey(m_window->windowHandle(), QEvent::KeyPress, key);
        EXPECT_EQ(m_window.Joypad(), 0xFF);
    }
    EXPECT_EQ(m_probe->presses, 3);      // all three reached the focus widget
    EXPECT_TRUE(m_window->isVisible());  // Return went on to the window, which keeps running
    theApp.m_hMainDlg = initialised;
}

// Keys typed into another top-level window, even one whose parent is the main window,
// never reach the joypad: the Display Settings dialog's field takes them.
TEST_F(KeyboardFilter, KeysInAnotherWindowDoNotReachTheJoypad) {
    CDisplayDlg dialog(&*m_window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.m_magSpin->setFocus();
    ASSERT_EQ(dialog.m_magSpin->value(), 2);

    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::KeypadModifier);
    EXPECT_FALSE(theApp.ProcessMessageFilter(dialog.m_magEdit, &up));
    EXPECT_FALSE(theApp.ProcessMessageFilter(dialog.windowHandle(), &up));

    WindowKey(dialog.windowHandle(), QEvent::KeyPress, Qt::Key_Up, Qt::KeypadModifier);
    WindowKey(dialog.windowHandle(), QEvent::KeyPress, Qt::Key_Space);
    WindowKey(dialog.windowHandle(), QEvent::KeyPress, Qt::Key_Tab);
    EXPECT_EQ(m_window.Joypad(), 0xFF);
    EXPECT_EQ(dialog.m_magSpin->value(), 3);                // the arrow stepped the dialog's field
    EXPECT_EQ(dialog.focusWidget(), dialog.m_refreshSpin);  // Tab moved the dialog's focus
    // A key released there still lets go: Space pressed over the main window and let go
    // over the dialog releases A (the dialog keeps its key).
    WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(m_window.Joypad(), 0xEF);
    WindowKey(dialog.windowHandle(), QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(m_window.Joypad(), 0xFF);
}

// ---- The program's action keys ----

struct PaceState {
    bool fastForward, paused;
    bool operator==(const PaceState&) const = default;
};

struct ActionCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    Kind kind;
    PaceState before, after;
    bool consumed;
};

const ActionCase kActionCases[] = {
    {"Backspace down", Qt::Key_Backspace, {}, Kind::Press, {false, false}, {true, false}, true},
    {"Ctrl+Backspace down", Qt::Key_Backspace, Qt::ControlModifier, Kind::Press, {false, false}, {true, false}, true},
    {"Shift+Backspace down", Qt::Key_Backspace, Qt::ShiftModifier, Kind::Press, {false, false}, {true, false}, true},
    {"Backspace auto-repeat up keeps going",
     Qt::Key_Backspace,
     {},
     Kind::RepeatRelease,
     {true, false},
     {true, false},
     true},
    {"Backspace auto-repeat down", Qt::Key_Backspace, {}, Kind::RepeatPress, {true, false}, {true, false}, true},
    {"Backspace up", Qt::Key_Backspace, {}, Kind::Release, {true, false}, {false, false}, true},
    {"Ctrl+Shift+Backspace up",
     Qt::Key_Backspace,
     Qt::ControlModifier | Qt::ShiftModifier,
     Kind::Release,
     {true, false},
     {false, false},
     true},
    {"P down pauses", Qt::Key_P, {}, Kind::Press, {false, false}, {false, true}, true},
    {"P down goes on", Qt::Key_P, {}, Kind::Press, {false, true}, {false, false}, true},
    {"P up", Qt::Key_P, {}, Kind::Release, {false, true}, {false, true}, true},
    {"P auto-repeat down does not toggle", Qt::Key_P, {}, Kind::RepeatPress, {false, true}, {false, true}, true},
    {"Ctrl+P down", Qt::Key_P, Qt::ControlModifier, Kind::Press, {false, false}, {false, true}, true},
    {"Shift+P down", Qt::Key_P, Qt::ShiftModifier, Kind::Press, {false, false}, {false, true}, true},
    {"Pause down", Qt::Key_Pause, {}, Kind::Press, {false, false}, {false, true}, true},
    {"Ctrl+Pause down", Qt::Key_Pause, Qt::ControlModifier, Kind::Press, {false, true}, {false, false}, true},
    {"P while fast-forwarding", Qt::Key_P, {}, Kind::Press, {true, false}, {true, true}, true},
    {"N down while running does nothing", Qt::Key_N, {}, Kind::Press, {false, false}, {false, false}, true},
    {"Alt+P is the window system's", Qt::Key_P, Qt::AltModifier, Kind::Press, {false, false}, {false, false}, false},
    {"Alt+Backspace down", Qt::Key_Backspace, Qt::AltModifier, Kind::Press, {false, false}, {false, false}, false},
    {"Alt+Backspace up still lets go",
     Qt::Key_Backspace,
     Qt::AltModifier,
     Kind::Release,
     {true, false},
     {false, false},
     false},
};

class ActionKeys : public KeyboardFilter {
protected:
    PaceState State() { return {m_window->m_pacer.FastForward(), m_window->m_pacer.Paused()}; }
    void SetState(PaceState state) {
        m_window->m_pacer.SetFastForward(state.fastForward);
        m_window->m_pacer.SetPaused(state.paused);
    }
};

TEST_F(ActionKeys, TableThroughTheFilterAndRealDelivery) {
    m_probe->setFocus();
    for (const bool real : {false, true}) {
        for (const ActionCase& c : kActionCases) {
            SCOPED_TRACE(std::string(c.name) + (real ? " (delivered)" : " (filter)"));
            SetState(c.before);
            m_probe->presses = m_probe->releases = 0;
            if (real) {
                WindowKey(m_window->windowHandle(), TypeOf(c.kind), c.key, c.modifiers, Repeats(c.kind));
                const int seen = TypeOf(c.kind) == QEvent::KeyPress ? m_probe->presses : m_probe->releases;
                EXPECT_EQ(seen, c.consumed ? 0 : 1);
            } else {
                QKeyEvent event(TypeOf(c.kind), c.key, c.modifiers, QString(), Repeats(c.kind));
                EXPECT_EQ(theApp.ProcessMessageFilter(m_window->windowHandle(), &event), c.consumed);
            }
            EXPECT_EQ(State(), c.after);
            EXPECT_EQ(m_window.Joypad(), 0xFF);
        }
    }
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->IsRunning());
}

// Under X11, Ctrl+Pause arrives as the Break key, which Qt leaves unnamed: it pauses too.
TEST_F(ActionKeys, X11BreakIsCtrlPause) {
    constexpr quint32 kBreak = 0xFF6B;
    for (const bool paused : {true, false}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::ControlModifier, 0, kBreak, 0);
        EXPECT_TRUE(theApp.ProcessMessageFilter(m_window->windowHandle(), &press));
        EXPECT_EQ(m_window->IsPaused(), paused);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::ControlModifier, 0, kBreak, 0);
        EXPECT_TRUE(theApp.ProcessMessageFilter(m_window->windowHandle(), &release));
    }
    QKeyEvent other(QEvent::KeyPress, 0, Qt::ControlModifier, 0, 0xFF6A, 0);  // another unnamed key
    EXPECT_FALSE(theApp.ProcessMessageFilter(m_window->windowHandle(), &other));
    EXPECT_FALSE(m_window->IsPaused());
}

// Without a cartridge the action keys are the window's; nothing is paused or sped up.
TEST_F(ActionKeys, NothingWithoutACartridge) {
    m_window.Command(ID_FILE_CLOSE);
    m_probe->setFocus();
    for (const int key : {Qt::Key_Backspace, Qt::Key_P, Qt::Key_Pause, Qt::Key_N}) {
        WindowKey(m_window->windowHandle(), QEvent::KeyPress, key);
        WindowKey(m_window->windowHandle(), QEvent::KeyRelease, key);
        EXPECT_EQ(State(), (PaceState{false, false}));
    }
    EXPECT_EQ(m_probe->presses, 4);
    EXPECT_EQ(m_probe->releases, 4);
}

// Backspace let go in another window, or the keyboard going to another window, ends the
// fast-forward; the other window keeps its key.
TEST_F(ActionKeys, FastForwardEndsWhereverBackspaceIsLetGo) {
    CDisplayDlg dialog(&*m_window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_Backspace);
    ASSERT_TRUE(m_window->m_pacer.FastForward());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, {});
    EXPECT_FALSE(theApp.ProcessMessageFilter(dialog.m_magEdit, &release));
    EXPECT_FALSE(m_window->m_pacer.FastForward());

    // Pressed in the other window it does nothing.
    WindowKey(dialog.windowHandle(), QEvent::KeyPress, Qt::Key_Backspace);
    EXPECT_FALSE(m_window->m_pacer.FastForward());

    m_window->activateWindow();
    ASSERT_TRUE(shell::WaitUntil([&] { return QGuiApplication::focusWindow() == m_window->windowHandle(); }, 5000));
    WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_Backspace);
    ASSERT_TRUE(m_window->m_pacer.FastForward());
    dialog.activateWindow();
    ASSERT_TRUE(shell::WaitUntil([&] { return QGuiApplication::focusWindow() == dialog.windowHandle(); }, 5000));
    EXPECT_FALSE(m_window->m_pacer.FastForward());
}

// Paused, the joypad keys press nothing, but a button held from before lets go.
TEST_F(ActionKeys, PausedMachineTakesNoPressesButReleases) {
    QWindow* window = m_window->windowHandle();
    WindowKey(window, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(m_window.Joypad(), 0xEF);  // shown to the game before the pause
    WindowKey(window, QEvent::KeyPress, Qt::Key_P);
    ASSERT_TRUE(m_window->IsPaused());
    WindowKey(window, QEvent::KeyPress, Qt::Key_Right, Qt::KeypadModifier);
    WindowKey(window, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(m_window.Joypad(), 0xEF);  // A from before; Right and Start not pressed
    WindowKey(window, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(m_window.Joypad(), 0xFF);
    EXPECT_TRUE(m_window->isVisible());  // Return was still consumed
    WindowKey(window, QEvent::KeyPress, Qt::Key_P);
    WindowKey(window, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(m_window.Joypad(), 0x7F);
}

// Without a running machine every key is passed on: Enter then ends the window.
TEST_F(KeyboardFilter, NothingWithoutAnEmulation) {
    m_window.Command(ID_FILE_CLOSE);
    ASSERT_FALSE(m_window->IsRunning());
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        QKeyEvent event(TypeOf(c.kind), c.key, c.modifiers, QString(), Repeats(c.kind));
        EXPECT_FALSE(theApp.ProcessMessageFilter(m_window->m_pScreenWidget, &event));
        EXPECT_FALSE(theApp.ProcessMessageFilter(m_window->windowHandle(), &event));
    }
    m_probe->setFocus();
    WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(m_probe->presses, 1);
    WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_Return);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_window->result(), QDialog::Accepted);
}

}  // namespace
