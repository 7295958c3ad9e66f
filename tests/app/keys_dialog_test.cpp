// The Keys dialog: a click and a key assign it (Tab, Enter and Space included, taken from
// the action that had them), Escape stops the wait, Escape, F1 and Alt are refused, held
// keys do not reach the dialog, Defaults, Clear, OK's stored form, Cancel and a store of
// garbage.
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "app/input/keys_dlg.h"
#include "app/settings_store.h"
#include "tests/app/shell_support.h"

namespace {

using shell::WindowKey;

std::vector<int> Keys(const CKeyMap& map, KeyAction action) {
    const std::span<const int> keys = map.KeysOf(action);
    return {keys.begin(), keys.end()};
}

QPushButton* Button(CKeysDlg& dialog, int id) { return dialog.findChild<QPushButton*>(QString::number(id)); }

class KeysDialog : public shell::ShellTest {
protected:
    // Shown as a window of its own, keys arriving through the window system's road.
    void Open() {
        m_dialog = std::make_unique<CKeysDlg>(nullptr);
        m_dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
    }
    void Click(KeyAction action, int column) {
        QTableWidget* table = m_dialog->m_table;
        QTableWidgetItem* item = table->item(static_cast<int>(action), column);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(item).center());
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = {}, QEvent::Type type = QEvent::KeyPress, bool repeat = false) {
        WindowKey(m_dialog->windowHandle(), type, key, modifiers, repeat);
    }
    void Tap(int key, Qt::KeyboardModifiers modifiers = {}) {
        Key(key, modifiers);
        Key(key, modifiers, QEvent::KeyRelease);
    }
    QString Cell(KeyAction action, int column) {
        return m_dialog->m_table->item(static_cast<int>(action), column)->text();
    }
    bool Waiting() { return m_dialog->WaitingRow() >= 0; }

    std::unique_ptr<CKeysDlg> m_dialog;
};

TEST_F(KeysDialog, ListsEveryButtonAndActionWithItsKeys) {
    Open();
    QTableWidget* table = m_dialog->m_table;
    ASSERT_EQ(table->rowCount(), kKeyActionCount);
    EXPECT_EQ(Cell(KeyAction::Right, 0), QStringLiteral("Right"));
    EXPECT_EQ(Cell(KeyAction::A, 1), QStringLiteral("Space"));
    EXPECT_EQ(Cell(KeyAction::B, 1), QStringLiteral("Ctrl"));
    EXPECT_EQ(Cell(KeyAction::Start, 1), QStringLiteral("Enter"));
    EXPECT_EQ(Cell(KeyAction::Start, 2), QStringLiteral("Keypad Enter"));
    EXPECT_EQ(Cell(KeyAction::FastForward, 0), QStringLiteral("Fast-forward"));
    EXPECT_EQ(Cell(KeyAction::Pause, 2), QStringLiteral("Pause"));
    EXPECT_EQ(Cell(KeyAction::Screenshot, 1), QStringLiteral("F12"));
    // Every row in view, nothing hidden below the buttons.
    const QRect lastRow = table->visualItemRect(table->item(kKeyActionCount - 1, 0));
    EXPECT_LE(lastRow.bottom(), table->viewport()->height());
    EXPECT_GT(Button(*m_dialog, IDOK)->y(), table->geometry().bottom());
}

// The keys a dialog would act on itself are taken too; the one that had the key loses it.
TEST_F(KeysDialog, AssignsAnyKeyAndTakesItFromItsAction) {
    struct AssignCase {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int stored;  // the key as the map keeps it
        KeyAction from;
        std::vector<int> fromAfter;
    };
    const AssignCase cases[] = {
        {"Tab", Qt::Key_Tab, {}, Qt::Key_Tab, KeyAction::Select, {}},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, Qt::Key_Tab, KeyAction::Select, {}},
        {"Enter", Qt::Key_Return, {}, Qt::Key_Return, KeyAction::Start, {Qt::Key_Enter}},
        {"Space", Qt::Key_Space, {}, Qt::Key_Space, KeyAction::A, {}},
        {"P", Qt::Key_P, {}, Qt::Key_P, KeyAction::Pause, {Qt::Key_Pause}},
        {"Backspace", Qt::Key_Backspace, {}, Qt::Key_Backspace, KeyAction::FastForward, {}},
    };
    for (const AssignCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Click(KeyAction::B, 1);
        ASSERT_TRUE(Waiting());
        EXPECT_EQ(Cell(KeyAction::B, 1), QStringLiteral("..."));
        QWidget* focus = QApplication::focusWidget();
        Tap(c.key, c.modifiers);
        EXPECT_FALSE(Waiting());
        EXPECT_TRUE(m_dialog->isVisible()) << "the key reached the dialog";
        EXPECT_EQ(QApplication::focusWidget(), focus) << "the key moved the focus";
        EXPECT_EQ(Keys(m_dialog->Map(), KeyAction::B), std::vector<int>{c.stored});
        EXPECT_EQ(Keys(m_dialog->Map(), c.from), c.fromAfter);
        EXPECT_EQ(Cell(KeyAction::B, 1), CKeyMap::KeyName(c.stored));
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        m_dialog.reset();
    }
}

TEST_F(KeysDialog, EscapeStopsWaitingAndTheWindowsKeysAreRefused) {
    Open();
    const CKeyMap before = m_dialog->Map();
    Click(KeyAction::Start, 3);
    ASSERT_TRUE(Waiting());
    EXPECT_EQ(m_dialog->WaitingSlot(), 2);
    EXPECT_EQ(QWidget::keyboardGrabber(), m_dialog.get());
    for (const int key : {int(Qt::Key_F1), int(Qt::Key_Alt)}) {
        Tap(key);
        EXPECT_TRUE(Waiting()) << key;
        EXPECT_TRUE(m_dialog->m_prompt->text().contains(QStringLiteral("cannot be assigned")));
    }
    // Escape, held until it repeats: the wait ends, the dialog stays.
    Key(Qt::Key_Escape);
    Key(Qt::Key_Escape, {}, QEvent::KeyRelease, true);
    Key(Qt::Key_Escape, {}, QEvent::KeyPress, true);
    EXPECT_FALSE(Waiting());
    EXPECT_TRUE(m_dialog->isVisible());
    Key(Qt::Key_Escape, {}, QEvent::KeyRelease);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->Map(), before);
    EXPECT_EQ(Cell(KeyAction::Start, 3), QString());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    // Not waiting, Escape is the dialog's own again: Cancel.
    Tap(Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
}

// Enter held after it was assigned must not press OK with its repeats.
TEST_F(KeysDialog, AHeldKeyDoesNotReachTheDialog) {
    Open();
    Click(KeyAction::A, 2);
    Key(Qt::Key_Return);
    for (int i = 0; i < 3; ++i) {
        Key(Qt::Key_Return, {}, QEvent::KeyRelease, true);
        Key(Qt::Key_Return, {}, QEvent::KeyPress, true);
    }
    Key(Qt::Key_Return, {}, QEvent::KeyRelease);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(Keys(m_dialog->Map(), KeyAction::A), (std::vector<int>{Qt::Key_Space, Qt::Key_Return}));
    EXPECT_FALSE(shell::StoreHasSection("Keys"));
    // Once let go, Enter is the dialog's again: on the table it waits for the current
    // place's key, on a button it is OK.
    Tap(Qt::Key_Return);
    EXPECT_EQ(m_dialog->WaitingRow(), static_cast<int>(KeyAction::A));
    EXPECT_EQ(m_dialog->WaitingSlot(), 1);
    Tap(Qt::Key_Escape);
    EXPECT_FALSE(Waiting());
    Button(*m_dialog, IDOK)->setFocus();
    Tap(Qt::Key_Return);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
}

TEST_F(KeysDialog, ClearEmptiesThePlaceAndDefaultsRestoreTheTable) {
    CKeyMap stored;
    stored.Assign(KeyAction::A, 0, Qt::Key_X);
    stored.Assign(KeyAction::B, 1, Qt::Key_Z);
    ASSERT_TRUE(stored.Store(CSettingsStore()));
    Open();
    EXPECT_EQ(m_dialog->Map(), stored);
    EXPECT_EQ(Cell(KeyAction::A, 1), QStringLiteral("X"));

    Click(KeyAction::Start, 1);  // waiting on Start's first place
    Button(*m_dialog, IDC_KEYS_CLEAR)->click();
    EXPECT_FALSE(Waiting());
    EXPECT_EQ(Keys(m_dialog->Map(), KeyAction::Start), std::vector<int>{Qt::Key_Enter});
    EXPECT_EQ(Cell(KeyAction::Start, 1), QStringLiteral("Keypad Enter"));

    Button(*m_dialog, IDC_KEYS_DEFAULTS)->click();
    EXPECT_EQ(m_dialog->Map(), CKeyMap());
    EXPECT_EQ(Cell(KeyAction::A, 1), QStringLiteral("Space"));
    EXPECT_EQ(Cell(KeyAction::B, 2), QString());
    Button(*m_dialog, IDOK)->click();
    EXPECT_EQ(CKeyMap::Load(CSettingsStore()), CKeyMap());
}

TEST_F(KeysDialog, OkStoresTheMapInTheKeysGroup) {
    CKeysDlg dialog(nullptr);
    shell::Script script({[&] {
                              if (shell::ActiveModal<CKeysDlg>() != &dialog) return false;
                              QTableWidget* table = dialog.m_table;
                              const QRect cell = table->visualItemRect(table->item(int(KeyAction::Start), 3));
                              QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
                              return dialog.WaitingRow() == int(KeyAction::Start);
                          },
                          [&] {
                              WindowKey(dialog.windowHandle(), QEvent::KeyPress, Qt::Key_Space);
                              WindowKey(dialog.windowHandle(), QEvent::KeyRelease, Qt::Key_Space);
                              Button(dialog, IDOK)->click();
                              return true;
                          }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(script.Finished());
    CKeyMap expected;
    expected.Assign(KeyAction::Start, 2, Qt::Key_Space);
    EXPECT_EQ(dialog.Map(), expected);
    EXPECT_EQ(CKeyMap::Load(CSettingsStore()), expected);
    const std::string file = test::ReadTextFile(shell::StoreFile());
    for (const char* line : {"[Keys]", "Start1=16777220", "Start2=16777221", "Start3=32", "A1=0", "B1=16777249"})
        EXPECT_NE(file.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << file;
}

// Cancel, Escape and the close box: the store stays as it was, whatever was assigned.
TEST_F(KeysDialog, CancelStoresNothing) {
    enum class Way { Cancel, Escape, CloseBox };
    for (const Way way : {Way::Cancel, Way::Escape, Way::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(way));
        shell::ClearStore();
        Open();
        Click(KeyAction::A, 1);
        Tap(Qt::Key_X);
        ASSERT_EQ(Keys(m_dialog->Map(), KeyAction::A), std::vector<int>{Qt::Key_X});
        switch (way) {
            case Way::Cancel:
                Button(*m_dialog, IDCANCEL)->click();
                break;
            case Way::Escape:
                Tap(Qt::Key_Escape);
                break;
            case Way::CloseBox:
                m_dialog->close();
                break;
        }
        EXPECT_FALSE(m_dialog->isVisible());
        EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(shell::StoreHasSection("Keys"));
        EXPECT_EQ(CKeyMap::Load(CSettingsStore()), CKeyMap());
    }
}

TEST_F(KeysDialog, GarbageInTheStoreShowsAUsableMap) {
    const std::pair<const char*, QVariant> stored[] = {
        {"A1", QStringLiteral("not a key")},
        {"B1", int(Qt::Key_Escape)},
        {"B2", int(Qt::Key_Up)},
        {"Up1", int(Qt::Key_Up)},
        {"Start1", QStringLiteral("99999999999999")},
        {"Pause1", -3},
    };
    for (const auto& [entry, value] : stored) shell::StoreEntry("Keys", entry, value);
    Open();
    // B's Up is taken by Up first in the table; what is unreadable counts as not stored.
    EXPECT_EQ(Cell(KeyAction::Up, 1), QStringLiteral("Up"));
    EXPECT_EQ(Cell(KeyAction::B, 1), QString());
    EXPECT_EQ(Cell(KeyAction::A, 1), QStringLiteral("Space"));
    EXPECT_EQ(Cell(KeyAction::Start, 1), QStringLiteral("Enter"));
    EXPECT_EQ(Cell(KeyAction::Pause, 1), QStringLiteral("P"));
    // And it can be changed and stored as usual.
    Click(KeyAction::B, 1);
    Tap(Qt::Key_Control, Qt::ControlModifier);
    Button(*m_dialog, IDOK)->click();
    EXPECT_EQ(CKeyMap::Load(CSettingsStore()), CKeyMap());
}

}  // namespace
