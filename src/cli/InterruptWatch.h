#pragma once
// Ctrl-C (SIGINT) and SIGTERM for a command that must end its running press cleanly and still
// write its reports. While a CInterruptWatch lives, both signals are taken by a thread of its
// own instead of ending the process: the first is remembered (Received()) and ends the waits
// of the running press: the command's network connection is shut down, so a pending HTTP
// exchange ends at once as a dropped connection, and the payment control and the AT reply wait
// are told through the operator. A second signal ends the process at once with 128 + signal.
//
// Construct it before any other thread is started (the signal mask is inherited).

#include <atomic>
#include <thread>

class CInterruptWatch {
 public:
  CInterruptWatch();
  ~CInterruptWatch();
  CInterruptWatch(const CInterruptWatch&) = delete;
  CInterruptWatch& operator=(const CInterruptWatch&) = delete;

  // 0, or the first signal received.
  int Received() const { return m_signal.load(); }

 private:
  void Watch();

  std::atomic<int> m_signal{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
