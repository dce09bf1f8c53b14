#include "transport/HttpLocalClient.h"

#include <vector>

#include "log/DailyLog.h"

namespace {

constexpr const char* kListenerCredentials = "lanes:terminal";
constexpr const char* kCancelMarker = "TranCode>TransactionCancel";
constexpr const char* kRequestLogPrefix = "Local Listener: ";
constexpr const char* kReplyLogPrefix = "Response From Local Listener: ";
constexpr const char* kReadErrorText = "Socket Error %d reading data from server";
constexpr std::size_t kReadChunkBytes = 65536;

}  // namespace

void CHttpLocalClient::ComposeRequest(const std::string& body) {
  m_request = ComposeHttpRequest(kListenerCredentials, m_host, body, body.find(kCancelMarker) != std::string::npos);
  Log("%s%s", kRequestLogPrefix, m_request.c_str());
}

bool CHttpLocalClient::Connect(int port) { return CTcpSocket::Connect(m_host, port, m_connectTimeoutMs); }

int CHttpLocalClient::ReceiveRawReply() {
  std::vector<char> chunk(kReadChunkBytes);
  const ReceiveOutcome outcome = ReceiveReply(m_rawReply, m_replyBudgetMs, [&](int remainingMs) {
    const int got = ReceiveBytes(chunk.data(), chunk.size(), remainingMs);
    if (got < 0) {
      SetLastErrorText(FormatNetText(kReadErrorText, LastSocketError()));
      return ReceiveStep::kFailed;
    }
    if (got == 0) {
      return ReceiveStep::kDropped;
    }
    m_rawReply.append(chunk.data(), static_cast<std::size_t>(got));
    return ReceiveStep::kData;
  });
  if (outcome.errorText != nullptr) {
    SetLastErrorText(outcome.errorText);
  }
  return outcome.result;
}

bool CHttpLocalClient::Exchange() {
  const int sent = SendBytes(m_request.data(), m_request.size());
  if (sent == 0 || sent == kErrorValue) {
    return false;
  }
  if (ReceiveRawReply() < 1) {
    return false;
  }
  const ExchangeVerdict verdict = JudgeReply(m_rawReply, kReplyLogPrefix, m_reply);
  if (verdict.setErrorText) {
    SetLastErrorText(verdict.errorText);
  }
  return verdict.ok;
}
