#pragma once
// A temporary working directory for targets that read or write the console's own files; made
// once per process, entered, and left to the system's temporary-file clean-up.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path& FuzzWorkDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostravelpin-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    if (::chdir(pattern.c_str()) != 0) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}
