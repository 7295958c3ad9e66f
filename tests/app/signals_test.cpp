// SIGTERM, SIGINT and SIGHUP end the program as Exit does: the running cartridge stops,
// its battery file is stored, every dialog ends, then the window; a signal again, or during
// a dialog, changes nothing of that. (tests/desktop/signals_test.sh sends them to the
// program itself.)
#include <QFileDialog>
#include <QPushButton>
#include <QSpinBox>
#include <csignal>

#include "app/signals.h"
#include "app/window/display_dlg.h"
#include "tests/app/shell_support.h"

namespace {

using shell::MainWindow;
using shell::Script;

class SignalsTest : public shell::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        shell::CountingCart().WriteTo("count.gb");
    }
    // Steps that open the counting cartridge in the modal window and wait for its frames.
    std::vector<std::function<bool()>> Running(MainWindow& window) {
        return {
            [&] { return window->isVisible(); },
            [&] {
                window->m_chooseCartridge = [this] { return QString::fromStdString(m_dir.File("count.gb")); };
                window.Command(ID_FILE_OPEN);
                return true;
            },
            [&] { return window->m_screen.PresentedFrames() > 2; },
        };
    }
};

TEST_F(SignalsTest, EachEndsTheProgramAsExitDoes) {
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"SIGTERM", {SIGTERM}},
        {"SIGINT", {SIGINT}},
        {"SIGHUP", {SIGHUP}},
        {"SIGTERM twice", {SIGTERM, SIGTERM}},
        {"SIGINT, then SIGTERM", {SIGINT, SIGTERM}},
    };
    int runs = 0;
    for (const auto& [name, numbers] : cases) {
        SCOPED_TRACE(name);
        MainWindow window;
        CSignalWatcher watcher([&](int signal) { window->EndBySignal(signal); });
        ASSERT_TRUE(watcher.Watching());
        int runsAtEnd = -1;
        QObject::connect(&*window, &QDialog::finished, [&] { runsAtEnd = Runs(); });
        std::vector<std::function<bool()>> steps = Running(window);
        steps.push_back([&, numbers = numbers] {
            for (const int number : numbers) std::raise(number);
            return true;
        });
        Script script(steps);
        EXPECT_EQ(window->DoModal(), IDCANCEL);
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(script.TimedOut());
        ++runs;
        EXPECT_EQ(runsAtEnd, runs);  // stored before the window ended
        EXPECT_FALSE(window->HasWorker());
        EXPECT_TRUE(window.messages.empty());
    }
}

// One that comes while the program starts, before the watch is there, waits for it and then
// ends the window as the others do.
TEST_F(SignalsTest, OneBeforeTheWatchEndsTheProgramOnceTheWatchIsThere) {
    CSignalWatcher::HoldUntilWatched();
    std::raise(SIGTERM);  // held back: the process goes on
    MainWindow window;
    int ending = 0;
    CSignalWatcher watcher([&](int signal) {
        ending = signal;
        window->EndBySignal(signal);
    });
    Script script({[&] { return window->isVisible(); }});
    EXPECT_EQ(window->DoModal(), IDCANCEL);
    EXPECT_EQ(ending, SIGTERM);
    EXPECT_TRUE(window.messages.empty());
}

// A signal during a modal dialog ends the dialog as cancelled, then the window; the Display
// dialog's values are not stored, the battery file is.
TEST_F(SignalsTest, DuringADialog) {
    MainWindow window;
    CSignalWatcher watcher([&](int signal) { window->EndBySignal(signal); });
    std::vector<std::function<bool()>> steps = Running(window);
    steps.push_back([&] {
        window.Command(ID_OPTIONS_DISPLAY);  // returns once the signal has ended the dialog
        return true;
    });
    Script script(steps);
    Script signal({[&] {
        CDisplayDlg* dialog = shell::ActiveModal<CDisplayDlg>();
        if (!dialog) return false;
        dialog->m_magSpin->setValue(4);
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        return true;
    }});
    EXPECT_EQ(window->DoModal(), IDCANCEL);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(signal.Finished());
    EXPECT_EQ(Runs(), 1);
    EXPECT_FALSE(shell::StoreHas(kMagnificationEntry));
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
}

// During Open's file dialog the game waits paused; the signal stores its battery file and
// ends the dialog without starting anything.
TEST_F(SignalsTest, DuringTheOpenDialog) {
    MainWindow window;
    CSignalWatcher watcher([&](int signal) { window->EndBySignal(signal); });
    std::vector<std::function<bool()>> steps = Running(window);
    bool started = true;
    steps.push_back([&] {
        window->m_chooseCartridge = [&] {
            QFileDialog dialog(&*window);
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            return dialog.exec() == QDialog::Accepted ? QString::fromStdString(m_dir.File("count.gb")) : QString();
        };
        window.Command(ID_FILE_OPEN);
        started = window->HasWorker();
        return true;
    });
    Script script(steps);
    Script signal({[&] {
        if (!shell::ActiveModal<QFileDialog>()) return false;
        EXPECT_TRUE(window->IsPaused());
        std::raise(SIGHUP);
        return true;
    }});
    EXPECT_EQ(window->DoModal(), IDCANCEL);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(started);
    EXPECT_EQ(Runs(), 1);
}

// Ended by a signal, a battery file that cannot be stored is said on stderr, not in a
// message box that would hold the end of a session.
TEST_F(SignalsTest, NoMessageBoxWhileEnding) {
    std::vector<u8> previous(2 * shell::kRamBankBytes, 7);
    test::WriteBinaryFile("count.sav", previous);
    std::filesystem::permissions("count.sav", std::filesystem::perms::owner_read);
    MainWindow window;
    CSignalWatcher watcher([&](int signal) { window->EndBySignal(signal); });
    std::vector<std::function<bool()>> steps = Running(window);
    steps.push_back([&] {
        std::raise(SIGTERM);
        return true;
    });
    Script script(steps);
    testing::internal::CaptureStderr();
    EXPECT_EQ(window->DoModal(), IDCANCEL);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(window.messages.empty());
    EXPECT_NE(err.find("brisklet: Terminated: ending"), std::string::npos) << err;
    EXPECT_NE(err.find(m_dir.File("count.sav") + " could not be saved: the previous save is kept."), std::string::npos)
        << err;
    EXPECT_EQ(Save(m_dir.File("count.sav")), previous);
}

}  // namespace
