/*
 * Works out where the console's files are: the executable's directory from /proc/self/exe, shipped
 * files beside the program or under an install-relative directory, the ordered list of
 * configuration file candidates, and the working directory for a console started from the menu.
 * Every environment read goes through the EnvLookup passed in, so ProcessEnvironment supplies
 * getenv and tests supply a table. XdgDir holds the fallback rule shared by both XDG lookups.
 * MenuWorkingDirectory is the only function here that creates anything on disk.
 */
#include "state/InstallPaths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>

#include "state/BuildInfo.h"

namespace {

constexpr const char* kConfigFileName = "ostravelpin.conf";
constexpr const char* kAppDirName = "ostravelpin";
constexpr const char* kSystemConfigFile = "/etc/ostravelpin/ostravelpin.conf";
constexpr const char* kReceiptPrintToolFile = "txt2pdf";

// An XDG base directory: the variable when it holds an absolute path (the XDG rule: a
// relative one is ignored), else HOME joined with the fallback; nullopt without either.
std::optional<std::filesystem::path> XdgDir(const EnvLookup& env, const char* variable,
                                            const char* fallback) {
  // Both the variable and HOME must be absolute. For example, XDG_CONFIG_HOME="cfg" with
  // HOME="/home/u" is ignored and gives /home/u/.config.
  if (const char* value = env(variable); value && value[0] == '/') return std::filesystem::path(value);
  if (const char* home = env("HOME"); home && home[0] == '/') return std::filesystem::path(home) / fallback;
  return std::nullopt;
}

}  // namespace

EnvLookup ProcessEnvironment() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When /proc/self/exe cannot be read, the current directory stands in. If that also fails,
  // current_path(ec) returns an empty path and no exception is thrown.
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::filesystem::path FindShippedFile(const std::filesystem::path& exeDir, const std::string& name,
                                      const std::string& dirFromBin) {
  std::error_code ec;
  const std::filesystem::path beside = exeDir / name;
  if (std::filesystem::exists(beside, ec)) return beside;
  // lexically_normal folds the "..": with exeDir /opt/x/bin and dirFromBin "../lib" the candidate
  // is /opt/x/lib/name. An error from exists counts as not found.
  const std::filesystem::path installed = (exeDir / dirFromBin / name).lexically_normal();
  if (std::filesystem::exists(installed, ec)) return installed;
  return beside;
}

std::filesystem::path ShippedPlugin(const std::filesystem::path& exeDir) {
  return FindShippedFile(exeDir, kSimulatorPluginName, kPluginDirFromBin);
}

std::filesystem::path ShippedReceiptPrintTool(const std::filesystem::path& exeDir) {
  return FindShippedFile(exeDir, kReceiptPrintToolFile, kToolDirFromBin);
}

std::vector<ConfigCandidate> ConfigCandidates(const std::optional<std::filesystem::path>& explicitFile,
                                              const std::filesystem::path& workDir,
                                              const std::filesystem::path& exeDir, const EnvLookup& env) {
  std::vector<ConfigCandidate> candidates;
  if (explicitFile) candidates.push_back({*explicitFile, true});
  // An empty OSTRAVELPIN_CONF is treated as unset and adds no candidate.
  if (const char* file = env("OSTRAVELPIN_CONF"); file && file[0] != '\0') candidates.push_back({file, true});
  candidates.push_back({workDir / kConfigFileName, false});
  candidates.push_back({exeDir / kConfigFileName, false});
  if (std::optional<std::filesystem::path> config = XdgDir(env, "XDG_CONFIG_HOME", ".config"))
    candidates.push_back({*config / kAppDirName / kConfigFileName, false});
  const char* system = env("OSTRAVELPIN_SYSTEM_CONF");
  // Unset falls back to the /etc file; set to an empty value, it adds no system-wide candidate at
  // all.
  if (!system) system = kSystemConfigFile;
  if (system[0] != '\0') candidates.push_back({system, false});
  return candidates;
}

std::filesystem::path MenuWorkingDirectory(const EnvLookup& env) {
  std::optional<std::filesystem::path> data = XdgDir(env, "XDG_DATA_HOME", ".local/share");
  if (!data) throw std::runtime_error("neither XDG_DATA_HOME nor HOME names a directory to work in");
  const std::filesystem::path dir = *data / kAppDirName;
  // Settings, logs and receipts hold merchant data: directories made here are the owner's
  // alone, as the XDG rules ask; existing ones keep the mode their owner chose.
  std::filesystem::path made;
  // Iterating an absolute path yields "/" first, then each name, so every prefix is made in turn.
  // mkdir on an existing prefix fails with EEXIST, and that is accepted.
  for (const std::filesystem::path& part : dir) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error(made.string() + ": cannot be created (" + std::strerror(errno) + ")");
  }
  std::error_code ec;
  // EEXIST is also reported when the last component exists as a plain file, so only this check
  // catches that case.
  if (!std::filesystem::is_directory(dir, ec)) throw std::runtime_error(dir.string() + ": not a directory");
  return dir;
}
