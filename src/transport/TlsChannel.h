#pragma once
// CTlsChannel: a TLS client session whose records travel over the TCP socket it holds (OpenSSL
// with memory BIOs); only sealed records reach that socket, so no plain bytes can be sent
// around the session. Callers may rely on: Connect returns true only with the
// handshake done and, when the credentials verify, the server's certificate and host name
// checked; on any failure the last error text says why and nothing of the caller's data has
// been sent. Send seals a message into exactly one record. ReceiveAndDecrypt returns one of the
// results below and decrypts every complete record already received before reading again. The
// last error is the channel's own: a failed socket call hands its code and text up, and the
// channel's text for the failure replaces the text where it has one.

#include <memory>
#include <string>
#include <utility>

#include "transport/TcpSocket.h"

struct ssl_ctx_st;
struct ssl_st;
struct bio_st;

class CTlsChannel {
 public:
  enum class ReceiveResult {
    kData,
    kBroken,  // socket error or broken record
    kTimeout,
    kSessionEnded,
    kRenegotiateFailed,
    kDecryptError,
  };
  // Error codes beside the socket's.
  static constexpr int kSealFailed = 3012;
  static constexpr int kShutdownTokenFailed = 3102;
  static constexpr int kShutdownControlFailed = 3106;
  static constexpr int kMessageTooLarge = 3107;
  static constexpr int kDefaultHandshakeTimeoutMs = 10000;

  // credentials: the process-wide context of CSspiLibrary (reference-counted, so it may be
  // replaced while this channel lives).
  explicit CTlsChannel(ssl_ctx_st* credentials);
  ~CTlsChannel();
  CTlsChannel(const CTlsChannel&) = delete;
  CTlsChannel& operator=(const CTlsChannel&) = delete;

  bool Connect(const std::string& host, int port, int connectTimeoutMs);
  bool Send(const char* data, std::size_t length);
  ReceiveResult ReceiveAndDecrypt(std::size_t& byteCount, std::string& appendTo, int timeoutMs);
  bool Disconnect();

  bool IsOpen() const { return m_socket.IsOpen(); }
  // Whether the peer is still connected (a close without the close notice reads as gone).
  bool IsAlive() const { return m_socket.IsAlive(); }
  int LastErrorCode() const { return m_lastErrorCode; }
  const std::string& LastErrorText() const { return m_lastErrorText; }
  // errno of the socket's last failed call.
  int LastSocketError() const { return m_socket.LastSocketError(); }

  // The largest message one record carries (known once connected).
  std::size_t MaximumMessage() const;
  // Each handshake read waits at most this long (tests shorten it).
  void SetHandshakeTimeoutMs(int timeoutMs) { m_handshakeTimeoutMs = timeoutMs; }

 private:
  struct SslFree {
    void operator()(ssl_st* ssl) const;
  };
  void SetLastError(int code, std::string text);
  void SetLastErrorText(std::string text) { m_lastErrorText = std::move(text); }
  void SetLastErrorCode(int code) { m_lastErrorCode = code; }
  // Takes the socket's code and text after one of its calls failed.
  void TakeSocketError() { SetLastError(m_socket.LastErrorCode(), m_socket.LastErrorText()); }
  bool Handshake();
  // Sends whatever the TLS engine has queued for the peer in one socket send.
  bool FlushOutgoing();
  bool HasBufferedRecordBytes() const;
  void SendShutdown();

  CTcpSocket m_socket;
  ssl_ctx_st* m_credentials;
  std::unique_ptr<ssl_st, SslFree> m_ssl;
  bio_st* m_incoming = nullptr;  // owned by m_ssl
  bio_st* m_outgoing = nullptr;  // owned by m_ssl
  bool m_sessionOpen = false;
  std::string m_serverName;
  std::string m_sessionKey;  // host and port: which remembered session may resume here
  int m_handshakeTimeoutMs = kDefaultHandshakeTimeoutMs;
  int m_lastErrorCode = CTcpSocket::kInitialErrorCode;
  std::string m_lastErrorText;
};
