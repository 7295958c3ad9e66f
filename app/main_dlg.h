// CMainDlg: the program's one top-level window. A menu bar over a client area that holds
// the screen, 16 pixels in from every side. It owns the life of the emulation: Open stops
// what runs, asks for a cartridge, builds a machine and starts its emulation thread;
// Close, Exit and every way of ending the window stop it first; Reset stops it and starts
// the same image again.
//
// The window's pacer keeps the emulation at the chosen speed, pauses it and steps it, and
// wakes it for every stop; the state controls (save states, rewind, input recordings) are
// every machine's frame observer, in front of the pacer.
//
// The machine slot m_pMachine is guarded by a lock. The emulation thread clears the slot
// before it destroys the machine, so whoever finds a machine in the slot under the lock
// may use it until the lock is released. The previous emulation thread is always joined
// before the next machine is built, so battery RAM is written before it is read again and
// two machines never share the process-wide registers.
#pragma once

#include <QDialog>
#include <QIcon>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/action_keys.h"
#include "app/pace_controls.h"
#include "app/state_controls.h"
#include "core/machine.h"
#include "core/pacer.h"
#include "video/screen_wnd.h"

class CScreenWidget;
class QAction;
class QMenuBar;

class CMainDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    int DoModal();
    bool OnCommand(int id);
    void OnOpenCartridge();
    void StopEmulation();
    void OnClose();

    // Runs f(machine) under the slot's lock when a machine is in the slot; false otherwise.
    template <class F>
    bool WithMachine(F&& f) {
        const std::lock_guard<std::mutex> lock(m_machineLock);
        if (!m_pMachine) return false;
        f(*m_pMachine);
        return true;
    }
    bool IsRunning() {
        return WithMachine([](CMachine&) {});
    }
    // True while an emulation thread exists that has not been joined.
    bool HasWorker() const { return m_pThread.joinable(); }
    bool IsPaused() const { return m_pacer.Paused(); }
    // An action key over the main window while a cartridge runs (not its auto-repeat).
    void OnActionKey(const ActionKey& key, bool down);
    // An action key let go where the filter does not act (another window, Alt held).
    void OnActionKeyReleasedElsewhere(const ActionKey& key);

    // Asks for the cartridge to open; an empty result is a cancel. Tests replace it.
    std::function<QString()> m_chooseCartridge;

    CScreenWnd m_screen;
    CSteadyClock m_clock;
    CPacer m_pacer{m_clock};
    CPaceControls m_paceControls{m_pacer};
    CStateControls m_stateControls{m_pacer, m_clock};  // the machine's frame observer
    CScreenWidget* m_pScreenWidget;
    QWidget* m_pClient;
    QMenuBar* m_pMenuBar;
    QIcon m_hIcon;

protected:
    void OnInitDialog();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public:
    void done(int result) override;

private:
    static void EmulationThreadProc(CMainDlg* dialog);
    void StartEmulation(const QString& path);
    void RequestStop();
    void StopForOpen();
    void JoinWorker();
    void ApplyRefreshRate();
    void UpdateChecks();
    void ApplyGeometry(u32 magnification);
    void BuildMenu();

    std::mutex m_machineLock;
    CMachine* m_pMachine = nullptr;  // guarded by m_machineLock
    std::thread m_pThread;
    QString m_cartridgePath;  // the image the last Open started, for Reset
    std::vector<QAction*> m_checkedItems;  // the menu's checkable items
    bool m_initialised = false;
};

// The magnification the window uses for a stored value: 0 (absent) is 2, and values past
// the dialog's range 1 to 4 are held to it.
u32 UsableMagnification(u32 stored);
