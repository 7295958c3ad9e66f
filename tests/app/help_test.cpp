// The help window: F1 and Help > Contents open the same one and bring it forward when it
// is open already; it lists every key of the key map in use (a changed one included) and
// every menu item.
#include <QTextBrowser>

#include "app/input/key_map.h"
#include "app/window/help_wnd.h"
#include "tests/app/shell_support.h"

namespace {

using shell::MainWindow;

// The items of a menu as the help names them: "File > Open...", mnemonics gone.
void MenuNames(QMenu* menu, const QString& path, QStringList& names) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        QString text = action->text().section(QLatin1Char('\t'), 0, 0);
        text.remove(QLatin1Char('&'));
        const QString name = path + QStringLiteral(" > ") + text;
        if (action->menu() && action->data().toInt() != ID_FILE_RECENT) {
            MenuNames(action->menu(), name, names);
        } else {
            names.append(name);
        }
    }
}

class HelpTest : public shell::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_window.Show();
    }
    void F1() {
        shell::WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_F1);
        shell::WindowKey(m_window->windowHandle(), QEvent::KeyRelease, Qt::Key_F1);
    }
    QList<CHelpWnd*> Windows() { return m_window->findChildren<CHelpWnd*>(); }
    MainWindow m_window;
};

TEST_F(HelpTest, F1AndContentsOpenTheSameWindow) {
    EXPECT_TRUE(Windows().isEmpty());
    F1();
    ASSERT_EQ(Windows().size(), 1);
    CHelpWnd* help = Windows().front();
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());  // the game goes on beside it

    m_window.Command(ID_HELP_CONTENTS);
    F1();
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_EQ(Windows().front(), help);
    EXPECT_TRUE(help->isVisible());

    // Closed, it goes; the next F1 opens a new one.
    help->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Windows().isEmpty());
    shell::MenuAction(m_window->m_pMenuBar, QStringLiteral("&Help"), QStringLiteral("&Contents\tF1"))->trigger();
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_TRUE(Windows().front()->isVisible());
}

// Every key of every button and action, by the names the Keys dialog gives them (the
// fast-forward toggle, which has none unless given one, with F9), every menu item, and the
// keys that are no one's to change.
TEST_F(HelpTest, ListsEveryKeyAndMenuItem) {
    CKeyMap map;
    ASSERT_TRUE(map.Assign(KeyAction::FastForwardToggle, 0, Qt::Key_F9));
    m_window->m_input.SetKeyMap(map);
    F1();
    ASSERT_EQ(Windows().size(), 1);
    const QString text = Windows().front()->Text();
    for (const KeyActionInfo& info : kKeyActions) {
        EXPECT_FALSE(map.KeysOf(info.action).empty()) << info.label;
        for (const int key : map.KeysOf(info.action))
            EXPECT_TRUE(text.contains(CKeyMap::KeyName(key)))
                << info.label << " " << CKeyMap::KeyName(key).toStdString();
    }
    QStringList items;
    for (QAction* top : m_window->m_pMenuBar->actions()) {
        QString popup = top->text();
        MenuNames(top->menu(), popup.remove(QLatin1Char('&')), items);
    }
    EXPECT_GE(items.size(), 20);
    for (const QString& item : items) EXPECT_TRUE(text.contains(item)) << item.toStdString();
    for (const char* words : {"F1", "Escape", "Enter", "Alt", "F2", "d-pad", "left stick",
                              "with or without Ctrl or Shift", "refresh cycles apply while the game runs flat out",
                              "on / off, without holding a key", "dropped", "command line", "NAME-2x.png", "top edge"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;
}

// A key map changed through the Keys dialog shows in the open help at once.
TEST_F(HelpTest, FollowsTheKeyMap) {
    F1();
    CHelpWnd* help = Windows().front();
    EXPECT_FALSE(help->Text().contains(QStringLiteral("F10")));
    EXPECT_TRUE(help->Text().contains(QStringLiteral("Backspace")));
    CKeyMap map;
    ASSERT_TRUE(map.Assign(KeyAction::FastForward, 0, Qt::Key_F10));
    m_window->m_input.SetKeyMap(map);
    F1();
    EXPECT_TRUE(help->Text().contains(QStringLiteral("F10")));
    EXPECT_FALSE(help->Text().contains(QStringLiteral("Backspace")));
}

}  // namespace
