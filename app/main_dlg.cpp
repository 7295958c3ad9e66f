#include "app/main_dlg.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QActionGroup>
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

#include "app/display_dlg.h"
#include "app/emu_app.h"
#include "app/full_screen.h"
#include "app/help_wnd.h"
#include "app/info_dialogs.h"
#include "app/keys_dlg.h"
#include "app/resource_ids.h"
#include "app/screen_widget.h"
#include "app/screenshot.h"
#include "app/thread_wake.h"
#include "app/window/menu_focus.h"
#include "core/settings_store.h"

namespace {
// Menu 132, and the items added after its own in each popup.
enum class Mark {
    None,
    Check,
    Radio,  // one of the submenu's items
    Filled  // the item is a submenu of its own, filled while the program runs
};
struct MenuItem {
    const char* popup;
    const char* text;
    int command;
    Mark mark = Mark::None;
    const char* submenu = nullptr;  // the item is in this submenu of the popup
    const char* shortcut = nullptr;
    bool separatorBefore = false;
};
constexpr MenuItem kMenu[] = {
    {"&File", "&Open...", ID_FILE_OPEN},
    {"&File", "&Close", ID_FILE_CLOSE},
    {"&File", "E&xit", ID_FILE_EXIT},
    {"&File", "&Reset", ID_FILE_RESET, Mark::None, nullptr, "F2", true},
    {"&File", "Rece&nt Cartridges", ID_FILE_RECENT, Mark::Filled},
    {"&File", "Save &State", ID_FILE_SAVE_STATE, Mark::None, nullptr, nullptr, true},
    {"&File", "&Load State", ID_FILE_LOAD_STATE},
    {"&File", "Slot &1", ID_FILE_STATE_SLOT_1, Mark::Radio, "State Slo&t"},
    {"&File", "Slot &2", ID_FILE_STATE_SLOT_1 + 1, Mark::Radio, "State Slo&t"},
    {"&File", "Slot &3", ID_FILE_STATE_SLOT_1 + 2, Mark::Radio, "State Slo&t"},
    {"&File", "Slot &4", ID_FILE_STATE_SLOT_4, Mark::Radio, "State Slo&t"},
    {"&File", "&Next Slot", ID_FILE_NEXT_SLOT, Mark::None, "State Slo&t", nullptr, true},
    {"&File", "Record &Input...", ID_FILE_RECORD_INPUT, Mark::None, nullptr, nullptr, true},
    {"&File", "Sto&p Recording", ID_FILE_STOP_RECORDING},
    {"&File", "Save Screens&hot...", ID_FILE_SCREENSHOT, Mark::None, nullptr, nullptr, true},
    {"&Options", "&Display...", ID_OPTIONS_DISPLAY},
    {"&Options", "&Normal", ID_OPTIONS_SPEED_NORMAL, Mark::Radio, "&Speed"},
    {"&Options", "&Double", ID_OPTIONS_SPEED_DOUBLE, Mark::Radio, "&Speed"},
    {"&Options", "&Quadruple", ID_OPTIONS_SPEED_QUADRUPLE, Mark::Radio, "&Speed"},
    {"&Options", "&Unlimited", ID_OPTIONS_SPEED_UNLIMITED, Mark::Radio, "&Speed"},
    {"&Options", "&Pause", ID_OPTIONS_PAUSE, Mark::Check},
    {"&Options", "&Keys...", ID_OPTIONS_KEYS, Mark::None, nullptr, nullptr, true},
    {"&Options", "&Original", ID_OPTIONS_COLOURS_ORIGINAL, Mark::Radio, "C&olours"},
    {"&Options", "&Grey", ID_OPTIONS_COLOURS_GREY, Mark::Radio, "C&olours"},
    {"&Options", "G&reen", ID_OPTIONS_COLOURS_GREEN, Mark::Radio, "C&olours"},
    {"&Options", "&Full Screen", ID_OPTIONS_FULLSCREEN, Mark::Check},
    {"&Help", "&Contents", ID_HELP_CONTENTS},
    {"&Help", "About Cartridge...", ID_HELP_ABOUTCART},
    {"&Help", "&About...", ID_HELP_ABOUT},
};

// Items that show the key of a program action (the key map's first), after a tab.
struct ItemKey {
    int command;
    KeyAction action;
};
constexpr ItemKey kItemKeys[] = {
    {ID_FILE_SAVE_STATE, KeyAction::SaveState}, {ID_FILE_LOAD_STATE, KeyAction::LoadState},
    {ID_FILE_NEXT_SLOT, KeyAction::NextSlot},
    {ID_OPTIONS_FULLSCREEN, KeyAction::FullScreen},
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

QString ChooseCartridgeFile() {
    QFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("GameBoy Cartridges (*.gb *.GB)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.selectFile(QStringLiteral("*.gb"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

// A drop the window takes: one local file named *.gb, a regular file (no folder). Many
// files, or anything else, the window does not take: the pointer shows it.
QString DroppedCartridge(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return QString();
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return QString();
    const QFileInfo file(url.toLocalFile());
    if (file.suffix().compare(QStringLiteral("gb"), Qt::CaseInsensitive) != 0 || !file.isFile()) return QString();
    return file.absoluteFilePath();
}

// Above normal where the system lets us; an ordinary user may not, and that is fine.
void RaiseThreadPriority() {
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    const int current = getpriority(PRIO_PROCESS, thread);
    setpriority(PRIO_PROCESS, thread, current - 1);
}

}  // namespace

u32 UsableMagnification(u32 stored) {
    if (stored == 0) return 2;
    return stored > 4 ? 4 : stored;
}

u32 UsableRefreshRate(u32 stored) { return stored > 8 ? 8 : stored; }

CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent),
      m_input([this](u8 joypad) {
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
    m_showMessage = [this](const QString& text) {
        QMessageBox::warning(this, QString::fromUtf8(kMainTitle), text);
    };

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
    m_pWorkerEnded = new CWakeUp([this] { OnWorkerEnded(); }, this);
    BuildMenu();
    GiveKeysBackAfterMenus(*m_pMenuBar, *m_pScreenWidget);
    // Once the keys go to another window, their releases may never be seen here: every
    // button held by the keyboard lets go, and so does the fast-forward.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus == windowHandle()) return;
        m_pacer.SetFastForward(false);
        m_stateControls.OnRewindKey(false);
        m_input.ReleaseKeyboard();
    });
}

CMainDlg::~CMainDlg() {
    RequestStop();
    JoinWorker();
    m_input.AttachGamepad(nullptr);
    if (theApp.m_hMainDlg == this) theApp.m_hMainDlg = nullptr;
    delete m_pFullScreen;
    delete m_pScreenWidget;  // before m_screen goes
}

void CMainDlg::BuildMenu() {
    QMenu* popup = nullptr;
    const char* popupName = nullptr;
    QMenu* submenu = nullptr;
    const char* submenuName = nullptr;
    QActionGroup* group = nullptr;
    for (const MenuItem& item : kMenu) {
        if (!popupName || qstrcmp(popupName, item.popup) != 0) {
            popup = m_pMenuBar->addMenu(QString::fromUtf8(item.popup));
            popupName = item.popup;
        }
        if (qstrcmp(submenuName, item.submenu) != 0) {
            submenuName = item.submenu;
            submenu = item.submenu ? popup->addMenu(QString::fromUtf8(item.submenu)) : nullptr;
            group = item.submenu ? new QActionGroup(submenu) : nullptr;
        }
        QMenu* const menu = submenu ? submenu : popup;
        if (item.separatorBefore) menu->addSeparator();
        if (item.mark == Mark::Filled) {
            m_pRecentMenu = menu->addMenu(QString::fromUtf8(item.text));
            m_pRecentMenu->menuAction()->setData(item.command);
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.command);
        action->setCheckable(item.mark == Mark::Check || item.mark == Mark::Radio);
        if (item.mark == Mark::Radio && group) group->addAction(action);
        if (item.shortcut) {
            // With Ctrl (the B button) or Shift held too; the menu shows the plain key.
            const Qt::Key key = QKeySequence(QString::fromUtf8(item.shortcut))[0].key();
            action->setShortcuts({QKeySequence(key), QKeySequence(Qt::ControlModifier | key),
                                  QKeySequence(Qt::ShiftModifier | key),
                                  QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | key)});
            action->setAutoRepeat(false);
        }
        const int command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        m_items.push_back(action);
        if (action->isCheckable()) m_checkedItems.push_back(action);
    }
}

// The keys of the program's actions go through the keyboard filter, not through shortcuts
// (which would not see Ctrl held for B): the items only show them.
void CMainDlg::UpdateMenuKeys() {
    for (const ItemKey& itemKey : kItemKeys) {
        const auto item = std::ranges::find(kMenu, itemKey.command, &MenuItem::command);
        if (item == std::end(kMenu)) continue;
        for (QAction* action : m_items) {
            if (action->data().toInt() != itemKey.command) continue;
            const std::span<const int> keys = m_input.KeyMap().KeysOf(itemKey.action);
            QString text = QString::fromUtf8(item->text);
            if (!keys.empty()) text += QLatin1Char('\t') + CKeyMap::KeyName(keys.front());
            action->setText(text);
        }
    }
}

// A change of the list: stored, and shown in the menu.
void CMainDlg::RecentListChanged() {
    if (!m_recent.Store(CSettingsStore()))
        std::fprintf(stderr, "brisklet: the recent cartridges could not be stored in the settings\n");
    UpdateRecentMenu();
}

void CMainDlg::UpdateRecentMenu() {
    m_pRecentMenu->clear();
    const QStringList& paths = m_recent.Paths();
    for (int i = 0; i < paths.size(); ++i) {
        QAction* action = m_pRecentMenu->addAction(RecentMenuText(i, paths[i]));
        action->setData(ID_FILE_RECENT_FIRST + i);
        action->setToolTip(paths[i]);
        connect(action, &QAction::triggered, this, [this, i] { OnCommand(ID_FILE_RECENT_FIRST + i); });
    }
    if (paths.isEmpty()) m_pRecentMenu->addAction(QStringLiteral("(none yet)"))->setEnabled(false);
}

bool CMainDlg::IsChecked(int command) {
    if (const ColourItem* item = FindColourItem(command)) return m_screen.Colours() == item->scheme;
    if (command == ID_OPTIONS_FULLSCREEN) return IsFullScreen();
    return m_paceControls.IsChecked(command, IsRunning()) || m_stateControls.IsChecked(command);
}

void CMainDlg::UpdateChecks() {
    for (QAction* action : m_checkedItems) action->setChecked(IsChecked(action->data().toInt()));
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
    m_screen.LoadStartupImage();
    m_paceControls.LoadSpeed();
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
        case ID_FILE_RESET:
            if (IsRunning()) OpenCartridgeFile(m_cartridgePath);
            return true;
        case ID_FILE_EXIT:
            // A close request, handled later like the close box.
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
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
        OnRecentCartridge(id - ID_FILE_RECENT_FIRST);
        return true;
    }
    if (FindColourItem(id)) {
        ChooseColours(id);
        return true;
    }
    const bool running = IsRunning();
    const bool handled = m_stateControls.OnCommand(id, running) || m_paceControls.OnCommand(id, running);
    m_input.Refresh();  // a pause that ended lets the controllers' buttons count again
    UpdateChecks();
    return handled;
}

// The stored refresh cycles apply while the machine runs flat out; at the paced speeds
// every frame is shown. The pacer chooses between the two at every frame end.
void CMainDlg::ApplyRefreshRate() {
    m_pacer.SetUnlimitedRefreshRate(UsableRefreshRate(theApp.GetProfileInt(kSettingsSection, kRefreshRateEntry, 2)));
    const u32 refreshRate = m_pacer.RefreshRate().value_or(2);
    WithMachine([&](CMachine& machine) { machine.m_refreshRate.store(refreshRate, std::memory_order_relaxed); });
}

void CMainDlg::OnProgramAction(KeyAction action, bool down) {
    switch (action) {
        case KeyAction::FastForward:
        case KeyAction::Pause:
        case KeyAction::Step:
            m_paceControls.OnAction(action, down);
            m_input.Refresh();
            break;
        case KeyAction::FullScreen:
            if (down) ToggleFullScreen();
            break;
        case KeyAction::Screenshot:
            if (down) SaveScreenshot(false);
            break;
        case KeyAction::Rewind:
            m_stateControls.OnRewindKey(down);
            break;
        case KeyAction::SaveState:
            if (down) m_stateControls.OnCommand(ID_FILE_SAVE_STATE, IsRunning());
            break;
        case KeyAction::LoadState:
            if (down) m_stateControls.OnCommand(ID_FILE_LOAD_STATE, IsRunning());
            break;
        case KeyAction::NextSlot:
            if (down) m_stateControls.OnCommand(ID_FILE_NEXT_SLOT, IsRunning());
            break;
        default:
            return;  // the buttons never come here
    }
    UpdateChecks();
}

bool CMainDlg::TakesProgramAction(KeyAction action) {
    return action == KeyAction::FullScreen || action == KeyAction::Screenshot || IsRunning();
}

void CMainDlg::OnKeyLetGoElsewhere(KeyAction action) {
    if (IsButton(action)) {
        m_input.ReleaseButton(InfoOf(action).mask);
    } else if (action == KeyAction::FastForward || action == KeyAction::Rewind) {
        OnProgramAction(action, false);  // the actions that last while their key is held
    }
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
    StopForOpen();
    StartEmulation(QFileInfo(path).absoluteFilePath());
}

void CMainDlg::OnRecentCartridge(int index) {
    if (index < 0 || index >= m_recent.Paths().size()) return;
    const QString path = m_recent.Paths()[index];
    if (!QFileInfo::exists(path)) {
        // Gone since: it leaves the list, and nothing else happens.
        m_recent.Remove(path);
        RecentListChanged();
        return;
    }
    OpenCartridgeFile(path);
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedCartridge(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainDlg::dropEvent(QDropEvent* event) {
    const QString path = DroppedCartridge(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // After the drop has finished: the file's source may wait for the answer.
    QMetaObject::invokeMethod(this, [this, path] { OpenCartridgeFile(path); }, Qt::QueuedConnection);
}

// Open's first step: the focus to the screen, and whatever runs stopped and joined.
void CMainDlg::StopForOpen() {
    for (;;) {
        m_pScreenWidget->setFocus();
        if (!IsRunning()) break;
        RequestStop();
        JoinWorker();
    }
    JoinWorker();  // also a worker that ended by itself (a rejected image)
    RunChanged();
    ShowRunReport();
}

void CMainDlg::StartEmulation(const QString& path) {
    m_cartridgePath = path;
    m_rejection.clear();
    m_batteryReport = {};
    auto* machine = new CMachine(&m_screen, QFile::encodeName(path).constData());
    machine->m_pBatteryReport = &m_batteryReport;
    m_pacer.BeginRun();  // not paused, nothing left of the last run
    m_stateControls.BeginRun(path);
    machine->SetFrameObserver(&m_stateControls);
    {
        const std::lock_guard<std::mutex> lock(m_machineLock);
        m_pMachine = machine;
    }
    ApplyRefreshRate();
    m_recent.Add(path);
    RecentListChanged();
    try {
        m_pThread = std::thread(EmulationThreadProc, this);
    } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(m_machineLock);
        m_pMachine = nullptr;
        delete machine;  // never ran: nothing to store
    }
    RunChanged();
}

void CMainDlg::EmulationThreadProc(CMainDlg* dialog) {
    RaiseThreadPriority();
    CMachine* machine;
    {
        const std::lock_guard<std::mutex> lock(dialog->m_machineLock);
        machine = dialog->m_pMachine;
    }
    if (!machine->LoadAndRun()) dialog->m_rejection = machine->RejectionReason();
    dialog->m_stateControls.RunEnded(*machine);
    {
        const std::lock_guard<std::mutex> lock(dialog->m_machineLock);
        dialog->m_pMachine = nullptr;
    }
    delete machine;  // stores battery RAM
    dialog->m_pWorkerEnded->Wake();
}

void CMainDlg::JoinWorker() {
    if (m_pThread.joinable()) m_pThread.join();
}

// The emulation thread ended. Stopped from here, it has been joined already; a run that
// ended by itself (a refused image) is joined now and its end shown.
void CMainDlg::OnWorkerEnded() {
    if (!HasWorker() || IsRunning()) return;
    JoinWorker();
    RunChanged();
    ShowRunReport();
}

void CMainDlg::RunChanged() {
    m_input.RunChanged(IsRunning());
    UpdateChecks();
}

// The end of the last run, once: a refused image (its file named with the loader's reason;
// the screen shows the start-up picture again and the list of recent cartridges loses it)
// and a battery file that could not be stored. While a signal ends the program no dialog
// may wait for anyone: the same words go to stderr.
void CMainDlg::ShowRunReport() {
    QStringList messages;
    if (!m_rejection.empty()) {
        messages.append(QStringLiteral("%1 could not be started: %2")
                            .arg(m_cartridgePath, QString::fromStdString(m_rejection)));
        m_recent.Remove(m_cartridgePath);
        RecentListChanged();
        m_screen.ShowStartupImage();
    }
    if (m_batteryReport.failed) {
        messages.append(QStringLiteral("%1 could not be saved: the previous save is kept.\n(%2)")
                            .arg(QFile::decodeName(m_batteryReport.savePath.c_str()),
                                 QString::fromStdString(m_batteryReport.reason)));
    }
    m_rejection.clear();
    m_batteryReport = {};
    for (const QString& message : messages) {
        if (m_ending || !m_showMessage) {
            std::fprintf(stderr, "brisklet: %s\n", message.toLocal8Bit().constData());
        } else {
            m_showMessage(message);
        }
    }
}

// The machine stops at its next instruction, or at once when it is sleeping or paused in
// the pacer.
void CMainDlg::RequestStop() {
    WithMachine([](CMachine& machine) { machine.m_running.store(0, std::memory_order_relaxed); });
    m_pacer.RequestStop();
}

void CMainDlg::StopEmulation() {
    RequestStop();
    JoinWorker();
    RunChanged();
    ShowRunReport();
}

void CMainDlg::OnClose() { StopEmulation(); }

void CMainDlg::closeEvent(QCloseEvent* event) {
    OnClose();
    QDialog::closeEvent(event);
}

// Every way of ending the window (OK, Cancel, Escape, the close box) comes through here.
void CMainDlg::done(int result) {
    StopEmulation();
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
        if (widget == this || !widget->isVisible()) continue;
        if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            dialog->reject();
        } else {
            widget->close();
        }
    }
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

// ---- Keys, full screen, colours, screenshots, help ----

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (!IsRunning()) accept();  // while a cartridge runs, Enter is its Start button
        return;
    }
    if (key == Qt::Key_Escape && IsFullScreen()) {
        ToggleFullScreen();  // from full screen, Escape only comes back to the window
        return;
    }
    if (plain && key == Qt::Key_F1) {
        ShowHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMainDlg::RunKeysDialog() {
    CKeysDlg dialog(this);
    if (dialog.DoModal() != IDOK) return;
    m_input.SetKeyMap(dialog.Map());
    UpdateMenuKeys();
    if (m_pHelp) m_pHelp->ShowContents(m_input.KeyMap(), *m_pMenuBar);
}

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
    theApp.WriteProfileInt(kColoursSection, kColoursEntry, SettingOfColourScheme(scheme));
    UpdateChecks();
}

void CMainDlg::SaveScreenshot(bool chooseName) {
    TakeScreenshot(m_screen, m_cartridgePath, chooseName ? m_chooseScreenshot : nullptr);
}

// F1 and Help > Contents: one help window, brought to the front when it is open already.
void CMainDlg::ShowHelp() {
    if (!m_pHelp) m_pHelp = new CHelpWnd(this);
    m_pHelp->ShowContents(m_input.KeyMap(), *m_pMenuBar);
    m_pHelp->show();
    m_pHelp->raise();
    m_pHelp->activateWindow();
}
