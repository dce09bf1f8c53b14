#pragma once
// CHttpClient: what the two transaction clients share over the channel they hold (plain TCP or
// TLS): the host, the request and reply members, the time-outs, and the end of an exchange
// (receive within the budget, log, parse, judge). Each client adds its request, connect and one
// receive step. The channel is not reachable from outside: the request goes out through
// Exchange only. A failed channel call hands its Failure up, and the client's text for the
// failure replaces the text.

#include <functional>
#include <string>
#include <utility>

#include "state/Outcome.h"
#include "transport/HttpReply.h"
#include "transport/TcpSocket.h"

template <typename Channel>
class CHttpClient {
 public:
  template <typename... ChannelArgs>
  explicit CHttpClient(ChannelArgs&&... channelArgs) : m_channel(std::forward<ChannelArgs>(channelArgs)...) {}
  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;

  void SetHost(std::string host) { m_host = std::move(host); }
  const std::string& Host() const { return m_host; }
  const std::string& Request() const { return m_request; }
  const std::string& RawReply() const { return m_rawReply; }
  const std::string& Payload() const { return m_reply.payload; }
  const CHttpReply& Reply() const { return m_reply; }

  void SetConnectTimeoutMs(int timeoutMs) { m_connectTimeoutMs = timeoutMs; }
  void SetReplyBudgetMs(int budgetMs) { m_replyBudgetMs = budgetMs; }

  bool IsOpen() const { return m_channel.IsOpen(); }

 protected:
  // One receive step: appends what came to m_rawReply; a step that ends short of data notes
  // in noted the failure the channel gave for it.
  using Step = std::function<ReceiveStep(int remainingMs, Failure& noted)>;

  // After the request went out: success only for status 200 with a payload. A failure carries
  // the text of the loop or the verdict when they have one, else what the last step noted (no
  // text at all when nothing was noted).
  Outcome FinishExchange(const Step& step, const char* replyLogPrefix) {
    Failure noted{CTcpSocket::kUncodedFailure, {}};
    const ReceiveOutcome outcome =
        ReceiveReply(m_rawReply, m_replyBudgetMs, [&](int remainingMs) { return step(remainingMs, noted); });
    if (outcome.errorText != nullptr) {
      noted.text = outcome.errorText;
    }
    if (outcome.result < 1) {
      return noted;
    }
    const ExchangeVerdict verdict = JudgeReply(m_rawReply, replyLogPrefix, m_reply);
    if (verdict.setErrorText) {
      noted.text = verdict.errorText;
    }
    if (!verdict.ok) {
      return noted;
    }
    return {};
  }

  Channel m_channel;
  std::string m_host;
  std::string m_request;
  std::string m_rawReply;
  CHttpReply m_reply;
  int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
  int m_replyBudgetMs = kDefaultReplyBudgetMs;
};
