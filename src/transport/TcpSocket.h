#pragma once
// CTcpSocket: one client TCP connection (IPv4), used for exactly one request. Callers may rely
// on: a failed Connect always ends closed; Connect and SendBytes report a failure as a Failure
// with the socket's code, a fixed text for the operator and the errno behind it;
// ReceiveBytes returns 0 at once when the peer has closed and 0 after the time-out when nothing
// came, and blocks in poll() rather than spinning. Error numbers are errno values
// (getaddrinfo's code for a failed lookup).

#include <netinet/in.h>

#include <cstddef>
#include <string>

#include "state/Outcome.h"

class CTcpSocket final {
 public:
  static constexpr int kErrorValue = -1;  // what ReceiveBytes returns on error
  // The code of a transport failure that has no number of its own.
  static constexpr int kUncodedFailure = 9999;
  static constexpr int kSendFailed = 3003;
  static constexpr int kSocketCreationFailed = 3005;
  static constexpr int kConnectFailed = 3006;  // timed out or refused
  // The text the layers above give a failed read (with LastSocketError()).
  static constexpr const char* kReadingDataErrorText = "Socket Error %d reading data from server";

  CTcpSocket();
  ~CTcpSocket();
  CTcpSocket(const CTcpSocket&) = delete;
  CTcpSocket& operator=(const CTcpSocket&) = delete;

  // Resolves hostName (getaddrinfo, IPv4) and connects to its first address.
  Outcome Connect(const std::string& hostName, int port, int timeoutMs);
  // address in network byte order.
  Outcome Connect(in_addr address, int port, int timeoutMs);
  // Closing cannot fail; closing a closed socket does nothing.
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  // One send of the whole buffer: the count sent (0 for an empty buffer), or kSendFailed.
  Result<std::size_t> SendBytes(const char* data, std::size_t length);
  // One read of up to size bytes once data is pending: the count read, 0 when nothing came
  // within timeoutMs or the peer is gone, or kErrorValue (then LastSocketError() says why).
  int ReceiveBytes(char* buffer, std::size_t size, int timeoutMs);

  bool HasPendingData() const;
  bool IsAlive() const;

  // errno of the last failed socket call (what the layers above put into their texts after a
  // failed ReceiveBytes).
  int LastSocketError() const { return m_socketError; }

  static constexpr std::size_t kReceiveScratchBytes = 65536;
  // One receive buffer of kReceiveScratchBytes per thread, shared by every connection and by
  // the layers above: what is read into it is used up before the call that read it returns.
  // A fresh 64 KiB block for each request would cost the heap system calls.
  static char* ReceiveScratch();

 private:
  // Notes error as the last socket error and closes the socket: a failed Connect ends closed.
  Failure ConnectFailure(int code, std::string text, int error);

  int m_fd = -1;
  sockaddr_in m_peer{};
  int m_socketError = 0;
};

// printf into a std::string; the texts the transports report are built with it.
std::string FormatNetText(const char* format, ...) __attribute__((format(printf, 1, 2)));
