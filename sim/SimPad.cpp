#include "sim/SimPad.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Commands longer than this without a CR are noise; the pad drops them.
constexpr size_t kMaxLineBytes = 4096;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Writes the reply; a console that stops reading gets its reply dropped after a while rather
// than blocking the pad (and its Stop) for good.
bool WriteAll(int fd, const std::string& data, const std::atomic<bool>& stopping) {
  constexpr int kWriteBudgetMs = 5000;
  constexpr int kPollMs = 50;
  size_t written = 0;
  for (int waitedMs = 0; written < data.size() && !stopping && waitedMs < kWriteBudgetMs;) {
    const ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, kPollMs);
      waitedMs += kPollMs;
    } else {
      return false;
    }
  }
  return written == data.size();
}

}  // namespace

CSimPad::CSimPad(CSimEngine& engine, SimPadOptions options) : m_engine(engine), m_options(std::move(options)) {}

CSimPad::~CSimPad() { Stop(); }

bool CSimPad::Start(const std::string& linkPath) {
  if (m_wakePipe[1] >= 0) {
    m_lastError = "already started";
    return false;
  }
  if (!SimFaultFits(m_options.faults.fault, SimFaultFace::Pad)) {
    m_lastError = "the fault " + std::string(SimFaultName(m_options.faults.fault)) + " does not fit the AT pad";
    return false;
  }
  struct stat existing {};
  if (lstat(linkPath.c_str(), &existing) == 0) {
    if (!S_ISLNK(existing.st_mode)) {
      m_lastError = "'" + linkPath + "' exists and is not a symbolic link";
      return false;
    }
    unlink(linkPath.c_str());
  }
  termios raw{};
  cfmakeraw(&raw);
  cfsetispeed(&raw, B19200);
  cfsetospeed(&raw, B19200);
  if (openpty(&m_master, &m_slave, nullptr, &raw, nullptr) != 0) {
    m_lastError = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  fcntl(m_master, F_SETFD, FD_CLOEXEC);
  fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
  fcntl(m_slave, F_SETFD, FD_CLOEXEC);
  const char* name = ttyname(m_slave);
  m_devicePath = name != nullptr ? name : "";
  if (m_devicePath.empty() || symlink(m_devicePath.c_str(), linkPath.c_str()) != 0 ||
      pipe2(m_wakePipe, O_CLOEXEC) != 0) {
    m_lastError = "cannot link '" + linkPath + "' to the pad's terminal: " + std::strerror(errno);
    unlink(linkPath.c_str());
    CloseFd(m_master);
    CloseFd(m_slave);
    CloseFd(m_wakePipe[0]);
    CloseFd(m_wakePipe[1]);
    return false;
  }
  m_linkPath = linkPath;
  m_stopping = false;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CSimPad::Stop() {
  if (m_wakePipe[1] < 0) return;
  m_stopping = true;
  const char wake = 1;
  [[maybe_unused]] const ssize_t written = write(m_wakePipe[1], &wake, 1);
  if (m_thread.joinable()) m_thread.join();
  unlink(m_linkPath.c_str());
  CloseFd(m_master);
  CloseFd(m_slave);
  CloseFd(m_wakePipe[0]);
  CloseFd(m_wakePipe[1]);
}

void CSimPad::Run() {
  std::string line;
  char buffer[1024];
  while (!m_stopping) {
    pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) {
      // Hang-up while nobody has the terminal open: wait for the next opener.
      if (poll(fds + 1, 1, 20) > 0) return;
      continue;
    }
    const ssize_t n = read(m_master, buffer, sizeof buffer);
    if (n <= 0) continue;  // EAGAIN, or EIO while nobody holds the other side
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c != '\r') {
        if (c != '\n' && line.size() < kMaxLineBytes) line.push_back(c);
        continue;
      }
      if (line.find_first_not_of(" \t") != std::string::npos && !Answer(line)) return;
      line.clear();
    }
  }
}

bool CSimPad::Answer(const std::string& line) {
  SimFault fault = m_options.faults.For(line);
  if (!SimFaultFits(fault, SimFaultFace::Pad)) fault = SimFault::None;
  if (fault == SimFault::Silence || fault == SimFault::HangUp || fault == SimFault::Flood ||
      fault == SimFault::Garbage)
    m_engine.RecordWithheld(line, SimFace::Pad, fault);
  switch (fault) {
    case SimFault::Silence:
      return true;
    case SimFault::HangUp:
      // The console's side sees the hang-up (POLLHUP, then EIO on read); the link stays
      // until Stop, pointing at a terminal that no longer answers.
      CloseFd(m_master);
      CloseFd(m_slave);
      return false;
    case SimFault::Flood:
      WriteAll(m_master, std::string(size_t{1} << 20, 'F'), m_stopping);
      return true;
    case SimFault::Garbage: {
      // Printable noise (no CR, no LF) framed as a reply, so it reaches the reply's tokens.
      std::string noise = "\r\n";
      uint32_t state = static_cast<uint32_t>(line.size()) * 2654435761u + 1;
      for (int i = 0; i < 64; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.push_back(static_cast<char>(0x21 + (state >> 24) % 0x5e));
      }
      WriteAll(m_master, noise + "\r\n", m_stopping);
      return true;
    }
    default:
      break;
  }
  std::string reply = m_engine.ProcessAtCommand(line, [this] { return m_stopping.load(); });
  if (fault == SimFault::NoCr) std::erase(reply, '\r');
  WriteAll(m_master, reply, m_stopping);
  return true;
}
