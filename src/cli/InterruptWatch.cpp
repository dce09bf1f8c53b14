#include "cli/InterruptWatch.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

constexpr long kPollNs = 100L * 1000 * 1000;

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Shuts down every socket of the process. A script run holds no socket but the connection of
// its running press (the payment control and the pad use none), so this ends exactly that
// exchange, which then fails as a dropped connection through the console's usual paths.
void ShutDownSockets() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode))
      ::shutdown(static_cast<int>(fd), SHUT_RDWR);
  }
  ::closedir(dir);
}

}  // namespace

CInterruptWatch::CInterruptWatch() {
  const sigset_t set = WatchedSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  m_thread = std::thread([this] { Watch(); });
}

CInterruptWatch::~CInterruptWatch() {
  m_stop = true;
  m_thread.join();
  // A signal taken by the watcher is not delivered again; the mask stays as the command set it.
}

void CInterruptWatch::Watch() {
  const sigset_t set = WatchedSignals();
  const timespec wait{0, kPollNs};
  while (!m_stop) {
    const int sig = ::sigtimedwait(&set, nullptr, &wait);
    if (sig > 0) {
      if (m_signal.load() != 0) ::_exit(128 + sig);
      m_signal = sig;
    }
    // Again on every round: a press that connected just after the signal ends as well.
    if (m_signal.load() != 0) ShutDownSockets();
  }
}
