#include "transport/HttpLocalClient.h"

#include "log/DailyLog.h"

namespace {

constexpr const char* kListenerCredentials = "lanes:terminal";
constexpr const char* kCancelMarker = "TranCode>TransactionCancel";
constexpr const char* kRequestLogPrefix = "Local Listener: ";
constexpr const char* kReplyLogPrefix = "Response From Local Listener: ";

}  // namespace

void CHttpLocalClient::ComposeRequest(const std::string& body) {
  m_request =
      ComposeHttpRequest(kListenerCredentials, m_host, body, body.find(kCancelMarker) != std::string::npos);
  Log("%s%s", kRequestLogPrefix, m_request.c_str());
}

bool CHttpLocalClient::Connect(int port) { return CTcpSocket::Connect(m_host, port, m_connectTimeoutMs); }

bool CHttpLocalClient::Exchange() {
  const int sent = SendBytes(m_request.data(), m_request.size());
  if (sent == 0 || sent == kErrorValue) {
    return false;
  }
  char* const chunk = ReceiveScratch();
  return FinishExchange(
      [&](int remainingMs) {
        const int got = ReceiveBytes(chunk, kReceiveScratchBytes, remainingMs);
        if (got < 0) {
          SetLastErrorText(FormatNetText(kReadingDataErrorText, LastSocketError()));
          return ReceiveStep::kFailed;
        }
        if (got == 0) {
          return IsAlive() ? ReceiveStep::kDropped : ReceiveStep::kPeerClosed;
        }
        m_rawReply.append(chunk, static_cast<std::size_t>(got));
        return ReceiveStep::kData;
      },
      kReplyLogPrefix);
}
