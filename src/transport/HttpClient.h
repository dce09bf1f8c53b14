#pragma once
// CHttpClient: what the two transaction clients share over the channel they hold (plain TCP or
// TLS): the host, the request and reply members, the time-outs, the last error, and the end of
// an exchange (receive within the budget, log, parse, judge). Each client adds its request,
// connect and one receive step. The channel is not reachable from outside: the request goes
// out through Exchange only. The last error is the client's own: a failed channel call hands
// its code and text up, and the client's text for the failure replaces the text.

#include <functional>
#include <string>
#include <utility>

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
  int LastErrorCode() const { return m_lastErrorCode; }
  const std::string& LastErrorText() const { return m_lastErrorText; }
  // errno of the channel's last failed socket call.
  int LastSocketError() const { return m_channel.LastSocketError(); }

 protected:
  void SetLastErrorText(std::string text) { m_lastErrorText = std::move(text); }
  // Takes the channel's code and text after one of its calls failed.
  void TakeChannelError() {
    m_lastErrorCode = m_channel.LastErrorCode();
    m_lastErrorText = m_channel.LastErrorText();
  }

  // After the request went out: true only for status 200 with a payload.
  bool FinishExchange(const std::function<ReceiveStep(int remainingMs)>& step, const char* replyLogPrefix) {
    const ReceiveOutcome outcome = ReceiveReply(m_rawReply, m_replyBudgetMs, step);
    if (outcome.errorText != nullptr) {
      SetLastErrorText(outcome.errorText);
    }
    if (outcome.result < 1) {
      return false;
    }
    const ExchangeVerdict verdict = JudgeReply(m_rawReply, replyLogPrefix, m_reply);
    if (verdict.setErrorText) {
      SetLastErrorText(verdict.errorText);
    }
    return verdict.ok;
  }

  Channel m_channel;
  std::string m_host;
  std::string m_request;
  std::string m_rawReply;
  CHttpReply m_reply;
  int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
  int m_replyBudgetMs = kDefaultReplyBudgetMs;

 private:
  int m_lastErrorCode = CTcpSocket::kInitialErrorCode;
  std::string m_lastErrorText;
};
