#pragma once
// Where an installed console finds its own files and its configuration, and where a console
// started from the desktop menu works. Every path is derived from the running program's
// directory and the environment handed in, so a staged, relocated or build-tree copy works
// alike and tests choose every place themselves.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Looks a variable up: the process environment, or a table in tests. nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;
EnvLookup ProcessEnvironment();

// The directory of the running executable (/proc/self/exe).
std::filesystem::path ExecutableDir();

// A file the console ships: beside the program (the build tree), else in dirFromBin relative
// to it (an installation). When neither exists, the path beside the program, so a message
// names the place the build tree would use.
std::filesystem::path FindShippedFile(const std::filesystem::path& exeDir, const std::string& name,
                                      const std::string& dirFromBin);

// The simulated engine's payment control plugin, the default payment control.
inline constexpr const char* kSimulatorPluginName = "libostravelpin_sim_plugin.so";

// The payment control plugin and txt2pdf that came with this program.
std::filesystem::path ShippedPlugin(const std::filesystem::path& exeDir);
std::filesystem::path ShippedReceiptPrintTool(const std::filesystem::path& exeDir);

// One place where ostravelpin.conf may be. A required one (--config, $OSTRAVELPIN_CONF) that
// does not exist is an error; the others are skipped when missing.
struct ConfigCandidate {
  std::filesystem::path file;
  bool required = false;
};

// First found wins: --config FILE, $OSTRAVELPIN_CONF, ./ostravelpin.conf, ostravelpin.conf
// beside the program, $XDG_CONFIG_HOME/ostravelpin/ostravelpin.conf (default ~/.config), then
// the system-wide file: $OSTRAVELPIN_SYSTEM_CONF when set (empty: none), else
// /etc/ostravelpin/ostravelpin.conf.
std::vector<ConfigCandidate> ConfigCandidates(const std::optional<std::filesystem::path>& explicitFile,
                                              const std::filesystem::path& workDir,
                                              const std::filesystem::path& exeDir, const EnvLookup& env);

// The working directory of a console started from the desktop menu: $XDG_DATA_HOME/ostravelpin
// (default ~/.local/share/ostravelpin), created with its parents when missing (owner only).
// Throws std::runtime_error naming the directory when it cannot be made or HOME is unknown.
std::filesystem::path MenuWorkingDirectory(const EnvLookup& env);
