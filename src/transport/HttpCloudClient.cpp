/*
 * Runs one request to the cloud service over a TLS channel. The request carries the user's name
 * and password as Basic credentials and never the cancel header. Exchange sends it and hands
 * FinishExchange a receive step that maps each TLS receive result to a ReceiveStep.
 */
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

Outcome CHttpCloudClient::Connect() { return m_channel.Connect(m_host, m_port, m_connectTimeoutMs); }

Outcome CHttpCloudClient::Exchange() {
  // A failed send ends the exchange before any reply is read.
  if (Outcome sent = m_channel.Send(m_request.data(), m_request.size()); !sent) {
    return sent;
  }
  return FinishExchange(
      [&](int remainingMs, Failure& noted) {
        std::size_t count = 0;
        using Kind = CTlsChannel::ReceiveResult;
        CTlsChannel::Received received = m_channel.ReceiveAndDecrypt(count, m_rawReply, remainingMs);
        // Only a step without data records its failure, so the text kept is that of the last such
        // step.
        if (received.result != Kind::kData) {
          noted = std::move(received.failure);
        }
        switch (received.result) {
          case Kind::kData:
            return ReceiveStep::kData;
          case Kind::kTimeout:
            // The channel reads a close without the close notice as nothing received.
            return m_channel.IsAlive() ? ReceiveStep::kDropped : ReceiveStep::kPeerClosed;
          case Kind::kSessionEnded:
            // When bytes were decrypted together with the close notice, they end the reply as its
            // last data.
            return count > 0 ? ReceiveStep::kLastData : ReceiveStep::kSessionEnded;
          case Kind::kBroken:
          case Kind::kRenegotiateFailed:
          case Kind::kDecryptError:
            return ReceiveStep::kFailed;
        }
        // Reached only for a result value outside the listed cases.
        return ReceiveStep::kFailed;
      },
      logentry::kCloudReply);
}
