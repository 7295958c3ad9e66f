// Screenshots and colours in the window: F12 numbers its files in the pictures folder,
// File > Save Screenshot... writes where it is told; each writes the frame on the screen at
// 1x and at the window's magnification, in the colours on screen. Options > Colours
// changes those colours at once and is kept; the frame's indices never change.
#include <QImage>
#include <QStandardPaths>

#include "app/window/screenshot.h"
#include "tests/app/shell_support.h"

namespace {

using shell::MainWindow;

std::vector<u8> Pattern() {
    std::vector<u8> frame(kFrameBytes);
    for (u32 i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<u8>((i % 160 / 3 + i / 160) % 16);
    return frame;
}

QAction* Item(CMainDlg& window, int command) { return shell::CommandItem(window.m_pMenuBar, command); }

class Screenshots : public shell::ShellTest {
protected:
    // The pictures folder, as the desktop names it: XDG_PICTURES_DIR in user-dirs.dirs.
    void SetUp() override {
        ShellTest::SetUp();
        m_pictures = m_dir.File("My Pictures");
        m_userDirs =
            (std::filesystem::path(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString()) / "user-dirs.dirs").string();
        const std::string line = "XDG_PICTURES_DIR=\"" + m_pictures + "\"\n";
        test::WriteBinaryFile(m_userDirs, std::vector<u8>(line.begin(), line.end()));
        m_window.Show();
        std::copy(m_frame.begin(), m_frame.end(), m_window->m_screen.m_pBits);
        m_window->m_screen.Present();
    }
    void TearDown() override {
        std::filesystem::remove(m_userDirs);
        ShellTest::TearDown();
    }
    void F12() {
        shell::WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_F12);
        shell::WindowKey(m_window->windowHandle(), QEvent::KeyRelease, Qt::Key_F12);
    }
    // The picture is the frame at factor m in the screen's colours now.
    void ExpectShot(const std::string& path, int m) {
        SCOPED_TRACE(path);
        const QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.size(), QSize(160 * m, 144 * m));
        shell::ExpectFrameIn(image, m_window->m_screen, m_frame, 0, 0, m);
    }
    std::vector<std::string> Files(const std::string& folder) {
        std::vector<std::string> names;
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    MainWindow m_window;
    const std::vector<u8> m_frame = Pattern();
    std::string m_pictures, m_userDirs;
};

// F12, with Ctrl held too and with no cartridge: straight to the pictures folder (made
// when missing), numbered from 001 up past the names taken, at 1x and at magnification 2.
TEST_F(Screenshots, F12NumbersThemInThePicturesFolder) {
    ASSERT_FALSE(std::filesystem::exists(m_pictures));
    F12();
    EXPECT_EQ(Files(m_pictures), (std::vector<std::string>{"brisklet-001-2x.png", "brisklet-001.png"}));
    ExpectShot(m_pictures + "/brisklet-001.png", 1);
    ExpectShot(m_pictures + "/brisklet-001-2x.png", 2);

    // A name taken at any magnification is skipped.
    test::WriteBinaryFile(m_pictures + "/brisklet-002-3x.png", {1, 2, 3});
    shell::WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_F12, Qt::ControlModifier);
    EXPECT_TRUE(std::filesystem::exists(m_pictures + "/brisklet-003.png"));
    EXPECT_EQ(test::ReadBinaryFile(m_pictures + "/brisklet-002-3x.png"), (std::vector<u8>{1, 2, 3}));

    // At magnification 1 the two pictures are one.
    m_window->m_screen.SetMagnification(1);
    F12();
    EXPECT_TRUE(std::filesystem::exists(m_pictures + "/brisklet-004.png"));
    EXPECT_FALSE(std::filesystem::exists(m_pictures + "/brisklet-004-1x.png"));
}

// The on-screen messages and the hint are drawn over the window's picture, never into the
// frame: the widget shows them, the screenshot it says it saved does not.
TEST_F(Screenshots, MessagesAreOverThePictureNotInTheScreenshots) {
    m_window.ShowOsd();
    F12();
    ASSERT_TRUE(shell::WaitUntil([&] {
        const QStringList messages = m_window->m_osd.View().messages;
        return !messages.isEmpty() && messages.front() == QStringLiteral("Screenshot saved: brisklet-001.png");
    }));
    ExpectShot(m_pictures + "/brisklet-001.png", 1);
    ExpectShot(m_pictures + "/brisklet-001-2x.png", 2);

    const QImage shown = m_window->m_pScreenWidget->grab().toImage();
    int covered = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if ((shown.pixel(x, y) | 0xFF000000u) !=
                shell::ColourOf(m_window->m_screen, m_frame[(y / 2) * 160 + x / 2]))
                ++covered;
    EXPECT_GT(covered, 500) << "no message and no hint over the picture";
    EXPECT_LT(covered, shown.width() * shown.height() / 3);
    m_window->m_pScreenWidget->SetOsd(nullptr);
    shell::ExpectPicture(*m_window, m_frame, 2);  // the frame under them unchanged
}

// A running cartridge names them, and the picture is the frame shown at that moment.
TEST_F(Screenshots, NamedAfterTheCartridge) {
    shell::CountingCart().WriteTo("my game.gb");
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("my game.gb")));
    F12();
    ASSERT_EQ(Files(m_pictures), (std::vector<std::string>{"my game-001-2x.png", "my game-001.png"}));
    std::vector<u8> shown(kFrameBytes);
    m_window->m_screen.CopyShownFrame(shown.data());
    const QImage image(QString::fromStdString(m_pictures + "/my game-001.png"));
    EXPECT_EQ(image.pixel(0, 0) | 0xFF000000u, shell::ColourOf(m_window->m_screen, shown[0]));
}

// File > Save Screenshot... offers the next numbered name and writes where it is told:
// NAME.png and NAME-2x.png; Cancel writes nothing.
TEST_F(Screenshots, SaveScreenshotWritesWhereItIsTold) {
    QString offered;
    m_window->m_chooseScreenshot = [&](const QString& suggested) {
        offered = suggested;
        return QString();
    };
    Item(*m_window, ID_FILE_SCREENSHOT)->trigger();
    EXPECT_EQ(offered.toStdString(), m_pictures + "/brisklet-001.png");
    EXPECT_TRUE(Files(m_pictures).empty());

    // The frame of the moment the command was given, not of when the name was chosen.
    const std::vector<u8> later(kFrameBytes, 3);
    m_window->m_chooseScreenshot = [&](const QString&) {
        std::copy(later.begin(), later.end(), m_window->m_screen.m_pBits);
        m_window->m_screen.Present();
        return QString::fromStdString(m_dir.File("shot.PNG"));
    };
    m_window.Command(ID_FILE_SCREENSHOT);
    ExpectShot(m_dir.File("shot.png"), 1);
    ExpectShot(m_dir.File("shot-2x.png"), 2);

    m_window->m_chooseScreenshot = [&](const QString&) {
        return QString::fromStdString(m_dir.File("no/such/folder/x"));
    };
    m_window.Command(ID_FILE_SCREENSHOT);  // cannot be written: said on stderr, nothing else
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("no")));
}

// The files go whole or not at all: one in the way that cannot be replaced stays as it
// was, and nothing is left half written.
TEST(ScreenshotFiles, WrittenWholeOrNotAtAll) {
    test::ScratchDir dir;
    CScreenWnd screen;
    screen.CreateScreen(160, 144, -1, 3);
    const ScreenPicture picture = CaptureScreen(screen);
    std::filesystem::create_directory("taken-3x.png");  // a folder where the second file goes
    QStringList written;
    QString error;
    EXPECT_FALSE(WriteScreenshot(picture, 3, QString::fromStdString(dir.File("taken")), written, error));
    EXPECT_EQ(written, QStringList{QString::fromStdString(dir.File("taken.png"))});
    EXPECT_TRUE(error.startsWith(QString::fromStdString(dir.File("taken-3x.png")))) << error.toStdString();
    EXPECT_TRUE(std::filesystem::is_directory("taken-3x.png"));
    EXPECT_EQ(ScreenshotBaseOf(QStringLiteral("/a/b.Png")), QStringLiteral("/a/b"));
    EXPECT_EQ(ScreenshotBaseOf(QStringLiteral("/a/b")), QStringLiteral("/a/b"));
    EXPECT_EQ(ScreenshotPaths(QStringLiteral("/a/b"), 4),
              (QStringList{QStringLiteral("/a/b.png"), QStringLiteral("/a/b-4x.png")}));
}

// ---- Colours ----

// Options > Colours: three exclusive items; the choice shows at once (the frame buffer's
// indices untouched), goes into the screenshots, and is kept for the next start.
TEST_F(Screenshots, ColoursAtOnceKeptAndInTheScreenshots) {
    const struct {
        int command;
        ColourScheme scheme;
        QRgb shade0;
    } choices[] = {
        {ID_OPTIONS_COLOURS_GREY, ColourScheme::Grey, qRgb(252, 252, 252)},
        {ID_OPTIONS_COLOURS_GREEN, ColourScheme::Green, qRgb(155, 188, 15)},
        {ID_OPTIONS_COLOURS_ORIGINAL, ColourScheme::Original, qRgb(252, 252, 104)},
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.command);
        Item(*m_window, choice.command)->trigger();
        EXPECT_EQ(m_window->m_screen.Colours(), choice.scheme);
        EXPECT_EQ(shell::ColourOf(m_window->m_screen, 0), choice.shade0);
        for (const int command : {ID_OPTIONS_COLOURS_ORIGINAL, ID_OPTIONS_COLOURS_GREY, ID_OPTIONS_COLOURS_GREEN})
            EXPECT_EQ(Item(*m_window, command)->isChecked(), command == choice.command);
        ASSERT_NO_FATAL_FAILURE(shell::ExpectPicture(*m_window, m_frame, 2));
        EXPECT_EQ(std::vector<u8>(m_window->m_screen.m_pBits, m_window->m_screen.m_pBits + kFrameBytes), m_frame);
        EXPECT_EQ(theApp.GetProfileInt(kColoursSection, kColoursEntry, 99), SettingOfColourScheme(choice.scheme));
        F12();
    }
    const auto shots = Files(m_pictures);
    ASSERT_EQ(shots.size(), 6u);
    EXPECT_EQ(QImage(QString::fromStdString(m_pictures + "/brisklet-002.png")).pixel(0, 0) | 0xFF000000u,
              qRgb(155, 188, 15));

    Item(*m_window, ID_OPTIONS_COLOURS_GREEN)->trigger();
    MainWindow next;
    next.Show();
    EXPECT_EQ(next->m_screen.Colours(), ColourScheme::Green);
    EXPECT_TRUE(Item(*next, ID_OPTIONS_COLOURS_GREEN)->isChecked());
}

TEST_F(Screenshots, ColoursEntryOfAnyContent) {
    const std::pair<QVariant, ColourScheme> stored[] = {
        {1u, ColourScheme::Grey},     {2u, ColourScheme::Green},
        {3u, ColourScheme::Original}, {QStringLiteral("green"), ColourScheme::Original},
        {-1, ColourScheme::Original}, {Q_UINT64_C(4294967298), ColourScheme::Original},
    };
    for (const auto& [value, scheme] : stored) {
        SCOPED_TRACE(value.toString().toStdString());
        shell::StoreEntry(kColoursSection, kColoursEntry, value);
        MainWindow window;
        window.Show();
        EXPECT_EQ(window->m_screen.Colours(), scheme);
    }
}

}  // namespace
