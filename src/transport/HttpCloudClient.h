#pragma once
// CHttpCloudClient: one POST /ProcessEMVTransaction to the cloud transaction service over TLS,
// with the operator's Basic credentials. One object serves one request: ComposeRequest,
// Connect, Exchange, then Payload() or the failure's text; the destructor ends the TLS session
// and closes the connection.

#include <string>

#include "transport/HttpClient.h"
#include "transport/TlsChannel.h"

class CHttpCloudClient : public CHttpClient<CTlsChannel> {
 public:
  static constexpr int kDefaultPort = 443;

  // credentials: CSspiLibrary::Credentials(); host: the default cloud service host.
  CHttpCloudClient(ssl_ctx_st* credentials, std::string host);

  void SetPort(int port) { m_port = port; }
  void SetHandshakeTimeoutMs(int timeoutMs) { m_channel.SetHandshakeTimeoutMs(timeoutMs); }
  // Builds and logs the request; user name and password exactly as typed, either may be empty.
  void ComposeRequest(const std::string& body, const std::string& userName, const std::string& password);
  // TCP connect and TLS handshake with the host.
  Outcome Connect();
  // Sends the request in one record and reads the reply; success only for status 200 with a
  // payload.
  Outcome Exchange();
  // Ends the TLS session and closes the connection.
  Outcome Disconnect() { return m_channel.Disconnect(); }

 private:
  int m_port = kDefaultPort;
};
