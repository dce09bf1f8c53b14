// One EMV sale pressed over each transport that is not the payment control, against the
// simulated engine's listeners and its PIN pad on a pseudo-terminal.

#include <gtest/gtest.h>

#include "FlowFixture.h"
#include "sim/SimEngine.h"
#include "sim/SimHttpServer.h"
#include "sim/SimPad.h"
#include "support/TestPki.h"

namespace {

// Pulls a named element's text out of a reply, to compare the shown reply with the console's
// fields and files.
std::string Tag(const std::string& text, const std::string& name) { return ExtractTagText(text, name); }

}  // namespace

TEST_F(FlowTest, SaleOverTheLocalListener) {
  CSimEngine engine;
  CSimHttpServer server(engine);
  ASSERT_TRUE(server.Start()) << server.LastError();
  // The local listener's port comes from the configuration, so it must be set before Start.
  m_config.localListenerPort = server.Port();
  CConsole& console = Start();
  // Choosing the local IP radio button selects that transport before the press.
  console.OnControlClicked(ctl::kRadioLocalIp);
  console.State().SetText(ctl::kAmount, "2000");

  console.PressButton(ctl::kBtnEmvSale);
  ASSERT_EQ(op.reviewed.size(), 1u);
  // The request the operator reviewed names the local listener's secure device.
  EXPECT_NE(op.reviewed[0].find("<SecureDevice>LocalEMV1</SecureDevice>"), std::string::npos);
  EXPECT_EQ(Tag(LastReply(), "CmdStatus"), "Approved");
  EXPECT_EQ(console.State().Text(ctl::kAuthCode), Tag(LastReply(), "AuthCode"));
  // The sequence number in the engine's reply is the one the console saved to testseqNo.dat.
  EXPECT_EQ(SequenceFile(), Tag(LastReply(), "SequenceNo"));
}

TEST_F(FlowTest, SaleOverThePhoneListenerUsesTheTypedPort) {
  CSimEngine engine;
  CSimHttpServer server(engine);
  ASSERT_TRUE(server.Start()) << server.LastError();
  CConsole& console = Start();
  console.OnControlClicked(ctl::kRadioListener);
  // This transport takes the port typed in the form, not the configuration. It starts at 8080 and
  // is replaced by the server's real port.
  EXPECT_EQ(console.State().Text(ctl::kIpPort), "8080");
  console.State().SetText(ctl::kIpPort, std::to_string(server.Port()));
  console.State().SetText(ctl::kAmount, "300");

  console.PressButton(ctl::kBtnEmvSale);
  EXPECT_NE(op.reviewed.at(0).find("<SecureDevice>ANDROID_IOS_EMV1</SecureDevice>"), std::string::npos);
  EXPECT_EQ(Tag(LastReply(), "CmdStatus"), "Approved");
}

TEST_F(FlowTest, SaleOverThePadIsTakenOverByTheAtInterface) {
  CSimEngine engine;
  CSimPad pad(engine);
  std::string link = (m_dir / "pad").string();
  ASSERT_TRUE(pad.Start(link)) << pad.LastError();
  // COM number 7 is mapped to the pad's pseudo-terminal link. Typing 7 in the com port field below
  // makes the AT interface open the pad.
  m_config.comPorts[7] = link;
  CConsole& console = Start();
  // Removes the file start-up wrote, so its absence after the press shows this path wrote none.
  std::filesystem::remove(m_dir / "testseqNo.dat");
  console.OnControlClicked(ctl::kRadioAtInterface);
  console.State().SetText(ctl::kComPort, "7");
  console.State().SetText(ctl::kAmount, "1500");

  console.PressButton(ctl::kBtnEmvSale);
  // The pad answered the AT line: its fields are in the console, and the TStream road
  // (trace entry, sequence number file) was never taken.
  ASSERT_EQ(op.reviewed.size(), 1u);
  // On this transport the request the operator reviews is an AT line, not a TStream document.
  EXPECT_EQ(op.reviewed[0].rfind("AT", 0), 0u) << op.reviewed[0];
  EXPECT_FALSE(console.State().Text(ctl::kAuthCode).empty());
  EXPECT_FALSE(console.State().Text(ctl::kRecordNumber).empty());
  EXPECT_FALSE(SequenceFileExists());
  std::string log = DailyLog();
  EXPECT_EQ(log.find("TRACE DATA:"), std::string::npos);
  EXPECT_NE(log.find("ATquest->"), std::string::npos);
  EXPECT_NE(log.find("ATresponse->"), std::string::npos);
}

TEST_F(FlowTest, SaleOverTheCloudServiceOnAVerifiedTlsChannel) {
  // A fresh CA signs a server certificate for localhost, and the console is given that CA's file.
  // The console's TLS channel can then check the server's chain against it.
  const TestIdentity ca = MakeTestCa("Flow CA");
  const TestIdentity identity = MakeServerIdentity(ca, "localhost", "DNS:localhost");
  WritePem(ca, m_dir / "ca.pem");
  WritePem(identity, m_dir / "server.pem");
  WriteKeyPem(identity, m_dir / "server.key");
  CSimEngine engine;
  SimHttpOptions options;
  options.user = "merchant";
  // The server requires these credentials, and the same ones are typed into the console's user and
  // password fields below.
  options.password = "secret";
  options.certificateFile = (m_dir / "server.pem").string();
  options.keyFile = (m_dir / "server.key").string();
  CSimHttpServer server(engine, options);
  ASSERT_TRUE(server.Start()) << server.LastError();
  m_config.cloudHost = "localhost";
  m_config.cloudPort = server.Port();
  // Only the CA certificate is given to the console; the server alone holds the key.
  m_config.tlsCaFile = (m_dir / "ca.pem").string();

  CConsole& console = Start();
  console.OnControlClicked(ctl::kRadioCloud);
  console.State().SetText(ctl::kUserName, "merchant");
  console.State().SetText(ctl::kPassword, "secret");
  console.State().SetText(ctl::kAmount, "4200");

  console.PressButton(ctl::kBtnEmvSale);
  // On the cloud transport the request names the cloud secure device.
  EXPECT_NE(op.reviewed.at(0).find("<SecureDevice>CloudEMV1</SecureDevice>"), std::string::npos);
  EXPECT_EQ(Tag(LastReply(), "CmdStatus"), "Approved");
  // The approval code shown in the console's field is the one in the engine's reply.
  EXPECT_EQ(console.State().Text(ctl::kAuthCode), Tag(LastReply(), "AuthCode"));
}
