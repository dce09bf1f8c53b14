#pragma once
// CTlsChannel: a TLS client session whose records travel over the TCP socket it holds (OpenSSL
// with memory BIOs); only sealed records reach that socket, so no plain bytes can be sent
// around the session. Callers may rely on: Connect succeeds only with the handshake done and,
// when the credentials verify, the server's certificate and host name checked; on any failure
// its Failure says why and nothing of the caller's data has been sent. Send seals a message
// into exactly one record. ReceiveAndDecrypt returns one of the results below and decrypts
// every complete record already received before reading again. A failed socket call hands its
// code, text and errno up, and the channel's text for the failure replaces the text where it
// has one; a failure with no number of its own carries CTcpSocket::kUncodedFailure.

#include <memory>
#include <string>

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

  // What one ReceiveAndDecrypt call came to: the result, and for any result but kData the
  // failure behind it (bytes may have come before a kSessionEnded).
  struct Received {
    ReceiveResult result = ReceiveResult::kData;
    Failure failure;
  };

  Outcome Connect(const std::string& host, int port, int connectTimeoutMs);
  Outcome Send(const char* data, std::size_t length);
  Received ReceiveAndDecrypt(std::size_t& byteCount, std::string& appendTo, int timeoutMs);
  // Sends the close notice when a session is open and closes the connection, which ends
  // closed either way; a notice that could not be sent is kShutdownControlFailed or
  // kShutdownTokenFailed.
  Outcome Disconnect();

  bool IsOpen() const { return m_socket.IsOpen(); }
  // Whether the peer is still connected (a close without the close notice reads as gone).
  bool IsAlive() const { return m_socket.IsAlive(); }

  // The largest message one record carries (known once connected).
  std::size_t MaximumMessage() const;
  // Each handshake read waits at most this long (tests shorten it).
  void SetHandshakeTimeoutMs(int timeoutMs) { m_handshakeTimeoutMs = timeoutMs; }

 private:
  struct SslFree {
    void operator()(ssl_st* ssl) const;
  };
  Outcome Handshake();
  // Sends whatever the TLS engine has queued for the peer in one socket send. A short send
  // fails with kUncodedFailure and no text.
  Outcome FlushOutgoing();
  bool HasBufferedRecordBytes() const;
  Outcome SendShutdown();

  CTcpSocket m_socket;
  ssl_ctx_st* m_credentials;
  std::unique_ptr<ssl_st, SslFree> m_ssl;
  bio_st* m_incoming = nullptr;  // owned by m_ssl
  bio_st* m_outgoing = nullptr;  // owned by m_ssl
  bool m_sessionOpen = false;
  std::string m_serverName;
  std::string m_sessionKey;  // host and port: which remembered session may resume here
  int m_handshakeTimeoutMs = kDefaultHandshakeTimeoutMs;
};
