#pragma once
// A hand-driven pad on a pseudo-terminal for the serial tests: the console side opens the
// slave device by its path, the test speaks through the master. Used where a pad has to
// misbehave in ways the simulator's pad never does (timed fragments, no CR, silence).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class PtyPad {
 public:
  PtyPad() {
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    m_slavePath = name;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPad() {
    Join();
    ::close(m_master);
    ::close(m_slave);
  }
  PtyPad(const PtyPad&) = delete;
  PtyPad& operator=(const PtyPad&) = delete;

  const std::string& SlavePath() const { return m_slavePath; }
  int SlaveFd() const { return m_slave; }

  void Send(const std::string& bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::write(m_master, bytes.data() + sent, bytes.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Everything the console side writes, collected until `quietMs` pass without a byte.
  std::string Receive(int quietMs = 100) const {
    std::string got;
    pollfd p{m_master, POLLIN, 0};
    while (::poll(&p, 1, quietMs) > 0) {
      char buffer[8192];
      const ssize_t n = ::read(m_master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // Sends each fragment after its delay, on a thread of its own, while the test waits.
  void SendLater(std::vector<std::pair<int, std::string>> delayedFragments) {
    Join();
    m_sender = std::thread([this, fragments = std::move(delayedFragments)] {
      for (const auto& [delayMs, bytes] : fragments) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        Send(bytes);
      }
    });
  }
  void Join() {
    if (m_sender.joinable()) m_sender.join();
  }

 private:
  int m_master = -1;
  int m_slave = -1;
  std::string m_slavePath;
  std::thread m_sender;
};
