/*
 * Implements one IPv4 TCP client connection with time-limited connect and receive, built on
 * non-blocking sockets and poll(). Connect resolves a name to its first IPv4 address, opens a
 * non-blocking socket, waits for writability within the time-out, then switches the socket back to
 * blocking. SendBytes and the final recv are therefore ordinary blocking calls, guarded by the
 * poll waits. Every connect failure goes through ConnectFailure, which records the errno and
 * closes the socket. ReceiveBytes waits in poll and uses HasPendingData and IsAlive to tell a
 * quiet peer from a closed or broken one.
 */
#include "transport/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr const char* kDnsFailedText = "DNS Lookup of '%s' Failed with Error %d.";
constexpr const char* kCreationFailedText = "Socket Creation Failed";
constexpr const char* kNoBlockFailedText = "Socket ioctl (No Block) Failed with Error %d";
constexpr const char* kUnexpectedConnectText = "Got %d [0X%x] trying to Connect - Expected WSAEWOULDBLOCK";
constexpr const char* kConnectErrorText = "Socket Error Trying to Connect Error %d";
constexpr const char* kSendErrorText = "Socket Error Sending %d";

using Clock = std::chrono::steady_clock;

// Uses the monotonic clock, so changes to wall-clock time neither stretch nor cut a time-out.
long long ElapsedMs(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// A socket carries no other status flag that could be lost, so one call sets the mode.
bool SetBlocking(int fd, bool blocking) { return fcntl(fd, F_SETFL, blocking ? 0 : O_NONBLOCK) == 0; }

// A peek that fails with one of these means the connection is gone.
bool IsDeadPeekError(int error) {
  // Any errno not listed here (EAGAIN, for one) leaves IsAlive's decision to the poll and peek
  // counts.
  static constexpr std::array kDead{EINTR,      EFAULT,    EINVAL,     ENOTSOCK,     EMSGSIZE,
                                    EOPNOTSUPP, ENETDOWN,  ENETRESET,  ECONNABORTED, EISCONN,
                                    ESHUTDOWN,  ETIMEDOUT, ECONNRESET, EBADF};
  for (int dead : kDead) {
    if (error == dead) {
      return true;
    }
  }
  return false;
}

}  // namespace

// A first vsnprintf pass on a copy of the arguments gives the length, since a va_list can be
// walked only once. The text is then formatted into a buffer one byte longer for the terminating
// null, and that byte is trimmed. Example: "Error %d" with 42 gives length 8, a 9-byte buffer and
// "Error 42". A format that yields nothing, or fails, returns an empty string.
std::string FormatNetText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(args);
  return text;
}

CTcpSocket::CTcpSocket() = default;

char* CTcpSocket::ReceiveScratch() {
  // Allocated on each thread's first call and freed when that thread ends; the pointer stays the
  // same for the thread's life.
  thread_local const std::unique_ptr<char[]> buffer(new char[kReceiveScratchBytes]);
  return buffer.get();
}

CTcpSocket::~CTcpSocket() { Close(); }

// code becomes the failure's number and error its system error. For the DNS, ioctl and
// unexpected-connect cases both are the same value.
Failure CTcpSocket::ConnectFailure(int code, std::string text, int error) {
  m_socketError = error;
  Close();
  return Failure{code, std::move(text), error};
}

Outcome CTcpSocket::Connect(const std::string& hostName, int port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The hints limit the lookup to IPv4 stream addresses. The port is applied later, so no service
  // is asked for.
  const int rc = getaddrinfo(hostName.c_str(), nullptr, &hints, &found);
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> result(found, &freeaddrinfo);
  if (rc != 0 || found == nullptr) {
    // EAI_SYSTEM means the cause is in errno; otherwise getaddrinfo's own code is reported.
    const int error = rc == EAI_SYSTEM ? errno : rc;
    return ConnectFailure(error, FormatNetText(kDnsFailedText, hostName.c_str(), error), error);
  }
  in_addr address{};
  // Only the first result is used, and it is copied out before the addrinfo is freed on return.
  std::memcpy(&address, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, sizeof address);
  return Connect(address, port, timeoutMs);
}

Outcome CTcpSocket::Connect(in_addr address, int port, int timeoutMs) {
  // Any earlier connection is closed first, so one object can be connected again.
  Close();
  m_peer = sockaddr_in{};
  m_peer.sin_family = AF_INET;
  m_peer.sin_port = htons(static_cast<uint16_t>(port));
  m_peer.sin_addr = address;

  // Created non-blocking where the kernel can, which spares two calls on every request.
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const bool createdNonBlocking = m_fd >= 0;
  // EINVAL means the kernel rejects the extra type flag. The socket is then created without
  // SOCK_NONBLOCK and switched by fcntl below.
  if (m_fd < 0 && errno == EINVAL) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  }
  if (m_fd < 0) {
    return ConnectFailure(kSocketCreationFailed, kCreationFailedText, errno);
  }
  if (!createdNonBlocking && !SetBlocking(m_fd, false)) {
    const int error = errno;
    return ConnectFailure(error, FormatNetText(kNoBlockFailedText, error), error);
  }
  // An immediate connect skips the wait and goes straight to blocking mode.
  if (connect(m_fd, reinterpret_cast<const sockaddr*>(&m_peer), sizeof m_peer) == 0) {
    SetBlocking(m_fd, true);
    return {};
  }
  if (errno != EINPROGRESS) {
    const int error = errno;
    return ConnectFailure(error, FormatNetText(kUnexpectedConnectText, error, static_cast<unsigned>(error)),
                          error);
  }

  const auto started = Clock::now();
  for (;;) {
    const long long remainingMs = timeoutMs - ElapsedMs(started);
    pollfd pfd{m_fd, POLLOUT, 0};
    // The remaining time is recomputed on each pass, so an interrupted poll does not restart the
    // full time-out. Example: with timeoutMs 3000 and an EINTR after 1200 ms, the next wait is
    // 1800 ms; at zero, poll only checks.
    const int ready = poll(&pfd, 1, static_cast<int>(remainingMs > 0 ? remainingMs : 0));
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int error = errno;
      return ConnectFailure(error, FormatNetText(kConnectErrorText, error), error);
    }
    if (ready > 0) {
      // A refused connect reports itself as an error on the socket, not as writability.
      if ((pfd.revents & (POLLERR | POLLHUP)) == 0) {
        SetBlocking(m_fd, true);
        return {};
      }
      int soError = 0;
      socklen_t soLength = sizeof soError;
      getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &soLength);
      // Refusal and time-out both carry kConnectFailed as their number. The socket's own pending
      // error is kept only as the system error.
      return ConnectFailure(kConnectFailed, FormatNetText(kConnectErrorText, kConnectFailed), soError);
    }
    if (ElapsedMs(started) >= timeoutMs) {
      // poll returned 0 and the time has run out, so ETIMEDOUT stands as the system error.
      return ConnectFailure(kConnectFailed, FormatNetText(kConnectErrorText, kConnectFailed), ETIMEDOUT);
    }
  }
}

void CTcpSocket::Close() {
  if (m_fd >= 0) {
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
    m_fd = -1;
  }
}

Result<std::size_t> CTcpSocket::SendBytes(const char* data, std::size_t length) {
  if (length == 0) {
    return std::size_t{0};
  }
  // MSG_NOSIGNAL: a peer that has gone away is a send error, not a signal that ends the process.
  const ssize_t sent = m_fd >= 0 ? send(m_fd, data, length, MSG_NOSIGNAL) : -1;
  if (sent < 0) {
    m_socketError = m_fd >= 0 ? errno : EBADF;
    return Failure{kSendFailed, FormatNetText(kSendErrorText, kSendFailed), m_socketError};
  }
  return static_cast<std::size_t>(sent);
}

bool CTcpSocket::HasPendingData() const {
  int count = 0;
  // FIONREAD gives the bytes queued for reading; a failed ioctl counts as none.
  return m_fd >= 0 && ioctl(m_fd, FIONREAD, &count) == 0 && count > 0;
}

// Reports the connection dead when poll flags an invalid descriptor, when a peek fails with an
// error from the dead list, or when the socket is readable yet the peek finds no byte. That last
// case is how a peer's orderly close appears.
bool CTcpSocket::IsAlive() const {
  pollfd pfd{m_fd, POLLIN, 0};
  const int ready = poll(&pfd, 1, 0);
  if (ready < 0 && (errno == ENOTSOCK || errno == ENETDOWN || errno == EBADF)) {
    return false;
  }
  if (ready > 0 && (pfd.revents & POLLNVAL) != 0) {
    return false;
  }
  char byte = 0;
  const ssize_t peeked = recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  long long count = peeked;
  if (peeked < 0) {
    const int error = errno;
    if (IsDeadPeekError(error)) {
      return false;
    }
    if (error == EINPROGRESS) {
      return true;
    }
    // Would-block means no data yet, so the count is 0. Any other unlisted error counts as -1,
    // like data, so only readable-with-zero-bytes gives false. Example: a closed peer gives ready
    // 1 and a peek of 0, so false; an idle peer gives ready 0, so true.
    count = (error == EAGAIN || error == EWOULDBLOCK) ? 0 : -1;
  }
  return !(ready > 0 && count == 0);
}

int CTcpSocket::ReceiveBytes(char* buffer, std::size_t size, int timeoutMs) {
  if (m_fd < 0) {
    return 0;
  }
  // With a zero time-out and data already queued, the wait is skipped and recv runs at once.
  if (timeoutMs != 0 || !HasPendingData()) {
    const auto started = Clock::now();
    for (;;) {
      // Sleep in poll() until data or the peer's close arrives instead of waking every
      // millisecond; a close reads as readable with nothing pending.
      const long long elapsedMs = ElapsedMs(started);
      pollfd pfd{m_fd, POLLIN, 0};
      const int ready = poll(&pfd, 1, elapsedMs < timeoutMs ? static_cast<int>(timeoutMs - elapsedMs) : 0);
      // Readable without an error: data, or the peer's close, which the read reports as 0 just
      // as the liveness test would.
      if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) {
        break;
      }
      // An error or hang-up with bytes still queued still lets those bytes be read first.
      if (ready > 0 && HasPendingData()) {
        break;
      }
      // A dead peer or a spent time-out ends with 0. A live peer with time left is polled again
      // for the rest of the time.
      if (!IsAlive() || ElapsedMs(started) >= timeoutMs) {
        return 0;
      }
    }
  }
  // The socket is blocking here, but the checks above leave data or an end of stream ready, so
  // recv does not wait.
  const ssize_t got = recv(m_fd, buffer, size, 0);
  if (got < 0) {
    m_socketError = errno;
    return kErrorValue;
  }
  return static_cast<int>(got);
}
