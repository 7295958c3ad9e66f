// Wakes the user-interface thread from another thread or from a signal handler: an eventfd
// that the user-interface thread watches with a QSocketNotifier. Wake() only writes to the
// descriptor, so it never waits, never touches Qt (whose event queue's locks the thread
// sanitizer cannot see) and is async-signal-safe. Wake-ups that come while one is pending
// are folded into it: the callback runs once for all of them.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class CWakeUp : public QObject {
public:
    // woken runs on the thread that made this object.
    explicit CWakeUp(std::function<void()> woken, QObject* parent = nullptr);
    ~CWakeUp() override;
    CWakeUp(const CWakeUp&) = delete;
    CWakeUp& operator=(const CWakeUp&) = delete;

    // False when there is no descriptor (the system refused one): nobody will be woken.
    bool Wake() const { return WakeFd(m_fd); }
    int Fd() const { return m_fd; }
    // Wake() for a descriptor kept by a signal handler.
    static bool WakeFd(int fd);

private:
    void Woken();

    int m_fd = -1;
    QSocketNotifier* m_pNotifier = nullptr;
    std::function<void()> m_woken;
};
