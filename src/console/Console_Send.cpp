// The dispatch: carries one reviewed request to the payment engine over the transport that the
// secure-device element names, and returns the reply text.

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "devices/SecureDevice.h"
#include "log/DailyLog.h"
#include "request/TStreamBuilder.h"
#include "state/ControlIds.h"
#include "state/TranCodes.h"
#include "transport/HttpCloudClient.h"
#include "transport/HttpLocalClient.h"
#include "transport/PaymentControl.h"
#include "transport/SspiLibrary.h"

namespace {

constexpr const char* kSspiLoadFailed = "Failed to Load SSPI!";
constexpr const char* kReplacementNoticeStart = "Secure Device ";
constexpr const char* kReplacementNoticeEnd = " Being Replaced With ";
constexpr const char* kPadResetTranCode = "EMVPadReset";
constexpr const char* kBadIpPortStart = "IpPort must be a port number from 1 to 65535, not \"";
constexpr const char* kBadIpPortEnd = "\"";
constexpr int kMaxPort = 65535;
constexpr const char* kExchangeFailedLog = "Exchange Failed: ";

using HttpPath = CConsole::HttpPath;

bool Contains(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

HttpPath PathOf(const std::string& secureDevice, bool listenerIsHttp) {
  if (Contains(secureDevice, kCloudDeviceWord)) {
    return HttpPath::kCloud;
  }
  if (Contains(secureDevice, kLocalDeviceWord)) {
    return HttpPath::kLocal;
  }
  if (listenerIsHttp && Contains(secureDevice, kListenerDeviceWord)) {
    return HttpPath::kListener;
  }
  return HttpPath::kNone;
}

// The typed port: digits only, 1 to 65535 (a larger number must never wrap to another port).
std::optional<int> TypedPort(std::string_view text) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || text.front() < '0' || text.front() > '9' || error != std::errc() ||
      end != text.data() + text.size() || port < 1 || port > kMaxPort)
    return std::nullopt;
  return port;
}

std::string_view DeviceWordOf(HttpPath path) {
  switch (path) {
    case HttpPath::kCloud:
      return kCloudDeviceWord;
    case HttpPath::kLocal:
      return kLocalDeviceWord;
    default:
      return kListenerDeviceWord;
  }
}

// Every occurrence, left to right; a replacement that contains the word is not searched again.
void ReplaceEvery(std::string& text, std::string_view word, const std::string& replacement) {
  for (std::size_t at = text.find(word); at != std::string::npos;
       at = text.find(word, at + replacement.size())) {
    text.replace(at, word.size(), replacement);
  }
}

// The wait window's Cancel is shown for exactly the length of the control's call, also when
// the call ends in an automation error.
class WaitCancelShown {
 public:
  WaitCancelShown(COperator& op, bool active) : m_operator(op), m_active(active) {
    if (m_active) {
      m_operator.SetWaitCancelVisible(true);
    }
  }
  ~WaitCancelShown() {
    if (m_active) {
      m_operator.SetWaitCancelVisible(false);
    }
  }
  WaitCancelShown(const WaitCancelShown&) = delete;
  WaitCancelShown& operator=(const WaitCancelShown&) = delete;

 private:
  COperator& m_operator;
  bool m_active;
};

constexpr const char* kCertificateRejectedStart = "Server Certificate Rejected - ";

// The system's reason for a failed connect: the socket's errno, or the TLS verdict.
std::string ConnectFailureCause(const Failure& failure, const std::string& peer) {
  const std::string& text = failure.text;
  if (text.rfind(kCertificateRejectedStart, 0) == 0)
    return "server certificate rejected: " + text.substr(std::strlen(kCertificateRejectedStart));
  const int error = failure.systemError;
  if (error == ECONNREFUSED) return "connection refused by " + peer;
  if (error == ETIMEDOUT) return "no connection to " + peer + " in time";
  if (error != 0) return "cannot connect to " + peer + ": " + std::strerror(error);
  return text + " (" + peer + ")";
}

// The system's reason for a failed exchange: the HTTP status line, or the socket's errno.
template <typename Client>
std::string ExchangeFailureCause(const Client& client, const Failure& failure, const std::string& peer) {
  CHttpReply reply;
  if (ParseRawReply(client.RawReply(), reply) && reply.statusCode != 200) {
    const std::string& raw = client.RawReply();
    const std::size_t start = raw.find(' ');
    const std::size_t end = raw.find_first_of("\r\n");
    const std::string status = start < end ? raw.substr(start + 1, end - start - 1) : std::to_string(reply.statusCode);
    return "HTTP " + status + " from " + peer;
  }
  const int error = failure.systemError;
  if (error != 0) return failure.text + " (" + peer + ": " + std::strerror(error) + ")";
  return failure.text + " (" + peer + ")";
}

// One HTTP exchange over the client of the path; shows each failure and returns the reply text.
// A failed connection's text becomes the reply, which the flow logs; a failed exchange is
// logged here, since its reply is empty. cause receives the system's reason for a failure.
template <typename Client, typename ConnectFn>
std::string RunHttpExchange(COperator& op, Client& client, const std::string& peer, std::string& cause,
                            ConnectFn connect) {
  if (const Outcome connected = connect(); !connected) {
    cause = ConnectFailureCause(connected.failure(), peer);
    op.ShowMessage(connected.failure().text);
    return connected.failure().text;
  }
  if (const Outcome exchanged = client.Exchange(); !exchanged) {
    const Failure& failure = exchanged.failure();
    cause = ExchangeFailureCause(client, failure, peer);
    static_cast<void>(client.Disconnect());  // the exchange has failed: a lost close notice adds nothing
    Log("%s%s", kExchangeFailedLog, failure.text.c_str());
    op.ShowMessage(failure.text);
  }
  return client.Payload();
}

}  // namespace

CPaymentControl& CConsole::ControlOrEmpty() {
  static CPaymentControl empty;
  return m_paymentControl ? *m_paymentControl : empty;
}

Result<std::string> CConsole::SendRequest(const std::string& request, bool withWaitWindow) {
  m_lastSendFailureCause.clear();
  const std::string secureDevice = SecureDeviceValue(m_state);
  const HttpPath path = PathOf(secureDevice, true);
  if (path != HttpPath::kNone) {
    return SendOverHttp(path, request);
  }

  CPaymentControl& control = ControlOrEmpty();
  if (m_state.IsChecked(ctl::kForcePadReset)) {
    if (!Contains(secureDevice, kAtDeviceWord)) {
      TranRequestArgs padReset;
      padReset.tranCode = kPadResetTranCode;
      padReset.rootName = RootForTranCode(kPadResetTranCode);
      const Result<std::string> reset = control.SendTransaction(GatherAndBuildTStream(Access(), padReset));
      if (!reset) return reset;  // the transaction is not sent after a failed reset
    } else if (!SendSerialPadReset()) {
      return std::string();
    }
  }
  const WaitCancelShown cancelShown(m_operator, withWaitWindow);
  return control.SendTransaction(request);
}

Result<std::string> CConsole::SendCheckoutRequest(const std::string& request) {
  m_lastSendFailureCause.clear();
  const HttpPath path = PathOf(SecureDeviceValue(m_state), false);
  if (path != HttpPath::kNone) {
    return SendOverHttp(path, request);
  }
  return ControlOrEmpty().SendCheckout(request);
}

std::string CConsole::SendOverHttp(HttpPath path, const std::string& original) {
  std::optional<int> listenerPort;
  if (path == HttpPath::kListener) {
    listenerPort = TypedPort(m_state.Text(ctl::kIpPort));
    if (!listenerPort) {
      const std::string message = kBadIpPortStart + m_state.Text(ctl::kIpPort) + kBadIpPortEnd;
      Log("%s", message.c_str());
      m_operator.ShowMessage(message);
      return {};
    }
  }
  if (path == HttpPath::kCloud && !m_sspiLoadedBySend) {
    // Loaded afresh from the configuration; these credentials replace those of start-up.
    // A failed load is tried again on the next cloud send.
    auto library = std::make_unique<CSspiLibrary>(m_config.tlsVerify, m_config.tlsCaFile);
    if (const Outcome loaded = library->Load(); !loaded) {
      Log("%s %s", kSspiLoadFailed, loaded.failure().text.c_str());
      m_operator.ShowMessage(kSspiLoadFailed);
      return {};
    }
    m_sspi = std::move(library);
    m_sspiLoadedBySend = true;
  }

  std::string request = original;
  const std::string& override = m_state.Text(ctl::kSecDevOverride);
  if (!override.empty()) {
    const std::string_view word = DeviceWordOf(path);
    m_operator.ShowMessage(kReplacementNoticeStart + std::string(word) + kReplacementNoticeEnd + override);
    ReplaceEvery(request, word, override);
  }

  if (path == HttpPath::kCloud) {
    CHttpCloudClient client(m_sspi->Credentials(), m_config.cloudHost);
    if (!m_state.Values().cloudHost.empty()) {
      client.SetHost(m_state.Values().cloudHost);
    }
    client.SetPort(m_config.cloudPort);
    const std::string peer =
        (m_state.Values().cloudHost.empty() ? m_config.cloudHost : m_state.Values().cloudHost) + ":" +
        std::to_string(m_config.cloudPort);
    client.SetConnectTimeoutMs(m_connectTimeoutMs);
    client.SetHandshakeTimeoutMs(m_connectTimeoutMs);
    client.SetReplyBudgetMs(m_replyBudgetMs);
    client.ComposeRequest(request, m_state.Text(ctl::kUserName), m_state.Text(ctl::kPassword));
    return RunHttpExchange(m_operator, client, peer, m_lastSendFailureCause, [&] { return client.Connect(); });
  }

  CHttpLocalClient client;
  client.SetHost(m_state.Text(ctl::kIpHostName));
  client.SetConnectTimeoutMs(m_connectTimeoutMs);
  client.SetReplyBudgetMs(m_replyBudgetMs);
  client.ComposeRequest(request);
  const int port = path == HttpPath::kLocal ? m_config.localListenerPort : *listenerPort;
  const std::string peer = m_state.Text(ctl::kIpHostName) + ":" + std::to_string(port);
  return RunHttpExchange(m_operator, client, peer, m_lastSendFailureCause,
                         [&] { return client.Connect(port); });
}
