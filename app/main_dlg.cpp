#include "app/main_dlg.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QActionGroup>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWindow>
#include <system_error>

#include "app/display_dlg.h"
#include "app/emu_app.h"
#include "app/info_dialogs.h"
#include "app/resource_ids.h"
#include "app/screen_widget.h"

namespace {
// Menu 132, and the items added after its own in each popup.
enum class Mark { None, Check, Radio };  // Radio: one of the submenu's items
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
    {"&File", "Save &State", ID_FILE_SAVE_STATE, Mark::None, nullptr, "F5", true},
    {"&File", "&Load State", ID_FILE_LOAD_STATE, Mark::None, nullptr, "F7"},
    {"&File", "Slot &1", ID_FILE_STATE_SLOT_1, Mark::Radio, "State Slo&t"},
    {"&File", "Slot &2", ID_FILE_STATE_SLOT_1 + 1, Mark::Radio, "State Slo&t"},
    {"&File", "Slot &3", ID_FILE_STATE_SLOT_1 + 2, Mark::Radio, "State Slo&t"},
    {"&File", "Slot &4", ID_FILE_STATE_SLOT_4, Mark::Radio, "State Slo&t"},
    {"&File", "&Next Slot", ID_FILE_NEXT_SLOT, Mark::None, "State Slo&t", "F6", true},
    {"&File", "Record &Input...", ID_FILE_RECORD_INPUT, Mark::None, nullptr, nullptr, true},
    {"&File", "Sto&p Recording", ID_FILE_STOP_RECORDING},
    {"&Options", "&Display...", ID_OPTIONS_DISPLAY},
    {"&Options", "&Normal", ID_OPTIONS_SPEED_NORMAL, Mark::Radio, "&Speed"},
    {"&Options", "&Double", ID_OPTIONS_SPEED_DOUBLE, Mark::Radio, "&Speed"},
    {"&Options", "&Quadruple", ID_OPTIONS_SPEED_QUADRUPLE, Mark::Radio, "&Speed"},
    {"&Options", "&Unlimited", ID_OPTIONS_SPEED_UNLIMITED, Mark::Radio, "&Speed"},
    {"&Options", "&Pause", ID_OPTIONS_PAUSE, Mark::Check},
    {"&Help", "&Contents", ID_HELP_CONTENTS},
    {"&Help", "About Cartridge...", ID_HELP_ABOUTCART},
    {"&Help", "&About...", ID_HELP_ABOUT},
};

QString ChooseCartridgeFile() {
    QFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("GameBoy Cartridges (*.gb *.GB)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.selectFile(QStringLiteral("*.gb"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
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

CMainDlg::CMainDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kMainTitle));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    m_hIcon = QIcon(QStringLiteral(":/icons/brisklet.png"));
    m_chooseCartridge = ChooseCartridgeFile;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_pMenuBar = new QMenuBar(this);
    layout->setMenuBar(m_pMenuBar);
    m_pClient = new QWidget(this);
    m_pClient->setObjectName(QStringLiteral("client"));
    layout->addWidget(m_pClient);
    m_pScreenWidget = new CScreenWidget(m_screen, m_pClient);
    m_pScreenWidget->setObjectName(QString::number(IDC_SCREEN));
    BuildMenu();
    // Fast-forward and rewind last while Backspace or R is held over this window; once the
    // keys go to another window, the release may never be seen here.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus == windowHandle()) return;
        m_pacer.SetFastForward(false);
        m_stateControls.OnRewindKey(false);
    });
}

CMainDlg::~CMainDlg() {
    StopEmulation();
    if (theApp.m_hMainDlg == this) theApp.m_hMainDlg = nullptr;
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
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.command);
        action->setCheckable(item.mark != Mark::None);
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
        if (action->isCheckable()) m_checkedItems.push_back(action);
    }
}

// The check marks as the pace and state controls have them.
void CMainDlg::UpdateChecks() {
    const bool running = IsRunning();
    for (QAction* action : m_checkedItems) {
        const int id = action->data().toInt();
        action->setChecked(m_paceControls.IsChecked(id, running) || m_stateControls.IsChecked(id));
    }
}

int CMainDlg::DoModal() {
    if (!m_initialised) OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CMainDlg::showEvent(QShowEvent* event) {
    if (!m_initialised) OnInitDialog();
    QDialog::showEvent(event);
}

void CMainDlg::OnInitDialog() {
    m_initialised = true;
    setWindowIcon(m_hIcon);
    const u32 magnification = UsableMagnification(theApp.GetProfileInt(kSettingsSection, kMagnificationEntry, 0));
    ApplyGeometry(magnification);
    m_screen.CreateScreen(kScreenWidth, kScreenHeight, -1, magnification);
    m_screen.LoadStartupImage();
    m_paceControls.LoadSpeed();
    UpdateChecks();
    theApp.m_hMainDlg = this;
}

// The client area below the menu bar: 160 m + 32 by 144 m + 32, fixed.
void CMainDlg::ApplyGeometry(u32 magnification) {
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
            if (!IsRunning()) return true;
            StopForOpen();
            StartEmulation(m_cartridgePath);
            return true;
        case ID_FILE_EXIT:
            // A close request, handled later like the close box.
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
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
        case ID_HELP_ABOUTCART:
            if (IsRunning()) CCartInfoDlg(this).DoModal();
            return true;
        case ID_HELP_ABOUT:
        case IDM_ABOUTBOX:
            CAboutDlg(this).DoModal();
            return true;
        case ID_HELP_CONTENTS:
            return true;  // nothing to show
        default: {
            const bool running = IsRunning();
            const bool handled = m_stateControls.OnCommand(id, running) || m_paceControls.OnCommand(id, running);
            UpdateChecks();
            return handled;
        }
    }
}

// The stored refresh cycles apply while the machine runs flat out; at the paced speeds
// every frame is shown. The pacer chooses between the two at every frame end.
void CMainDlg::ApplyRefreshRate() {
    m_pacer.SetUnlimitedRefreshRate(theApp.GetProfileInt(kSettingsSection, kRefreshRateEntry, 2));
    const u32 refreshRate = m_pacer.RefreshRate().value_or(2);
    WithMachine([&](CMachine& machine) { machine.m_refreshRate.store(refreshRate, std::memory_order_relaxed); });
}

void CMainDlg::OnActionKey(const ActionKey& key, bool down) {
    if (key.action == ProgramAction::Rewind)
        m_stateControls.OnRewindKey(down);
    else
        m_paceControls.OnAction(key.action, down);
    UpdateChecks();
}

void CMainDlg::OnActionKeyReleasedElsewhere(const ActionKey& key) {
    if (key.action == ProgramAction::FastForward) m_pacer.SetFastForward(false);
    if (key.action == ProgramAction::Rewind) m_stateControls.OnRewindKey(false);
}

void CMainDlg::OnOpenCartridge() {
    StopForOpen();
    const QString path = m_chooseCartridge();
    if (path.isEmpty()) return;
    StartEmulation(path);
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
    UpdateChecks();
}

void CMainDlg::StartEmulation(const QString& path) {
    m_cartridgePath = path;
    auto* machine = new CMachine(&m_screen, QFile::encodeName(path).constData());
    m_pacer.BeginRun();  // not paused, nothing left of the last run
    m_stateControls.BeginRun(path);
    machine->SetFrameObserver(&m_stateControls);
    {
        const std::lock_guard<std::mutex> lock(m_machineLock);
        m_pMachine = machine;
    }
    ApplyRefreshRate();
    try {
        m_pThread = std::thread(EmulationThreadProc, this);
    } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(m_machineLock);
        m_pMachine = nullptr;
        delete machine;  // never ran: nothing to store
    }
    UpdateChecks();
}

void CMainDlg::EmulationThreadProc(CMainDlg* dialog) {
    RaiseThreadPriority();
    CMachine* machine;
    {
        const std::lock_guard<std::mutex> lock(dialog->m_machineLock);
        machine = dialog->m_pMachine;
    }
    machine->LoadAndRun();
    dialog->m_stateControls.RunEnded(*machine);
    {
        const std::lock_guard<std::mutex> lock(dialog->m_machineLock);
        dialog->m_pMachine = nullptr;
    }
    delete machine;  // stores battery RAM
}

void CMainDlg::JoinWorker() {
    if (m_pThread.joinable()) m_pThread.join();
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
    UpdateChecks();
}

void CMainDlg::OnClose() { StopEmulation(); }

void CMainDlg::closeEvent(QCloseEvent* event) {
    OnClose();
    QDialog::closeEvent(event);
}

// Every way of ending the window (OK, Cancel, Escape, the close box) comes through here.
void CMainDlg::done(int result) {
    StopEmulation();
    QDialog::done(result);
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (!IsRunning()) accept();  // while a cartridge runs, Enter is its Start button
        return;
    }
    if (plain && key == Qt::Key_F1) {
        auto* help = new CHelpWnd(this);
        help->show();
        return;
    }
    QDialog::keyPressEvent(event);
}
