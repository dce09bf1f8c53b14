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
#include <memory>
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

// A self-signed localhost certificate made now (cert.pem and key.pem in dir, each its own CA)
// and the simulator's HTTPS face serving it; port receives the listener's port (empty when
// either failed).
inline std::unique_ptr<CCliProcess> StartTlsSimulator(const std::filesystem::path& dir, std::string& port) {
  const std::string make =
      "cd '" + dir.string() +
      "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 1"
      " -subj /CN=localhost -addext subjectAltName=DNS:localhost >/dev/null 2>&1";
  port.clear();
  if (std::system(make.c_str()) != 0) {
    ADD_FAILURE() << "openssl could not make the certificate";
    return nullptr;
  }
  auto sim = std::make_unique<CCliProcess>(
      dir, std::vector<std::string>{"simulate", "--https", "0", "--cert", "cert.pem", "--key", "key.pem"});
  const std::string line = sim->ReadLines(1, 10000);
  EXPECT_EQ(line.rfind("https 127.0.0.1:", 0), 0u) << line;
  if (line.rfind("https 127.0.0.1:", 0) == 0) port = line.substr(16, line.size() - 17);
  return sim;
}
