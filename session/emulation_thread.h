// CEmulationThread: one machine running on its own emulation thread, from the start to
// the battery RAM stored. The window, the headless tool and the benchmarks run their
// machines through it.
//
// Start builds the machine for a cartridge and starts the thread, which loads the image,
// runs until the machine's m_running is cleared, tells the frame observer RunEnded,
// clears the machine slot and destroys the machine (storing its battery RAM). RequestStop
// is the stop handshake from any thread: m_running cleared, and the pacer, which may hold
// the thread asleep between two frames, told to end the run. Join waits for the thread;
// what became of the run (a refused image, a battery file not stored) is read after it.
//
// The machine slot is guarded by a lock. The thread clears the slot before it destroys
// the machine, so whoever finds a machine in the slot under the lock (WithMachine) may use
// it until the lock is released. A run is joined before the next one starts, so battery
// RAM is written before it is read again and two machines never share the process-wide
// registers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/machine.h"

class CPacer;

struct EmulationRun {
    std::string cartridgePath;
    CScreenWnd* screen = nullptr;
    u32 refreshRate = kDefaultRefreshRate;
    // Told at the run's frame boundaries and at its end (a CFrameObserverChain for
    // several); null: nobody.
    IFrameObserver* observer = nullptr;
    // Woken by RequestStop; null when nothing paces the run.
    CPacer* pacer = nullptr;
    // The thread asks for a priority above normal (where the system lets it): the window's
    // emulation keeps its pace while the desktop is busy.
    bool raisePriority = false;
    // The thread's last act, after the machine is gone (the window wakes its own thread).
    std::function<void()> ended;
};

class CEmulationThread {
public:
    CEmulationThread() = default;
    ~CEmulationThread();  // stops the run and joins the thread
    CEmulationThread(const CEmulationThread&) = delete;
    CEmulationThread& operator=(const CEmulationThread&) = delete;

    // Joins the last run, then builds the machine and starts its thread. False when no
    // thread could be made: the machine is gone and nothing ran (nor was stored).
    bool Start(const EmulationRun& run);
    // The stop handshake; the thread ends at the machine's next instruction, or at once
    // when it waits in the pacer. Nothing happens while no machine runs.
    void RequestStop();
    void Join();
    // True while a thread exists that has not been joined.
    bool Joinable() const { return m_thread.joinable(); }
    // Waits at most `limit` for the thread's last act; true once it is done.
    bool WaitForEnd(std::chrono::nanoseconds limit);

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

    // What became of the last run, once it is joined; ClearReport forgets it.
    bool Loaded() const { return m_loaded; }
    // Why the image was refused; empty when it was not.
    const std::string& Rejection() const { return m_rejection; }
    const BatteryReport& Battery() const { return m_batteryReport; }
    void ClearReport();

private:
    void Proc();

    std::mutex m_machineLock;
    CMachine* m_pMachine = nullptr;  // guarded by m_machineLock
    std::thread m_thread;
    EmulationRun m_run;
    // Written by the thread, read once it is joined.
    bool m_loaded = false;
    std::string m_rejection;
    BatteryReport m_batteryReport;
    // The thread's last act is done; guarded by m_endLock.
    std::mutex m_endLock;
    std::condition_variable m_endWake;
    bool m_ended = false;
};
