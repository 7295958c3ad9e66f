// CRunControls: the cartridge's run as the window drives it. Open (File > Open... once a
// file is chosen, Reset, a recent cartridge, a drop, the command line) stops and joins
// whatever runs, shows what became of it, and starts the image on the emulation thread
// (session/emulation_thread.h); Stop (File > Close, and every way the window ends) stops
// and joins it and shows the same. What became of a run: a refused image (named with the
// loader's reason; the screen shows the start-up picture again and the recent list loses
// it) and a battery file that could not be stored.
//
// The machine's frame observers are the given front links, in order (the sound's link:
// a frame's samples are made before a state is taken or put back; the developer's views'
// snapshots, taken as the frame ended), then the state controls, which end with the
// window's pacer; later kinds of frame work are links of m_observers.
#pragma once

#include <QString>
#include <initializer_list>

#include "app/controls/state_controls.h"
#include "app/recent.h"
#include "session/emulation_thread.h"
#include "session/observer_chain.h"

class CScreenWnd;

// What the run controls ask of the window around them.
class IRunWindow {
public:
    virtual void FocusScreen() = 0;
    // A run started or ended: the input and the menu's check marks follow.
    virtual void RunChanged() = 0;
    // The recent list changed: stored and shown.
    virtual void RecentListChanged() = 0;
    // The refresh rate a new machine starts with.
    virtual u32 ChosenRefreshRate() = 0;
    // A report of a run's end, for the user.
    virtual void ShowRunMessage(const QString& text) = 0;
    // A few words on the screen for what was done or refused.
    virtual void Notify(const QString& text) = 0;
    // On the emulation thread, its last act: the window wakes its own thread.
    virtual void EmulationEnded() = 0;

protected:
    ~IRunWindow() = default;
};

class CRunControls {
public:
    CRunControls(IRunWindow& window, CScreenWnd& screen, CPacer& pacer, std::initializer_list<IFrameObserver*> front,
                 CStateControls& stateControls, CRecentList& recent);

    // Stops and joins what runs, reports its end, then starts the image (an absolute path
    // is made of it).
    void Open(const QString& path);
    // The recent list's index-th cartridge, to be opened; one that is gone leaves the list,
    // says so and gives an empty path (nothing else happens).
    QString RecentToOpen(int index);
    // Emulation > Reset: the running image started again; false for every other command.
    bool OnCommand(int id);
    void Stop();
    // The stop handshake, without waiting.
    void RequestStop();
    void Join() { m_emulation.Join(); }
    // The emulation thread ended by itself (a refused image): joined and reported now.
    void OnEmulationEnded();

    template <class F>
    bool WithMachine(F&& f) {
        return m_emulation.WithMachine(std::forward<F>(f));
    }
    bool IsRunning() { return m_emulation.IsRunning(); }
    bool HasWorker() const { return m_emulation.Joinable(); }
    // The image the last Open started, for Reset and the screenshots' names.
    const QString& CartridgePath() const { return m_cartridgePath; }

private:
    void StopForOpen();
    void Start(const QString& path);
    void ShowReport();

    IRunWindow& m_window;
    CScreenWnd& m_screen;
    CPacer& m_pacer;
    CStateControls& m_stateControls;
    CRecentList& m_recent;
    CFrameObserverChain m_observers;
    CEmulationThread m_emulation;  // after what its thread uses, so it is joined first
    QString m_cartridgePath;
};
