#include "transport/HttpCloudClient.h"

#include <utility>

#include "log/DailyLog.h"

namespace {

constexpr const char* kRequestLogPrefix = "Cloud Listener: ";
constexpr const char* kReplyLogPrefix = "Response From Cloud: ";

}  // namespace

CHttpCloudClient::CHttpCloudClient(ssl_ctx_st* credentials, std::string host)
    : CHttpClient<CTlsChannel>(credentials) {
  m_host = std::move(host);
}

void CHttpCloudClient::ComposeRequest(const std::string& body, const std::string& userName,
                                      const std::string& password) {
  m_request = ComposeHttpRequest(userName + ":" + password, m_host, body, false);
  Log("%s%s", kRequestLogPrefix, m_request.c_str());
}

bool CHttpCloudClient::Connect() { return CTlsChannel::Connect(m_host, m_port, m_connectTimeoutMs); }

bool CHttpCloudClient::Exchange() {
  if (!Send(m_request.data(), m_request.size())) {
    return false;
  }
  return FinishExchange(
      [&](int remainingMs) {
        std::size_t count = 0;
        switch (ReceiveAndDecrypt(count, m_rawReply, remainingMs)) {
          case kReceiveData:
            return ReceiveStep::kData;
          case kReceiveTimeout:
            // The channel reads a close without the close notice as nothing received.
            return IsAlive() ? ReceiveStep::kDropped : ReceiveStep::kPeerClosed;
          case kReceiveSessionEnded:
            return count > 0 ? ReceiveStep::kLastData : ReceiveStep::kSessionEnded;
          default:
            return ReceiveStep::kFailed;
        }
      },
      kReplyLogPrefix);
}
