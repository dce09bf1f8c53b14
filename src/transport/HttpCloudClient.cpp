#include "transport/HttpCloudClient.h"

#include <utility>

#include "log/DailyLog.h"
#include "log/LogEntries.h"

CHttpCloudClient::CHttpCloudClient(ssl_ctx_st* credentials, std::string host)
    : CHttpClient<CTlsChannel>(credentials) {
  m_host = std::move(host);
}

void CHttpCloudClient::ComposeRequest(const std::string& body, const std::string& userName,
                                      const std::string& password) {
  m_request = ComposeHttpRequest(userName + ":" + password, m_host, body, false);
  Log("%s%s", logentry::kCloudRequest, m_request.c_str());
}

bool CHttpCloudClient::Connect() {
  if (!m_channel.Connect(m_host, m_port, m_connectTimeoutMs)) {
    TakeChannelError();
    return false;
  }
  return true;
}

bool CHttpCloudClient::Exchange() {
  if (!m_channel.Send(m_request.data(), m_request.size())) {
    TakeChannelError();
    return false;
  }
  return FinishExchange(
      [&](int remainingMs) {
        std::size_t count = 0;
        using Result = CTlsChannel::ReceiveResult;
        const Result result = m_channel.ReceiveAndDecrypt(count, m_rawReply, remainingMs);
        if (result != Result::kData) {
          TakeChannelError();
        }
        switch (result) {
          case Result::kData:
            return ReceiveStep::kData;
          case Result::kTimeout:
            // The channel reads a close without the close notice as nothing received.
            return m_channel.IsAlive() ? ReceiveStep::kDropped : ReceiveStep::kPeerClosed;
          case Result::kSessionEnded:
            return count > 0 ? ReceiveStep::kLastData : ReceiveStep::kSessionEnded;
          case Result::kBroken:
          case Result::kRenegotiateFailed:
          case Result::kDecryptError:
            return ReceiveStep::kFailed;
        }
        return ReceiveStep::kFailed;
      },
      logentry::kCloudReply);
}
