// The dispatch end to end: the console's secure-device word picks the transport, the request
// reaches a loopback listener, and failures reach the operator and the reply.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "LoopbackServer.h"
#include "console/Console.h"
#include "devices/SecureDevice.h"
#include "response/XmlDocument.h"
#include "state/ControlIds.h"
#include "support/Succeeded.h"
#include "support/TestConsole.h"
#include "support/TestPki.h"
#include "support/UnresolvableHost.h"
#include "transport/PaymentControl.h"
#include "transport/PluginAbi.h"

namespace {

const std::string kReplyBody = "<RStream><CmdStatus>Approved</CmdStatus></RStream>";

std::string Sale(const std::string& device) {
  return "<TStream>\r\n\t<Transaction>\r\n\t\t<TranCode>EMVSale</TranCode>\r\n\t\t<SecureDevice>" + device +
         "</SecureDevice>\r\n\t\t<Memo>" + device + " lane</Memo>\r\n\t</Transaction>\r\n</TStream>\r\n";
}

std::string BodyOf(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

LoopbackServer::Handler Answer(const std::string& reply) {
  return [reply](ServerConnection& c) {
    c.ReadRequest();
    c.Send(reply);
  };
}

// A console with its own configuration (ports of the test's listeners).
struct Dispatch {
  explicit Dispatch(const OstravelpinConfig& config) : console(op, config, dir.path) {
    console.SetNetworkTimeouts(2000, 5000);
  }
  TestConsoleDir dir;
  ScriptedOperator op;
  CConsole console;
};

TEST(SendRequest, LocalListenerGetsTheRequestWithEveryDeviceWordReplaced) {
  LoopbackServer server(Answer(HttpReplyText("HTTP/1.0 200 OK", kReplyBody)));
  OstravelpinConfig config = TestConsoleConfig();
  config.localListenerPort = server.Port();
  Dispatch d(config);
  d.console.RunRadioHandler(ctl::kRadioLocalIp);
  d.console.State().SetText(ctl::kIpHostName, "127.0.0.1");
  d.console.State().SetText(ctl::kSecDevOverride, "LocalEMV2");

  EXPECT_EQ(ValueOf(d.console.SendRequest(Sale("LocalEMV1"), true)), kReplyBody);
  ASSERT_EQ(d.op.messages, std::vector<std::string>{"Secure Device LocalEMV1 Being Replaced With LocalEMV2"});
  EXPECT_EQ(BodyOf(server.Received()), Sale("LocalEMV2"));
  EXPECT_NE(server.Received().find("Authorization: Basic bGFuZXM6dGVybWluYWw=\r\n"), std::string::npos);
  EXPECT_TRUE(d.op.waitCancelVisibility.empty());  // only the payment control shows Cancel
}

TEST(SendRequest, PhoneListenerUsesTheTypedPortAndSendsTheRequestUnchanged) {
  LoopbackServer server(Answer(HttpReplyText("HTTP/1.0 200 OK", kReplyBody)));
  Dispatch d(TestConsoleConfig());
  d.console.RunRadioHandler(ctl::kRadioListener);
  d.console.State().SetText(ctl::kIpHostName, "localhost");
  d.console.State().SetText(ctl::kIpPort, std::to_string(server.Port()));

  EXPECT_EQ(ValueOf(d.console.SendRequest(Sale("ANDROID_IOS_EMV1"), false)), kReplyBody);
  EXPECT_TRUE(d.op.messages.empty());
  EXPECT_EQ(BodyOf(server.Received()), Sale("ANDROID_IOS_EMV1"));
}

TEST(SendRequest, PhoneListenerRefusesAPortOutsideOneTo65535BeforeConnecting) {
  LoopbackServer server(Answer(HttpReplyText("HTTP/1.0 200 OK", kReplyBody)));
  Dispatch d(TestConsoleConfig());
  d.console.RunRadioHandler(ctl::kRadioListener);
  d.console.State().SetText(ctl::kIpHostName, "127.0.0.1");
  // The first would wrap to the listener's own port if it were cut to 16 bits.
  for (const std::string& port : {std::to_string(server.Port() + 65536), std::string("0"), std::string(""),
                                  std::string("80a"), std::string("-80"), std::string(" 80"),
                                  std::string("99999999999999999999")}) {
    d.op.messages.clear();
    d.console.State().SetText(ctl::kIpPort, port);
    EXPECT_EQ(ValueOf(d.console.SendRequest(Sale("ANDROID_IOS_EMV1"), false)), "") << port;
    EXPECT_EQ(d.op.messages,
              std::vector<std::string>{"IpPort must be a port number from 1 to 65535, not \"" + port + "\""});
  }
  EXPECT_EQ(server.Accepted(), 0);
}

TEST(SendRequest, FailuresAreShownAndAFailedConnectionBecomesTheReply) {
  const std::string notFound = HttpReplyText("HTTP/1.0 404 Not Found", "");
  LoopbackServer server(Answer(notFound));
  OstravelpinConfig config = TestConsoleConfig();
  config.localListenerPort = server.Port();
  Dispatch d(config);
  d.console.RunRadioHandler(ctl::kRadioLocalIp);

  d.console.State().SetText(ctl::kIpHostName, "127.0.0.1");
  EXPECT_EQ(ValueOf(d.console.SendRequest(Sale("LocalEMV1"), false)), "");
  ASSERT_EQ(d.op.messages.size(), 1u);
  EXPECT_EQ(d.op.messages[0], "Not 200 Response:" + notFound);

  d.console.State().SetText(ctl::kIpHostName, kUnresolvableHost);
  const std::string reply = ValueOf(d.console.SendRequest(Sale("LocalEMV1"), false));
  EXPECT_EQ(reply.rfind("DNS Lookup of '" + kUnresolvableHost + "' Failed with Error ", 0), 0u) << reply;
  ASSERT_EQ(d.op.messages.size(), 2u);
  EXPECT_EQ(d.op.messages[1], reply);
}

class CloudDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    m_caFile = std::filesystem::temp_directory_path() /
               ("ostravelpin-dispatch-ca-" + std::to_string(getpid()) + ".pem");
    std::filesystem::remove(m_caFile);
  }
  void TearDown() override { std::filesystem::remove(m_caFile); }

  OstravelpinConfig CloudConfig(const LoopbackServer& server) const {
    OstravelpinConfig config = TestConsoleConfig();
    config.cloudHost = "localhost";
    config.cloudPort = server.Port();
    config.tlsCaFile = m_caFile.string();
    return config;
  }

  TestIdentity m_ca = MakeTestCa("Dispatch Test CA");
  TestIdentity m_identity = MakeServerIdentity(m_ca, "localhost", "DNS:localhost");
  SslCtxPtr m_context = MakeServerContext(m_identity);
  std::filesystem::path m_caFile;
};

TEST_F(CloudDispatch, SendsWithTheOperatorsCredentialsToTheConfiguredPort) {
  LoopbackServer server(Answer(HttpReplyText("HTTP/1.1 200 OK", kReplyBody)), m_context.get());
  WritePem(m_ca, m_caFile);
  Dispatch d(CloudConfig(server));
  d.console.RunRadioHandler(ctl::kRadioCloud);
  d.console.State().SetText(ctl::kUserName, "merchant");
  d.console.State().SetText(ctl::kPassword, "pw");
  d.console.State().SetText(ctl::kSecDevOverride, "CloudEMV2");

  EXPECT_EQ(ValueOf(d.console.SendRequest(Sale("CloudEMV1"), true)), kReplyBody);
  EXPECT_EQ(d.op.messages, std::vector<std::string>{"Secure Device CloudEMV1 Being Replaced With CloudEMV2"});
  EXPECT_NE(server.Received().find("Authorization: Basic bWVyY2hhbnQ6cHc=\r\nHost: localhost\r\n"),
            std::string::npos);
  EXPECT_EQ(BodyOf(server.Received()), Sale("CloudEMV2"));
}

TEST_F(CloudDispatch, AFailedLoadIsShownAndTriedAgainOnTheNextSend) {
  LoopbackServer server(Answer(HttpReplyText("HTTP/1.1 200 OK", kReplyBody)), m_context.get());
  Dispatch d(CloudConfig(server));  // the CA file is not written yet: the load fails
  d.console.RunRadioHandler(ctl::kRadioCloud);

  EXPECT_EQ(ValueOf(d.console.SendRequest(Sale("CloudEMV1"), false)), "");
  EXPECT_EQ(d.op.messages, std::vector<std::string>{"Failed to Load SSPI!"});
  EXPECT_EQ(server.Accepted(), 0);

  WritePem(m_ca, m_caFile);
  EXPECT_EQ(ValueOf(d.console.SendRequest(Sale("CloudEMV1"), false)), kReplyBody);
  EXPECT_EQ(d.op.messages.size(), 1u);
}

TEST_F(CloudDispatch, ADeviceIdentifierContainingTheCloudWordTakesTheCloudPath) {
  LoopbackServer server(Answer(HttpReplyText("HTTP/1.1 200 OK", kReplyBody)), m_context.get());
  WritePem(m_ca, m_caFile);
  Dispatch d(CloudConfig(server));
  d.console.RunRadioHandler(ctl::kRadioPaymentControl);
  d.console.State().EditValues([](ConsoleValues& v) {
    v.cloudHost = "localhost";
    v.selectedDevice = SecureDeviceEntry{ProcessorNames().front(), MakerNames().front(), "MyCloudEMV1Pad"};
  });

  EXPECT_EQ(ValueOf(d.console.SendRequest(Sale("MyCloudEMV1Pad"), true)), kReplyBody);
  EXPECT_EQ(server.Accepted(), 1);
  EXPECT_TRUE(d.op.waitCancelVisibility.empty());
}

TEST(SendRequest, PaymentControlCallShowsCancelForItsLengthEvenWhenItFails) {
  Dispatch d(TestConsoleConfig());  // no control was created
  d.console.RunRadioHandler(ctl::kRadioPaymentControl);
  const Result<std::string> reply = d.console.SendRequest(Sale("Invalid"), true);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.failure().code, OPC_E_POINTER);
  EXPECT_EQ(reply.failure().text, ComErrorText(OPC_E_POINTER));
  EXPECT_EQ(d.op.waitCancelVisibility, (std::vector<bool>{true, false}));
}

TEST(SendRequest, PadResetOnAPortThatCannotOpenSendsNothing) {
  const TestConsoleDir scratch;
  OstravelpinConfig config = TestConsoleConfig();
  config.comPorts[7] = (scratch.path / "no-such-tty").string();
  Dispatch d(config);  // no control: a call to it would fail
  d.console.RunRadioHandler(ctl::kRadioAtInterface);
  d.console.State().SetText(ctl::kComPort, "7");
  d.console.State().SetChecked(ctl::kForcePadReset, true);

  EXPECT_EQ(ValueOf(d.console.SendRequest(Sale("VantEMV1"), true)), "");
  EXPECT_EQ(d.op.messages, std::vector<std::string>{"Failed on Com Port Access."});
  EXPECT_TRUE(d.op.waitCancelVisibility.empty());
}

TEST(SendCheckoutRequest, PhoneListenerCheckoutGoesToThePaymentControl) {
  LoopbackServer server(Answer(HttpReplyText("HTTP/1.0 200 OK", kReplyBody)));
  OstravelpinConfig config = TestConsoleConfig();
  config.localListenerPort = server.Port();
  Dispatch d(config);
  d.console.State().SetText(ctl::kIpHostName, "127.0.0.1");

  d.console.RunRadioHandler(ctl::kRadioLocalIp);
  EXPECT_EQ(ValueOf(d.console.SendCheckoutRequest(Sale("LocalEMV1"))), kReplyBody);

  d.console.RunRadioHandler(ctl::kRadioListener);
  d.console.State().SetText(ctl::kIpPort, std::to_string(server.Port()));
  const Result<std::string> checkout = d.console.SendCheckoutRequest(Sale("ANDROID_IOS_EMV1"));
  ASSERT_FALSE(checkout);
  EXPECT_EQ(checkout.failure().code, OPC_E_POINTER);
  EXPECT_EQ(server.Accepted(), 1);
  EXPECT_TRUE(d.op.waitCancelVisibility.empty());
}

}  // namespace
