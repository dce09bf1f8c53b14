#pragma once
// Runs the real ostravelpin-cli in a temporary working directory and collects its exit
// status, stdout and stderr; a background run (simulate) can be read line by line and stopped
// with a signal.

#include <gtest/gtest.h>

#include "state/FileBytes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

struct CliResult {
  int status = -1;  // exit code; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

class CCliProcess {
 public:
  // Starts the program with args in dir; stdinText is fed to its standard input. A non-zero
  // addressSpaceLimit (bytes) is set as the program's RLIMIT_AS.
  CCliProcess(const std::filesystem::path& dir, const std::vector<std::string>& args,
              const std::string& stdinText = {}, rlim_t addressSpaceLimit = 0) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    const std::string program = std::string(OSTRAVELPIN_BIN_DIR) + "/ostravelpin-cli";
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      const rlimit limit{addressSpaceLimit, addressSpaceLimit};
      if (addressSpaceLimit != 0 && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
      std::vector<char*> raw;
      for (std::string& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(program.c_str(), raw.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    m_out = out[0];
    m_err = err[0];
    // Small inputs only: the pipe buffer takes them whole before the child reads.
    if (!stdinText.empty() && ::write(in[1], stdinText.data(), stdinText.size()) < 0)
      ADD_FAILURE() << "write failed";
    ::close(in[1]);
  }
  ~CCliProcess() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) ::close(m_out);
    if (m_err >= 0) ::close(m_err);
  }
  CCliProcess(const CCliProcess&) = delete;
  CCliProcess& operator=(const CCliProcess&) = delete;

  // Reads stdout until it holds `lines` line ends or timeoutMs passed.
  std::string ReadLines(int lines, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string text;
    while (std::count(text.begin(), text.end(), '\n') < lines &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char c;
      if (::read(m_out, &c, 1) != 1) break;
      text += c;
    }
    return text;
  }

  void Signal(int sig) { ::kill(m_pid, sig); }

  // Waits for the exit (killing the program after timeoutMs) and collects the rest of both streams.
  CliResult Wait(int timeoutMs = 60000) {
    CliResult r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
      pollfd p[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
      if (::poll(p, 2, 100) <= 0) continue;
      char buf[4096];
      if (outOpen && (p[0].revents & (POLLIN | POLLHUP))) {
        ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n <= 0)
          outOpen = false;
        else
          r.out.append(buf, static_cast<std::size_t>(n));
      }
      if (errOpen && (p[1].revents & (POLLIN | POLLHUP))) {
        ssize_t n = ::read(m_err, buf, sizeof buf);
        if (n <= 0)
          errOpen = false;
        else
          r.err.append(buf, static_cast<std::size_t>(n));
      }
    }
    if (outOpen || errOpen) {
      ADD_FAILURE() << "ostravelpin-cli did not finish in " << timeoutMs << " ms";
      ::kill(m_pid, SIGKILL);
    }
    int raw = 0;
    ::waitpid(m_pid, &raw, 0);
    m_pid = -1;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
  }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
};

// A fresh working directory per test, removed afterwards.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostravelpin-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

  CliResult Run(const std::vector<std::string>& args, const std::string& stdinText = {}) {
    CCliProcess process(m_dir, args, stdinText);
    return process.Wait();
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(m_dir / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const { return ReadWholeFile(m_dir / name).value_or(""); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(m_dir / name); }

  std::filesystem::path m_dir;
};
