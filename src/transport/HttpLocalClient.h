#pragma once
// CHttpLocalClient: one POST /ProcessEMVTransaction to a listener on the local network or on a
// phone or tablet, over plain TCP, with the listener's fixed credentials. One object serves one
// request: ComposeRequest, Connect, Exchange, then Payload() or the failure's text; the
// destructor closes the connection.

#include <string>

#include "transport/HttpClient.h"
#include "transport/TcpSocket.h"

class CHttpLocalClient : public CHttpClient<CTcpSocket> {
 public:
  CHttpLocalClient() = default;

  // Builds and logs the request; adds the cancel header when the body cancels a transaction.
  void ComposeRequest(const std::string& body);
  Outcome Connect(int port);
  // Sends the request and reads the reply; success only for status 200 with a payload.
  Outcome Exchange();
  // Closes the connection; this cannot fail.
  Outcome Disconnect() {
    m_channel.Close();
    return {};
  }
};
