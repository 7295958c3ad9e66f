// Where a cartridge comes from besides File > Open...: the command line, a file dropped on
// the window, and File > Recent Cartridges with its list in the settings store (its stored
// form, garbage in it, a missing file, a refused one).
#include <sys/stat.h>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/command_line.h"
#include "app/recent.h"
#include "app/settings_store.h"
#include "tests/app/shell_support.h"

namespace {

using shell::MainWindow;
using shell::WaitUntil;

QString Q(const std::string& text) { return QString::fromStdString(text); }

TEST(CommandLine, ArgumentsTakeOneCartridge) {
    const QString here = QDir::currentPath();
    const struct {
        QStringList arguments;
        QString cartridge, rejected;
        bool second;
    } cases[] = {
        {{}, QString(), QString(), false},
        {{QStringLiteral("game.gb")}, here + QStringLiteral("/game.gb"), QString(), false},
        {{QStringLiteral("/abs/game.gb")}, QStringLiteral("/abs/game.gb"), QString(), false},
        {{QStringLiteral("../x/./g.gb")}, QDir::cleanPath(here + QStringLiteral("/../x/g.gb")), QString(), false},
        {{QStringLiteral("--"), QStringLiteral("-dash.gb")}, here + QStringLiteral("/-dash.gb"), QString(), false},
        {{QStringLiteral("-")}, here + QStringLiteral("/-"), QString(), false},
        {{QStringLiteral("--bogus")}, QString(), QStringLiteral("--bogus"), false},
        {{QStringLiteral("-x.gb")}, QString(), QStringLiteral("-x.gb"), false},
        {{QStringLiteral("a.gb"), QStringLiteral("b.gb")},
         here + QStringLiteral("/a.gb"),
         QStringLiteral("b.gb"),
         true},
        {{QString()}, QString(), QStringLiteral("\"\""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ProgramArguments parsed = ParseProgramArguments(c.arguments);
        EXPECT_EQ(parsed.cartridge, c.cartridge);
        EXPECT_EQ(parsed.rejected, c.rejected);
        EXPECT_EQ(parsed.secondCartridge, c.second);
    }
}

// The program's own arguments are checked before a window system is looked for: Qt's
// options (and their values) are left out as Qt itself takes them.
TEST(CommandLine, QtOptionsAreLeftToQt) {
    const struct {
        std::vector<std::string> argv;
        QStringList left;
        bool platform;
    } cases[] = {
        {{"brisklet", "--bogus"}, {QStringLiteral("--bogus")}, false},
        {{"brisklet", "-platform", "offscreen", "game.gb"}, {QStringLiteral("game.gb")}, true},
        {{"brisklet", "--platform", "xcb"}, {}, true},
        {{"brisklet", "-style=fusion", "-reverse", "-display", ":1", "game.gb"}, {QStringLiteral("game.gb")}, false},
        {{"brisklet", "-stylesheet", "a.qss", "-name", "x", "--", "-x.gb"},
         {QStringLiteral("--"), QStringLiteral("-x.gb")},
         false},
        {{"brisklet", "-reverse=1", "-platformy"}, {QStringLiteral("-reverse=1"), QStringLiteral("-platformy")}, false},
        {{"brisklet", "-platform"}, {}, true},  // Qt then says what is missing
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const std::string& arg : c.argv) argv.push_back(const_cast<char*>(arg.c_str()));
        SCOPED_TRACE(c.argv.back());
        EXPECT_EQ(WithoutQtOptions(static_cast<int>(argv.size()), argv.data()), c.left);
        EXPECT_EQ(NamesPlatform(static_cast<int>(argv.size()), argv.data()), c.platform);
    }
}

class OpenSources : public shell::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        shell::CountingCart().WriteTo("count.gb");
        shell::CountingCart("OTHER").WriteTo("other.gb");
    }
    QStringList Recent(MainWindow& window) { return window->m_recent.Paths(); }
    QStringList RecentMenuItems(MainWindow& window) {
        QStringList texts;
        for (QAction* action : window->m_pRecentMenu->actions()) texts.append(action->text());
        return texts;
    }
};

// brisklet CART: the cartridge runs once the window is up, as Open would run it.
TEST_F(OpenSources, CommandLineCartridgeRunsAtStart) {
    MainWindow window;
    window->OpenAtStart(Q(m_dir.File("count.gb")));
    window.Show();
    ASSERT_TRUE(WaitUntil([&] { return window->IsRunning() && window->m_screen.PresentedFrames() > 1; }));
    window.Command(ID_FILE_CLOSE);
    EXPECT_EQ(Runs(), 1);
    EXPECT_EQ(Recent(window), QStringList{Q(m_dir.File("count.gb"))});

    // A missing one is refused as Open refuses it: named in a message.
    MainWindow missing;
    missing->OpenAtStart(Q(m_dir.File("gone.gb")));
    missing.Show();
    ASSERT_TRUE(WaitUntil([&] { return !missing.messages.empty(); }));
    EXPECT_TRUE(
        missing.messages[0].startsWith(Q(m_dir.File("gone.gb")) + QStringLiteral(" could not be started: Open FAILED")))
        << missing.messages[0].toStdString();
    EXPECT_FALSE(missing->IsRunning());
}

// ---- Drops ----

struct Drop {
    const char* name;
    QList<QUrl> urls;
    bool taken;
};

bool SendDrop(CMainDlg& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

TEST_F(OpenSources, DroppedCartridgeOpensAndOtherDropsAreRefused) {
    std::filesystem::create_directory("folder.gb");
    test::WriteBinaryFile("notes.txt", std::vector<u8>(20000, 0));
    ASSERT_EQ(mkfifo("pipe.gb", 0644), 0);
    const auto url = [&](const char* name) { return QUrl::fromLocalFile(Q(m_dir.File(name))); };
    const Drop refused[] = {
        {"not a .gb", {url("notes.txt")}, false},
        {"a folder", {url("folder.gb")}, false},
        {"a FIFO", {url("pipe.gb")}, false},
        {"missing", {url("gone.gb")}, false},
        {"two cartridges", {url("count.gb"), url("other.gb")}, false},
        {"nothing", {}, false},
        {"not a local file", {QUrl(QStringLiteral("https://example.org/count.gb"))}, false},
    };
    MainWindow window;
    window.Show();
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("other.gb")));
    for (const Drop& drop : refused) {
        SCOPED_TRACE(drop.name);
        EXPECT_FALSE(SendDrop(*window, drop.urls));
        EXPECT_TRUE(window->IsRunning());  // the game goes on
        EXPECT_TRUE(window.messages.empty());
    }
    EXPECT_EQ(Runs(), 0);

    // One cartridge, even named .GB: it replaces the running one as Open would.
    std::filesystem::copy_file("count.gb", "COUNT2.GB");
    const u64 before = window->m_screen.PresentedFrames();
    EXPECT_TRUE(SendDrop(*window, {url("COUNT2.GB")}));
    ASSERT_TRUE(WaitUntil([&] { return window->m_screen.PresentedFrames() > before + 1; }));
    window.Command(ID_FILE_CLOSE);
    EXPECT_EQ(Runs("COUNT2.sav"), 1);
    EXPECT_EQ(Runs("other.sav"), 1);  // the first one stopped, its RAM stored
    EXPECT_EQ(Recent(window).front(), Q(m_dir.File("COUNT2.GB")));

    // A .gb that is no cartridge is taken and refused by the loader, with its message.
    test::WriteBinaryFile("junk.gb", std::vector<u8>(300, 0xAA));
    EXPECT_TRUE(SendDrop(*window, {url("junk.gb")}));
    ASSERT_TRUE(WaitUntil([&] { return !window.messages.empty(); }));
    EXPECT_TRUE(window.messages[0].startsWith(Q(m_dir.File("junk.gb")))) << window.messages[0].toStdString();
}

// ---- Recent cartridges ----

TEST_F(OpenSources, RecentListNewestFirstEightAtMostStored) {
    MainWindow window;
    window.Show();
    EXPECT_EQ(RecentMenuItems(window), QStringList{QStringLiteral("(none yet)")});
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        names.push_back("cart" + std::to_string(i) + ".gb");
        shell::CountingCart().WriteTo(names.back());
        window.Open(m_dir.File(names.back()));
    }
    window.Open(m_dir.File("cart5.gb"));  // again: to the front, not twice
    window.Command(ID_FILE_CLOSE);
    QStringList expected;
    for (const int i : {5, 9, 8, 7, 6, 4, 3, 2}) expected.append(Q(m_dir.File(names[i])));
    EXPECT_EQ(Recent(window), expected);
    ASSERT_EQ(RecentMenuItems(window).size(), 8);
    EXPECT_TRUE(RecentMenuItems(window)[0].startsWith(QStringLiteral("&1 cart5.gb")))
        << RecentMenuItems(window)[0].toStdString();
    EXPECT_TRUE(RecentMenuItems(window)[7].startsWith(QStringLiteral("&8 cart2.gb")));

    // Stored as File1 to File8, full paths, newest first; a new window reads them back.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(CSettingsStore().GetProfileString("Recent", ("File" + std::to_string(i + 1)).c_str(), ""),
                  expected[i].toStdString());
    MainWindow next;
    next.Show();
    EXPECT_EQ(Recent(next), expected);

    // Choosing one runs it.
    const int runsBefore = Runs("cart8.sav");
    const u64 before = next->m_screen.PresentedFrames();
    next.Command(ID_FILE_RECENT_FIRST + 2);  // cart8.gb
    ASSERT_TRUE(WaitUntil([&] { return next->m_screen.PresentedFrames() > before + 1; }));
    next.Command(ID_FILE_CLOSE);
    EXPECT_EQ(Runs("cart8.sav"), runsBefore + 1);
    EXPECT_EQ(Recent(next).front(), Q(m_dir.File("cart8.gb")));
}

// A cartridge that is gone when chosen leaves the list and nothing else happens: the game
// that runs goes on, no message. One the loader refuses leaves it too, with its message.
TEST_F(OpenSources, MissingAndRefusedLeaveTheList) {
    shell::CountingCart().WriteTo("gone.gb");
    test::WriteBinaryFile("bad.gb", std::vector<u8>(300, 0xAA));
    MainWindow window;
    window.Show();
    window.Open(m_dir.File("gone.gb"));
    window.Command(ID_FILE_CLOSE);
    std::filesystem::remove("gone.gb");
    ASSERT_NO_FATAL_FAILURE(window.OpenAndRun(m_dir.File("count.gb")));
    ASSERT_EQ(Recent(window), (QStringList{Q(m_dir.File("count.gb")), Q(m_dir.File("gone.gb"))}));
    window.Command(ID_FILE_RECENT_FIRST + 1);
    EXPECT_EQ(Recent(window), QStringList{Q(m_dir.File("count.gb"))});
    EXPECT_TRUE(window->IsRunning());
    EXPECT_EQ(Runs(), 0);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(CSettingsStore().GetProfileString("Recent", "File2", "absent"), "");
    window.Command(ID_FILE_RECENT_FIRST + 5);  // no such place: nothing
    EXPECT_TRUE(window->IsRunning());

    window.Open(m_dir.File("bad.gb"));
    ASSERT_TRUE(WaitUntil([&] { return !window.messages.empty(); }));
    EXPECT_EQ(Recent(window), QStringList{Q(m_dir.File("count.gb"))});
}

// Whatever the group holds, the list is usable: only absolute paths, each once, at most
// eight, from File1 to File8 whatever else is there.
TEST_F(OpenSources, GarbageInTheRecentGroup) {
    const std::pair<const char*, QVariant> stored[] = {
        {"File1", Q(m_dir.File("count.gb"))},
        {"File2", QStringLiteral("relative/path.gb")},
        {"File3", 42},
        {"File4", QStringList{QStringLiteral("/a"), QStringLiteral("b")}},
        {"File5", Q(m_dir.File("count.gb"))},  // again
        {"File6", QString(5000, QLatin1Char('/'))},
        {"File7", QStringLiteral("/a & b/x.gb")},
        {"File9", QStringLiteral("/beyond/eight.gb")},
        {"Other", QStringLiteral("/not/a/place.gb")},
    };
    for (const auto& [entry, value] : stored) shell::StoreEntry("Recent", entry, value);
    const CRecentList list = CRecentList::Load(CSettingsStore());
    EXPECT_EQ(list.Paths(),
              (QStringList{Q(m_dir.File("count.gb")), QStringLiteral("/a, b"), QStringLiteral("/a & b/x.gb")}));
    EXPECT_EQ(RecentMenuText(2, QStringLiteral("/a & b/x.gb")), QStringLiteral("&3 x.gb   (/a && b)"));
    EXPECT_EQ(RecentMenuText(0, QDir::homePath() + QStringLiteral("/games/t.gb")),
              QStringLiteral("&1 t.gb   (~/games)"));
    MainWindow window;
    window.Show();
    EXPECT_EQ(Recent(window), list.Paths());
}

}  // namespace
