// The main window: its geometry for each magnification, title and menu, the commands, the
// life of the emulation (open, close, reopen, rejected images, battery files) and every
// route that ends the window.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <map>
#include <set>

#include "app/window/display_dlg.h"
#include "app/window/info_dialogs.h"
#include "base/version.h"
#include "tests/app/shell_support.h"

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

// The menu bar as one table: menu 132's items with their texts, in their order among
// themselves, never disabled or checked; the added ones where players look (Exit last in
// File, the running game's commands in Emulation), with the keys the key map gives them and
// disabled where they cannot act; separators as "-". Then the mnemonics, one of a kind in
// each menu, and what a running cartridge enables.
TEST_F(MainWindowTest, TitleAndMenu) {
    MainWindow window;
    window.Show();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8(kVersionText));

    struct Item {
        const char* where;  // "popup > submenu > ..."
        const char* text;   // "-" for a separator; the key after a tab
        int command;
        bool checkable;
        bool enabled;  // with no cartridge running
    };
    constexpr bool kOn = true, kOff = false;
    const Item expected[] = {
        {"&File", "&Open...", 57601, false, kOn},
        {"&File", "Rece&nt Cartridges", ID_FILE_RECENT, false, kOn},
        {"&File", "&Close", 57602, false, kOn},
        {"&File", "-", 0, false, kOn},
        {"&File", "Save Screens&hot...\tF12", ID_FILE_SCREENSHOT, false, kOn},
        {"&File", "-", 0, false, kOn},
        {"&File", "E&xit", 32776, false, kOn},
        {"&Emulation", "&Reset\tF2", ID_EMULATION_RESET, false, kOff},
        {"&Emulation", "&Pause\tP", ID_EMULATION_PAUSE, true, kOff},
        {"&Emulation", "&Next Frame\tN", ID_EMULATION_NEXT_FRAME, false, kOff},
        {"&Emulation > Spee&d", "&Normal", ID_EMULATION_SPEED_NORMAL, true, kOn},
        {"&Emulation > Spee&d", "&Double", ID_EMULATION_SPEED_DOUBLE, true, kOn},
        {"&Emulation > Spee&d", "&Quadruple", ID_EMULATION_SPEED_QUADRUPLE, true, kOn},
        {"&Emulation > Spee&d", "&Unlimited", ID_EMULATION_SPEED_UNLIMITED, true, kOn},
        {"&Emulation > Spee&d", "-", 0, false, kOn},
        {"&Emulation > Spee&d > &Fast-Forward", "\u00d7&2", ID_EMULATION_FAST_FORWARD_2, true, kOn},
        {"&Emulation > Spee&d > &Fast-Forward", "\u00d7&4", ID_EMULATION_FAST_FORWARD_4, true, kOn},
        {"&Emulation > Spee&d > &Fast-Forward", "\u00d7&8", ID_EMULATION_FAST_FORWARD_8, true, kOn},
        {"&Emulation > Spee&d > &Fast-Forward", "\u00d71&6", ID_EMULATION_FAST_FORWARD_16, true, kOn},
        {"&Emulation > Spee&d > &Fast-Forward", "&Unlimited", ID_EMULATION_FAST_FORWARD_UNLIMITED, true, kOn},
        {"&Emulation", "-", 0, false, kOn},
        {"&Emulation", "Save &State\tF5", ID_EMULATION_SAVE_STATE, false, kOff},
        {"&Emulation", "&Load State\tF7", ID_EMULATION_LOAD_STATE, false, kOff},
        {"&Emulation > State Slo&t", "Slot &1", ID_EMULATION_STATE_SLOT_1, true, kOn},
        {"&Emulation > State Slo&t", "Slot &2", ID_EMULATION_STATE_SLOT_1 + 1, true, kOn},
        {"&Emulation > State Slo&t", "Slot &3", ID_EMULATION_STATE_SLOT_1 + 2, true, kOn},
        {"&Emulation > State Slo&t", "Slot &4", ID_EMULATION_STATE_SLOT_4, true, kOn},
        {"&Emulation > State Slo&t", "-", 0, false, kOn},
        {"&Emulation > State Slo&t", "&Next Slot\tF6", ID_EMULATION_NEXT_SLOT, false, kOn},
        {"&Emulation", "-", 0, false, kOn},
        {"&Emulation", "Record &Input...", ID_EMULATION_RECORD_INPUT, false, kOff},
        {"&Emulation", "St&op Recording", ID_EMULATION_STOP_RECORDING, false, kOff},
        {"&Options", "&Display...", 32790, false, kOn},
        {"&Options > C&olours", "&Original", ID_OPTIONS_COLOURS_ORIGINAL, true, kOn},
        {"&Options > C&olours", "&Grey", ID_OPTIONS_COLOURS_GREY, true, kOn},
        {"&Options > C&olours", "G&reen", ID_OPTIONS_COLOURS_GREEN, true, kOn},
        {"&Options", "&Keys...", ID_OPTIONS_KEYS, false, kOn},
        {"&Options", "&Full Screen\tF11", ID_OPTIONS_FULLSCREEN, true, kOn},
        {"&Options", "On-Screen &Messages", ID_OPTIONS_OSD_MESSAGES, true, kOn},
        {"&Options > &Sound", "&Enabled\tM", ID_OPTIONS_SOUND_ENABLED, true, kOn},
        {"&Options > &Sound > &Volume", "&100 %", ID_OPTIONS_SOUND_VOLUME_100, true, kOn},
        {"&Options > &Sound > &Volume", "&75 %", ID_OPTIONS_SOUND_VOLUME_75, true, kOn},
        {"&Options > &Sound > &Volume", "&50 %", ID_OPTIONS_SOUND_VOLUME_50, true, kOn},
        {"&Options > &Sound > &Volume", "&25 %", ID_OPTIONS_SOUND_VOLUME_25, true, kOn},
        {"&Options > &Sound", "-", 0, false, kOn},
        {"&Options > &Sound", "Channel &1", ID_OPTIONS_SOUND_CHANNEL_1, true, kOn},
        {"&Options > &Sound", "Channel &2", ID_OPTIONS_SOUND_CHANNEL_1 + 1, true, kOn},
        {"&Options > &Sound", "Channel &3", ID_OPTIONS_SOUND_CHANNEL_1 + 2, true, kOn},
        {"&Options > &Sound", "Channel &4", ID_OPTIONS_SOUND_CHANNEL_4, true, kOn},
        {"&Tools", "&Tiles", ID_TOOLS_TILES, false, kOn},
        {"&Tools", "&Maps", ID_TOOLS_MAPS, false, kOn},
        {"&Tools", "&Sprites", ID_TOOLS_SPRITES, false, kOn},
        {"&Tools", "M&emory", ID_TOOLS_MEMORY, false, kOn},
        {"&Tools", "&Registers", ID_TOOLS_REGISTERS, false, kOn},
        {"&Help", "&Contents\tF1", 32782, false, kOn},
        {"&Help", "About Cartridge...", 32791, false, kOn},
        {"&Help", "&About...", 32781, false, kOn},
    };
    // With an empty store: Normal, fast-forward x8, the original colours, slot 1, messages
    // on, sound on at 100 % with its four channels; not paused, not full screen.
    const std::set<int> checked = {
        ID_EMULATION_SPEED_NORMAL,      ID_EMULATION_FAST_FORWARD_8, ID_OPTIONS_COLOURS_ORIGINAL,
        ID_EMULATION_STATE_SLOT_1,      ID_OPTIONS_OSD_MESSAGES,     ID_OPTIONS_SOUND_ENABLED,
        ID_OPTIONS_SOUND_VOLUME_100,    ID_OPTIONS_SOUND_CHANNEL_1,  ID_OPTIONS_SOUND_CHANNEL_1 + 1,
        ID_OPTIONS_SOUND_CHANNEL_1 + 2, ID_OPTIONS_SOUND_CHANNEL_4};

    struct Found {
        std::string where, text;
        int command;
        bool checkable, checked, enabled;
    };
    std::vector<Found> found;
    std::function<void(QMenu*, const std::string&)> collect = [&](QMenu* menu, const std::string& where) {
        std::map<QChar, QString> mnemonics;
        for (QAction* action : menu->actions()) {
            // No shortcut at all: the program's keys go through the keyboard filter.
            EXPECT_TRUE(action->shortcuts().isEmpty()) << action->text().toStdString();
            const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            if (amp >= 0 && amp + 1 < text.size()) {
                const QChar letter = text.at(amp + 1).toLower();
                EXPECT_FALSE(mnemonics.count(letter)) << where << ": " << text.toStdString() << " and "
                                                      << mnemonics[letter].toStdString() << " share their mnemonic";
                mnemonics[letter] = text;
            }
            if (action->menu() && action->data().toInt() != ID_FILE_RECENT) {
                collect(action->menu(), where + " > " + action->text().toStdString());
                continue;
            }
            found.push_back({where, action->isSeparator() ? "-" : action->text().toStdString(), action->data().toInt(),
                             action->isCheckable(), action->isChecked(), action->isEnabled()});
        }
    };
    std::map<QChar, QString> popups;
    for (QAction* top : window->m_pMenuBar->actions()) {
        ASSERT_NE(top->menu(), nullptr);
        const QChar letter = top->text().at(top->text().indexOf(QLatin1Char('&')) + 1).toLower();
        EXPECT_FALSE(popups.count(letter)) << top->text().toStdString();
        popups[letter] = top->text();
        top->menu()->aboutToShow();  // as when it opens
        collect(top->menu(), top->text().toStdString());
    }
    ASSERT_EQ(found.size(), std::size(expected));
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(std::string(expected[i].where) + " > " + expected[i].text);
        EXPECT_EQ(found[i].where, expected[i].where);
        EXPECT_EQ(found[i].text, expected[i].text);
        EXPECT_EQ(found[i].command, expected[i].command);
        EXPECT_EQ(found[i].checkable, expected[i].checkable);
        EXPECT_EQ(found[i].enabled, expected[i].enabled);
        EXPECT_EQ(found[i].checked, checked.count(found[i].command) > 0);
    }

    // A cartridge running, the commands on it can act; Stop Recording only once one runs.
    shell::CountingCart().WriteTo("count.gb");
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    for (QAction* top : window->m_pMenuBar->actions()) top->menu()->aboutToShow();
    for (const int command : {ID_EMULATION_RESET, ID_EMULATION_PAUSE, ID_EMULATION_NEXT_FRAME, ID_EMULATION_SAVE_STATE,
                              ID_EMULATION_LOAD_STATE, ID_EMULATION_RECORD_INPUT})
        EXPECT_TRUE(shell::CommandItem(window->m_pMenuBar, command)->isEnabled()) << command;
    EXPECT_FALSE(shell::CommandItem(window->m_pMenuBar, ID_EMULATION_STOP_RECORDING)->isEnabled());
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
    // Past the dialog's 8 a stored value is used as 8: 4294967295 frames skipped would
    // never show one.
    for (const u32 stored : {9u, 65536u, 4294967295u}) {
        shell::StoreValue(kRefreshRateEntry, stored);
        window.Open(m_dir.File("count.gb"));
        EXPECT_EQ(window.RefreshRate(), 8u) << stored;
    }
    const u64 before = window->m_screen.PresentedFrames();
    EXPECT_TRUE(WaitUntil([&] { return window->m_screen.PresentedFrames() > before + 2; }));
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
    // Open while running: the game waits, paused, while the chooser is asked; the chosen
    // file then stops it (its RAM stored) before the next machine reads the battery file.
    bool pausedWhileChoosing = false;
    window->m_chooseCartridge = [&] {
        pausedWhileChoosing =
            window->IsRunning() && window->IsPaused() && WaitUntil([&] { return window->m_pacer.HeldPaused(); });
        return QString::fromStdString(m_dir.File("count.gb"));
    };
    const u64 before = window->m_screen.PresentedFrames();
    window.Command(ID_FILE_OPEN);
    EXPECT_TRUE(pausedWhileChoosing);
    EXPECT_EQ(Save(save).at(0), 2);
    EXPECT_FALSE(window->IsPaused());
    ASSERT_TRUE(WaitUntil([&] { return window->m_screen.PresentedFrames() > before + 1; }));
    window.Command(ID_FILE_CLOSE);
    EXPECT_EQ(Save(save).at(0), 3);

    // A cancelled Open leaves the game running, as it was before: nothing is stopped or
    // stored, and it is not left paused.
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    window->m_chooseCartridge = [] { return QString(); };
    window.Command(ID_FILE_OPEN);
    EXPECT_TRUE(window->IsRunning());
    EXPECT_FALSE(window->IsPaused());
    EXPECT_EQ(Save(save).at(0), 3);
    const u64 afterCancel = window->m_screen.PresentedFrames();
    EXPECT_TRUE(WaitUntil([&] { return window->m_screen.PresentedFrames() > afterCancel + 1; }));
    // Cancelled while paused, it stays paused.
    window->m_pacer.SetPaused(true);
    window.Command(ID_FILE_OPEN);
    EXPECT_TRUE(window->IsPaused());
    window.Command(ID_FILE_CLOSE);
    EXPECT_FALSE(window->HasWorker());
    EXPECT_EQ(Save(save).at(0), 4);
}

// A refused image is named in a message with the loader's reason; the screen shows the
// start-up picture again instead of the last game's, and About Cartridge does nothing.
TEST_F(MainWindowTest, RejectedCartridgeIsShownAndLeavesTheWindowIdle) {
    test::WriteBinaryFile("bad.gb", std::vector<u8>(100, 0x55));  // shorter than one bank
    std::vector<u8> badHeader = shell::CountingCart().Build();
    badHeader[0x100] = 0x76;  // not the NOP, JP of a cartridge's entry
    test::WriteBinaryFile("header.gb", badHeader);
    shell::CountingCart().WriteTo("count.gb");
    std::vector<u8> startup(kFrameBytes);
    for (u32 i = 0; i < kFrameBytes; ++i) startup[i] = static_cast<u8>(12 + i % 4);
    test::WriteBinaryFile("dmp.raw", startup);
    MainWindow window;
    window.Show();

    const std::pair<const char*, const char*> refusals[] = {
        {"bad.gb", "Read FAILED: the image is shorter than one bank"},
        {"header.gb", "Invalid cartridge ROM"},
    };
    for (const auto& [file, reason] : refusals) {
        SCOPED_TRACE(file);
        ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
        window.Command(ID_FILE_CLOSE);
        std::vector<u8> shown(kFrameBytes);
        window->m_screen.CopyShownFrame(shown.data());
        ASSERT_NE(shown, startup);  // the game's last picture
        window.messages.clear();
        window.Open(m_dir.File(file));
        ASSERT_TRUE(WaitUntil([&] { return !window->HasWorker(); }));  // the worker ended by itself
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].toStdString(), m_dir.File(file) + " could not be started: " + reason);
        window->m_screen.CopyShownFrame(shown.data());
        EXPECT_EQ(shown, startup);
        EXPECT_FALSE(CommandOpens<CCartInfoDlg>(window, ID_HELP_ABOUTCART));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->m_recent.Paths(), QStringList{QString::fromStdString(m_dir.File("count.gb"))});
    }

    // The next Open starts a machine of its own after the ended worker, with no message.
    window.messages.clear();
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    window.Command(ID_FILE_CLOSE);
    EXPECT_FALSE(window->HasWorker());
    EXPECT_EQ(Save(m_dir.File("count.sav")).at(0), 3);
    EXPECT_FALSE(std::filesystem::exists("bad.sav"));
    EXPECT_TRUE(window.messages.empty());
    EXPECT_NE(test::ReadTextFile("debugout.txt").find("RUNNING ROM CODE"), std::string::npos);
}

// The real message box, once: a warning over the main window with its one button.
TEST_F(MainWindowTest, RefusalMessageIsAWarningBox) {
    test::WriteBinaryFile("bad.gb", std::vector<u8>(100, 0x55));
    MainWindow window;
    window.Show();
    window->m_showMessage = [&](const QString& text) { QMessageBox::warning(&*window, window->windowTitle(), text); };
    QString seen;
    Script answer({[&] {
        auto* box = shell::ActiveModal<QMessageBox>();
        if (!box) return false;
        seen = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->parentWidget(), &*window);
        box->accept();
        return true;
    }});
    window.Open(m_dir.File("bad.gb"));
    ASSERT_TRUE(WaitUntil([&] { return answer.Finished(); }));
    EXPECT_TRUE(seen.startsWith(QString::fromStdString(m_dir.File("bad.gb")) + QStringLiteral(" could not be started")))
        << seen.toStdString();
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
    // Said in a message too, once, when the machine has stopped.
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_TRUE(window.messages[0].startsWith(QString::fromStdString(m_dir.File("keep.sav")) +
                                              QStringLiteral(" could not be saved: the previous save is kept.")))
        << window.messages[0].toStdString();
    window.messages.clear();

    std::filesystem::permissions("keep.sav", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("keep.gb")));
    window.Command(ID_FILE_CLOSE);
    std::vector<u8> expected = previous;
    expected[0] = 6;  // counted on from the kept save; the rest of both banks as it was
    EXPECT_EQ(Save("keep.sav"), expected);
    EXPECT_TRUE(window.messages.empty());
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

TEST_F(MainWindowTest, About) {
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

namespace {

// A menu opened with its Alt mnemonic and closed with Escape gives the keys back to the
// picture: the next Escape ends the window (Qt would leave the menu bar holding them, lit,
// and that Escape would only let the bar go). Moving on to the next menu with the arrows
// keeps them with the menus.
TEST_F(MainWindowTest, EscapeFromAMenuGivesTheKeysBack) {
    MainWindow window;
    window.Show();
    window->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 5000));
    QWidget* picture = window->m_pScreenWidget;
    picture->setFocus();
    const auto popup = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };

    shell::WindowKey(window->windowHandle(), QEvent::KeyPress, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(WaitUntil([&] { return popup() != nullptr; }, 5000));
    QMenu* file = popup();
    shell::WindowKey(file->windowHandle(), QEvent::KeyPress, Qt::Key_Right);
    ASSERT_TRUE(WaitUntil([&] { return popup() && popup() != file; }, 5000)) << "the next menu did not open";
    QCoreApplication::processEvents();
    EXPECT_NE(popup(), nullptr);  // still in the menus
    shell::WindowKey(popup()->windowHandle(), QEvent::KeyPress, Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !popup() && picture->hasFocus(); }, 5000))
        << "focus on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");

    shell::WindowKey(window->windowHandle(), QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
