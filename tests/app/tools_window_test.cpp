// The developer's views in the main window: Tools opens each once and brings it forward,
// the views follow the running game (and show the paused frame, and each frame step), are
// empty once it is closed, and come back open at their places in the next run.
#include <QLabel>
#include <QStackedLayout>

#include "app/tools/registers_view.h"
#include "tests/app/shell_support.h"

namespace {

using shell::MainWindow;
using shell::WaitUntil;
using shell::WindowKey;

class ToolsWindowTest : public shell::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        shell::CountingCart().WriteTo("count.gb");
    }
};

bool Empty(const CToolWindow* view) {
    const auto* label =
        qobject_cast<const QLabel*>(static_cast<const QStackedLayout*>(view->layout())->currentWidget());
    return label && label->text() == QStringLiteral("No cartridge is running.");
}

// The frame the registers view shows, -1 when it shows none.
int ShownFrame(CMainDlg& window) {
    const auto* view = static_cast<const CRegistersView*>(window.m_tools.Window(ToolKind::Registers));
    if (Empty(view) || view->Lines().isEmpty()) return -1;
    return view->Lines().front().section(u' ', 1).toInt();
}

void Key(MainWindow& window, int key) {
    WindowKey(window->windowHandle(), QEvent::KeyPress, key);
    WindowKey(window->windowHandle(), QEvent::KeyRelease, key);
}

TEST_F(ToolsWindowTest, EachItemOpensOneWindowAndBringsItForward) {
    MainWindow window;
    window.Show();
    const std::pair<int, ToolKind> items[] = {{ID_TOOLS_TILES, ToolKind::Tiles},
                                              {ID_TOOLS_MAPS, ToolKind::Maps},
                                              {ID_TOOLS_SPRITES, ToolKind::Sprites},
                                              {ID_TOOLS_MEMORY, ToolKind::Memory},
                                              {ID_TOOLS_REGISTERS, ToolKind::Registers}};
    for (const auto& [command, kind] : items) {
        SCOPED_TRACE(command);
        QAction* item = shell::CommandItem(window->m_pMenuBar, command);
        ASSERT_NE(item, nullptr);
        item->trigger();
        CToolWindow* view = window->m_tools.Window(kind);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(view->isModal());
        EXPECT_TRUE(Empty(view));  // no cartridge runs
        view->close();
        item->trigger();  // again: the same window, shown and in front
        EXPECT_EQ(window->m_tools.Window(kind), view);
        EXPECT_TRUE(view->isVisible());
    }
    EXPECT_EQ(window->findChildren<CToolWindow*>().size(), 5);
}

TEST_F(ToolsWindowTest, ViewsFollowTheGamePausedAndSteppedAndEmptyAfterIt) {
    MainWindow window;
    window.Show();
    window.Command(ID_TOOLS_REGISTERS);
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    ASSERT_TRUE(WaitUntil([&] { return ShownFrame(*window) > 2; }));
    const int running = ShownFrame(*window);
    ASSERT_TRUE(WaitUntil([&] { return ShownFrame(*window) > running; })) << "the view does not follow";

    // Closed, the view is told nothing while the game runs on; opened again while the game
    // waits paused, it shows the paused frame at once, and then each frame step.
    window->m_tools.Window(ToolKind::Registers)->close();
    QTest::qWait(60);
    Key(window, Qt::Key_P);
    ASSERT_TRUE(WaitUntil([&] { return window->m_pacer.HeldPaused(); }));
    const int held = static_cast<int>(window->m_screen.PresentedFrames());
    EXPECT_GT(held, running + 2);
    window.Command(ID_TOOLS_REGISTERS);
    EXPECT_TRUE(WaitUntil([&] { return ShownFrame(*window) == held; })) << "not the paused frame";
    Key(window, Qt::Key_N);
    EXPECT_TRUE(WaitUntil([&] { return ShownFrame(*window) == held + 1; })) << "the step";
    window.Command(ID_TOOLS_TILES);
    EXPECT_FALSE(Empty(window->m_tools.Window(ToolKind::Tiles)));

    window.Command(ID_FILE_CLOSE);
    EXPECT_TRUE(Empty(window->m_tools.Window(ToolKind::Registers)));
    EXPECT_TRUE(Empty(window->m_tools.Window(ToolKind::Tiles)));
}

TEST_F(ToolsWindowTest, OpenViewsAndTheirPlacesComeBack) {
    const QRect place(120, 90, 420, 380);
    {
        MainWindow window;
        window.Show();
        window.Command(ID_TOOLS_MAPS);
        window.Command(ID_TOOLS_MEMORY);
        window->m_tools.Window(ToolKind::Maps)->move(place.topLeft());
        window->m_tools.Window(ToolKind::Maps)->resize(place.size());
        window->m_tools.Window(ToolKind::Memory)->close();
        window->done(IDCANCEL);
    }
    MainWindow window;
    window.Show();
    CToolWindow* maps = window->m_tools.Window(ToolKind::Maps);
    ASSERT_NE(maps, nullptr);
    EXPECT_TRUE(maps->isVisible());
    EXPECT_EQ(QRect(maps->pos(), maps->size()), place);
    EXPECT_FALSE(window->m_tools.IsOpen(ToolKind::Memory));  // closed before the end
    EXPECT_FALSE(window->m_tools.IsOpen(ToolKind::Tiles));   // never opened
}

}  // namespace
