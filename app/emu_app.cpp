#include "app/emu_app.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "app/input/gamepad.h"
#include "app/signals.h"
#include "app/window/main_dlg.h"

CEmuApp theApp;
CMainDlg* g_pMainDlg = nullptr;

// The icons are compiled into this static library, where nothing else would make the linker
// keep their object: registering them here does (this file is always linked).
static const int g_resourcesRegistered = [] {
    Q_INIT_RESOURCE(brisklet);
    return 1;
}();

namespace {
// X11 turns Ctrl+Pause into the Break key, which Qt leaves without a name of its own.
constexpr quint32 kX11Break = 0xFF6B;

int KeyOf(const QKeyEvent& event) {
    if (event.key() == 0 && event.nativeVirtualKey() == kX11Break) return Qt::Key_Pause;
    return event.key();
}

bool DisplayConfigured() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// While the application starts, the window system's complaints are kept back; if it cannot
// start at all, one line says why instead of Qt's several.
QString g_startupComplaint;

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool platform = context.category && QByteArray(context.category).startsWith("qt.qpa");
    if (type == QtFatalMsg) {
        const QString reason =
            g_startupComplaint.isEmpty() ? message.section(QLatin1Char('\n'), 0, 0) : g_startupComplaint;
        std::fprintf(stderr, "brisklet: cannot open a window: %s\n", reason.toLocal8Bit().constData());
        std::_Exit(1);
    }
    if (platform) {
        if (g_startupComplaint.isEmpty()) g_startupComplaint = message.section(QLatin1Char('\n'), 0, 0);
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// The start-up image that comes with an installed program, found from the program file:
// <prefix>/bin/brisklet gives <prefix>/share/brisklet/dmp.raw. The relative part comes from
// the install layout (dist/CMakeLists.txt), so an unpacked package finds its own image too.
std::string InstalledStartupImage() {
    return (QCoreApplication::applicationDirPath() + QStringLiteral("/" BRISKLET_DATA_FROM_BINDIR "/dmp.raw"))
        .toLocal8Bit()
        .toStdString();
}
}  // namespace

int CEmuApp::Run(int argc, char** argv) {
    CSignalWatcher::HoldUntilWatched();
    if (const std::optional<int> answered = AnswerInformationOptions(argc, argv)) return *answered;
    // A wrong argument is told as such, whether there is a display or not.
    const ProgramArguments early = ParseProgramArguments(WithoutQtOptions(argc, argv));
    if (!early.rejected.isEmpty())
        return RejectArgument(early.rejected.toLocal8Bit().toStdString(), early.secondCartridge);
    if (!DisplayConfigured() && !NamesPlatform(argc, argv)) {
        std::fprintf(stderr,
                     "brisklet: no display to open a window on (DISPLAY is not set); "
                     "brisklet-headless runs cartridges without one\n");
        return 1;
    }
    const QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);
    // Named after the program file, without its extension.
    application.setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName());
    // The launcher's name, which Wayland compositors match windows by; on X11 the window's
    // class is the application name, which the launcher names as StartupWMClass. The
    // application name keeps the settings file where it was.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.brisklet.Brisklet"));
    application.setWindowIcon(QIcon(QStringLiteral(":/icons/brisklet.png")));
    // Qt has taken its own options (-platform, -style, ...); what is left is the program's,
    // as Qt itself tells it.
    const ProgramArguments arguments = ParseProgramArguments(application.arguments().mid(1));
    if (!arguments.rejected.isEmpty())
        return RejectArgument(arguments.rejected.toLocal8Bit().toStdString(), arguments.secondCartridge);
    m_startupCartridge = arguments.cartridge;
    // After the application, gone before it: the controllers and the signals' watch.
    CSignalWatcher signalWatch([](int signal) {
        if (g_pMainDlg) g_pMainDlg->EndBySignal(signal);
    });
    CGamepad gamepad;
    m_pGamepad = &gamepad;
    InstallFilter(application);
    InitInstance();
    m_pGamepad = nullptr;
    return 0;
}

bool CEmuApp::InitInstance() {
    CMainDlg dialog(nullptr);
    g_pMainDlg = &dialog;
    dialog.m_screen.SetStartupImageFallback(InstalledStartupImage());
    dialog.AttachGamepad(m_pGamepad);
    dialog.OpenAtStart(m_startupCartridge);
    // The settings' place: Corvale, then the application's name; the data folder's too
    // (the save states in ~/.local/share/Corvale/brisklet).
    CSettingsStore::SetRegistryKey("Corvale", QCoreApplication::applicationName().toUtf8().constData());
    QCoreApplication::setOrganizationName(QStringLiteral("Corvale"));
    dialog.DoModal();
    m_hMainDlg = nullptr;
    g_pMainDlg = nullptr;
    return false;
}

void CEmuApp::InstallFilter(QApplication& application) { application.installEventFilter(this); }

bool CEmuApp::eventFilter(QObject* target, QEvent* event) {
    return ProcessMessageFilter(target, event) || QObject::eventFilter(target, event);
}

// A key event reaches the filter several times (the window, the focus widget, its
// parents). A button's update is the same every time, and a consumed key is consumed at
// its first sighting, so each sighting is treated alike. The key map tells what a key
// does; the modifiers do not count, so the program's own keys act with Ctrl (the B
// button) or Shift held too.
bool CEmuApp::ProcessMessageFilter(QObject* target, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    if (!m_hMainDlg || !g_pMainDlg) return false;

    bool inMainWindow = false;
    if (target->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(target);
        inMainWindow = widget == m_hMainDlg || m_hMainDlg->isAncestorOf(widget);
    } else if (auto* window = qobject_cast<QWindow*>(target)) {
        inMainWindow = window == m_hMainDlg->windowHandle();
    }

    const auto* keyEvent = static_cast<const QKeyEvent*>(event);
    CJoypadInput& input = g_pMainDlg->m_input;
    const int key = KeyOf(*keyEvent);
    const std::optional<KeyAction> action = input.KeyMap().ActionOf(key);
    if (!action) return false;
    const bool down = event->type() == QEvent::KeyPress;
    // A held key repeats as release + press pairs: the repeats change nothing.
    const bool repeat = keyEvent->isAutoRepeat();
    const bool alt = keyEvent->modifiers() & Qt::AltModifier;  // the window system's own keys
    if (!inMainWindow || alt) {
        // Wherever it is let go, a held key lets go.
        if (!down && !repeat) g_pMainDlg->OnKeyLetGoElsewhere(*action);
        return false;
    }

    if (!IsButton(*action)) {
        if (!g_pMainDlg->TakesProgramAction(*action)) return false;
        if (!repeat) g_pMainDlg->OnProgramAction(*action, down);
        return true;
    }
    const bool running = input.OnButtonKey(InfoOf(*action).mask, down, repeat);
    return running && input.KeyMap().Consumes(key);
}

u32 CEmuApp::GetProfileInt(const char* section, const char* entry, u32 def) const {
    return m_settings.GetProfileInt(section, entry, def);
}

bool CEmuApp::WriteProfileInt(const char* section, const char* entry, u32 value) const {
    return m_settings.WriteProfileInt(section, entry, value);
}
