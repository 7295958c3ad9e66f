/*
 * Takes one machine through its run: Start puts it in the slot before the thread exists, and Proc
 * picks it up there, runs it, empties the slot and destroys it. Proc takes the slot's lock and the
 * end flag's lock one after the other, not nested. The report fields have no lock; joining the
 * thread is what orders them.
 */
#include "session/emulation_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

#include "session/pacer.h"

namespace {
// Above normal where the system lets us; an ordinary user may not, and that is fine.
void RaiseThreadPriority() {
    // On Linux a thread id here selects that thread alone, and a lower nice value means more
    // priority: 0 becomes -1.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    const int current = getpriority(PRIO_PROCESS, thread);
    setpriority(PRIO_PROCESS, thread, current - 1);
}
}  // namespace

CEmulationThread::~CEmulationThread() {
    RequestStop();
    // Destroying a std::thread that is still joinable would terminate the process.
    Join();
}

bool CEmulationThread::Start(const EmulationRun& run) {
    // Must come first: the old thread still reads m_run and writes the report.
    Join();
    m_run = run;
    ClearReport();
    {
        const std::lock_guard<std::mutex> lock(m_endLock);
        m_ended = false;
    }
    auto* machine = new CMachine(run.screen, run.cartridgePath.c_str(), run.refreshRate);
    machine->m_pBatteryReport = &m_batteryReport;
    machine->SetFrameObserver(run.observer);
    {
        const std::lock_guard<std::mutex> lock(m_machineLock);
        m_pMachine = machine;
    }
    try {
        m_thread = std::thread(&CEmulationThread::Proc, this);
    } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(m_machineLock);
        m_pMachine = nullptr;
        delete machine;  // never ran: nothing to store
        return false;
    }
    return true;
}

void CEmulationThread::Proc() {
    if (m_run.raisePriority) RaiseThreadPriority();
    CMachine* machine;
    {
        const std::lock_guard<std::mutex> lock(m_machineLock);
        machine = m_pMachine;
    }
    m_loaded = machine->LoadAndRun() != 0;
    // Copied now, as the machine is gone by the time anyone reads it.
    if (!m_loaded) m_rejection = machine->RejectionReason();
    if (m_run.observer) m_run.observer->RunEnded(*machine);
    {
        const std::lock_guard<std::mutex> lock(m_machineLock);
        m_pMachine = nullptr;
    }
    // Outside the lock, so WithMachine callers do not wait for the store.
    delete machine;  // stores battery RAM
    {
        const std::lock_guard<std::mutex> lock(m_endLock);
        m_ended = true;
    }
    m_endWake.notify_all();
    if (m_run.ended) m_run.ended();
}

void CEmulationThread::RequestStop() {
    WithMachine([](CMachine& machine) { machine.m_running.store(0, std::memory_order_relaxed); });
    if (m_run.pacer) m_run.pacer->RequestStop();
}

void CEmulationThread::Join() {
    if (m_thread.joinable()) m_thread.join();
}

bool CEmulationThread::WaitForEnd(std::chrono::nanoseconds limit) {
    std::unique_lock<std::mutex> lock(m_endLock);
    // The predicate covers spurious wakes and an end that came before the wait.
    return m_endWake.wait_for(lock, limit, [this] { return m_ended; });
}

void CEmulationThread::ClearReport() {
    m_loaded = false;
    m_rejection.clear();
    m_batteryReport = {};
}
