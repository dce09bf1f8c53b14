#pragma once
// CHttpCloudClient: one POST /ProcessEMVTransaction to the cloud transaction service over TLS,
// with the operator's Basic credentials. One object serves one request: ComposeRequest,
// Connect, Exchange, then Payload() or LastErrorText(); the destructor ends the TLS session
// and closes the connection.

#include <string>

#include "transport/HttpReply.h"
#include "transport/TlsChannel.h"

class CHttpCloudClient : public CTlsChannel {
 public:
  static constexpr int kDefaultPort = 443;

  // credentials: CSspiLibrary::Credentials(); host: the default cloud service host.
  CHttpCloudClient(ssl_ctx_st* credentials, std::string host);

  void SetHost(std::string host) { m_host = std::move(host); }
  const std::string& Host() const { return m_host; }
  void SetPort(int port) { m_port = port; }
  // Builds and logs the request; user name and password exactly as typed, either may be empty.
  void ComposeRequest(const std::string& body, const std::string& userName, const std::string& password);
  // TCP connect and TLS handshake with the host.
  bool Connect();
  // Sends the request in one record and reads the reply; true only for status 200 with a payload.
  bool Exchange();

  const std::string& Request() const { return m_request; }
  const std::string& RawReply() const { return m_rawReply; }
  const std::string& Payload() const { return m_reply.payload; }
  const CHttpReply& Reply() const { return m_reply; }

  void SetConnectTimeoutMs(int timeoutMs) { m_connectTimeoutMs = timeoutMs; }
  void SetReplyBudgetMs(int budgetMs) { m_replyBudgetMs = budgetMs; }

 private:
  int ReceiveRawReply();

  std::string m_host;
  int m_port = kDefaultPort;
  std::string m_request;
  std::string m_rawReply;
  CHttpReply m_reply;
  int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
  int m_replyBudgetMs = kDefaultReplyBudgetMs;
};
