#include "app/window/main_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <system_error>
#include <utility>

#include "app/controls/thread_wake.h"
#include "app/emu_app.h"
#include "app/input/keys_dlg.h"
#include "app/settings_store.h"
#include "app/window/display_dlg.h"
#include "app/window/full_screen.h"
#include "app/window/help_wnd.h"
#include "app/window/info_dialogs.h"
#include "app/window/menu_bar.h"
#include "app/window/menu_focus.h"
#include "app/window/open_sources.h"
#include "app/window/resource_ids.h"
#include "app/window/screen_widget.h"
#include "app/window/screenshot.h"

namespace {
// Menu 132 with its items in their order, and the items added around them where players
// of other emulators look: the running game's commands in Emulation, Exit last in File.
constexpr const char* kSpeed = "Spee&d";
constexpr const char* kFastForward = "Spee&d/&Fast-Forward";
constexpr const char* kSlot = "State Slo&t";
constexpr const char* kColours = "C&olours";
constexpr const char* kSound = "&Sound";
constexpr const char* kVolume = "&Sound/&Volume";
constexpr MenuItem kMenu[] = {
    {"&File", "&Open...", ID_FILE_OPEN},
    {"&File", "Rece&nt Cartridges", ID_FILE_RECENT, Mark::Filled},
    {"&File", "&Close", ID_FILE_CLOSE},
    {"&File", "Save Screens&hot...", ID_FILE_SCREENSHOT, Mark::None, nullptr, nullptr, true},
    {"&File", "E&xit", ID_FILE_EXIT, Mark::None, nullptr, nullptr, true},
    {"&Emulation", "&Reset", ID_EMULATION_RESET, Mark::None, nullptr, nullptr, false, When::Running},
    {"&Emulation", "&Pause", ID_EMULATION_PAUSE, Mark::Check, nullptr, nullptr, false, When::Running},
    {"&Emulation", "&Next Frame", ID_EMULATION_NEXT_FRAME, Mark::None, nullptr, nullptr, false, When::Running},
    {"&Emulation", "&Normal", ID_EMULATION_SPEED_NORMAL, Mark::Radio, kSpeed},
    {"&Emulation", "&Double", ID_EMULATION_SPEED_DOUBLE, Mark::Radio, kSpeed},
    {"&Emulation", "&Quadruple", ID_EMULATION_SPEED_QUADRUPLE, Mark::Radio, kSpeed},
    {"&Emulation", "&Unlimited", ID_EMULATION_SPEED_UNLIMITED, Mark::Radio, kSpeed},
    {"&Emulation", "\u00d7&2", ID_EMULATION_FAST_FORWARD_2, Mark::Radio, kFastForward, nullptr, true},
    {"&Emulation", "\u00d7&4", ID_EMULATION_FAST_FORWARD_4, Mark::Radio, kFastForward},
    {"&Emulation", "\u00d7&8", ID_EMULATION_FAST_FORWARD_8, Mark::Radio, kFastForward},
    {"&Emulation", "\u00d71&6", ID_EMULATION_FAST_FORWARD_16, Mark::Radio, kFastForward},
    {"&Emulation", "&Unlimited", ID_EMULATION_FAST_FORWARD_UNLIMITED, Mark::Radio, kFastForward},
    {"&Emulation", "Save &State", ID_EMULATION_SAVE_STATE, Mark::None, nullptr, nullptr, true, When::Running},
    {"&Emulation", "&Load State", ID_EMULATION_LOAD_STATE, Mark::None, nullptr, nullptr, false, When::Running},
    {"&Emulation", "Slot &1", ID_EMULATION_STATE_SLOT_1, Mark::Radio, kSlot},
    {"&Emulation", "Slot &2", ID_EMULATION_STATE_SLOT_1 + 1, Mark::Radio, kSlot},
    {"&Emulation", "Slot &3", ID_EMULATION_STATE_SLOT_1 + 2, Mark::Radio, kSlot},
    {"&Emulation", "Slot &4", ID_EMULATION_STATE_SLOT_4, Mark::Radio, kSlot},
    {"&Emulation", "&Next Slot", ID_EMULATION_NEXT_SLOT, Mark::None, kSlot, nullptr, true},
    {"&Emulation", "Record &Input...", ID_EMULATION_RECORD_INPUT, Mark::None, nullptr, nullptr, true, When::Running},
    {"&Emulation", "St&op Recording", ID_EMULATION_STOP_RECORDING, Mark::None, nullptr, nullptr, false,
     When::Recording},
    {"&Options", "&Display...", ID_OPTIONS_DISPLAY},
    {"&Options", "&Original", ID_OPTIONS_COLOURS_ORIGINAL, Mark::Radio, kColours},
    {"&Options", "&Grey", ID_OPTIONS_COLOURS_GREY, Mark::Radio, kColours},
    {"&Options", "G&reen", ID_OPTIONS_COLOURS_GREEN, Mark::Radio, kColours},
    {"&Options", "&Keys...", ID_OPTIONS_KEYS},
    {"&Options", "&Full Screen", ID_OPTIONS_FULLSCREEN, Mark::Check},
    {"&Options", "On-Screen &Messages", ID_OPTIONS_OSD_MESSAGES, Mark::Check},
    {"&Options", "&Enabled", ID_OPTIONS_SOUND_ENABLED, Mark::Check, kSound},
    {"&Options", "&100 %", ID_OPTIONS_SOUND_VOLUME_100, Mark::Radio, kVolume},
    {"&Options", "&75 %", ID_OPTIONS_SOUND_VOLUME_75, Mark::Radio, kVolume},
    {"&Options", "&50 %", ID_OPTIONS_SOUND_VOLUME_50, Mark::Radio, kVolume},
    {"&Options", "&25 %", ID_OPTIONS_SOUND_VOLUME_25, Mark::Radio, kVolume},
    {"&Options", "Channel &1", ID_OPTIONS_SOUND_CHANNEL_1, Mark::Check, kSound, nullptr, true},
    {"&Options", "Channel &2", ID_OPTIONS_SOUND_CHANNEL_1 + 1, Mark::Check, kSound},
    {"&Options", "Channel &3", ID_OPTIONS_SOUND_CHANNEL_1 + 2, Mark::Check, kSound},
    {"&Options", "Channel &4", ID_OPTIONS_SOUND_CHANNEL_4, Mark::Check, kSound},
    {"&Tools", "&Tiles", ID_TOOLS_TILES},
    {"&Tools", "&Maps", ID_TOOLS_MAPS},
    {"&Tools", "&Sprites", ID_TOOLS_SPRITES},
    {"&Tools", "M&emory", ID_TOOLS_MEMORY},
    {"&Tools", "&Registers", ID_TOOLS_REGISTERS},
    {"&Help", "&Contents", ID_HELP_CONTENTS},
    {"&Help", "About Cartridge...", ID_HELP_ABOUTCART},
    {"&Help", "&About...", ID_HELP_ABOUT},
};

struct ColourItem {
    int command;
    ColourScheme scheme;
};
constexpr ColourItem kColourItems[] = {
    {ID_OPTIONS_COLOURS_ORIGINAL, ColourScheme::Original},
    {ID_OPTIONS_COLOURS_GREY, ColourScheme::Grey},
    {ID_OPTIONS_COLOURS_GREEN, ColourScheme::Green},
};
const ColourItem* FindColourItem(int command) {
    for (const ColourItem& item : kColourItems)
        if (item.command == command) return &item;
    return nullptr;
}

}  // namespace

CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent),
      m_input(
          [this](u8 joypad) {
              // Through the state controls, which hold them back to frame ends while recording.
              return WithMachine([this, joypad](CMachine& machine) { m_stateControls.SetButtons(machine, joypad); });
          },
          [this] { return m_pacer.Paused(); }) {
    setWindowTitle(QString::fromUtf8(kMainTitle));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAcceptDrops(true);
    m_hIcon = QIcon(QStringLiteral(":/icons/brisklet.png"));
    m_chooseCartridge = ChooseCartridgeFile;
    m_chooseScreenshot = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save Screenshot"), suggested,
                                            QStringLiteral("PNG pictures (*.png)"));
    };
    m_showMessage = [this](const QString& text) { QMessageBox::warning(this, QString::fromUtf8(kMainTitle), text); };

    m_pLayout = new QVBoxLayout(this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
    m_pLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_pMenuBar = new QMenuBar(this);
    m_pLayout->setMenuBar(m_pMenuBar);
    m_pClient = new QWidget(this);
    m_pClient->setObjectName(QStringLiteral("client"));
    m_pLayout->addWidget(m_pClient);
    m_pScreenWidget = new CScreenWidget(m_screen, m_pClient);
    m_pScreenWidget->setObjectName(QString::number(IDC_SCREEN));
    m_pFullScreen = new CFullScreen(*this, *m_pLayout, *m_pMenuBar, *m_pClient, *m_pScreenWidget);
    m_pWorkerEnded = new CWakeUp([this] { m_run.OnEmulationEnded(); }, this);
    m_menu = BuildMenuBar(*m_pMenuBar, kMenu, this, [this](int command) { OnCommand(command); });
    m_pRecentMenu = m_menu.filled;
    for (QMenu* popup : m_menu.popups) connect(popup, &QMenu::aboutToShow, this, [this] { UpdateChecks(); });
    GiveKeysBackAfterMenus(*m_pMenuBar, *m_pScreenWidget);
    m_pScreenWidget->SetOsd(&m_osd);
    m_stateControls.m_tell = [this](const QString& text) { Notify(text); };
    // A view opened while the game waits paused asks for the paused frame at once.
    m_tools.m_requestSnapshot = [this] {
        if (IsRunning()) m_pacer.Post([this](CMachine& machine) { m_tools.TakeNow(machine); });
    };
    // Once the keys go to another window, their releases may never be seen here: every
    // button held by the keyboard lets go, and so does the fast-forward held.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus == windowHandle()) return;
        m_paceControls.KeysLetGo();
        m_stateControls.OnRewindKey(false);
        m_input.ReleaseKeyboard();
        UpdateChecks();
    });
}

CMainDlg::~CMainDlg() {
    m_run.RequestStop();
    m_run.Join();
    m_input.AttachGamepad(nullptr);
    if (theApp.m_hMainDlg == this) theApp.m_hMainDlg = nullptr;
    CSettingsStore::OnNotice(nullptr);
    delete m_pFullScreen;
    delete m_pScreenWidget;  // before m_screen goes
}

bool CMainDlg::IsChecked(int command) {
    if (const ColourItem* item = FindColourItem(command)) return m_screen.Colours() == item->scheme;
    if (command == ID_OPTIONS_FULLSCREEN) return IsFullScreen();
    return m_paceControls.IsChecked(command, IsRunning()) || m_stateControls.IsChecked(command) ||
           m_osdControls.IsChecked(command) || m_soundControls.IsChecked(command);
}

bool CMainDlg::IsFullScreen() const { return m_pFullScreen->Active(); }

int CMainDlg::DoModal() {
    if (!m_initialised) OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CMainDlg::showEvent(QShowEvent* event) {
    if (!m_initialised) OnInitDialog();
    QDialog::showEvent(event);
    // The command line's cartridge, once the window is there to show it (or its refusal).
    if (!m_startupCartridge.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, path = std::exchange(m_startupCartridge, QString())] { OpenCartridgeFile(path); },
            Qt::QueuedConnection);
    }
}

void CMainDlg::OnInitDialog() {
    m_initialised = true;
    setWindowIcon(m_hIcon);
    const u32 magnification = UsableMagnification(theApp.GetProfileInt(kSettingsSection, kMagnificationEntry, 0));
    ApplyGeometry(magnification);
    m_screen.SetColourScheme(ColourSchemeFromSetting(theApp.GetProfileInt(kColoursSection, kColoursEntry, 0)));
    m_screen.CreateScreen(kScreenWidth, kScreenHeight, -1, magnification);
    m_tools.SetColours(ColoursOf(m_screen.m_colorTable));
    m_tools.RestoreLayout();
    m_screen.LoadStartupImage();
    m_paceControls.LoadSpeed();
    m_osdControls.Load();
    m_sound.Load();
    CSettingsStore::OnNotice([this](const std::string& text) { Notify(QString::fromStdString(text)); });
    m_input.SetKeyMap(CKeyMap::Load(CSettingsStore()));
    m_recent = CRecentList::Load(CSettingsStore());
    UpdateRecentMenu();
    UpdateMenuKeys();
    UpdateChecks();
    theApp.m_hMainDlg = this;
}

// The client area below the menu bar: 160 m + 32 by 144 m + 32, fixed. In full screen the
// screen keeps the new magnification until the window comes back.
void CMainDlg::ApplyGeometry(u32 magnification) {
    if (IsFullScreen()) return;
    const int width = static_cast<int>(kScreenWidth * magnification + 2 * kScreenMargin);
    const int height = static_cast<int>(kScreenHeight * magnification + 2 * kScreenMargin);
    m_pClient->setFixedSize(width, height);
    adjustSize();
    update();
}

bool CMainDlg::OnCommand(int id) {
    switch (id) {
        case ID_FILE_OPEN:
            OnOpenCartridge();
            return true;
        case ID_FILE_CLOSE:
            StopEmulation();
            return true;
        case ID_FILE_EXIT:
            // A close request, handled later like the close box.
            QMetaObject::invokeMethod(
                this, [this] { close(); }, Qt::QueuedConnection);
            return true;
        case ID_FILE_SCREENSHOT:
            SaveScreenshot(true);
            return true;
        case ID_OPTIONS_DISPLAY: {
            CDisplayDlg dialog(this);
            if (dialog.DoModal() != IDOK) return true;
            const u32 stored = theApp.GetProfileInt(kSettingsSection, kMagnificationEntry, 0);
            if (stored == 0) return true;
            const u32 magnification = UsableMagnification(stored);
            m_screen.SetMagnification(magnification);
            ApplyGeometry(magnification);
            ApplyRefreshRate();
            return true;
        }
        case ID_OPTIONS_KEYS:
            RunKeysDialog();
            return true;
        case ID_OPTIONS_FULLSCREEN:
            ToggleFullScreen();
            return true;
        case ID_HELP_ABOUTCART:
            if (IsRunning()) CCartInfoDlg(this).DoModal();
            return true;
        case ID_HELP_ABOUT:
        case IDM_ABOUTBOX:
            CAboutDlg(this).DoModal();
            return true;
        case ID_HELP_CONTENTS:
            ShowHelp();
            return true;
        default:
            break;
    }
    if (id >= ID_FILE_RECENT_FIRST && id < ID_FILE_RECENT_FIRST + kRecentCount) {
        OpenCartridgeFile(m_run.RecentToOpen(id - ID_FILE_RECENT_FIRST));
        return true;
    }
    if (FindColourItem(id)) {
        ChooseColours(id);
        return true;
    }
    if (m_toolsControls.OnCommand(id)) return true;
    const bool running = IsRunning();
    const bool handled = m_run.OnCommand(id) || m_stateControls.OnCommand(id, running) ||
                         m_paceControls.OnCommand(id, running) || m_osdControls.OnCommand(id) ||
                         m_soundControls.OnCommand(id);
    m_input.Refresh();  // a pause that ended lets the controllers' buttons count again
    UpdateChecks();
    return handled;
}

// The stored refresh cycles apply while the machine runs flat out; at the paced speeds
// every frame is shown. The pacer chooses between the two at every frame end; a new
// machine is handed the rate at its construction.
u32 CMainDlg::ChosenRefreshRate() {
    m_pacer.SetUnlimitedRefreshRate(UsableRefreshRate(theApp.GetProfileInt(kSettingsSection, kRefreshRateEntry, 2)));
    return m_pacer.RefreshRate().value_or(2);
}

void CMainDlg::ApplyRefreshRate() {
    const u32 refreshRate = ChosenRefreshRate();
    WithMachine([&](CMachine& machine) { machine.m_refreshRate.store(refreshRate, std::memory_order_relaxed); });
}

// ---- Opening and running ----

// The running game waits while the file is chosen and goes on as it was if none is; only
// a chosen file stops it.
void CMainDlg::OnOpenCartridge() {
    m_pScreenWidget->setFocus();
    const bool running = IsRunning();
    const bool wasPaused = m_pacer.Paused();
    if (running) {
        m_pacer.SetPaused(true);
        UpdateChecks();
    }
    const QString path = m_chooseCartridge();
    if (m_ending) return;
    if (!path.isEmpty()) {
        OpenCartridgeFile(path);
        return;
    }
    if (running && IsRunning()) m_pacer.SetPaused(wasPaused);
    m_input.Refresh();
    UpdateChecks();
}

void CMainDlg::OpenCartridgeFile(const QString& path) {
    if (m_ending || path.isEmpty()) return;
    m_run.Open(path);
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedCartridge(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainDlg::dropEvent(QDropEvent* event) {
    const QString path = DroppedCartridge(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // After the drop has finished: the file's source may wait for the answer.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenCartridgeFile(path); }, Qt::QueuedConnection);
}

void CMainDlg::StopEmulation() { m_run.Stop(); }

void CMainDlg::FocusScreen() { m_pScreenWidget->setFocus(); }

void CMainDlg::EmulationEnded() { m_pWorkerEnded->Wake(); }

void CMainDlg::RunChanged() {
    m_paceControls.RunChanged();
    if (!HasWorker()) m_tools.RunEnded();  // joined: the views are empty until the next run
    m_input.RunChanged(IsRunning());
    UpdateChecks();
}

// While a signal ends the program no dialog may wait for anyone: the same words go to
// stderr.
void CMainDlg::ShowRunMessage(const QString& text) {
    if (m_ending || !m_showMessage) {
        std::fprintf(stderr, "brisklet: %s\n", text.toLocal8Bit().constData());
    } else {
        m_showMessage(text);
    }
}

void CMainDlg::OnClose() { StopEmulation(); }

void CMainDlg::closeEvent(QCloseEvent* event) {
    OnClose();
    QDialog::closeEvent(event);
}

// Every way of ending the window (OK, Cancel, Escape, the close box) comes through here.
void CMainDlg::done(int result) {
    StopEmulation();
    m_tools.SaveLayout();  // which views are open and where, before they close with the window
    if (m_pHelp) m_pHelp->close();
    QDialog::done(result);
}

void CMainDlg::EndBySignal(int signal) {
    if (m_ending) return;  // the same signal again, or another: the ending is under way
    m_ending = true;
    std::fprintf(stderr, "brisklet: %s: ending\n", strsignal(signal));
    StopEmulation();  // battery RAM stored before anything else happens
    // Every dialog over the window ends as if cancelled, then the window as if closed.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The developer's views block nothing; they stay for their places to be stored.
        if (widget == this || !widget->isVisible() || qobject_cast<CToolWindow*>(widget)) continue;
        if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            dialog->reject();
        } else {
            widget->close();
        }
    }
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

// ---- Full screen, colours, screenshots, help ----

void CMainDlg::ToggleFullScreen() {
    if (!IsFullScreen()) {
        m_pFullScreen->Enter();
    } else {
        m_pFullScreen->Leave();
        ApplyGeometry(m_screen.m_magnification);
        m_pFullScreen->RestorePlace();
    }
    UpdateChecks();
}

void CMainDlg::ChooseColours(int command) {
    const ColourScheme scheme = FindColourItem(command)->scheme;
    m_screen.SetColourScheme(scheme);
    m_tools.SetColours(ColoursOf(m_screen.m_colorTable));
    theApp.WriteProfileInt(kColoursSection, kColoursEntry, SettingOfColourScheme(scheme));
    UpdateChecks();
}

void CMainDlg::SaveScreenshot(bool chooseName) {
    Notify(TakeScreenshot(m_screen, m_run.CartridgePath(), chooseName ? m_chooseScreenshot : nullptr));
}

// F1 and Help > Contents: one help window, brought to the front when it is open already.
void CMainDlg::ShowHelp() {
    if (!m_pHelp) m_pHelp = new CHelpWnd(this);
    m_pHelp->ShowContents(m_input.KeyMap(), *m_pMenuBar);
    m_pHelp->show();
    m_pHelp->raise();
    m_pHelp->activateWindow();
}
