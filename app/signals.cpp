/*
 * A signal's handler stores its number and wakes a descriptor, and the CWakeUp callback then hands
 * the number to the ending, outside the handler. The file-wide words serve one watcher, so two
 * must not live at once.
 */
#include "app/signals.h"

#include <pthread.h>

#include <csignal>

#include "app/controls/thread_wake.h"

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler may touch: plain words, set before it is installed.
volatile std::sig_atomic_t g_wakeFd = -1;
volatile std::sig_atomic_t g_lastSignal = 0;
struct sigaction g_previous[std::size(kSignals)];

void OnSignal(int signal) {
    // Stored before the wake-up, whose callback reads it; of several signals before that callback,
    // the last one's number is given.
    g_lastSignal = signal;
    CWakeUp::WakeFd(g_wakeFd);
}

void MaskSignals(int how) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals) sigaddset(&set, signal);
    pthread_sigmask(how, &set, nullptr);
}
}  // namespace

void CSignalWatcher::HoldUntilWatched() { MaskSignals(SIG_BLOCK); }

CSignalWatcher::CSignalWatcher(std::function<void(int)> ending) : m_ending(std::move(ending)) {
    m_pWake = std::make_unique<CWakeUp>([this] {
        if (m_ending) m_ending(g_lastSignal);
    });
    if (m_pWake->Fd() >= 0) {
        // Set before sigaction, as the handler may run the moment it is installed.
        g_wakeFd = m_pWake->Fd();
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;  // a system call the signal interrupts goes on
        for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &g_previous[i]);
        m_watching = true;
    }
    MaskSignals(SIG_UNBLOCK);  // one held back comes now
}

CSignalWatcher::~CSignalWatcher() {
    if (!m_watching) return;
    // Handlers go back first, while m_pWake still exists.
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_wakeFd = -1;
}
