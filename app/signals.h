// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in a terminal, the end of a session) end the
// program as File > Exit does, so that a running cartridge's battery RAM is stored. The
// handler only wakes the user-interface thread (async-signal-safe: one write to an
// eventfd, app/thread_wake.h); the ending itself runs there, between two events, also
// while a dialog is open. A signal that comes again before the program has ended wakes it
// again and changes nothing.
#pragma once

#include <functional>
#include <memory>

class CWakeUp;

class CSignalWatcher {
public:
    // ending runs on the user-interface thread with the signal's number, once for every
    // wake-up (signals that come together give one).
    explicit CSignalWatcher(std::function<void(int signal)> ending);
    // Holds the signals back on this thread (and the threads it starts) until a watcher is
    // there: called first thing, so that one that comes while the program starts (reading
    // its settings, making its window) ends it as Exit does as soon as the watch is set up.
    // A watcher lets them through again, watched or not.
    static void HoldUntilWatched();
    // The handlers that were there before come back.
    ~CSignalWatcher();
    CSignalWatcher(const CSignalWatcher&) = delete;
    CSignalWatcher& operator=(const CSignalWatcher&) = delete;

    // False when the handlers could not be installed (no eventfd): the signals then end
    // the program as they would without it.
    bool Watching() const { return m_watching; }

private:
    std::unique_ptr<CWakeUp> m_pWake;
    std::function<void(int)> m_ending;
    bool m_watching = false;
};
