// The buttons as the window wires them: the key map the filter reads (a stored map, the
// Keys dialog's OK and Cancel, garbage in the store), the keyboard letting go of every
// button when the window loses the focus, and game controllers (SDL's virtual joysticks)
// pressing the same buttons beside the keyboard.
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "app/input/gamepad.h"
#include "app/input/keys_dlg.h"
#include "app/window/help_wnd.h"
#include "tests/app/shell_support.h"
#include "tests/support/virtual_pad.h"

namespace {

using shell::MainWindow;
using shell::WindowKey;

void StoreKey(const char* entry, const QVariant& value) { shell::StoreEntry("Keys", entry, value); }

class InputWiring : public shell::ShellTest {
protected:
    void Start() {
        shell::CountingCart().WriteTo("count.gb");
        m_window.Show();
        ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("count.gb")));
    }
    void Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {}) {
        WindowKey(m_window->windowHandle(), type, key, modifiers);
    }
    void Tap(int key, Qt::KeyboardModifiers modifiers = {}) {
        Key(QEvent::KeyPress, key, modifiers);
        Key(QEvent::KeyRelease, key, modifiers);
    }
    MainWindow m_window;
};

// A stored map is what the filter reads: the keys it gives press their buttons and start
// their actions (with Ctrl held too), the keys it took away do nothing any more.
TEST_F(InputWiring, StoredMapDrivesTheFilter) {
    StoreKey("A1", int(Qt::Key_X));
    StoreKey("Pause1", int(Qt::Key_Q));
    ASSERT_NO_FATAL_FAILURE(Start());
    Key(QEvent::KeyPress, Qt::Key_X);
    EXPECT_EQ(m_window.Joypad(), 0xEF);
    Key(QEvent::KeyRelease, Qt::Key_X);
    EXPECT_EQ(m_window.Joypad(), 0xFF);
    Key(QEvent::KeyPress, Qt::Key_Space);  // A's no more: the window may have it
    EXPECT_EQ(m_window.Joypad(), 0xFF);
    Key(QEvent::KeyRelease, Qt::Key_Space);
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, {});
    EXPECT_FALSE(theApp.ProcessMessageFilter(m_window->windowHandle(), &x));  // a letter is not kept from the window
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, {});
    theApp.ProcessMessageFilter(m_window->windowHandle(), &release);

    Tap(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(m_window->IsPaused());
    Tap(Qt::Key_P);  // Pause kept none of its defaults: P is no key of it now
    EXPECT_TRUE(m_window->IsPaused());
    Tap(Qt::Key_Q);
    EXPECT_FALSE(m_window->IsPaused());
    Tap(Qt::Key_Right, Qt::KeypadModifier);  // the actions stored without entries keep their defaults
    Key(QEvent::KeyPress, Qt::Key_Right, Qt::KeypadModifier);
    EXPECT_EQ(m_window.Joypad(), 0xFE);
}

// Whatever the store holds, the keyboard plays: entries that are no number count as
// absent (their actions keep the classic keys), keys that cannot be assigned are left out
// (F1 stays the help's, Escape the window's), and the window still runs.
TEST_F(InputWiring, GarbageInTheStore) {
    const std::pair<const char*, QVariant> garbage[] = {
        {"A1", QStringLiteral("Space")}, {"A2", -5},
        {"B1", Q_UINT64_C(99999999999)}, {"Select1", QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {"Left1", QStringLiteral("")},   {"Right1", int(Qt::Key_F1)},
        {"Start1", int(Qt::Key_Escape)}, {"Start2", int(Qt::Key_Alt)},
        {"FastForward1", 0x7FFFFFFF},
    };
    for (const auto& [entry, value] : garbage) StoreKey(entry, value);
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::pair<int, u8> keys[] = {{Qt::Key_Space, 0xEF},    {Qt::Key_Control, 0xDF}, {Qt::Key_Tab, 0xBF},
                                       {Qt::Key_Left, 0xFD},     {Qt::Key_Right, 0xFF},   {Qt::Key_Return, 0xFF},
                                       {Qt::Key_Backspace, 0xFF}};
    for (const auto& [key, joypad] : keys) {
        Key(QEvent::KeyPress, key);
        EXPECT_EQ(m_window.Joypad(), joypad) << key;
        Key(QEvent::KeyRelease, key);
    }
    EXPECT_FALSE(m_window->m_pacer.FastForward());
    EXPECT_TRUE(m_window->isVisible());  // Return, no key now, still went to the window: it runs
    Tap(Qt::Key_F1);
    EXPECT_NE(m_window->m_pHelp, nullptr);
}

// Options > Keys...: OK gives the window the dialog's map at once (and the menu its key),
// Cancel changes nothing.
TEST_F(InputWiring, KeysDialogOkAndCancel) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto assign = [](KeyAction action, int key, const char* button) {
        return [=] {
            CKeysDlg* dialog = shell::ActiveModal<CKeysDlg>();
            if (!dialog) return false;
            QTableWidget* table = dialog->m_table;
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->visualItemRect(table->item(static_cast<int>(action), 1)).center());
            WindowKey(dialog->windowHandle(), QEvent::KeyPress, key);
            WindowKey(dialog->windowHandle(), QEvent::KeyRelease, key);
            for (QPushButton* push : dialog->findChildren<QPushButton*>())
                if (push->text() == QString::fromUtf8(button)) push->click();
            return true;
        };
    };
    const auto keysDialog = [&](KeyAction action, int key, const char* button) {
        shell::Script script({assign(action, key, button)});
        m_window.Command(ID_OPTIONS_KEYS);
        EXPECT_TRUE(script.Finished());
    };
    keysDialog(KeyAction::B, Qt::Key_Z, "Cancel");
    Key(QEvent::KeyPress, Qt::Key_Z);
    EXPECT_EQ(m_window.Joypad(), 0xFF);
    Key(QEvent::KeyRelease, Qt::Key_Z);

    keysDialog(KeyAction::B, Qt::Key_Z, "OK");
    Key(QEvent::KeyPress, Qt::Key_Z);
    EXPECT_EQ(m_window.Joypad(), 0xDF);
    Key(QEvent::KeyRelease, Qt::Key_Z);
    Key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);  // Ctrl is B's no more
    EXPECT_EQ(m_window.Joypad(), 0xFF);
    Key(QEvent::KeyRelease, Qt::Key_Control);
    EXPECT_EQ(theApp.GetProfileInt(kKeysSection, "B1", 0), static_cast<u32>(Qt::Key_Z));

    // The full screen key, moved to F10: the filter and the menu follow.
    keysDialog(KeyAction::FullScreen, Qt::Key_F10, "OK");
    QAction* item = shell::CommandItem(m_window->m_pMenuBar, ID_OPTIONS_FULLSCREEN);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("&Full Screen\tF10"));
    Tap(Qt::Key_F11);
    EXPECT_FALSE(m_window->IsFullScreen());
    Tap(Qt::Key_F10);
    EXPECT_TRUE(m_window->IsFullScreen());
    Tap(Qt::Key_F10);
    EXPECT_FALSE(m_window->IsFullScreen());
}

// A button held on the keyboard lets go when the keys go to another window (whose release
// the filter may never see), and so does the fast-forward; a controller's do not.
TEST_F(InputWiring, FocusLossReleasesTheKeyboardsButtons) {
    ASSERT_NO_FATAL_FAILURE(Start());
    m_window->activateWindow();
    ASSERT_TRUE(shell::WaitUntil([&] { return QGuiApplication::focusWindow() == m_window->windowHandle(); }, 5000));
    Key(QEvent::KeyPress, Qt::Key_Space);
    Key(QEvent::KeyPress, Qt::Key_Right, Qt::KeypadModifier);
    Key(QEvent::KeyPress, Qt::Key_Backspace);
    ASSERT_EQ(m_window.Joypad(), 0xEE);
    ASSERT_TRUE(m_window->m_pacer.FastForward());
    QDialog other(&*m_window);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(shell::WaitUntil([&] { return QGuiApplication::focusWindow() == other.windowHandle(); }, 5000));
    EXPECT_EQ(m_window.Joypad(), 0xFF);
    EXPECT_FALSE(m_window->m_pacer.FastForward());
    // Back in the main window, a new press counts again.
    m_window->activateWindow();
    ASSERT_TRUE(shell::WaitUntil([&] { return QGuiApplication::focusWindow() == m_window->windowHandle(); }, 5000));
    Key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(m_window.Joypad(), 0xEF);
}

// ---- Game controllers ----

class ControllerWiring : public InputWiring {
protected:
    void SetUp() override {
        InputWiring::SetUp();
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    void TearDown() override {
        m_window->AttachGamepad(nullptr);
        m_pad.reset();
        m_gamepad.reset();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        InputWiring::TearDown();
    }
    void Plug() {
        m_pad = std::make_unique<test::VirtualPad>();
        ASSERT_TRUE(m_pad->Plugged()) << SDL_GetError();
        m_gamepad = std::make_unique<CGamepad>();
        ASSERT_TRUE(m_gamepad->Available());
        m_window->AttachGamepad(m_gamepad.get());
    }
    void Pad(SDL_GameControllerButton button, bool down) {
        ASSERT_TRUE(m_pad->Button(button, down)) << SDL_GetError();
        m_gamepad->Poll();
    }

    std::unique_ptr<test::VirtualPad> m_pad;
    std::unique_ptr<CGamepad> m_gamepad;
};

// The controller's press reaches m_joypad; keyboard and controller hold buttons side by
// side, a button is down while either holds it; unplugged while holding, it lets go.
TEST_F(ControllerWiring, PressesMergeWithTheKeyboardAndUnplugLetsGo) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Plug());
    Pad(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(m_window.Joypad(), 0xEF);
    Key(QEvent::KeyPress, Qt::Key_Right, Qt::KeypadModifier);
    EXPECT_EQ(m_window.Joypad(), 0xEE);
    Key(QEvent::KeyPress, Qt::Key_Space);  // A on both
    Pad(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(m_window.Joypad(), 0xEE);  // the keyboard still holds it
    Key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(m_window.Joypad(), 0xFE);
    Pad(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    Key(QEvent::KeyRelease, Qt::Key_Right, Qt::KeypadModifier);
    EXPECT_EQ(m_window.Joypad(), 0xFE);  // the controller still holds it

    Pad(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(m_window.Joypad(), 0x7E);
    m_pad->Unplug();
    m_gamepad->Poll();
    EXPECT_EQ(m_window.Joypad(), 0xFF);
    EXPECT_EQ(m_gamepad->Controllers(), 0);
}

// Polled often only while a cartridge runs; a cartridge that starts gets what the
// controller holds (the keyboard starts afresh); paused, the controller only lets go.
TEST_F(ControllerWiring, RunsPauseAndTheStartOfACartridge) {
    shell::CountingCart().WriteTo("count.gb");
    m_window.Show();
    ASSERT_NO_FATAL_FAILURE(Plug());
    EXPECT_EQ(m_gamepad->PollInterval(), CGamepad::kIdlePollMs);
    Pad(SDL_CONTROLLER_BUTTON_B, true);
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("count.gb")));
    EXPECT_EQ(m_gamepad->PollInterval(), CGamepad::kPollMs);
    EXPECT_EQ(m_window.Joypad(), 0xDF);

    Tap(Qt::Key_P);
    ASSERT_TRUE(m_window->IsPaused());
    Pad(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(m_window.Joypad(), 0xDF);  // no press while paused
    Pad(SDL_CONTROLLER_BUTTON_B, false);
    EXPECT_EQ(m_window.Joypad(), 0xFF);  // a release all the same
    Tap(Qt::Key_P);
    EXPECT_EQ(m_window.Joypad(), 0xEF);  // going on, what is held counts

    m_window.Command(ID_FILE_CLOSE);
    EXPECT_EQ(m_gamepad->PollInterval(), CGamepad::kIdlePollMs);
}

}  // namespace
