#pragma once
// A hand-driven pad on a pseudo-terminal for the serial tests: the console side opens the
// slave device by its path, the test speaks through the master. Used where a pad has to
// misbehave in ways the simulator's pad never does (timed fragments, no CR, silence).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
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
    StopAnswering();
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
      if (n > 0)
        sent += static_cast<std::size_t>(n);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Everything the console side writes, collected until `quietMs` pass without a byte
  // (`firstByteMs` before the first byte).
  std::string Receive(int quietMs = 100, int firstByteMs = -1) const {
    std::string got;
    pollfd p{m_master, POLLIN, 0};
    while (::poll(&p, 1, got.empty() && firstByteMs >= 0 ? firstByteMs : quietMs) > 0) {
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

  // Plays a pad that answers each command line (ended by CR) with the next reply, on a
  // thread of its own; an empty reply, or running out of replies, leaves that command
  // unanswered.
  void AnswerInOrder(std::vector<std::string> replies) {
    StopAnswering();
    m_stop = false;
    m_answerer = std::thread([this, replies = std::move(replies)] {
      std::size_t next = 0;
      std::string pending;
      pollfd p{m_master, POLLIN, 0};
      while (!m_stop) {
        if (::poll(&p, 1, 10) <= 0) continue;
        char buffer[8192];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) continue;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t cr; (cr = pending.find('\r')) != std::string::npos; pending.erase(0, cr + 1)) {
          {
            std::lock_guard lock(m_linesMutex);
            m_lines.push_back(pending.substr(0, cr));
          }
          if (next < replies.size()) Send(replies[next++]);
        }
      }
    });
  }
  void StopAnswering() {
    m_stop = true;
    if (m_answerer.joinable()) m_answerer.join();
  }
  // The command lines received so far, without their CR.
  std::vector<std::string> Lines() {
    std::lock_guard lock(m_linesMutex);
    return m_lines;
  }

 private:
  int m_master = -1;
  int m_slave = -1;
  std::string m_slavePath;
  std::thread m_sender;
  std::thread m_answerer;
  std::atomic<bool> m_stop{true};
  std::mutex m_linesMutex;
  std::vector<std::string> m_lines;
};
