/*
 * Runs a TLS client session over an owned TCP socket by feeding OpenSSL through two memory BIOs.
 * Bytes read from the socket are written into the incoming BIO, and whatever the engine queues in
 * the outgoing BIO is sent by FlushOutgoing after each engine call. Connect opens the socket,
 * forms a host:port key and runs Handshake, which sets up the SSL object, name checks and any
 * remembered session from CSspiLibrary. Send seals one message as one record, and
 * ReceiveAndDecrypt drains every decodable record before reading the socket again. Disconnect
 * sends the close notice only for an open session, and always frees the SSL object and closes the
 * socket.
 */
#include "transport/TlsChannel.h"

#include "transport/SspiLibrary.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace {

constexpr const char* kInitFailedText = "InitializeSecurityContext Failed - Status = %d";
constexpr const char* kFirstTokenSendText = "Socket Error %d sending to server";
constexpr const char* kTokenSendText = "Socket Error %d sending to server(2)";
constexpr const char* kHandshakeReceiveText = "Socket Error %d receiving from server";
constexpr const char* kHandshakeDroppedText = "Server disconnected unexpectedly.";
constexpr const char* kHandshakeFailedText = "InitializeSecurityContext Failed(2) - Status = %d";
constexpr const char* kCertificateRejectedText = "Server Certificate Rejected - %s";
constexpr const char* kTooLargeText = "Message too large to Send!.";
constexpr const char* kSealFailedText = "Error 0x%x Encrypting Message.";
constexpr const char* kRecordSendText = "Socket Error %d sending to Host";
constexpr const char* kRenegotiateText = "Error occured during Renegotiate attempt requested by server.";
constexpr const char* kSessionEndedText = "Server Signaled End of Session. (ReceiveAndDecrypt)";
constexpr const char* kDecryptErrorText = "Error 0x%x returned by DecryptMessage.";
constexpr const char* kDroppedMidRecordText = "Server unexpectedly disconnected.(ReceiveAndDecrypt)";
constexpr const char* kNoRecordText =
    "Timeout Waiting for Verifiable Packet from server  (ReceiveAndDecrypt)";

// One record carries at most this much plain text (no maximum-fragment extension is asked for).
constexpr std::size_t kMaximumMessage = SSL3_RT_MAX_PLAIN_LENGTH;

// Tells whether host is a literal IPv4 or IPv6 address. scratch is sized for the larger form and
// only receives the parsed bytes.
bool IsIpAddress(const std::string& host) {
  unsigned char scratch[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), scratch) == 1 || inet_pton(AF_INET6, host.c_str(), scratch) == 1;
}

// A number for the fixed failure texts: OpenSSL's reason code, else the SSL_get_error value.
int StatusOf(int sslError) {
  // The most recent queued error is only peeked, so the queue is left as it was.
  const unsigned long queued = ERR_peek_last_error();
  return queued != 0 ? ERR_GET_REASON(queued) : sslError;
}

}  // namespace

void CTlsChannel::SslFree::operator()(ssl_st* ssl) const { SSL_free(ssl); }

CTlsChannel::CTlsChannel(ssl_ctx_st* credentials) : m_credentials(credentials) {}

// A destructor cannot report a failed close notice, so Disconnect's result is dropped.
CTlsChannel::~CTlsChannel() { static_cast<void>(Disconnect()); }

std::size_t CTlsChannel::MaximumMessage() const { return kMaximumMessage; }

Outcome CTlsChannel::Connect(const std::string& host, int port, int connectTimeoutMs) {
  static_cast<void>(Disconnect());  // no session is open when a connect fails, so nothing to say
  if (Outcome connected = m_socket.Connect(host, port, connectTimeoutMs); !connected) {
    return connected;
  }
  // Both are set before Handshake. Handshake reads m_serverName for the name checks and passes
  // m_sessionKey's address to ResumeSession, so the key must stay put while m_ssl lives. Example:
  // host "srv" and port 443 give "srv:443".
  m_serverName = host;
  m_sessionKey = host + ":" + std::to_string(port);
  if (Outcome handshake = Handshake(); !handshake) {
    // Frees the SSL object and closes the socket. m_sessionOpen is still false here, so no close
    // notice is attempted.
    static_cast<void>(Disconnect());
    return handshake;
  }
  // Only from here do Send and Disconnect treat the session as usable.
  m_sessionOpen = true;
  return {};
}

Outcome CTlsChannel::FlushOutgoing() {
  char* queued = nullptr;
  // BIO_CTRL_INFO on a memory BIO returns the queued byte count and points queued at those bytes
  // without consuming them.
  const long length = BIO_ctrl(m_outgoing, BIO_CTRL_INFO, 0, &queued);
  if (length <= 0) {
    return {};
  }
  Result<std::size_t> sent = m_socket.SendBytes(queued, static_cast<std::size_t>(length));
  // The buffer is emptied whether or not the send worked, so stale bytes are never resent after a
  // failure.
  BIO_ctrl(m_outgoing, BIO_CTRL_RESET, 0, nullptr);
  if (!sent) {
    return sent.failure();
  }
  // A short send leaves a torn record on the wire: the session cannot go on.
  if (*sent != static_cast<std::size_t>(length)) {
    return Failure{CTcpSocket::kUncodedFailure, {}};
  }
  return {};
}

Outcome CTlsChannel::Handshake() {
  ERR_clear_error();
  // A null context (credentials not loaded) takes the same failure path as a failed allocation.
  m_ssl.reset(m_credentials != nullptr ? SSL_new(m_credentials) : nullptr);
  BIO* incoming = BIO_new(BIO_s_mem());
  BIO* outgoing = BIO_new(BIO_s_mem());
  if (!m_ssl || incoming == nullptr || outgoing == nullptr) {
    BIO_free(incoming);
    BIO_free(outgoing);
    m_ssl.reset();
    // SSL_set_bio has not run yet, so the BIOs are still this code's to free.
    return Failure{CTcpSocket::kUncodedFailure, FormatNetText(kInitFailedText, StatusOf(SSL_ERROR_SSL))};
  }
  // An empty incoming buffer means "wait for more bytes", not end of stream.
  BIO_ctrl(incoming, BIO_C_SET_BUF_MEM_EOF_RETURN, -1, nullptr);
  // From here m_ssl owns both BIOs; the raw pointers are kept only to write into one and drain the
  // other.
  SSL_set_bio(m_ssl.get(), incoming, outgoing);
  m_incoming = incoming;
  m_outgoing = outgoing;
  SSL_set_connect_state(m_ssl.get());

  const bool ipAddress = IsIpAddress(m_serverName);
  if (!ipAddress) {
    // The server name indication is sent as a host name, never as an address.
    SSL_ctrl(m_ssl.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, m_serverName.data());
  }
  // Name checks apply only when the context verifies. An address is matched against the
  // certificate's IP entries, and a name against its host names.
  if (SSL_get_verify_mode(m_ssl.get()) & SSL_VERIFY_PEER) {
    const int named = ipAddress
                          ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl.get()), m_serverName.c_str())
                          : SSL_set1_host(m_ssl.get(), m_serverName.c_str());
    if (named != 1) {
      return Failure{CTcpSocket::kUncodedFailure, FormatNetText(kInitFailedText, StatusOf(SSL_ERROR_SSL))};
    }
  }

  // Must run before the first SSL_do_handshake, so the remembered session is offered in the
  // client's opening message.
  CSspiLibrary::ResumeSession(m_ssl.get(), &m_sessionKey);

  // Every byte read is handed to the TLS engine before a call returns.
  char* const buffer = CTcpSocket::ReceiveScratch();
  bool firstToken = true;
  for (;;) {
    ERR_clear_error();
    const int rc = SSL_do_handshake(m_ssl.get());
    const int sslError = rc == 1 ? SSL_ERROR_NONE : SSL_get_error(m_ssl.get(), rc);
    // Each pass flushes first, even on success, so the last handshake message the engine queued
    // reaches the server before returning.
    if (Outcome flushed = FlushOutgoing(); !flushed) {
      const int error = m_socket.LastSocketError();
      return Failure{
          flushed.failure().code,
          firstToken ? FormatNetText(kFirstTokenSendText, error) : FormatNetText(kTokenSendText, error),
          flushed.failure().systemError};
    }
    firstToken = false;
    if (rc == 1) {
      return {};
    }
    if (sslError == SSL_ERROR_WANT_READ) {
      // Each wait uses m_handshakeTimeoutMs, not the connect time-out. A silent server and a
      // closed connection both return 0 and end the handshake as dropped.
      const int got = m_socket.ReceiveBytes(buffer, CTcpSocket::kReceiveScratchBytes, m_handshakeTimeoutMs);
      if (got < 0) {
        const int error = m_socket.LastSocketError();
        return Failure{CTcpSocket::kUncodedFailure, FormatNetText(kHandshakeReceiveText, error), error};
      }
      if (got == 0) {
        return Failure{CTcpSocket::kUncodedFailure, kHandshakeDroppedText};
      }
      // The memory BIO grows to hold every byte read, so nothing is lost before the next handshake
      // step.
      BIO_write(m_incoming, buffer, got);
      continue;
    }
    const bool verifying = (SSL_get_verify_mode(m_ssl.get()) & SSL_VERIFY_PEER) != 0;
    const long verifyResult = SSL_get_verify_result(m_ssl.get());
    // A certificate failure is reported with its verify reason, in preference to the generic
    // handshake status.
    if (verifying && verifyResult != X509_V_OK) {
      return Failure{CTcpSocket::kUncodedFailure,
                     FormatNetText(kCertificateRejectedText, X509_verify_cert_error_string(verifyResult))};
    }
    return Failure{CTcpSocket::kUncodedFailure, FormatNetText(kHandshakeFailedText, StatusOf(sslError))};
  }
}

Outcome CTlsChannel::Send(const char* data, std::size_t length) {
  // Keeps each message within one record. Example: 16384 bytes passes, while 16385 fails with
  // kMessageTooLarge before anything is sealed.
  if (length > kMaximumMessage) {
    return Failure{kMessageTooLarge, kTooLargeText};
  }
  ERR_clear_error();
  std::size_t written = 0;
  // Sending before a successful Connect fails as a seal error, and the whole message must be
  // written in this one call.
  if (!m_sessionOpen || SSL_write_ex(m_ssl.get(), data, length, &written) != 1 || written != length) {
    return Failure{kSealFailed, FormatNetText(kSealFailedText, static_cast<unsigned>(ERR_peek_last_error()))};
  }
  if (Outcome flushed = FlushOutgoing(); !flushed) {
    return Failure{CTcpSocket::kSendFailed, FormatNetText(kRecordSendText, m_socket.LastSocketError()),
                   flushed.failure().systemError};
  }
  return {};
}

bool CTlsChannel::HasBufferedRecordBytes() const {
  // True when record bytes wait in the incoming BIO, or when the engine holds decrypted bytes it
  // has not handed out yet.
  return BIO_ctrl_pending(m_incoming) > 0 || SSL_has_pending(m_ssl.get()) == 1;
}

CTlsChannel::Received CTlsChannel::ReceiveAndDecrypt(std::size_t& byteCount, std::string& appendTo,
                                                     int timeoutMs) {
  // byteCount counts only this call's bytes, while appendTo keeps what it already held and grows.
  byteCount = 0;
  const auto failed = [](ReceiveResult result, std::string text, int code = CTcpSocket::kUncodedFailure,
                         int error = 0) {
    return Received{result, Failure{code, std::move(text), error}};
  };
  if (!m_ssl) {
    // Without a session object there is nothing to read, so this reports a broken socket with
    // EBADF.
    return failed(ReceiveResult::kBroken, FormatNetText(CTcpSocket::kReadingDataErrorText, EBADF));
  }
  char* const buffer = CTcpSocket::ReceiveScratch();
  for (;;) {
    // Open every complete record already here (bytes that came with the handshake, or a
    // second record in the same segment) before reading the socket again.
    for (;;) {
      ERR_clear_error();
      std::size_t got = 0;
      const int rc = SSL_read_ex(m_ssl.get(), buffer, CTcpSocket::kReceiveScratchBytes, &got);
      const int sslError = rc == 1 ? SSL_ERROR_NONE : SSL_get_error(m_ssl.get(), rc);
      // Post-handshake messages may call for an answer (a key update, a renegotiation).
      if (Outcome flushed = FlushOutgoing(); !flushed) {
        return failed(ReceiveResult::kRenegotiateFailed, kRenegotiateText, flushed.failure().code,
                      flushed.failure().systemError);
      }
      if (rc == 1) {
        appendTo.append(buffer, got);
        byteCount += got;
        // Keeps decrypting until the engine wants more input, so every whole record already
        // received is taken.
        continue;
      }
      if (sslError == SSL_ERROR_WANT_READ) {
        break;
      }
      if (sslError == SSL_ERROR_ZERO_RETURN) {
        return failed(ReceiveResult::kSessionEnded, kSessionEndedText);
      }
      return failed(ReceiveResult::kDecryptError,
                    FormatNetText(kDecryptErrorText, static_cast<unsigned>(ERR_peek_last_error())));
    }
    // Once data has come and no partial record remains, the call returns without waiting on the
    // socket. With nothing yet, or part of a record pending, it reads more.
    if (byteCount > 0 && !HasBufferedRecordBytes()) {
      return Received{};
    }
    const int got = m_socket.ReceiveBytes(buffer, CTcpSocket::kReceiveScratchBytes, timeoutMs);
    if (got < 0) {
      const int error = m_socket.LastSocketError();
      return failed(ReceiveResult::kBroken, FormatNetText(CTcpSocket::kReadingDataErrorText, error),
                    CTcpSocket::kUncodedFailure, error);
    }
    // A 0 read means a time-out or a closed peer. With part of a record buffered it counts as
    // broken; otherwise it counts as a time-out.
    if (got == 0) {
      if (HasBufferedRecordBytes()) {
        return failed(ReceiveResult::kBroken, kDroppedMidRecordText);
      }
      return failed(ReceiveResult::kTimeout, kNoRecordText);
    }
    BIO_write(m_incoming, buffer, got);
  }
}

Outcome CTlsChannel::SendShutdown() {
  ERR_clear_error();
  // SSL_shutdown queues the close notice and returns 0 while the peer's own notice has not
  // arrived; only a negative return is a failure. The socket is closed right after, so the peer's
  // notice is never awaited.
  if (SSL_shutdown(m_ssl.get()) < 0) {
    return Failure{kShutdownControlFailed, {}};
  }
  if (Outcome flushed = FlushOutgoing(); !flushed) {
    // The socket's text is kept, while the number becomes kShutdownTokenFailed.
    return Failure{kShutdownTokenFailed, flushed.failure().text, flushed.failure().systemError};
  }
  return {};
}

Outcome CTlsChannel::Disconnect() {
  Outcome shutdown;
  if (m_sessionOpen) {
    shutdown = SendShutdown();
    // Cleared whatever the notice's outcome, so a second Disconnect does not try again.
    m_sessionOpen = false;
  }
  // Freeing the SSL object frees both BIOs, so the raw pointers are cleared with it.
  m_ssl.reset();
  m_incoming = nullptr;
  m_outgoing = nullptr;
  m_socket.Close();
  return shutdown;
}
