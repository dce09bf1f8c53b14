#pragma once
// CTlsChannel: a TLS client session whose records travel over this object's own TCP socket
// (OpenSSL with memory BIOs). Callers may rely on: Connect returns true only with the
// handshake done and, when the credentials verify, the server's certificate and host name
// checked; on any failure the last error text says why and nothing of the caller's data has
// been sent. Send seals a message into exactly one record. ReceiveAndDecrypt returns one of the
// result codes below and decrypts every complete record already received before reading again.

#include <memory>
#include <string>

#include "transport/TcpSocket.h"

struct ssl_ctx_st;
struct ssl_st;
struct bio_st;

class CTlsChannel : public CTcpSocket {
 public:
  // ReceiveAndDecrypt results.
  static constexpr int kReceiveData = 0;
  static constexpr int kReceiveBroken = 2;  // socket error or broken record
  static constexpr int kReceiveTimeout = 3;
  static constexpr int kReceiveSessionEnded = 4;
  static constexpr int kReceiveRenegotiateFailed = 5;
  static constexpr int kReceiveDecryptError = 6;
  // Error codes beside the socket's.
  static constexpr int kSealFailed = 3012;
  static constexpr int kShutdownTokenFailed = 3102;
  static constexpr int kShutdownControlFailed = 3106;
  static constexpr int kMessageTooLarge = 3107;
  static constexpr int kDefaultHandshakeTimeoutMs = 10000;

  // credentials: the process-wide context of CSspiLibrary (reference-counted, so it may be
  // replaced while this channel lives).
  explicit CTlsChannel(ssl_ctx_st* credentials);
  ~CTlsChannel() override;

  bool Connect(const std::string& host, int port, int connectTimeoutMs);
  bool Send(const char* data, std::size_t length);
  int ReceiveAndDecrypt(std::size_t& byteCount, std::string& appendTo, int timeoutMs);
  bool Disconnect();

  // The largest message one record carries (known once connected).
  std::size_t MaximumMessage() const;
  // Each handshake read waits at most this long (tests shorten it).
  void SetHandshakeTimeoutMs(int timeoutMs) { m_handshakeTimeoutMs = timeoutMs; }

 private:
  struct SslFree {
    void operator()(ssl_st* ssl) const;
  };
  bool Handshake();
  // Sends whatever the TLS engine has queued for the peer in one socket send.
  bool FlushOutgoing();
  bool HasBufferedRecordBytes() const;
  void SendShutdown();

  ssl_ctx_st* m_credentials;
  std::unique_ptr<ssl_st, SslFree> m_ssl;
  bio_st* m_incoming = nullptr;  // owned by m_ssl
  bio_st* m_outgoing = nullptr;  // owned by m_ssl
  bool m_sessionOpen = false;
  std::string m_serverName;
  std::string m_sessionKey;  // host and port: which remembered session may resume here
  int m_handshakeTimeoutMs = kDefaultHandshakeTimeoutMs;
};
