#pragma once
// Runs part of a test in a forked child process, usually under a resource limit, so a test can
// show that code stays within a memory or descriptor budget, or survives failing to get more,
// without putting the test process itself at risk. The child's exit is the result.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space when the program
// starts: a limit on the address space cannot be set under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSpaceLimitWorks = false;
#else
inline constexpr bool kAddressSpaceLimitWorks = true;
#endif

// The address space the process has mapped now (VmSize), in bytes.
inline std::size_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  return 0;
}

// Sets the address space limit to what is mapped now plus headroomBytes.
inline bool LimitAddressSpace(std::size_t headroomBytes) {
  // Read once: reading /proc maps and unmaps a buffer, so two readings can differ, and a soft
  // limit above the hard one is refused.
  const rlim_t bytes = MappedBytes() + headroomBytes;
  const rlimit limit{bytes, bytes};
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

struct ChildExit {
  bool exited = false;  // by _exit; otherwise killed by signal (or by the time-out: SIGKILL)
  int code = -1;
  int signal = 0;
  bool Succeeded() const { return exited && code == 0; }
};

// Forks; the child runs body and ends with its return value (an exception ends it with 99).
// Fork before starting any thread of the test: a thread caught holding a lock (the allocator's,
// a sanitizer's thread registry) at the fork leaves that lock held forever in the child.
inline pid_t StartChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  return pid;
}

// Waits for a child of StartChild; one still running after timeoutMs is killed.
inline ChildExit WaitChild(pid_t pid, int timeoutMs = 120000) {
  ChildExit result;
  if (pid < 0) return result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

// Runs body in a child and waits for it (see StartChild, WaitChild).
inline ChildExit RunInChild(const std::function<int()>& body, int timeoutMs = 120000) {
  return WaitChild(StartChild(body), timeoutMs);
}
