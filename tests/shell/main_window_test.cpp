// The main window: its geometry for each magnification, title and menu, the commands, the
// life of the emulation (open, close, reopen, rejected images, battery files) and every
// route that ends the window.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "app/display_dlg.h"
#include "app/info_dialogs.h"
#include "tests/shell/shell_support.h"

namespace {

using shell::MainWindow;
using shell::Script;
using shell::WaitUntil;

QPushButton* Button(QWidget* dialog, const char* text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QString::fromUtf8(text)) return button;
    return nullptr;
}

// Checks the window's layout for magnification m: the client area below the menu bar is
// 160 m + 32 by 144 m + 32 and fixed, the screen sits at (16, 16) sized 160 m by 144 m.
void ExpectGeometry(CMainDlg& dialog, int m) {
    const QSize client(160 * m + 32, 144 * m + 32);
    EXPECT_EQ(dialog.m_pClient->size(), client);
    EXPECT_EQ(dialog.m_pClient->pos(), QPoint(0, dialog.m_pMenuBar->height()));
    EXPECT_EQ(dialog.size(), QSize(client.width(), dialog.m_pMenuBar->height() + client.height()));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());  // not resizable
    EXPECT_EQ(dialog.m_pScreenWidget->geometry(), QRect(16, 16, 160 * m, 144 * m));
    EXPECT_EQ(dialog.m_screen.m_magnification, static_cast<u32>(m));
}

class MainWindowTest : public shell::ShellTest {};

// Runs a command and reports the modal dialog it opened (its class name), closing it
// with its OK button after `look` has seen it.
template <class Dialog>
bool CommandOpens(MainWindow& window, int command, const std::function<void(Dialog&)>& look = {}) {
    bool opened = false;
    Script answer({[&] {
                      Dialog* dialog = shell::ActiveModal<Dialog>();
                      if (!dialog) return false;
                      opened = true;
                      if (look) look(*dialog);
                      if (QPushButton* ok = Button(dialog, "OK")) {
                          ok->click();
                      } else {
                          dialog->reject();
                      }
                      return true;
                  }});
    window.Command(command);
    // A command that opened nothing has returned at once: the script is still waiting.
    return opened;
}

TEST_F(MainWindowTest, GeometryFromTheStoredMagnification) {
    struct Case {
        const char* name;
        QVariant stored;  // invalid: no entry
        int expected;
    };
    const Case cases[] = {
        {"absent", QVariant(), 2},
        {"0", QVariant(0u), 2},
        {"1", QVariant(1u), 1},
        {"2", QVariant(2u), 2},
        {"3", QVariant(3u), 3},
        {"4", QVariant(4u), 4},
        {"5", QVariant(5u), 4},
        {"4294967295", QVariant(4294967295u), 4},
        {"not a number", QVariant(QStringLiteral("lots")), 2},
        {"negative", QVariant(-3), 2},
        {"past 32 bits", QVariant(Q_UINT64_C(4294967298)), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::ClearStore();
        if (c.stored.isValid()) shell::StoreValue(kMagnificationEntry, c.stored);
        MainWindow window;
        window.Show();
        ExpectGeometry(*window, c.expected);
        EXPECT_EQ(theApp.m_hMainDlg, &*window);
    }
}

TEST_F(MainWindowTest, TitleAndMenu) {
    MainWindow window;
    window.Show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Brisklet 0.3 Build 74"));

    // Menu 132 as it was, each popup's added items after its own; the speed items in a
    // submenu, one of them checked.
    struct Item {
        const char* popup;  // "popup > submenu" for the submenu's items
        const char* text;
        int command;
        bool checkable;
        const char* shortcut;
    };
    const Item expected[] = {
        {"&File", "&Open...", 57601, false, ""},
        {"&File", "&Close", 57602, false, ""},
        {"&File", "E&xit", 32776, false, ""},
        {"&File", "&Reset", ID_FILE_RESET, false, "F2"},
        {"&File", "Save &State", ID_FILE_SAVE_STATE, false, "F5"},
        {"&File", "&Load State", ID_FILE_LOAD_STATE, false, "F7"},
        {"&File > State Slo&t", "Slot &1", ID_FILE_STATE_SLOT_1, true, ""},
        {"&File > State Slo&t", "Slot &2", ID_FILE_STATE_SLOT_1 + 1, true, ""},
        {"&File > State Slo&t", "Slot &3", ID_FILE_STATE_SLOT_1 + 2, true, ""},
        {"&File > State Slo&t", "Slot &4", ID_FILE_STATE_SLOT_4, true, ""},
        {"&File > State Slo&t", "&Next Slot", ID_FILE_NEXT_SLOT, false, "F6"},
        {"&File", "Record &Input...", ID_FILE_RECORD_INPUT, false, ""},
        {"&File", "Sto&p Recording", ID_FILE_STOP_RECORDING, false, ""},
        {"&Options", "&Display...", 32790, false, ""},
        {"&Options > &Speed", "&Normal", ID_OPTIONS_SPEED_NORMAL, true, ""},
        {"&Options > &Speed", "&Double", ID_OPTIONS_SPEED_DOUBLE, true, ""},
        {"&Options > &Speed", "&Quadruple", ID_OPTIONS_SPEED_QUADRUPLE, true, ""},
        {"&Options > &Speed", "&Unlimited", ID_OPTIONS_SPEED_UNLIMITED, true, ""},
        {"&Options", "&Pause", ID_OPTIONS_PAUSE, true, ""},
        {"&Help", "&Contents", 32782, false, ""},
        {"&Help", "About Cartridge...", 32791, false, ""},
        {"&Help", "&About...", 32781, false, ""},
    };
    struct Found {
        std::string popup, text;
        int command;
        bool checkable, checked;
        std::string shortcut;
    };
    std::vector<Found> found;
    std::function<void(QMenu*, const std::string&)> collect = [&](QMenu* menu, const std::string& where) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            EXPECT_TRUE(action->isEnabled());
            if (action->menu()) {
                collect(action->menu(), where + " > " + action->text().toStdString());
                continue;
            }
            found.push_back({where, action->text().toStdString(), action->data().toInt(), action->isCheckable(),
                             action->isChecked(), action->shortcut().toString().toStdString()});
        }
    };
    for (QAction* top : window->m_pMenuBar->actions()) {
        ASSERT_NE(top->menu(), nullptr);
        collect(top->menu(), top->text().toStdString());
    }
    ASSERT_EQ(found.size(), std::size(expected));
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(found[i].popup, expected[i].popup);
        EXPECT_EQ(found[i].text, expected[i].text);
        EXPECT_EQ(found[i].command, expected[i].command);
        EXPECT_EQ(found[i].checkable, expected[i].checkable);
        EXPECT_EQ(found[i].shortcut, expected[i].shortcut);
        // With an empty store: Normal, not paused, slot 1.
        EXPECT_EQ(found[i].checked,
                  found[i].command == ID_OPTIONS_SPEED_NORMAL || found[i].command == ID_FILE_STATE_SLOT_1);
    }
}

// ---- Opening, closing, the refresh rate ----

// At Unlimited speed the machine takes the stored refresh cycles; at the paced speeds it
// shows every frame (see the pace tests).
TEST_F(MainWindowTest, RefreshRateAtOpen) {
    shell::StoreSpeed(0u);
    shell::CountingCart().WriteTo("count.gb");
    MainWindow window;
    window.Show();
    // No stored entry: 2, not the 4 the machine's constructor reads.
    window.Open(m_dir.File("count.gb"));
    EXPECT_EQ(window.RefreshRate(), 2u);
    shell::StoreValue(kRefreshRateEntry, 7u);
    window.Open(m_dir.File("count.gb"));  // stops the first, starts a second
    EXPECT_EQ(window.RefreshRate(), 7u);
}

// Open, Close and Open again: each machine reads the battery file the one before it has
// finished writing, Open stops a running machine (and stores its RAM) before it asks for
// a file, and no worker is left after Close or a cancelled Open.
TEST_F(MainWindowTest, OpenCloseCyclesKeepBatteryRam) {
    shell::CountingCart().WriteTo("count.gb");
    const std::string save = m_dir.File("count.sav");
    MainWindow window;
    window.Show();

    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    window.Command(ID_FILE_CLOSE);
    EXPECT_FALSE(window->IsRunning());
    EXPECT_FALSE(window->HasWorker());
    std::vector<u8> bytes = Save(save);
    ASSERT_EQ(bytes.size(), 2 * shell::kRamBankBytes);  // both banks, bank 0 first
    EXPECT_EQ(bytes[0], 1);
    window.Command(ID_FILE_CLOSE);  // nothing runs: nothing happens
    EXPECT_EQ(Save(save), bytes);

    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    // Open while running: the chooser is asked only after the machine has stopped.
    int seenCount = -1;
    bool workerWhileChoosing = true;
    window->m_chooseCartridge = [&] {
        seenCount = Save(save).at(0);
        workerWhileChoosing = window->HasWorker() || window->IsRunning();
        return QString::fromStdString(m_dir.File("count.gb"));
    };
    const u64 before = window->m_screen.PresentedFrames();
    window.Command(ID_FILE_OPEN);
    EXPECT_EQ(seenCount, 2);
    EXPECT_FALSE(workerWhileChoosing);
    ASSERT_TRUE(WaitUntil([&] { return window->m_screen.PresentedFrames() > before + 1; }));
    window.Command(ID_FILE_CLOSE);
    EXPECT_EQ(Save(save).at(0), 3);

    // A cancelled Open still stops what ran.
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    window->m_chooseCartridge = [&] {
        seenCount = Save(save).at(0);
        return QString();
    };
    window.Command(ID_FILE_OPEN);
    EXPECT_EQ(seenCount, 4);
    EXPECT_FALSE(window->IsRunning());
    EXPECT_FALSE(window->HasWorker());
    EXPECT_EQ(Save(save).at(0), 4);
}

TEST_F(MainWindowTest, RejectedCartridgeLeavesTheWindowIdle) {
    test::WriteBinaryFile("bad.gb", std::vector<u8>(100, 0x55));  // shorter than one bank
    shell::CountingCart().WriteTo("count.gb");
    MainWindow window;
    window.Show();
    window.Open(m_dir.File("bad.gb"));
    ASSERT_TRUE(WaitUntil([&] { return !window->IsRunning(); }));  // the worker ended by itself
    QCoreApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<QMessageBox*>(widget), nullptr);
        EXPECT_TRUE(widget == &*window || !widget->isVisible()) << widget->metaObject()->className();
    }
    EXPECT_FALSE(CommandOpens<CCartInfoDlg>(window, ID_HELP_ABOUTCART));
    EXPECT_TRUE(window->isVisible());

    // The next Open starts a machine of its own after the ended worker.
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    window.Command(ID_FILE_CLOSE);
    EXPECT_FALSE(window->HasWorker());
    EXPECT_EQ(Save(m_dir.File("count.sav")).at(0), 1);
    EXPECT_FALSE(std::filesystem::exists("bad.sav"));

    // A rejected image with nothing opened after it: Close joins the ended worker.
    window.Open(m_dir.File("bad.gb"));
    ASSERT_TRUE(WaitUntil([&] { return !window->IsRunning(); }));
    window.Command(ID_FILE_CLOSE);
    EXPECT_FALSE(window->HasWorker());
    EXPECT_NE(test::ReadTextFile("debugout.txt").find("Read FAILED"), std::string::npos);
}

// A path with spaces and characters outside ASCII reaches the machine whole: the image
// loads and its battery file lands beside it.
TEST_F(MainWindowTest, PathWithSpacesAndNonAscii) {
    const std::filesystem::path folder = std::filesystem::path(m_dir.Path()) / "saved games and more";
    std::filesystem::create_directory(folder);
    const std::string image = (folder / "Ünïcødé cärt №1.gb").string();
    shell::CountingCart().WriteTo(image);
    MainWindow window;
    window.Show();
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(image));
    window.Command(ID_FILE_CLOSE);
    const std::vector<u8> bytes = Save((folder / "Ünïcødé cärt №1.sav").string());
    ASSERT_EQ(bytes.size(), 2 * shell::kRamBankBytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_NE(test::ReadTextFile("debugout.txt").find("[" + image + "]"), std::string::npos);
}

// When the battery file cannot be replaced, the save that was there stays whole and the
// next run starts from it.
TEST_F(MainWindowTest, UnwritableSaveKeepsThePreviousOne) {
    shell::CountingCart().WriteTo("keep.gb");
    std::vector<u8> previous(2 * shell::kRamBankBytes);
    for (std::size_t i = 0; i < previous.size(); ++i) previous[i] = static_cast<u8>(i * 13 + 5);
    previous[0] = 5;
    test::WriteBinaryFile("keep.sav", previous);
    std::filesystem::permissions("keep.sav", std::filesystem::perms::owner_read);  // a read-only save is kept

    MainWindow window;
    window.Show();
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("keep.gb")));
    window.Command(ID_FILE_CLOSE);
    EXPECT_EQ(Save("keep.sav"), previous);
    const std::string log = test::ReadTextFile("debugout.txt");
    EXPECT_EQ(log.substr(log.size() - 6), "FAILED");

    std::filesystem::permissions("keep.sav", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("keep.gb")));
    window.Command(ID_FILE_CLOSE);
    std::vector<u8> expected = previous;
    expected[0] = 6;  // counted on from the kept save; the rest of both banks as it was
    EXPECT_EQ(Save("keep.sav"), expected);
}

// ---- Options > Display... ----

// Sets the Display Settings dialog's fields and presses one of its buttons.
std::function<bool()> AnswerDisplay(int magnification, int refresh, const char* button) {
    return [=] {
        CDisplayDlg* dialog = shell::ActiveModal<CDisplayDlg>();
        if (!dialog) return false;
        dialog->m_magSpin->setValue(magnification);
        dialog->m_refreshSpin->setValue(refresh);
        Button(dialog, button)->click();
        return true;
    };
}

TEST_F(MainWindowTest, DisplayOkAppliesMagnificationAndRefreshRate) {
    shell::StoreSpeed(0u);
    shell::CountingCart().WriteTo("count.gb");
    MainWindow window;
    window.Show();
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    ASSERT_EQ(window.RefreshRate(), 2u);

    Script ok({AnswerDisplay(3, 6, "OK")});
    window.Command(ID_OPTIONS_DISPLAY);
    ASSERT_TRUE(ok.Finished());
    ExpectGeometry(*window, 3);  // client 512 x 464, screen 480 x 432
    EXPECT_EQ(window.RefreshRate(), 6u);
    EXPECT_TRUE(window->IsRunning());

    // Cancel applies nothing, not even values the store got from elsewhere meanwhile.
    shell::StoreValue(kMagnificationEntry, 1u);
    shell::StoreValue(kRefreshRateEntry, 8u);
    Script cancel({AnswerDisplay(2, 3, "Cancel")});
    window.Command(ID_OPTIONS_DISPLAY);
    ASSERT_TRUE(cancel.Finished());
    ExpectGeometry(*window, 3);
    EXPECT_EQ(window.RefreshRate(), 6u);

    // Idle: only the window changes; the next machine takes the stored rate.
    window.Command(ID_FILE_CLOSE);
    Script idle({AnswerDisplay(1, 5, "OK")});
    window.Command(ID_OPTIONS_DISPLAY);
    ASSERT_TRUE(idle.Finished());
    ExpectGeometry(*window, 1);
    EXPECT_FALSE(window->IsRunning());
    window.Open(m_dir.File("count.gb"));
    EXPECT_EQ(window.RefreshRate(), 5u);
}

// OK with an empty Display Settings group writes the defaults: magnification 2 and refresh
// rate 4, which a machine running at Unlimited speed takes at once in place of the 2 it got
// at Open.
TEST_F(MainWindowTest, DisplayOkWithoutChangesStoresTheDefaults) {
    shell::StoreSpeed(0u);
    shell::CountingCart().WriteTo("count.gb");
    MainWindow window;
    window.Show();
    window.Open(m_dir.File("count.gb"));
    ASSERT_EQ(window.RefreshRate(), 2u);
    Script ok({[] {
        CDisplayDlg* dialog = shell::ActiveModal<CDisplayDlg>();
        if (!dialog) return false;
        Button(dialog, "OK")->click();
        return true;
    }});
    window.Command(ID_OPTIONS_DISPLAY);
    ASSERT_TRUE(ok.Finished());
    EXPECT_EQ(theApp.GetProfileInt(kSettingsSection, kMagnificationEntry, 0), 2u);
    EXPECT_EQ(theApp.GetProfileInt(kSettingsSection, kRefreshRateEntry, 0), 4u);
    EXPECT_EQ(window.RefreshRate(), 4u);
    ExpectGeometry(*window, 2);
}

// ---- The Help menu ----

TEST_F(MainWindowTest, AboutCartridgeOnlyWhileRunning) {
    shell::CountingCart("SHELL INFO").WriteTo("info.gb");
    MainWindow window;
    window.Show();
    EXPECT_FALSE(CommandOpens<CCartInfoDlg>(window, ID_HELP_ABOUTCART));

    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("info.gb")));
    const bool opened = CommandOpens<CCartInfoDlg>(window, ID_HELP_ABOUTCART, [](CCartInfoDlg& dialog) {
        EXPECT_EQ(dialog.m_nameEdit->text(), QStringLiteral("SHELL INFO"));
        EXPECT_EQ(dialog.m_typeEdit->text(), QStringLiteral("ROM+MBC1+RAM+BATTERY"));
        EXPECT_EQ(dialog.m_romSizeEdit->text(), QStringLiteral("2x16kB"));
        EXPECT_EQ(dialog.m_ramSizeEdit->text(), QStringLiteral("2x8kB"));
        EXPECT_EQ(dialog.parentWidget(), g_pMainDlg);
    });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(window->IsRunning());  // the dialog changed nothing

    window.Command(ID_FILE_CLOSE);
    EXPECT_FALSE(CommandOpens<CCartInfoDlg>(window, ID_HELP_ABOUTCART));
}

TEST_F(MainWindowTest, AboutAndContents) {
    MainWindow window;
    window.Show();
    QAction* about = shell::MenuAction(window->m_pMenuBar, QStringLiteral("&Help"), QStringLiteral("&About..."));
    ASSERT_NE(about, nullptr);
    bool opened = false;
    Script answer({[&] {
        CAboutDlg* dialog = shell::ActiveModal<CAboutDlg>();
        if (!dialog) return false;
        opened = true;
        Button(dialog, "OK")->click();
        return true;
    }});
    about->trigger();
    EXPECT_TRUE(opened);

    EXPECT_FALSE(CommandOpens<QDialog>(window, ID_HELP_CONTENTS));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->IsRunning());
}

// ---- Every route that ends the window ----

enum class Route { Escape, Exit, CloseBox, EnterAfterClose };

// The window run modally, as InitInstance runs it, with a battery cartridge running when
// the route is taken. At the moment the window ends the machine has stopped and its
// battery file is written.
TEST_F(MainWindowTest, EveryRouteStopsTheEmulationFirst) {
    struct Case {
        const char* name;
        Route route;
        int result;
    };
    const Case cases[] = {
        {"Escape", Route::Escape, IDCANCEL},
        {"File > Exit", Route::Exit, IDCANCEL},
        {"close box", Route::CloseBox, IDCANCEL},
        {"Enter once nothing runs", Route::EnterAfterClose, IDOK},
    };
    shell::CountingCart().WriteTo("count.gb");
    const std::string save = m_dir.File("count.sav");
    int expectedCount = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++expectedCount;
        MainWindow window;
        window->m_chooseCartridge = [&] { return QString::fromStdString(m_dir.File("count.gb")); };
        int countAtEnd = -1;
        bool runningAtEnd = true;
        QObject::connect(&*window, &QDialog::finished, [&] {
            const std::vector<u8> bytes = Save(save);
            countAtEnd = bytes.empty() ? 0 : bytes[0];
            runningAtEnd = window->IsRunning() || window->HasWorker();
        });
        u64 before = 0;
        bool stillThere = false;
        Script script({
            [&] { return window->isVisible() && theApp.m_hMainDlg == &*window; },
            [&] {
                before = window->m_screen.PresentedFrames();
                window.Command(ID_FILE_OPEN);
                return true;
            },
            [&] { return window->m_screen.PresentedFrames() > before + 1; },
            [&] {
                QWindow* handle = window->windowHandle();
                switch (c.route) {
                    case Route::Escape:
                        shell::WindowKey(handle, QEvent::KeyPress, Qt::Key_Escape);
                        break;
                    case Route::Exit:
                        shell::MenuAction(window->m_pMenuBar, QStringLiteral("&File"), QStringLiteral("E&xit"))
                            ->trigger();
                        stillThere = window->isVisible();  // the close is posted, not done at once
                        break;
                    case Route::CloseBox:
                        handle->close();  // what the window manager's close box does
                        break;
                    case Route::EnterAfterClose:
                        shell::WindowKey(handle, QEvent::KeyPress, Qt::Key_Return);
                        shell::WindowKey(handle, QEvent::KeyRelease, Qt::Key_Return);
                        stillThere = window->isVisible();  // Start, while the cartridge runs
                        window.Command(ID_FILE_CLOSE);
                        shell::WindowKey(handle, QEvent::KeyPress, Qt::Key_Return);
                        break;
                }
                return true;
            },
        });
        EXPECT_EQ(window->DoModal(), c.result);
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(script.TimedOut());
        EXPECT_EQ(countAtEnd, expectedCount);
        EXPECT_FALSE(runningAtEnd);
        if (c.route == Route::Exit || c.route == Route::EnterAfterClose) {
            EXPECT_TRUE(stillThere);
        }
    }
}

}  // namespace
