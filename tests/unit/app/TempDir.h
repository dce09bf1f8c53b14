#pragma once
// A fresh working directory, removed with everything in it when the test ends, with the
// byte-exact file reads and writes the settings and configuration tests check against.

#include <filesystem>
#include <fstream>
#include <string>

#include "state/FileBytes.h"
#include "support/TestConsole.h"

class TempDir {
 public:
  const std::filesystem::path& Path() const { return m_dir.path; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(m_dir.path / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    return ReadWholeFile(m_dir.path / name).value_or("");
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(m_dir.path / name); }

 private:
  TestConsoleDir m_dir;
};
