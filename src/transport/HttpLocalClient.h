#pragma once
// CHttpLocalClient: one POST /ProcessEMVTransaction to a listener on the local network or on a
// phone or tablet, over plain TCP, with the listener's fixed credentials. One object serves one
// request: ComposeRequest, Connect, Exchange, then Payload() or LastErrorText(); the destructor
// closes the connection.

#include <string>

#include "transport/HttpReply.h"
#include "transport/TcpSocket.h"

class CHttpLocalClient : public CTcpSocket {
 public:
  CHttpLocalClient() = default;

  void SetHost(std::string host) { m_host = std::move(host); }
  const std::string& Host() const { return m_host; }
  // Builds and logs the request; adds the cancel header when the body cancels a transaction.
  void ComposeRequest(const std::string& body);
  bool Connect(int port);
  // Sends the request and reads the reply; true only for status 200 with a payload.
  bool Exchange();
  bool Disconnect() { return Close(); }

  const std::string& Request() const { return m_request; }
  const std::string& RawReply() const { return m_rawReply; }
  const std::string& Payload() const { return m_reply.payload; }
  const CHttpReply& Reply() const { return m_reply; }

  void SetConnectTimeoutMs(int timeoutMs) { m_connectTimeoutMs = timeoutMs; }
  void SetReplyBudgetMs(int budgetMs) { m_replyBudgetMs = budgetMs; }

 private:
  int ReceiveRawReply();

  std::string m_host;
  std::string m_request;
  std::string m_rawReply;
  CHttpReply m_reply;
  int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
  int m_replyBudgetMs = kDefaultReplyBudgetMs;
};
