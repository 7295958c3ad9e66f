// How the desktop program's screen keeps up at the console's pace: the main window runs a
// cartridge at Normal speed (every frame presented), and over N presented frames (default
// 600, after a second of warming up) the figures are the number of paints of the screen
// widget against the number of presented frames, and the intervals between paints
// (median, 99th percentile, longest).
//
//   brisklet_paint_bench [--frames N] [--speed K] [CARTRIDGE]
//
// K as in Options > Speed (default 1); at other speeds than 1 the figures tell how often
// the screen is painted when frames come faster than the eye needs them.
// Without a cartridge: the benchmark cartridge. The platform is Qt's offscreen one unless
// QT_QPA_PLATFORM says otherwise (xcb under Xvfb, for instance). Runs inside a temporary
// directory with a settings store of its own.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/emu_app.h"
#include "app/settings_store.h"
#include "app/window/main_dlg.h"
#include "app/window/resource_ids.h"
#include "app/window/screen_widget.h"
#include "bench/bench_cart.h"

namespace {

// The times of the paint events a widget receives, in milliseconds.
class PaintClock : public QObject {
public:
    explicit PaintClock(QWidget* widget) {
        m_clock.start();
        widget->installEventFilter(this);
    }
    std::vector<double> times;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) times.push_back(static_cast<double>(m_clock.nsecsElapsed()) / 1e6);
        return false;
    }

private:
    QElapsedTimer m_clock;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

// Runs the event loop until pred() holds; false after `seconds`.
template <class Pred>
bool RunUntil(Pred pred, double seconds) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (static_cast<double>(clock.elapsed()) > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    u64 frames = 600;
    u32 speed = 1;
    std::string cart;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::strtoull(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--speed") == 0 && i + 1 < argc) {
            speed = SpeedFromSetting(static_cast<u32>(std::strtoul(argv[++i], nullptr, 10)));
        } else if (argv[i][0] != '-' && cart.empty()) {
            cart = std::filesystem::absolute(argv[i]).string();
        } else {
            std::fprintf(stderr, "usage: brisklet_paint_bench [--frames N] [--speed K] [CARTRIDGE]\n");
            return 2;
        }
    }
    if (frames == 0) frames = 600;

    std::string dir = (std::filesystem::temp_directory_path() / "brisklet-paint-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);  // before anything uses the settings store
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::filesystem::current_path(dir);
    if (cart.empty()) {
        cart = dir + "/bench.gb";
        bench::BenchCart().WriteTo(cart);
    }

    int status = 0;
    {
        QApplication application(argc, argv);
        CSettingsStore::SetRegistryKey("Corvale", "brisklet");
        theApp.InstallFilter(application);
        CMainDlg window(nullptr);
        g_pMainDlg = &window;
        window.show();
        window.m_chooseCartridge = [&] { return QString::fromStdString(cart); };
        const int speedItems[] = {ID_EMULATION_SPEED_UNLIMITED, ID_EMULATION_SPEED_NORMAL, ID_EMULATION_SPEED_DOUBLE, 0,
                                  ID_EMULATION_SPEED_QUADRUPLE};
        window.OnCommand(speedItems[speed]);
        window.OnCommand(ID_FILE_OPEN);

        CScreenWnd& screen = window.m_screen;
        RunUntil([&] { return screen.PresentedFrames() >= 60; }, 10);  // warming up
        PaintClock paints(window.m_pScreenWidget);
        const u64 first = screen.PresentedFrames();
        QElapsedTimer wall;
        wall.start();
        if (!RunUntil([&] { return screen.PresentedFrames() >= first + frames; }, 10 + frames / 10.0)) {
            std::fprintf(stderr, "brisklet_paint_bench: the cartridge did not run\n");
            status = 1;
        }
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const u64 presented = screen.PresentedFrames() - first;
        window.OnCommand(ID_FILE_CLOSE);

        std::vector<double> intervals;
        for (std::size_t i = 1; i < paints.times.size(); ++i)
            intervals.push_back(paints.times[i] - paints.times[i - 1]);
        std::printf("platform %s, speed %u, %s\n", QApplication::platformName().toUtf8().constData(), speed,
                    cart.c_str());
        std::printf(
            "%llu frames presented in %.3f s (%.2f a second), %zu paints (%+.2f %%); between paints: "
            "median %.2f ms, 99th percentile %.2f ms, longest %.2f ms\n",
            static_cast<unsigned long long>(presented), seconds, static_cast<double>(presented) / seconds,
            paints.times.size(),
            (static_cast<double>(paints.times.size()) - static_cast<double>(presented)) /
                static_cast<double>(presented) * 100,
            Percentile(intervals, 0.5), Percentile(intervals, 0.99),
            intervals.empty() ? 0.0 : *std::max_element(intervals.begin(), intervals.end()));
        g_pMainDlg = nullptr;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
