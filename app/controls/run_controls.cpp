#include "app/controls/run_controls.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "app/window/resource_ids.h"
#include "video/screen_wnd.h"

CRunControls::CRunControls(IRunWindow& window, CScreenWnd& screen, CPacer& pacer,
                           std::initializer_list<IFrameObserver*> front, CStateControls& stateControls,
                           CRecentList& recent)
    : m_window(window),
      m_screen(screen),
      m_pacer(pacer),
      m_stateControls(stateControls),
      m_recent(recent),
      m_observers(front) {
    m_observers.Add(&stateControls);
}

void CRunControls::Open(const QString& path) {
    StopForOpen();
    Start(QFileInfo(path).absoluteFilePath());
}

QString CRunControls::RecentToOpen(int index) {
    if (index < 0 || index >= m_recent.Paths().size()) return QString();
    const QString path = m_recent.Paths()[index];
    if (QFileInfo::exists(path)) return path;
    m_recent.Remove(path);
    m_window.RecentListChanged();
    m_window.Notify(QStringLiteral("%1 is gone: taken off the recent cartridges").arg(QFileInfo(path).fileName()));
    return QString();
}

bool CRunControls::OnCommand(int id) {
    if (id != ID_EMULATION_RESET) return false;
    if (IsRunning()) Open(m_cartridgePath);
    return true;
}

// Open's first step: the focus to the screen, and whatever runs stopped and joined.
void CRunControls::StopForOpen() {
    for (;;) {
        m_window.FocusScreen();
        if (!IsRunning()) break;
        RequestStop();
        m_emulation.Join();
    }
    m_emulation.Join();  // also a run that ended by itself (a rejected image)
    m_window.RunChanged();
    ShowReport();
}

void CRunControls::Start(const QString& path) {
    m_cartridgePath = path;
    m_pacer.BeginRun();  // not paused, nothing left of the last run
    m_stateControls.BeginRun(path);
    EmulationRun run;
    run.cartridgePath = QFile::encodeName(path).toStdString();
    run.screen = &m_screen;
    run.refreshRate = m_window.ChosenRefreshRate();
    run.observer = &m_observers;
    run.pacer = &m_pacer;
    run.raisePriority = true;
    run.ended = [this] { m_window.EmulationEnded(); };
    m_recent.Add(path);
    m_window.RecentListChanged();
    m_emulation.Start(run);
    m_window.RunChanged();
}

// Stopped from here, the thread has been joined already when this comes.
void CRunControls::OnEmulationEnded() {
    if (!HasWorker() || IsRunning()) return;
    m_emulation.Join();
    m_window.RunChanged();
    ShowReport();
}

// The end of the last run, once.
void CRunControls::ShowReport() {
    QStringList messages;
    const BatteryReport& battery = m_emulation.Battery();
    if (!m_emulation.Rejection().empty()) {
        messages.append(QStringLiteral("%1 could not be started: %2")
                            .arg(m_cartridgePath, QString::fromStdString(m_emulation.Rejection())));
        m_recent.Remove(m_cartridgePath);
        m_window.RecentListChanged();
        m_screen.ShowStartupImage();
    }
    if (battery.failed) {
        messages.append(QStringLiteral("%1 could not be saved: the previous save is kept.\n(%2)")
                            .arg(QFile::decodeName(battery.savePath.c_str()), QString::fromStdString(battery.reason)));
    }
    m_emulation.ClearReport();
    for (const QString& message : messages) m_window.ShowRunMessage(message);
}

// The machine stops at its next instruction, or at once when it is sleeping or paused in
// the pacer.
void CRunControls::RequestStop() {
    m_emulation.RequestStop();
    m_pacer.RequestStop();
}

void CRunControls::Stop() {
    RequestStop();
    m_emulation.Join();
    m_window.RunChanged();
    ShowReport();
}
