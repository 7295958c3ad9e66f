// The screen widget: it paints the last presented frame through the colour table,
// nearest-neighbour at the current magnification, also on a repaint without a new frame;
// the start-up image "dmp.raw" is what it shows first.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/app/shell_support.h"

namespace {

using shell::ColourOf;
using shell::MainWindow;

// Every index 0 to 20 in stripes and steps, so that neighbouring pixels differ.
std::vector<u8> Pattern(int seed) {
    std::vector<u8> frame(kFrameBytes);
    for (u32 i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<u8>((i % 160 + i / 160 * 3 + seed) % 21);
    return frame;
}

class ScreenWidgetTest : public shell::ShellTest {};

TEST_F(ScreenWidgetTest, ColourTableAsPainted) {
    MainWindow window;
    window.Show();
    const u8 indices[] = {0, 1, 2, 3, 4, 7, 8, 11, 12, 13, 14, 15, 20};
    const QRgb colours[] = {qRgb(252, 252, 104), qRgb(189, 189, 14),  qRgb(126, 126, 180), qRgb(63, 63, 90),
                            qRgb(0, 63, 0),      qRgb(0, 252, 0),     qRgb(252, 252, 252), qRgb(63, 63, 63),
                            qRgb(252, 252, 252), qRgb(189, 189, 189), qRgb(126, 126, 126), qRgb(63, 63, 63),
                            qRgb(0, 0, 0)};
    for (std::size_t i = 0; i < std::size(indices); ++i) {
        SCOPED_TRACE(int{indices[i]});
        EXPECT_EQ(ColourOf(window->m_screen, indices[i]), colours[i]);
        std::fill(window->m_screen.m_pBits, window->m_screen.m_pBits + kFrameBytes, indices[i]);
        window->m_screen.Present();
        const QImage picture = window->m_pScreenWidget->grab().toImage();
        EXPECT_EQ(picture.pixel(0, 0) | 0xFF000000u, colours[i]);
        EXPECT_EQ(picture.pixel(319, 287) | 0xFF000000u, colours[i]);
    }
}

// Presented frames at every magnification, and repaints without a new frame: the frame
// buffer drawn into after the last Present does not show, and a changed magnification
// shows the same frame at the new size.
TEST_F(ScreenWidgetTest, PaintsTheLastPresentedFrame) {
    MainWindow window;
    window.Show();
    CScreenWnd& screen = window->m_screen;
    const std::vector<u8> first = Pattern(0), second = Pattern(7);

    std::copy(first.begin(), first.end(), screen.m_pBits);
    screen.Present();
    shell::ExpectPicture(*window, first, 2);

    std::copy(second.begin(), second.end(), screen.m_pBits);  // drawn, not presented
    window->m_pScreenWidget->repaint();
    shell::ExpectPicture(*window, first, 2);

    for (const u32 m : {3u, 1u, 4u}) {
        SCOPED_TRACE(m);
        screen.SetMagnification(m);
        shell::ExpectPicture(*window, first, static_cast<int>(m));
    }
    screen.Present();
    shell::ExpectPicture(*window, second, 4);
}

// Counts the paint events a widget receives, and when they came.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) {
        m_clock.start();
        widget->installEventFilter(this);
    }
    int paints = 0;
    std::vector<double> times;  // ms

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            times.push_back(static_cast<double>(m_clock.nsecsElapsed()) / 1e6);
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
};

// A frame presented on another thread wakes the user-interface thread for one paint, with
// no timer involved; frames presented while that paint is pending are folded into it, and
// a frame like the one on the screen is not painted again.
TEST_F(ScreenWidgetTest, PresentedFrameWakesOnePaint) {
    MainWindow window;
    window.Show();
    CScreenWnd& screen = window->m_screen;
    QTest::qWait(50);  // the first paints of a new window
    PaintCounter counter(window->m_pScreenWidget);

    const std::vector<u8> first = Pattern(3), second = Pattern(9);
    std::copy(first.begin(), first.end(), screen.m_pBits);
    std::thread([&] { screen.Present(); }).join();
    ASSERT_TRUE(shell::WaitUntil([&] { return counter.paints >= 1; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(counter.paints, 1);

    std::thread([&] {
        for (int i = 0; i < 100; ++i) screen.Present();
        std::copy(second.begin(), second.end(), screen.m_pBits);
        screen.Present();
    }).join();
    ASSERT_TRUE(shell::WaitUntil([&] { return counter.paints >= 2; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(counter.paints, 2);
    shell::ExpectPicture(*window, second, 2);  // the last of them

    // The same frame again is already on the screen: no paint. Another one is painted.
    counter.paints = 0;
    std::thread([&] { screen.Present(); }).join();
    QTest::qWait(100);
    EXPECT_EQ(counter.paints, 0);
    std::copy(first.begin(), first.end(), screen.m_pBits);
    std::thread([&] { screen.Present(); }).join();
    ASSERT_TRUE(shell::WaitUntil([&] { return counter.paints >= 1; }, 5000));
    shell::ExpectPicture(*window, first, 2);
}

// Frames that come faster than any screen shows them are painted at most every 8 ms, the
// last of them included.
TEST_F(ScreenWidgetTest, FastFramesArePaintedAtMostEvery8Ms) {
    MainWindow window;
    window.Show();
    CScreenWnd& screen = window->m_screen;
    QTest::qWait(50);
    PaintCounter counter(window->m_pScreenWidget);
    std::atomic<bool> done{false};
    std::thread presenter([&] {
        for (int i = 0; i < 400; ++i) {
            std::fill(screen.m_pBits, screen.m_pBits + kFrameBytes, static_cast<u8>(i % 16));
            screen.Present();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        done = true;
    });
    shell::WaitUntil([&] { return done.load(); }, 20000);
    presenter.join();
    QTest::qWait(50);
    ASSERT_GE(counter.times.size(), 2u);
    for (std::size_t i = 1; i < counter.times.size(); ++i)
        EXPECT_GE(counter.times[i] - counter.times[i - 1], 7.9) << "paint " << i;
    shell::ExpectPicture(*window, std::vector<u8>(kFrameBytes, 399 % 16), 2);
}

// Close keeps the last picture the cartridge presented, over the start-up image. The
// counting cartridge's screen is all background shade 0 through BGP 0xE4: index 0.
TEST_F(ScreenWidgetTest, CloseKeepsTheCartridgesPicture) {
    test::WriteBinaryFile("dmp.raw", std::vector<u8>(kFrameBytes, 15));
    shell::CountingCart().WriteTo("count.gb");
    MainWindow window;
    window.Show();
    shell::ExpectPicture(*window, std::vector<u8>(kFrameBytes, 15), 2);
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    window.Command(ID_FILE_CLOSE);
    shell::ExpectPicture(*window, std::vector<u8>(kFrameBytes, 0), 2);
}

// "dmp.raw" of any length: its leading bytes, up to one frame, are the first picture.
TEST_F(ScreenWidgetTest, StartupImageOfAnyLength) {
    struct Case {
        const char* name;
        std::size_t length;  // npos: no file
    };
    const Case cases[] = {{"absent", std::string::npos},
                          {"empty", 0},
                          {"10 bytes", 10},
                          {"one frame", kFrameBytes},
                          {"longer", kFrameBytes + 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("dmp.raw");
        std::vector<u8> file;
        for (std::size_t i = 0; c.length != std::string::npos && i < c.length; ++i)
            file.push_back(static_cast<u8>(15 - i % 5));  // 15, 14, 13, 12, 11, 15, ...
        if (c.length != std::string::npos) test::WriteBinaryFile("dmp.raw", file);

        std::vector<u8> expected(kFrameBytes, 0);  // nothing drawn yet: index 0
        std::copy_n(file.begin(), std::min<std::size_t>(file.size(), kFrameBytes), expected.begin());
        MainWindow window;
        window.Show();
        shell::ExpectPicture(*window, expected, 2);
        EXPECT_EQ(std::vector<u8>(window->m_screen.m_pBits, window->m_screen.m_pBits + kFrameBytes), expected);
    }
    EXPECT_EQ(test::ReadBinaryFile("dmp.raw").size(), kFrameBytes + 5000);  // never written
}

}  // namespace
