#include "app/controls/thread_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "base/types.h"

CWakeUp::CWakeUp(std::function<void()> woken, QObject* parent) : QObject(parent), m_woken(std::move(woken)) {
    m_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_fd < 0) return;
    m_pNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CWakeUp::Woken);
}

CWakeUp::~CWakeUp() {
    delete m_pNotifier;
    if (m_fd >= 0) ::close(m_fd);
}

bool CWakeUp::WakeFd(int fd) {
    if (fd < 0) return false;
    const int saved = errno;  // a signal handler must leave errno as it found it
    const u64 one = 1;
    const bool written = write(fd, &one, sizeof one) == sizeof one || errno == EAGAIN;  // EAGAIN: already pending
    errno = saved;
    return written;
}

void CWakeUp::Woken() {
    u64 count = 0;  // the wake-ups since the last read; one call for all of them
    if (read(m_fd, &count, sizeof count) < 0) count = 0;
    if (m_woken) m_woken();
}
