// Helpers of the desktop shell's tests: a main window as InitInstance would hold it, a
// battery cartridge that counts its starts, waiting on the event loop, scripted input to
// modal dialogs, and key events that take the window system's road.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/emu_app.h"
#include "app/settings_ini.h"
#include "app/settings_store.h"
#include "app/window/main_dlg.h"
#include "app/window/resource_ids.h"
#include "app/window/screen_widget.h"
#include "base/safe_file.h"
#include "tests/support/machine_fixture.h"

namespace shell {

constexpr std::size_t kRamBankBytes = 8192;

// Type 3 (MBC1 + RAM + battery) with two RAM banks. The program sets BGP to 0xE4, adds one
// to the byte at 0xA000 (battery RAM bank 0) and then loops for ever, so the battery file's
// first byte counts the runs that got going.
inline test::CartBuilder CountingCart(const std::string& title = "SHELLCOUNT") {
    test::CartBuilder cart;
    cart.Title(title).Type(3).RomSizeCode(0).RamSizeCode(1);
    cart.At(0x0150)
        .Bytes({0x3E, 0xE4, 0xE0, 0x47})  // LD A,0xE4; LDH (BGP),A
        .Bytes({0xFA, 0x00, 0xA0})        // LD A,(0xA000)
        .Bytes({0x3C})                    // INC A
        .Bytes({0xEA, 0x00, 0xA0})        // LD (0xA000),A
        .Label("loop")
        .Jr(0x18, "loop");  // JR loop
    return cart;
}

// The settings file of this process (its place is fixed by main()), written here the way
// another program would replace it: a new file renamed over the old one.
inline std::string StoreFile() {
    return (std::filesystem::path(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString()) / "Corvale" /
            (QCoreApplication::applicationName().toStdString() + ".conf"))
        .string();
}
inline void ClearStore() { std::filesystem::remove(StoreFile()); }
// As QSettings would store the value: a number in digits, a list as its texts, a text.
inline void StoreEntry(const char* section, const char* entry, const QVariant& value) {
    settings_ini::Entries entries;
    std::string reason;
    settings_ini::Parse(test::ReadTextFile(StoreFile()), entries, reason);
    std::string written;
    if (value.userType() == QMetaType::QStringList) {
        for (const QString& item : value.toStringList())
            written += (written.empty() ? "" : ", ") + settings_ini::WrittenText(item.toStdString());
    } else {
        written = settings_ini::WrittenText(value.toString().toStdString());
    }
    entries[std::string(section) + "/" + entry] = written;
    const std::string text = settings_ini::Write(entries);
    std::filesystem::create_directories(std::filesystem::path(StoreFile()).parent_path());
    ASSERT_TRUE(safe_file::WriteWholeFile(StoreFile(), std::span(reinterpret_cast<const u8*>(text.data()), text.size()),
                                          reason))
        << reason;
}
inline void StoreValue(const char* entry, const QVariant& value) { StoreEntry("Display Settings", entry, value); }
inline void StoreSpeed(const QVariant& value) { StoreEntry("Emulation", "Speed", value); }
inline bool StoreHas(const char* entry) {
    const std::string absent =
        "\x01"
        "absent";
    return CSettingsStore().GetProfileString("Display Settings", entry, absent) != absent;
}
// The file holds a section of that name.
inline bool StoreHasSection(const char* section) {
    const std::string header = std::string("[").append(section).append("]\n");
    return test::ReadTextFile(StoreFile()).find(header) != std::string::npos;
}

// Runs the event loop until pred() holds or the time is up; pred()'s last value.
inline bool WaitUntil(const std::function<bool()>& pred, int milliseconds = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

template <class T>
T* ActiveModal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// Steps run one after another from whatever event loop is running (nested exec() loops
// included); a step that returns false is tried again a few milliseconds later. Past the
// deadline every modal dialog is rejected, so that a broken case fails instead of hanging.
class Script {
public:
    explicit Script(std::vector<std::function<bool()>> steps, int deadlineMs = 30000)
        : m_steps(std::move(steps)), m_deadlineMs(deadlineMs) {
        m_clock.start();
        m_timer.setInterval(3);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    bool Finished() const { return m_next == m_steps.size(); }
    bool TimedOut() const { return m_timedOut; }

private:
    void Tick() {
        if (m_busy) return;  // a step that runs a modal dialog itself
        if (m_clock.elapsed() > m_deadlineMs) {
            if (!m_timedOut) ADD_FAILURE() << "script stuck at step " << m_next;
            m_timedOut = true;
            m_next = m_steps.size();
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            }
            return;
        }
        while (m_next < m_steps.size()) {
            m_busy = true;
            const bool done = m_steps[m_next]();
            m_busy = false;
            if (!done) return;
            ++m_next;
        }
        m_timer.stop();
    }

    std::vector<std::function<bool()>> m_steps;
    std::size_t m_next = 0;
    int m_deadlineMs;
    bool m_busy = false;
    bool m_timedOut = false;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

// A key event as the window system delivers it: to the top-level window, which hands it to
// its focus widget (the application's filter sees the window first).
inline void WindowKey(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {},
                      bool autoRepeat = false) {
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    qt_handleKeyEvent(window, type, key, modifiers, text, autoRepeat);
    QCoreApplication::processEvents();
}

// The menu bar's actions by text: popup title -> item.
inline QAction* MenuAction(QMenuBar* bar, const QString& popup, const QString& item) {
    for (QAction* top : bar->actions()) {
        if (top->text() != popup || !top->menu()) continue;
        for (QAction* action : top->menu()->actions())
            if (action->text() == item) return action;
    }
    return nullptr;
}

// The menu item of a command, in any popup or submenu; null when there is none.
inline QAction* CommandItem(QMenuBar* bar, int command) {
    std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                if (QAction* found = find(action->menu())) return found;
            } else if (action->data().toInt() == command) {
                return action;
            }
        }
        return nullptr;
    };
    for (QAction* top : bar->actions())
        if (QAction* found = top->menu() ? find(top->menu()) : nullptr) return found;
    return nullptr;
}

inline QRgb ColourOf(const CScreenWnd& screen, u8 index) {
    const RgbQuad& c = screen.m_colorTable[index];
    return qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

// Expects the image to show the frame at factor f (each frame index as its colour in the
// screen's table) with its top-left corner at (x0, y0), and black everywhere else.
inline void ExpectFrameIn(const QImage& image, const CScreenWnd& screen, const std::vector<u8>& frame, int x0, int y0,
                          int f) {
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = x >= x0 && y >= y0 && x < x0 + 160 * f && y < y0 + 144 * f;
            const u8 index = inside ? frame[((y - y0) / f) * 160 + (x - x0) / f] : 0;
            const QRgb want = inside ? ColourOf(screen, index) : qRgb(0, 0, 0);
            const QRgb got = image.pixel(x, y) | 0xFF000000u;
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " index " + std::to_string(index) : " outside")
                              << ": got " << std::hex << got << " want " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Expects the screen widget's picture to be the frame at magnification m, filling it.
inline void ExpectPicture(CMainDlg& dialog, const std::vector<u8>& frame, int m) {
    const QImage picture = dialog.m_pScreenWidget->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(160 * m, 144 * m));
    ExpectFrameIn(picture, dialog.m_screen, frame, 0, 0, m);
}

// A main window as InitInstance holds it: g_pMainDlg points at it while it lives.
// Its messages are kept in `messages` instead of shown, and no chooser is ever shown. The
// screen draws no on-screen messages over the picture, so that a case sees the frame
// alone, unless it puts them back (ShowOsd).
class MainWindow {
public:
    MainWindow() {
        g_pMainDlg = &m_dialog;
        m_dialog.m_showMessage = [this](const QString& text) { messages.push_back(text); };
        m_dialog.m_chooseCartridge = [] { return QString(); };
        m_dialog.m_chooseScreenshot = [](const QString&) { return QString(); };
        m_dialog.m_pScreenWidget->SetOsd(nullptr);
    }
    void ShowOsd() { m_dialog.m_pScreenWidget->SetOsd(&m_dialog.m_osd); }
    ~MainWindow() {
        m_dialog.StopEmulation();
        g_pMainDlg = nullptr;
    }
    CMainDlg& operator*() { return m_dialog; }
    CMainDlg* operator->() { return &m_dialog; }

    // Shown and initialised, as a window that is not modal.
    void Show() {
        m_dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
    }
    // Opens the image through File > Open... with a chooser that answers path.
    void Open(const std::string& path) {
        m_dialog.m_chooseCartridge = [path] { return QString::fromStdString(path); };
        QAction* open = MenuAction(m_dialog.m_pMenuBar, QStringLiteral("&File"), QStringLiteral("&Open..."));
        ASSERT_NE(open, nullptr);
        open->trigger();
    }
    // Opens the image and waits until the machine has presented a frame, by which time its
    // program has gone past its first instructions.
    void OpenAndRun(const std::string& path) {
        const u64 before = m_dialog.m_screen.PresentedFrames();
        Open(path);
        ASSERT_TRUE(m_dialog.IsRunning());
        ASSERT_TRUE(WaitUntil([&] { return m_dialog.m_screen.PresentedFrames() > before + 1; }))
            << "no frame presented";
    }
    void Command(int id) { m_dialog.OnCommand(id); }

    // The machine's buttons once every press so far has been shown to the game (a press
    // let go stays down until the game has run a frame with it).
    u8 Joypad() {
        WaitUntil([&] { return m_dialog.m_stateControls.PressesShown(); }, 2000);
        u8 joypad = 0;
        EXPECT_TRUE(m_dialog.WithMachine([&](CMachine& m) { joypad = m.m_joypad.load(); }));
        return joypad;
    }
    // The keyboard holds the buttons of this active-low byte, and nothing else.
    void HoldButtons(u8 joypad) {
        m_dialog.m_input.ReleaseKeyboard();
        for (u8 mask = 1; mask; mask = static_cast<u8>(mask << 1))
            if (!(joypad & mask)) m_dialog.m_input.OnButtonKey(mask, true, false);
        EXPECT_EQ(Joypad(), joypad);
    }
    u32 RefreshRate() {
        u32 rate = 0;
        EXPECT_TRUE(m_dialog.WithMachine([&](CMachine& m) { rate = m.m_refreshRate.load(); }));
        return rate;
    }

    std::vector<QString> messages;

private:
    CMainDlg m_dialog{nullptr};
};

// Every case runs in a fresh current directory with an empty settings store.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { ClearStore(); }
    void TearDown() override {
        // Nothing of one case may stay open for the next.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible()) widget->close();
        QCoreApplication::processEvents();
    }
    // The battery file's bytes (empty when there is none).
    static std::vector<u8> Save(const std::string& path) {
        return std::filesystem::exists(path) ? test::ReadBinaryFile(path) : std::vector<u8>{};
    }
    // A counting cartridge's battery file (CountingCart): how many of its runs got going.
    int Runs(const std::string& save = "count.sav") const {
        const std::vector<u8> bytes = Save(m_dir.File(save));
        return bytes.empty() ? 0 : bytes[0];
    }

    test::ScratchDir m_dir;
};

}  // namespace shell
