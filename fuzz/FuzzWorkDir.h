#pragma once
// A temporary working directory for targets that read or write the console's own files, made
// once per process and left to the system's temporary-file clean-up. The console is given it
// by path and the day's log is pointed into it; the process's own working directory stays, so
// libFuzzer still finds its corpus directories by the relative names it was given.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "log/DailyLog.h"

inline const std::filesystem::path& FuzzWorkDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostravelpin-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::filesystem::path made(pattern);
    std::filesystem::create_directory(made / CDailyLog::kLogDirectory);
    CDailyLog::Instance().SetBaseDirectory(made);
    return made;
  }();
  return dir;
}
