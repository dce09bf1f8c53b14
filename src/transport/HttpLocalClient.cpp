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

bool CHttpLocalClient::Connect(int port) {
  if (!m_channel.Connect(m_host, port, m_connectTimeoutMs)) {
    TakeChannelError();
    return false;
  }
  return true;
}

bool CHttpLocalClient::Exchange() {
  const int sent = m_channel.SendBytes(m_request.data(), m_request.size());
  if (sent == CTcpSocket::kErrorValue) {
    TakeChannelError();
  }
  if (sent == 0 || sent == CTcpSocket::kErrorValue) {
    return false;
  }
  char* const chunk = CTcpSocket::ReceiveScratch();
  return FinishExchange(
      [&](int remainingMs) {
        const int got = m_channel.ReceiveBytes(chunk, CTcpSocket::kReceiveScratchBytes, remainingMs);
        if (got < 0) {
          SetLastErrorText(FormatNetText(CTcpSocket::kReadingDataErrorText, LastSocketError()));
          return ReceiveStep::kFailed;
        }
        if (got == 0) {
          return m_channel.IsAlive() ? ReceiveStep::kDropped : ReceiveStep::kPeerClosed;
        }
        m_rawReply.append(chunk, static_cast<std::size_t>(got));
        return ReceiveStep::kData;
      },
      logentry::kLocalReply);
}
