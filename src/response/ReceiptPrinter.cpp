/*
 * Starts the print tool with posix_spawn, passing the receipt path as its single argument and this
 * process's environment. It then blocks in waitpid and turns each way the run can end into an
 * Outcome.
 */
#include "response/ReceiptPrinter.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// "Create Failed Looking for '<command line>' with 0x<error code>"
constexpr const char* kCreateFailed = "Create Failed Looking for '";
constexpr const char* kCreateFailedCode = "' with 0x";
constexpr const char* kExitedWith = "' exited with status ";
constexpr const char* kKilledBy = "' was ended by signal ";
constexpr const char* kWaitFailed = "' could not be waited for: ";

}  // namespace

Outcome RunReceiptPrintTool(const std::filesystem::path& tool, const std::filesystem::path& receiptFile) {
  std::string toolText = tool.string();
  std::string fileText = receiptFile.string();
  // The paths are held in local strings because posix_spawn takes non-const char pointers; argv
  // ends with the null entry it requires.
  std::vector<char*> argv = {toolText.data(), fileText.data(), nullptr};

  pid_t pid = 0;
  // The tool path is used as given, not searched for in PATH.
  const int spawnError = ::posix_spawn(&pid, toolText.c_str(), nullptr, nullptr, argv.data(), environ);
  if (spawnError != 0) {
    char code[16];
    // Lowercase hex without leading zeros: error 2 reads "0x2".
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(spawnError));
    return Failure{spawnError, kCreateFailed + toolText + " " + fileText + kCreateFailedCode + code, spawnError};
  }
  int status = 0;
  pid_t waited = 0;
  // Retried when a signal interrupts the wait, so the child is still reaped.
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    const int waitError = errno;
    return Failure{waitError, "'" + toolText + kWaitFailed + std::strerror(waitError), waitError};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFSIGNALED(status))
    return Failure{128 + WTERMSIG(status), "'" + toolText + kKilledBy + std::to_string(WTERMSIG(status))};
  return Failure{WEXITSTATUS(status), "'" + toolText + kExitedWith + std::to_string(WEXITSTATUS(status))};
}
