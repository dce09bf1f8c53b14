/*
 * Runs one request over plain TCP to a listener that takes fixed credentials. Exchange sends the
 * whole request and then drives FinishExchange with a step. Each step reads one chunk into the
 * socket's scratch buffer and appends it to the raw reply.
 */
#include "transport/HttpLocalClient.h"

#include "log/DailyLog.h"
#include "log/LogEntries.h"

namespace {

constexpr const char* kListenerCredentials = "lanes:terminal";
constexpr const char* kCancelMarker = "TranCode>TransactionCancel";

}  // namespace

void CHttpLocalClient::ComposeRequest(const std::string& body) {
  m_request =
      ComposeHttpRequest(kListenerCredentials, m_host, body, body.find(kCancelMarker) != std::string::npos);
  Log("%s%s", logentry::kLocalRequest, m_request.c_str());
}

Outcome CHttpLocalClient::Connect(int port) { return m_channel.Connect(m_host, port, m_connectTimeoutMs); }

Outcome CHttpLocalClient::Exchange() {
  Result<std::size_t> sent = m_channel.SendBytes(m_request.data(), m_request.size());
  if (!sent) {
    return sent.failure();
  }
  if (*sent == 0) {
    // Nothing went out, so the failure is returned without text.
    return Failure{CTcpSocket::kUncodedFailure, {}};  // nothing went out: there is no reply to read
  }
  // Each step copies what it read into m_rawReply before the next receive reuses the buffer.
  char* const chunk = CTcpSocket::ReceiveScratch();
  return FinishExchange(
      [&](int remainingMs, Failure& noted) {
        const int got = m_channel.ReceiveBytes(chunk, CTcpSocket::kReceiveScratchBytes, remainingMs);
        if (got < 0) {
          const int error = m_channel.LastSocketError();
          // The socket's error code is kept and also formatted into the reading-data text.
          noted = Failure{CTcpSocket::kUncodedFailure,
                          FormatNetText(CTcpSocket::kReadingDataErrorText, error), error};
          return ReceiveStep::kFailed;
        }
        if (got == 0) {
          // Zero bytes on a live connection means nothing came in time. On a dead one it is the
          // peer's close.
          return m_channel.IsAlive() ? ReceiveStep::kDropped : ReceiveStep::kPeerClosed;
        }
        m_rawReply.append(chunk, static_cast<std::size_t>(got));
        return ReceiveStep::kData;
      },
      logentry::kLocalReply);
}
