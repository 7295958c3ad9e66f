// Full screen: F11 (with Ctrl or Shift held too, with or without a cartridge) and
// Options > Full Screen take the screen's whole geometry, the picture at the largest whole
// factor centred on black, the menu hidden until the pointer is at the top edge; leaving
// (F11 again, Escape) gives the fixed window back exactly. And the picture's whole device
// pixels at any display scaling.
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include "app/window/display_dlg.h"
#include "tests/app/shell_support.h"

namespace {

using shell::MainWindow;
using shell::WindowKey;

std::vector<u8> Pattern() {
    std::vector<u8> frame(kFrameBytes);
    for (u32 i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<u8>((i % 160 + i / 160 * 3) % 16);
    return frame;
}

QAction* FullScreenItem(CMainDlg& window) { return shell::CommandItem(window.m_pMenuBar, ID_OPTIONS_FULLSCREEN); }

class FullScreenTest : public shell::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_window.Show();
        m_window->move(40, 30);
        QCoreApplication::processEvents();
        m_place = m_window->geometry();
        std::copy(m_frame.begin(), m_frame.end(), m_window->m_screen.m_pBits);
        m_window->m_screen.Present();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
        WindowKey(m_window->windowHandle(), QEvent::KeyPress, key, modifiers);
        WindowKey(m_window->windowHandle(), QEvent::KeyRelease, key, modifiers);
    }
    void ExpectWindowAsBefore() {
        EXPECT_FALSE(m_window->IsFullScreen());
        EXPECT_EQ(m_window->geometry(), m_place);
        EXPECT_EQ(m_window->minimumSize(), m_window->maximumSize());  // fixed again
        EXPECT_TRUE(m_window->m_pMenuBar->isVisible());
        EXPECT_EQ(m_window->m_pClient->pos(), QPoint(0, m_window->m_pMenuBar->height()));
        EXPECT_EQ(m_window->m_pScreenWidget->geometry(), QRect(16, 16, 320, 288));
        EXPECT_FALSE(m_window->windowState() & Qt::WindowFullScreen);
        EXPECT_FALSE(FullScreenItem(*m_window)->isChecked());
    }
    void ExpectFullScreen() {
        const QRect screen = m_window->screen()->geometry();
        EXPECT_TRUE(m_window->IsFullScreen());
        EXPECT_EQ(m_window->geometry(), screen);
        EXPECT_FALSE(m_window->m_pMenuBar->isVisible());
        EXPECT_EQ(m_window->m_pScreenWidget->geometry(), QRect(QPoint(0, 0), screen.size()));
        EXPECT_TRUE(FullScreenItem(*m_window)->isChecked());
        // The largest whole factor that fits, centred, black around.
        const int f = std::min(screen.width() / 160, screen.height() / 144);
        ASSERT_GE(f, 2);
        const QImage picture = m_window->m_pScreenWidget->grab().toImage();
        ASSERT_EQ(picture.size(), screen.size());
        shell::ExpectFrameIn(picture, m_window->m_screen, m_frame, (screen.width() - 160 * f) / 2,
                             (screen.height() - 144 * f) / 2, f);
    }

    MainWindow m_window;
    QRect m_place;
    const std::vector<u8> m_frame = Pattern();
};

TEST_F(FullScreenTest, F11AndTheMenuItemToggleIt) {
    Key(Qt::Key_F11);
    ASSERT_NO_FATAL_FAILURE(ExpectFullScreen());
    Key(Qt::Key_F11, Qt::ControlModifier);  // B held: still F11
    ASSERT_NO_FATAL_FAILURE(ExpectWindowAsBefore());

    FullScreenItem(*m_window)->trigger();
    ASSERT_NO_FATAL_FAILURE(ExpectFullScreen());
    FullScreenItem(*m_window)->trigger();
    ASSERT_NO_FATAL_FAILURE(ExpectWindowAsBefore());
    ASSERT_NO_FATAL_FAILURE(shell::ExpectPicture(*m_window, m_frame, 2));
}

// With a cartridge running, F11 is consumed (the game never sees it) and the emulation
// goes on; Escape in full screen only leaves it, Escape in the window ends the program.
TEST_F(FullScreenTest, EscapeLeavesFullScreenFirst) {
    shell::CountingCart().WriteTo("count.gb");
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("count.gb")));
    QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::ShiftModifier);
    EXPECT_TRUE(theApp.ProcessMessageFilter(m_window->windowHandle(), &f11));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->IsFullScreen());
    EXPECT_EQ(m_window.Joypad(), 0xFF);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->IsRunning());
    m_window->m_screen.Present();  // the game's own picture from here on
    EXPECT_FALSE(m_window->IsFullScreen());
    EXPECT_EQ(m_window->geometry(), m_place);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_FALSE(m_window->IsRunning());
}

// The menu bar comes over the picture while the pointer is at the top edge and goes once
// it is lower down (not while one of its menus is open).
TEST_F(FullScreenTest, MenuAtTheTopEdge) {
    Key(Qt::Key_F11);
    CScreenWidget* screen = m_window->m_pScreenWidget;
    const auto move = [&](int y) {
        QMouseEvent event(QEvent::MouseMove, QPointF(200, y), screen->mapToGlobal(QPointF(200, y)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen, &event);
    };
    EXPECT_TRUE(screen->hasMouseTracking());
    move(300);
    EXPECT_FALSE(m_window->m_pMenuBar->isVisible());
    move(0);
    ASSERT_TRUE(m_window->m_pMenuBar->isVisible());
    EXPECT_EQ(m_window->m_pMenuBar->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(m_window->m_pMenuBar->width(), m_window->width());
    EXPECT_EQ(screen->geometry(), m_window->rect());  // over the picture, which does not move
    move(m_window->m_pMenuBar->height() / 2);
    EXPECT_TRUE(m_window->m_pMenuBar->isVisible());
    move(300);
    EXPECT_FALSE(m_window->m_pMenuBar->isVisible());
    Key(Qt::Key_F11);
    EXPECT_FALSE(screen->hasMouseTracking());
    ExpectWindowAsBefore();
}

// A magnification chosen in full screen (Display Settings) is the window's when it comes
// back; the full screen stays as it is meanwhile.
TEST_F(FullScreenTest, MagnificationChangedMeanwhile) {
    Key(Qt::Key_F11);
    shell::Script ok({[] {
        CDisplayDlg* dialog = shell::ActiveModal<CDisplayDlg>();
        if (!dialog) return false;
        dialog->m_magSpin->setValue(3);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("OK")) button->click();
        return true;
    }});
    m_window.Command(ID_OPTIONS_DISPLAY);
    ASSERT_TRUE(ok.Finished());
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(ExpectFullScreen());
    Key(Qt::Key_F11);
    EXPECT_EQ(m_window->m_pClient->size(), QSize(160 * 3 + 32, 144 * 3 + 32));
    EXPECT_EQ(m_window->m_pScreenWidget->geometry(), QRect(16, 16, 480, 432));
    EXPECT_EQ(m_window->geometry().topLeft(), m_place.topLeft());
}

// At 150 % display scaling a screen pixel is three device pixels at magnification 2, and
// one at magnification 1 (one and a half would mix ones and twos), centred on black.
TEST_F(FullScreenTest, WholeDevicePixelsAtAnyScaling) {
    CScreenWidget* screen = m_window->m_pScreenWidget;
    const struct {
        u32 magnification;
        qreal ratio;
        int factor;
    } cases[] = {{2, 1.5, 3}, {1, 1.5, 1}, {3, 1.25, 3}, {2, 2.0, 4}, {1, 1.0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.magnification) + " at " + std::to_string(c.ratio));
        m_window->m_screen.SetMagnification(c.magnification);
        QCoreApplication::processEvents();
        const QSize device(qRound(screen->width() * c.ratio), qRound(screen->height() * c.ratio));
        QImage image(device, QImage::Format_RGB32);
        image.setDevicePixelRatio(c.ratio);
        image.fill(Qt::red);
        screen->render(&image);
        image.setDevicePixelRatio(1);
        shell::ExpectFrameIn(image, m_window->m_screen, m_frame, (device.width() - 160 * c.factor) / 2,
                             (device.height() - 144 * c.factor) / 2, c.factor);
    }
}

}  // namespace
