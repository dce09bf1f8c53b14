// Every path of the dispatch against the simulated payment engine: its HTTP listener as the
// local and phone/tablet listeners, its TLS listener as the cloud service, and its payment
// control plugin loaded with dlopen.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "console/Console.h"
#include "request/TStreamBuilder.h"
#include "sim/SimEngine.h"
#include "sim/SimHttpServer.h"
#include "state/ControlIds.h"
#include "support/Succeeded.h"
#include "support/TestConsole.h"
#include "support/TestPki.h"
#include "transport/PaymentControl.h"

namespace {

constexpr const char* kApproved = "<CmdStatus>Approved</CmdStatus>";

class SimDispatch : public ::testing::Test {
 protected:
  SimDispatch() : m_console(m_op, Config(), m_dir.path) { m_console.SetNetworkTimeouts(2000, 10000); }

  OstravelpinConfig Config() {
    OstravelpinConfig config = TestConsoleConfig();
    config.cloudHost = "localhost";
    config.localListenerPort = StartPlain();
    config.cloudPort = StartTls();
    config.tlsCaFile = (m_dir.path / "ca.pem").string();
    return config;
  }

  uint16_t StartPlain() {
    m_plain = std::make_unique<CSimHttpServer>(m_engine);
    EXPECT_TRUE(m_plain->Start()) << m_plain->LastError();
    return m_plain->Port();
  }

  uint16_t StartTls() {
    const TestIdentity ca = MakeTestCa("Sim CA");
    const TestIdentity server = MakeServerIdentity(ca, "localhost", "DNS:localhost");
    WritePem(ca, m_dir.path / "ca.pem");
    WritePem(server, m_dir.path / "server.pem");
    WriteKeyPem(server, m_dir.path / "server.key");
    SimHttpOptions options;
    options.user = "merchant";
    options.password = "secret";
    options.certificateFile = (m_dir.path / "server.pem").string();
    options.keyFile = (m_dir.path / "server.key").string();
    m_tls = std::make_unique<CSimHttpServer>(m_engine, options);
    EXPECT_TRUE(m_tls->Start()) << m_tls->LastError();
    return m_tls->Port();
  }

  std::string Sale() {
    m_console.State().SetText(ctl::kMerchantId, "700000012345");
    m_console.State().SetText(ctl::kAmount, "100");
    TranRequestArgs args;
    args.tranCode = "EMVSale";
    return GatherAndBuildTStream(m_console.Access(), args);
  }

  TestConsoleDir m_dir;
  CSimEngine m_engine;
  std::unique_ptr<CSimHttpServer> m_plain;
  std::unique_ptr<CSimHttpServer> m_tls;
  ScriptedOperator m_op;
  CConsole m_console;
};

TEST_F(SimDispatch, LocalListener) {
  m_console.RunRadioHandler(ctl::kRadioLocalIp);
  m_console.State().SetText(ctl::kIpHostName, "127.0.0.1");
  const std::string reply = ValueOf(m_console.SendRequest(Sale(), true));
  EXPECT_NE(reply.find(kApproved), std::string::npos) << reply;
  EXPECT_TRUE(m_op.messages.empty());
}

TEST_F(SimDispatch, PhoneTabletListener) {
  m_console.RunRadioHandler(ctl::kRadioListener);
  m_console.State().SetText(ctl::kIpHostName, "localhost");
  m_console.State().SetText(ctl::kIpPort, std::to_string(m_plain->Port()));
  const std::string reply = ValueOf(m_console.SendRequest(Sale(), true));
  EXPECT_NE(reply.find(kApproved), std::string::npos) << reply;
}

TEST_F(SimDispatch, CloudServiceWithTheOperatorsCredentials) {
  m_console.RunRadioHandler(ctl::kRadioCloud);
  m_console.State().SetText(ctl::kUserName, "merchant");
  m_console.State().SetText(ctl::kPassword, "secret");
  std::string reply = ValueOf(m_console.SendRequest(Sale(), true));
  EXPECT_NE(reply.find(kApproved), std::string::npos) << reply;

  m_console.State().SetText(ctl::kPassword, "wrong");
  reply = ValueOf(m_console.SendRequest(Sale(), true));
  EXPECT_EQ(reply, "");
  ASSERT_EQ(m_op.messages.size(), 1u);
  EXPECT_EQ(m_op.messages[0].rfind("Not 200 Response:HTTP/1.0 401", 0), 0u) << m_op.messages[0];
}

TEST_F(SimDispatch, PaymentControlWithThePadResetFirst) {
  Result<std::unique_ptr<CPaymentControl>> control =
      CPaymentControl::Create(std::string(OSTRAVELPIN_BIN_DIR) + "/libostravelpin_sim_plugin.so", m_op);
  ASSERT_TRUE(Succeeded(control));
  m_console.SetPaymentControl(std::move(*control));
  m_console.RunRadioHandler(ctl::kRadioPaymentControl);
  m_console.State().SetChecked(ctl::kForcePadReset, true);
  m_console.State().EditValues([](ConsoleValues& v) {
    v.selectedDevice = SecureDeviceEntry{"a", "b", "EMV_LANE"};
  });
  const std::string reply = ValueOf(m_console.SendRequest(Sale(), true));
  EXPECT_NE(reply.find(kApproved), std::string::npos) << reply;
  EXPECT_EQ(m_op.waitCancelVisibility, (std::vector<bool>{true, false}));
}

}  // namespace
