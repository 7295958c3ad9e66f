// For tests that read a FIFO: opens its other end if the reader still waits on it after
// five seconds, so that a reader that blocks ends the test with a failure instead of
// hanging it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace test {

class FifoUnblocker {
public:
    explicit FifoUnblocker(std::string path)
        : m_path(std::move(path)), m_thread([this] {
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
              while (!m_done && std::chrono::steady_clock::now() < until)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              while (!m_done) {
                  const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) close(fd);
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~FifoUnblocker() {
        m_done = true;
        m_thread.join();
    }

private:
    std::string m_path;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

}  // namespace test
