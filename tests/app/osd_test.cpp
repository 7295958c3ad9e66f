// The on-screen messages on a clock of the test's own: about two seconds each, the newest
// first, at most three, the same text again shown once; turned off they go while the marks
// and the hint stay; a message from another thread arrives on the window's. And how they
// are drawn: inside the picture only, legible at magnification 1, larger with the picture,
// a text too long for it cut.
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <thread>

#include "app/settings_store.h"
#include "app/window/osd.h"
#include "app/window/resource_ids.h"
#include "tests/app/shell_support.h"
#include "tests/support/step_clock.h"

namespace {

using namespace std::chrono_literals;

using test::StepClock;

QStringList L(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts) list.append(QString::fromUtf8(text));
    return list;
}

TEST(Osd, MessagesLastTwoSecondsNewestFirst) {
    StepClock clock;
    COsd osd(clock);
    QSignalSpy changed(&osd, &COsd::Changed);
    struct Step {
        PaceTime at;
        const char* shown;  // null: only look
        QStringList view;
        std::optional<PaceTime> expiry;
    };
    const Step steps[] = {
        {0ms, "State saved to slot 1", L({"State saved to slot 1"}), 2000ms},
        {500ms, "Slot 2", L({"Slot 2", "State saved to slot 1"}), 2000ms},
        {900ms, "Slot 3", L({"Slot 3", "Slot 2", "State saved to slot 1"}), 2000ms},
        {1000ms, "Slot 4", L({"Slot 4", "Slot 3", "Slot 2"}), 2500ms},  // at most three
        {1500ms, "Slot 4", L({"Slot 4", "Slot 3", "Slot 2"}), 2500ms},  // the same again: its time anew
        {2499ms, nullptr, L({"Slot 4", "Slot 3", "Slot 2"}), 2500ms},
        {2500ms, nullptr, L({"Slot 4", "Slot 3"}), 2900ms},
        {3499ms, nullptr, L({"Slot 4"}), 3500ms},
        {3500ms, nullptr, {}, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        clock.now = step.at;
        if (step.shown) osd.Show(QString::fromUtf8(step.shown));
        EXPECT_EQ(osd.View().messages, step.view);
        EXPECT_EQ(osd.NextExpiry(), step.expiry);
    }
    EXPECT_EQ(changed.count(), 5);
}

TEST(Osd, MessagesOffLeaveTheMarksAndTheHint) {
    StepClock clock;
    COsd osd(clock);
    osd.SetHint(QString::fromUtf8(kOsdStartHint));
    osd.SetMark(OsdMark::Recording, QStringLiteral("Recording"));
    osd.SetMark(OsdMark::Paused, QStringLiteral("Paused"));
    osd.Show(QStringLiteral("Screenshot saved"));
    EXPECT_EQ(osd.View().marks, L({"Paused", "Recording"}));  // in their order, whatever the order set

    QSignalSpy changed(&osd, &COsd::Changed);
    osd.SetMessagesOn(false);
    EXPECT_EQ(changed.count(), 1);
    osd.Show(QStringLiteral("State loaded"));
    const OsdView off = osd.View();
    EXPECT_TRUE(off.messages.isEmpty());
    EXPECT_EQ(off.marks, L({"Paused", "Recording"}));
    EXPECT_EQ(off.hint, QStringLiteral("File > Open... or drop a cartridge here"));

    osd.SetMessagesOn(true);
    osd.SetMark(OsdMark::Paused, QString());
    osd.SetHint(QString());
    osd.Show(QStringLiteral("State loaded"));
    const OsdView on = osd.View();
    EXPECT_EQ(on.messages, L({"State loaded"}));
    EXPECT_EQ(on.marks, L({"Recording"}));
    EXPECT_TRUE(on.hint.isEmpty());
}

// The emulation thread reports what its work did; the message is shown on the window's
// thread, once its event loop runs.
TEST(Osd, MessageFromAnotherThread) {
    StepClock clock;
    COsd osd(clock);
    std::thread([&] { osd.Show(QStringLiteral("State saved to slot 3")); }).join();
    EXPECT_TRUE(osd.View().messages.isEmpty());
    EXPECT_TRUE(shell::WaitUntil([&] { return !osd.View().messages.isEmpty(); }, 5000));
    EXPECT_EQ(osd.View().messages, L({"State saved to slot 3"}));
}

constexpr QRgb kPictureColour = 0xFF8CAD28;

// The rows of the picture in which something was drawn over its colour, and whether any
// pixel outside the picture changed.
struct Drawn {
    int firstRow = -1, lastRow = -1;
    int rightmost = -1;
    bool outside = false;
    bool light = false;  // a text pixel (light on the dark box)
};
Drawn DrawnOver(const QImage& image, const QRect& picture) {
    Drawn drawn;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel == kPictureColour) continue;
            if (!picture.contains(x, y)) {
                drawn.outside = true;
                continue;
            }
            if (drawn.firstRow < 0) drawn.firstRow = y;
            drawn.lastRow = y;
            drawn.rightmost = std::max(drawn.rightmost, x);
            if (qGray(pixel) > 200) drawn.light = true;
        }
    }
    return drawn;
}

QImage Draw(QSize area, const QRect& picture, const OsdView& view) {
    QImage image(area, QImage::Format_RGB32);
    image.fill(kPictureColour);
    QPainter painter(&image);
    DrawOsd(painter, picture, view);
    painter.end();
    return image;
}

TEST(Osd, DrawnInsideThePictureAndSizedWithIt) {
    struct Case {
        const char* name;
        QSize area;
        QRect picture;
    };
    const Case cases[] = {
        {"magnification 1", {192, 176}, {16, 16, 160, 144}},
        {"magnification 4", {672, 608}, {16, 16, 640, 576}},
        {"full screen", {1920, 1080}, {240, 36, 1440, 1008}},  // factor 7
    };
    int lastHeight = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OsdView message;
        message.messages = L({"State saved to slot 1"});
        const Drawn one = DrawnOver(Draw(c.area, c.picture, message), c.picture);
        EXPECT_FALSE(one.outside);
        ASSERT_GE(one.firstRow, c.picture.top());
        EXPECT_TRUE(one.light);
        const int height = one.lastRow - one.firstRow + 1;
        EXPECT_GE(height, 12) << "too small to read";
        EXPECT_LE(height, c.picture.height() / 8) << "a message covers too much of the game";
        EXPECT_GT(height, lastHeight);
        lastHeight = height;

        // Two messages take two lines; a text far wider than the picture stays inside it.
        message.messages.prepend(QStringLiteral("The newest message, far too long to fit across the picture at all"));
        const Drawn two = DrawnOver(Draw(c.area, c.picture, message), c.picture);
        EXPECT_FALSE(two.outside);
        EXPECT_GE(two.lastRow - two.firstRow + 1, 2 * height);
        EXPECT_LT(two.rightmost, c.picture.right());

        OsdView marksAndHint;
        marksAndHint.marks = L({"Paused", "Recording"});
        marksAndHint.hint = QString::fromUtf8(kOsdStartHint);
        const Drawn others = DrawnOver(Draw(c.area, c.picture, marksAndHint), c.picture);
        EXPECT_FALSE(others.outside);
        EXPECT_GT(others.firstRow, c.picture.top() + c.picture.height() / 2) << "marks and hint go at the bottom";
    }
    const QImage nothing = Draw({192, 176}, {16, 16, 160, 144}, OsdView{});
    EXPECT_EQ(DrawnOver(nothing, {16, 16, 160, 144}).firstRow, -1);
}

// ---- In the window ----

class OsdWindow : public shell::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        setenv("XDG_DATA_HOME", m_dir.File("data").c_str(), 1);  // the states of this case only
        shell::CountingCart("OSDEVENTS").WriteTo("events.gb");
        m_window->m_stateControls.m_chooseRecording = [this](const QString&) {
            return QString::fromStdString(m_dir.File("rec.txt"));
        };
        m_window.Show();
    }
    void Tap(int key) {
        shell::WindowKey(m_window->windowHandle(), QEvent::KeyPress, key);
        shell::WindowKey(m_window->windowHandle(), QEvent::KeyRelease, key);
    }
    // Waits until the newest message starts with text.
    ::testing::AssertionResult Shows(const QString& text) {
        const auto newest = [&] {
            const QStringList messages = m_window->m_osd.View().messages;
            return messages.isEmpty() ? QString() : messages.front();
        };
        if (shell::WaitUntil([&] { return newest().startsWith(text); }, 10000)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the newest message is \"" << newest().toStdString() << "\"";
    }
    QStringList Marks() { return m_window->m_osd.View().marks; }

    shell::MainWindow m_window;
};

// What each event says on the screen, in the order a player might do them.
TEST_F(OsdWindow, EachEventSaysWhatHappened) {
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("events.gb")));
    m_window->m_recent.Add(QString::fromStdString(m_dir.File("gone.gb")));  // the newest, soon gone
    struct Event {
        const char* name;
        std::function<void()> act;
        const char* says;
    };
    const Event events[] = {
        {"F6: the next slot", [&] { Tap(Qt::Key_F6); }, "State slot 2"},
        {"a slot from the menu", [&] { m_window.Command(ID_EMULATION_STATE_SLOT_4); }, "State slot 4"},
        {"F5", [&] { Tap(Qt::Key_F5); }, "State saved to slot 4"},
        {"F7", [&] { Tap(Qt::Key_F7); }, "State loaded from slot 4"},
        {"an empty slot", [&] { m_window.Command(ID_EMULATION_STATE_SLOT_1 + 2); }, "State slot 3"},
        {"F7 on it", [&] { Tap(Qt::Key_F7); }, "State slot 3 is empty"},
        {"Record Input...", [&] { m_window.Command(ID_EMULATION_RECORD_INPUT); }, "Recording input to rec.txt"},
        {"F7 while recording", [&] { Tap(Qt::Key_F7); }, "State not loaded: an input recording runs"},
        {"R while recording", [&] { Tap(Qt::Key_R); }, "No rewind while recording"},
        {"Record Input... again", [&] { m_window.Command(ID_EMULATION_RECORD_INPUT); },
         "Recording not started: one is running already"},
        {"Stop Recording", [&] { m_window.Command(ID_EMULATION_STOP_RECORDING); }, "Recording stopped after "},
        {"a recent cartridge that is gone", [&] { m_window.Command(ID_FILE_RECENT_FIRST); },
         "gone.gb is gone: taken off the recent cartridges"},
    };
    for (const Event& event : events) {
        SCOPED_TRACE(event.name);
        event.act();
        EXPECT_TRUE(Shows(QString::fromUtf8(event.says)));
    }
    EXPECT_TRUE(m_window->IsRunning());
    EXPECT_EQ(m_window->m_osd.View().messages.size(), COsd::kMostMessages);
}

// The lasting marks follow the session, and stay when the messages are turned off (which
// the settings keep); with no cartridge, the hint.
TEST_F(OsdWindow, MarksLastWhileTheirStateLasts) {
    EXPECT_EQ(m_window->m_osd.View().hint, QString::fromUtf8(kOsdStartHint));
    ASSERT_NO_FATAL_FAILURE(m_window.OpenAndRun(m_dir.File("events.gb")));
    EXPECT_TRUE(m_window->m_osd.View().hint.isEmpty());
    EXPECT_TRUE(Marks().isEmpty());

    m_window.Command(ID_OPTIONS_OSD_MESSAGES);
    EXPECT_EQ(CSettingsStore().GetProfileInt("OnScreen", "Messages", 1), 0u);
    EXPECT_FALSE(shell::CommandItem(m_window->m_pMenuBar, ID_OPTIONS_OSD_MESSAGES)->isChecked());

    shell::WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_Backspace);
    EXPECT_EQ(Marks(), L({"Fast-forward \u00d78"}));
    m_window.Command(ID_EMULATION_FAST_FORWARD_UNLIMITED);
    EXPECT_EQ(Marks(), L({"Fast-forward, unlimited"}));
    shell::WindowKey(m_window->windowHandle(), QEvent::KeyRelease, Qt::Key_Backspace);
    EXPECT_TRUE(Marks().isEmpty());

    Tap(Qt::Key_P);
    EXPECT_EQ(Marks(), L({"Paused"}));
    Tap(Qt::Key_P);
    shell::WindowKey(m_window->windowHandle(), QEvent::KeyPress, Qt::Key_R);
    EXPECT_EQ(Marks(), L({"Rewinding"}));
    shell::WindowKey(m_window->windowHandle(), QEvent::KeyRelease, Qt::Key_R);
    m_window.Command(ID_EMULATION_RECORD_INPUT);
    EXPECT_EQ(Marks(), L({"Recording"}));
    m_window.Command(ID_EMULATION_STOP_RECORDING);
    EXPECT_TRUE(Marks().isEmpty());

    Tap(Qt::Key_F6);  // said with the messages off: not shown
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->m_osd.View().messages.isEmpty());

    m_window.Command(ID_FILE_CLOSE);
    EXPECT_EQ(m_window->m_osd.View().hint, QString::fromUtf8(kOsdStartHint));
}

// A settings file the program cannot use is said on the screen once, as on stderr.
TEST_F(OsdWindow, TheSettingsFilesNoticeOnce) {
    const std::string name = "osd-notice";
    const std::string path = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString() + "/Corvale/" + name + ".conf";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteBinaryFile(path, {'\x01', '\n'});
    CSettingsStore::SetRegistryKey("Corvale", name.c_str());
    {
        shell::MainWindow window;
        window.Show();
        const QStringList messages = [&] {
            shell::WaitUntil([&] { return !window->m_osd.View().messages.isEmpty(); }, 5000);
            return window->m_osd.View().messages;
        }();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(
            messages.front().startsWith(QString::fromStdString("Settings file " + path + ": not a settings file")))
            << messages.front().toStdString();
        window.Command(ID_EMULATION_SPEED_DOUBLE);  // stored in memory only, and not said again
        QCoreApplication::processEvents();
        EXPECT_EQ(window->m_osd.View().messages, messages);
    }
    CSettingsStore::SetRegistryKey("Corvale", QCoreApplication::applicationName().toUtf8().constData());
    std::filesystem::remove(path);
}

}  // namespace
