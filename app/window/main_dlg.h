// CMainDlg: the program's one top-level window. A menu bar over a client area that holds
// the screen, 16 pixels in from every side. It owns the life of the emulation: Open asks
// for a cartridge (the running game waits meanwhile) and, once one is chosen, stops what
// runs, builds a machine and starts its emulation thread; Close, Exit and every way of
// ending the window stop it first; Reset stops it and starts the same image again. A
// cartridge also comes from the command line, a file dropped on the window and the list
// of recent cartridges.
//
// The run itself, its emulation thread and what became of it, belong to the run controls
// (app/controls/run_controls.h); the window asks them and shows what they report. The
// machine's frame observers are the state controls, in front of the window's pacer: the
// pacer keeps the emulation at the chosen speed, pauses it and steps it, and wakes it for
// every stop.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <vector>

#include "app/controls/osd_controls.h"
#include "app/controls/pace_controls.h"
#include "app/controls/run_controls.h"
#include "app/controls/sound_controls.h"
#include "app/controls/state_controls.h"
#include "app/controls/tools_controls.h"
#include "app/input/joypad_input.h"
#include "app/input/key_map.h"
#include "app/recent.h"
#include "app/sound/sound_output.h"
#include "app/window/menu_bar.h"
#include "app/window/osd.h"
#include "core/machine.h"
#include "session/pacer.h"
#include "video/screen_wnd.h"

class CFullScreen;
class CGamepad;
class CHelpWnd;
class CScreenWidget;
class CWakeUp;
class QAction;
class QMenu;
class QMenuBar;
class QVBoxLayout;

class CMainDlg : public QDialog, private IRunWindow {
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
        return m_run.WithMachine(std::forward<F>(f));
    }
    bool IsRunning() { return m_run.IsRunning(); }
    // True while an emulation thread exists that has not been joined.
    bool HasWorker() const { return m_run.HasWorker(); }
    bool IsPaused() const { return m_pacer.Paused(); }
    bool IsFullScreen() const;

    // Stops what runs and starts the image, as Open does once a file is chosen.
    void OpenCartridgeFile(const QString& path);
    // The cartridge of the command line: opened once the window is up.
    void OpenAtStart(const QString& path) { m_startupCartridge = path; }

    // The program's own actions, from their keys (and Full Screen from its menu item too):
    // the one place they are served. Rewind and the machine states (Rewind, SaveState,
    // LoadState, NextSlot) belong to the state controls, which are served here as well;
    // without them their keys are taken and do nothing.
    void OnProgramAction(KeyAction action, bool down);
    // Whether the filter acts on the action's key now: full screen and the screenshot
    // always, the others while a cartridge runs.
    bool TakesProgramAction(KeyAction action);
    // The key of an action let go where the filter does not act on it (another window,
    // Alt held): a button lets go, a fast-forward ends.
    void OnKeyLetGoElsewhere(KeyAction action);

    // SIGTERM, SIGINT, SIGHUP: the program ends as Exit does, whatever dialog is open.
    void EndBySignal(int signal);
    void AttachGamepad(CGamepad* gamepad) { m_input.AttachGamepad(gamepad); }
    void ShowHelp();

    // Asks for the cartridge to open; an empty result is a cancel. Tests replace it.
    std::function<QString()> m_chooseCartridge;
    // Asks where a screenshot goes, offering the given path; empty: cancelled.
    std::function<QString(const QString& suggested)> m_chooseScreenshot;
    // Shows a message: a refused image, a battery file not stored. Tests replace it.
    std::function<void(const QString& text)> m_showMessage;

    CScreenWnd m_screen;
    CSteadyClock m_clock;
    CPacer m_pacer{m_clock};
    CPaceControls m_paceControls{m_pacer};
    CStateControls m_stateControls{m_pacer, m_clock};  // in front of the pacer
    COsd m_osd{m_clock};
    COsdControls m_osdControls{m_osd, m_pacer, m_stateControls};
    CJoypadInput m_input;
    CScreenWidget* m_pScreenWidget;
    QWidget* m_pClient;
    QMenuBar* m_pMenuBar;
    QMenu* m_pRecentMenu = nullptr;
    QIcon m_hIcon;
    CRecentList m_recent;
    CSoundOutput m_sound{m_pacer};
    CSoundControls m_soundControls{m_sound};
    CToolsHost m_tools{this};  // the developer's views; their snapshots come first at frame ends
    CToolsControls m_toolsControls{m_tools};
    CRunControls m_run{*this, m_screen, m_pacer, {m_sound.Link(), &m_tools.Observer()}, m_stateControls, m_recent};
    QPointer<CHelpWnd> m_pHelp;

protected:
    void OnInitDialog();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    void done(int result) override;

private:
    // IRunWindow
    void FocusScreen() override;
    void RunChanged() override;
    void ShowRunMessage(const QString& text) override;
    void EmulationEnded() override;
    u32 ChosenRefreshRate() override;
    void RecentListChanged() override;
    void Notify(const QString& text) override;

    void ApplyRefreshRate();
    void UpdateChecks();
    bool IsChecked(int command);
    void ApplyGeometry(u32 magnification);
    void UpdateMenuKeys();
    void UpdateRecentMenu();
    void ChooseColours(int command);
    void ToggleFullScreen();
    void SaveScreenshot(bool chooseName);
    void RunKeysDialog();

    CWakeUp* m_pWorkerEnded;  // the emulation thread's last act
    QString m_startupCartridge;
    BuiltMenu m_menu;  // its items (not the recent cartridges'), the checkable and the conditional ones
    QVBoxLayout* m_pLayout;
    CFullScreen* m_pFullScreen;
    bool m_initialised = false;
    bool m_ending = false;  // a signal is ending the program
};
