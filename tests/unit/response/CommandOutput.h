#pragma once
// Runs a command line built only from a test's own paths and tools (pdftotext, identify,
// txt2pdf) and returns what it wrote to stdout and stderr, with its exit status.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

inline std::string CommandOutput(const std::string& command, int* status = nullptr) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  std::string text;
  if (!pipe) return text;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), got);
  const int raw = ::pclose(pipe);
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return text;
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }
