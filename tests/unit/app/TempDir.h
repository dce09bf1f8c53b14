#pragma once
// A fresh working directory, removed with everything in it when the test ends, with the
// byte-exact file reads and writes the settings and configuration tests check against.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TestConsole.h"

class TempDir {
 public:
  const std::filesystem::path& Path() const { return m_dir.path; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(m_dir.path / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(m_dir.path / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(m_dir.path / name); }

 private:
  TestConsoleDir m_dir;
};
