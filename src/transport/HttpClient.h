#pragma once
// CHttpClient: what the two transaction clients share over their channel (plain TCP or TLS):
// the host, the request and reply members, the time-outs, and the end of an exchange (receive
// within the budget, log, parse, judge). Each client adds its request, connect and one
// receive step.

#include <functional>
#include <string>
#include <utility>

#include "transport/HttpReply.h"

template <typename Channel>
class CHttpClient : public Channel {
 public:
  using Channel::Channel;

  void SetHost(std::string host) { m_host = std::move(host); }
  const std::string& Host() const { return m_host; }
  const std::string& Request() const { return m_request; }
  const std::string& RawReply() const { return m_rawReply; }
  const std::string& Payload() const { return m_reply.payload; }
  const CHttpReply& Reply() const { return m_reply; }

  void SetConnectTimeoutMs(int timeoutMs) { m_connectTimeoutMs = timeoutMs; }
  void SetReplyBudgetMs(int budgetMs) { m_replyBudgetMs = budgetMs; }

 protected:
  // After the request went out: true only for status 200 with a payload.
  bool FinishExchange(const std::function<ReceiveStep(int remainingMs)>& step, const char* replyLogPrefix) {
    const ReceiveOutcome outcome = ReceiveReply(m_rawReply, m_replyBudgetMs, step);
    if (outcome.errorText != nullptr) {
      this->SetLastErrorText(outcome.errorText);
    }
    if (outcome.result < 1) {
      return false;
    }
    const ExchangeVerdict verdict = JudgeReply(m_rawReply, replyLogPrefix, m_reply);
    if (verdict.setErrorText) {
      this->SetLastErrorText(verdict.errorText);
    }
    return verdict.ok;
  }

  std::string m_host;
  std::string m_request;
  std::string m_rawReply;
  CHttpReply m_reply;
  int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
  int m_replyBudgetMs = kDefaultReplyBudgetMs;
};
