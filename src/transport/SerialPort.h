#pragma once
// CSerialPort: one numbered COM port over termios, opened for one exchange with the PIN pad.
// The COM number is mapped to a tty device by the caller's resolver (the configuration's
// comN entries). Every setting is checked before any device is touched, so a refused
// number, baud rate, parity, data-bit or stop-bit value leaves the port closed and no device
// opened. The port is opened exclusively and non-blocking, in raw mode with DTR and RTS on
// and no flow control. Destroying the object closes the device. The port never shows
// anything: a failure's text, for its caller's log, says what failed and, after a failed
// system call, why (strerror).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "state/Outcome.h"

class CSerialPort {
 public:
  // The codes of a failed Write.
  static constexpr int kWriteError = 1;
  static constexpr int kWriteTimeout = 5;
  // Read's "everything queued".
  static constexpr std::size_t kReadAll = static_cast<std::size_t>(-1);
  // Size of the driver queues and of the port's read buffer; one transfer carries at most
  // one byte less.
  static constexpr std::size_t kQueueBytes = 4096;
  static constexpr std::size_t kMaxTransferBytes = kQueueBytes - 1;

  // resolveDevice gives the tty device path behind a COM number (1 to 255).
  explicit CSerialPort(std::function<std::string(int)> resolveDevice);
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // numberText: decimal, leading blanks allowed, read up to the first non-digit, 1 to 255.
  // baudRate: 300, 1200, 2400, 4800, 9600 or 19200. parity: "E", "N" or "O" (either case).
  // dataBits: "7" or "8". stopBits: "1" or "2". Only the first character of the three
  // texts counts. Success when the port is open and configured; an open port is closed first.
  // A failure's code is the errno behind it, 0 for a setting refused before any device was
  // touched.
  Outcome Open(const std::string& numberText, int baudRate, const std::string& parity,
               const std::string& dataBits, const std::string& stopBits);
  // Fails only when closing the device fails (code: errno); closing a closed port succeeds.
  Outcome Close();
  bool IsOpen() const { return m_fd >= 0; }

  // Writes the text up to its first NUL byte, cut to 4,095 bytes, and waits until the output
  // queue has drained or timeoutMs has passed. Success also for an empty text; a failure's
  // code is kWriteError or kWriteTimeout (the unsent output is then discarded).
  Outcome Write(std::string_view text, int timeoutMs);
  // Bytes waiting in the input queue; 0 when the query fails or the port is closed.
  std::size_t InputCount() const;
  // Reads what is queued, at most maxCount (kReadAll: no limit) and 4,095 bytes, without
  // waiting; returns the count and leaves the bytes in ReadData().
  std::size_t Read(std::size_t maxCount);
  std::string_view ReadData() const { return std::string_view(m_readBuffer, m_readCount); }
  // True when the device hung up (the other side of a terminal closed) or reports an error,
  // or the port is closed: nothing more will come.
  bool HasFailed() const;
  // True when the port is open and DSR is on. A device without modem-control lines (a
  // pseudo-terminal) has no DSR to lose and counts as active.
  bool IsDsrActive() const;

  // The device path of the last Open that got as far as choosing one.
  const std::string& DevicePath() const { return m_devicePath; }

 private:
  std::size_t OutputCount(bool* ok) const;

  std::function<std::string(int)> m_resolveDevice;
  int m_fd = -1;
  std::string m_devicePath;
  char m_readBuffer[kQueueBytes] = {};
  std::size_t m_readCount = 0;
};

// Parses a COM port number text as the console has always read it: leading blanks, then an
// optional sign and decimal digits up to the first other character; 0 when none.
int ParseComPortNumber(std::string_view text);
