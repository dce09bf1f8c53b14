#include "transport/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

namespace {

constexpr const char* kErrNumber = "COM port number is not between 1 and 255";
constexpr const char* kErrBaud = "unsupported baud rate";
constexpr const char* kErrParity = "unsupported parity";
constexpr const char* kErrDataBits = "unsupported number of data bits";
constexpr const char* kErrStopBits = "unsupported number of stop bits";
constexpr const char* kErrNoDevice = "no device is configured for this COM port";
constexpr const char* kErrOpen = "cannot open the COM port device";
constexpr const char* kErrExclusive = "cannot take the COM port for exclusive use";
constexpr const char* kErrGetSettings = "cannot read the COM port settings";
constexpr const char* kErrSetSettings = "cannot apply the COM port settings";
constexpr const char* kErrModemLines = "cannot raise DTR and RTS";
constexpr const char* kErrClose = "cannot close the COM port device";
constexpr const char* kErrNotOpen = "the COM port is not open";
constexpr const char* kErrQueue = "cannot query the COM port output queue";
constexpr const char* kErrWrite = "writing to the COM port failed";
constexpr const char* kErrWriteTimeout = "writing to the COM port timed out";

// Whether an ioctl error only says that the device has no modem-control lines (a
// pseudo-terminal), as opposed to a real failure.
bool IsNoModemLines(int error) { return error == ENOTTY || error == EINVAL; }

std::optional<speed_t> BaudConstant(int baudRate) {
  switch (baudRate) {
    case 300:
      return B300;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    default:
      return std::nullopt;
  }
}

char FirstChar(const std::string& text) { return text.empty() ? '\0' : text[0]; }

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// text, and after a failed system call (error > 0) the system's reason.
Failure PortFailure(int code, const char* text, int error) {
  std::string shown = text;
  if (error > 0) shown += std::string(": ") + std::strerror(error);
  return Failure{code, std::move(shown), error};
}

// A failure of Open or Close: its code is the errno (0: the console's own refusal).
Failure Fail(const char* text, int error) { return PortFailure(error, text, error); }

}  // namespace

int ParseComPortNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  // Digits beyond any valid number only need to stay out of range, not to be exact.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(value * 10 + (text[i] - '0'), 1000000LL);
  return static_cast<int>(negative ? -value : value);
}

CSerialPort::CSerialPort(std::function<std::string(int)> resolveDevice)
    : m_resolveDevice(std::move(resolveDevice)) {}

CSerialPort::~CSerialPort() { static_cast<void>(Close()); }

Outcome CSerialPort::Open(const std::string& numberText, int baudRate, const std::string& parity,
                          const std::string& dataBits, const std::string& stopBits) {
  if (IsOpen()) {
    if (Outcome closed = Close(); !closed) return closed;
  }

  // Every value is checked before a device is touched: a refused setting must not even
  // briefly take (and reset the lines of) a port another program may be using.
  const int number = ParseComPortNumber(numberText);
  if (number < 1 || number > 255) return Fail(kErrNumber, 0);
  const std::optional<speed_t> speed = BaudConstant(baudRate);
  if (!speed) return Fail(kErrBaud, 0);

  termios settings{};
  switch (FirstChar(parity)) {
    case 'E':
    case 'e':
      settings.c_cflag |= PARENB;
      break;
    case 'N':
    case 'n':
      break;
    case 'O':
    case 'o':
      settings.c_cflag |= PARENB | PARODD;
      break;
    default:
      return Fail(kErrParity, 0);
  }
  switch (FirstChar(dataBits)) {
    case '7':
      settings.c_cflag |= CS7;
      break;
    case '8':
      settings.c_cflag |= CS8;
      break;
    default:
      return Fail(kErrDataBits, 0);
  }
  switch (FirstChar(stopBits)) {
    case '1':
      break;
    case '2':
      settings.c_cflag |= CSTOPB;
      break;
    default:
      return Fail(kErrStopBits, 0);
  }

  m_devicePath = m_resolveDevice ? m_resolveDevice(number) : std::string();
  if (m_devicePath.empty()) return Fail(kErrNoDevice, 0);

  const int fd = ::open(m_devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(kErrOpen, errno);
  m_fd = fd;
  const auto closeAndFail = [this](const char* text) {
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    return Fail(text, error);
  };

  if (::ioctl(m_fd, TIOCEXCL) != 0) return closeAndFail(kErrExclusive);
  termios current{};
  if (::tcgetattr(m_fd, &current) != 0) return closeAndFail(kErrGetSettings);

  // Raw bytes both ways (no CR/LF translation, no echo, no signals), the receiver on, modem
  // status lines ignored, no flow control of either kind, no parity checking of input.
  // VMIN 0 / VTIME 0: a read returns at once with whatever is queued.
  settings.c_cflag |= CREAD | CLOCAL;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, *speed) != 0 || ::cfsetospeed(&settings, *speed) != 0 ||
      ::tcsetattr(m_fd, TCSANOW, &settings) != 0)
    return closeAndFail(kErrSetSettings);

  int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(m_fd, TIOCMBIS, &lines) != 0 && !IsNoModemLines(errno)) return closeAndFail(kErrModemLines);

  m_readCount = 0;
  return {};
}

Outcome CSerialPort::Close() {
  if (!IsOpen()) return {};
  ::ioctl(m_fd, TIOCNXCL);
  const int result = ::close(m_fd);
  m_fd = -1;
  // close() releases the descriptor even when it reports an error (EINTR, EIO).
  if (result != 0) return Fail(kErrClose, errno);
  return {};
}

std::size_t CSerialPort::OutputCount(bool* ok) const {
  int queued = 0;
  *ok = IsOpen() && ::ioctl(m_fd, TIOCOUTQ, &queued) == 0;
  return *ok && queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

Outcome CSerialPort::Write(std::string_view text, int timeoutMs) {
  std::size_t length = std::min(text.find('\0'), text.size());
  length = std::min(length, kMaxTransferBytes);
  if (length == 0) return {};
  if (!IsOpen()) return PortFailure(kWriteError, kErrNotOpen, 0);
  bool ok = false;
  OutputCount(&ok);
  if (!ok) return PortFailure(kWriteError, kErrQueue, errno);

  // The whole text goes out or the call fails: when the driver queue is short of room the
  // write waits for it, within the same time-out, instead of sending a shortened command.
  const Clock::time_point start = Clock::now();
  const auto timedOut = [&] {
    if (MsSince(start) <= timeoutMs) return false;
    ::tcflush(m_fd, TCOFLUSH);
    return true;
  };
  std::size_t sent = 0;
  while (sent < length) {
    const ssize_t n = ::write(m_fd, text.data() + sent, length - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const Failure failed = PortFailure(kWriteError, kErrWrite, errno);
      ::tcflush(m_fd, TCOFLUSH);
      return failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (timedOut()) return PortFailure(kWriteTimeout, kErrWriteTimeout, 0);
  }
  // Done when the line has carried the bytes, as the pad must have them before the pause
  // that separates a command from its CR.
  while (OutputCount(&ok) > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (timedOut()) return PortFailure(kWriteTimeout, kErrWriteTimeout, 0);
  }
  return {};
}

std::size_t CSerialPort::InputCount() const {
  int queued = 0;
  if (!IsOpen() || ::ioctl(m_fd, FIONREAD, &queued) != 0 || queued < 0) return 0;
  return static_cast<std::size_t>(queued);
}

std::size_t CSerialPort::Read(std::size_t maxCount) {
  m_readCount = 0;
  std::size_t count = InputCount();
  if (count == 0 || maxCount == 0) return 0;
  if (maxCount != kReadAll) count = std::min(count, maxCount);
  count = std::min(count, kMaxTransferBytes);
  ssize_t n = 0;
  do {
    n = ::read(m_fd, m_readBuffer, count);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return 0;
  m_readCount = static_cast<std::size_t>(n);
  return m_readCount;
}

bool CSerialPort::HasFailed() const {
  if (!IsOpen()) return true;
  pollfd p{m_fd, POLLIN, 0};
  return ::poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool CSerialPort::IsDsrActive() const {
  if (!IsOpen()) return false;
  int lines = 0;
  if (::ioctl(m_fd, TIOCMGET, &lines) != 0) return IsNoModemLines(errno);
  return (lines & TIOCM_DSR) != 0;
}
