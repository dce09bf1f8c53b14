// simulate runs the engine's faces until a signal: a press over the local listener and the
// AT pad reaches it, and the pad's link goes away on the way out.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "CliRunner.h"

namespace {

// The simulator is asked for port 0 on the listener and a pad link in the test directory, so both
// are chosen at run time and read back from its output.
TEST_F(CliTest, SimulateServesTheListenerAndThePadUntilTerminated) {
  const std::string link = (m_dir / "pad").string();
  CCliProcess sim(m_dir, {"simulate", "--http", "0", "--pad", link});
  // The first two lines of output are awaited together: the first announces the listener's
  // address, the second the pad's device and link.
  const std::string lines = sim.ReadLines(2, 10000);
  ASSERT_EQ(lines.rfind("http 127.0.0.1:", 0), 0u) << lines;
  const std::string port = lines.substr(15, lines.find('\n') - 15);
  // The pad line keeps its trailing newline, which the search for " " + link + "\n" below depends
  // on to match the link as the line's last word.
  const std::string padLine = lines.substr(lines.find('\n') + 1);
  EXPECT_EQ(padLine.rfind("pad /dev/pts/", 0), 0u) << padLine;
  EXPECT_NE(padLine.find(" " + link + "\n"), std::string::npos) << padLine;
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  // Both faces are wired into one config: the local listener port gets the announced port, and
  // com4 gets the pad link.
  Write("ostravelpin.conf", "local_listener_port = " + port + "\ncom4 = " + link + "\n");
  Write("http.json", R"({"transport": 1080, "fields": {"1002": "6.00"}})");
  CliResult http = Run({"send", "--state", "http.json", "EMV Sale"});
  EXPECT_EQ(http.status, 0) << http.err << http.out;
  EXPECT_NE(http.out.find("<CmdStatus>Approved</CmdStatus>"), std::string::npos) << http.out;

  Write("at.json", R"({"transport": 1051, "fields": {"1002": "6.00", "1010": "4"}})");
  // This send expects the pad's text reply rather than an XML one, so it must have gone through
  // the pad and not the listener.
  CliResult at = Run({"send", "--state", "at.json", "EMV Sale"});
  EXPECT_EQ(at.status, 0) << at.err << at.out;
  EXPECT_NE(at.out.find("AT&UM104 Approved 6.00"), std::string::npos) << at.out;

  // After SIGTERM the process must exit with status 0 and remove its link; symlink_status also
  // catches a link whose target is already gone.
  sim.Signal(SIGTERM);
  CliResult end = sim.Wait(10000);
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(CliTest, SimulateServesTlsWithTheCertificateGiven) {
  // A self-signed certificate made now stands as its own CA for the console.
  std::string port;
  // The port is filled in by reference and stays empty if the simulator never announced one.
  const std::unique_ptr<CCliProcess> sim = StartTlsSimulator(m_dir, port);
  ASSERT_FALSE(port.empty());

  Write("ostravelpin.conf", "cloud_host = localhost\ncloud_port = " + port + "\ntls_ca_file = cert.pem\n");
  Write("cloud.json",
        R"({"transport": 1058, "fields": {"1002": "7.00", "1077": "lanes", "1078": "terminal"}})");
  CliResult r = Run({"send", "--state", "cloud.json", "EMV Sale"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("<CmdStatus>Approved</CmdStatus>"), std::string::npos) << r.out;
  // SIGINT ends the simulator with status 0 just as SIGTERM does.
  sim->Signal(SIGINT);
  EXPECT_EQ(sim->Wait(10000).status, 0);
}

TEST_F(CliTest, SimulateRefusesAPortInUse) {
  // The first instance takes a free port, and the second is then pointed at that same port.
  CCliProcess first(m_dir, {"simulate", "--http", "0"});
  const std::string line = first.ReadLines(1, 10000);
  ASSERT_EQ(line.rfind("http 127.0.0.1:", 0), 0u) << line;
  const std::string port = line.substr(15, line.size() - 16);
  CliResult second = Run({"simulate", "--http", port});
  // A port already in use gives status 1, not the usage status 2, and the error names the port.
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find(port), std::string::npos) << second.err;
  first.Signal(SIGINT);
  EXPECT_EQ(first.Wait(10000).status, 0);
}

}  // namespace

namespace {

// A POS team's day: a scenario, the console's own presses over the listener, the batch and the
// recording checked afterwards.
TEST_F(CliTest, SimulateRunsAScenarioAndRecordsWhatTheConsoleSent) {
  // One rule: an EMVReturn of at least 50.01 is answered Declined with OVER LIMIT.
  Write("it.json", R"({"rules": [{"name": "big return", "match": {"tranCode": "EMVReturn", "amount": {"min": "50.01"}},
                                   "reply": {"cmdStatus": "Declined", "textResponse": "OVER LIMIT"}}]})");
  // --check only validates the scenario and reports its rule count; no listener is started.
  CliResult check = Run({"simulate", "--check", "it.json"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "it.json: 1 rule, sound\n");
  // A cardType outside credit or debit fails the check with status 2, and the message gives the
  // JSON path of the bad value.
  Write("bad.json", R"({"rules": [{"match": {"cardType": "amex"}, "latencyMs": 5}]})");
  CliResult bad = Run({"simulate", "--check", "bad.json"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("bad.json: $.rules[0].match.cardType: expected \"credit\" or \"debit\""), std::string::npos)
      << bad.err;

  CCliProcess sim(m_dir, {"simulate", "--http", "0", "--scenario", "it.json", "--record", "out.jsonl"});
  const std::string line = sim.ReadLines(1, 10000);
  ASSERT_EQ(line.rfind("http 127.0.0.1:", 0), 0u) << line;
  Write("ostravelpin.conf", "local_listener_port = " + line.substr(15, line.size() - 16) + "\n");
  Write("sale.json", R"({"transport": 1080, "fields": {"1002": "12.00", "1039": "INV7"}})");
  // --save-state keeps the first sale's references so the void below can use them.
  CliResult sale = Run({"send", "--state", "sale.json", "--save-state", "after.json", "EMV Sale"});
  ASSERT_EQ(sale.status, 0) << sale.err << sale.out;
  // The second sale is not checked; it only adds a purchase to the batch.
  Run({"send", "--state", "sale.json", "EMV Sale"});
  CliResult voided = Run({"send", "--state", "after.json", "1007"});  // EMV Void Sale of the first
  EXPECT_NE(voided.out.find("<CmdStatus>Approved</CmdStatus>"), std::string::npos) << voided.out;
  Write("return.json", R"({"transport": 1080, "fields": {"1002": "60.00"}})");
  // 60.00 is above the rule's 50.01 minimum, so the scenario declines this return.
  CliResult declined = Run({"send", "--state", "return.json", "EMV Return"});
  EXPECT_NE(declined.out.find("<TextResponse>OVER LIMIT</TextResponse>"), std::string::npos) << declined.out;
  // Two sales of 12.00, one of them voided, and a declined return leave one purchase and a net
  // total of 12.00.
  CliResult summary = Run({"send", "--state", "sale.json", "BatchSummary"});
  EXPECT_NE(summary.out.find("<CreditPurchaseCount>1</CreditPurchaseCount>"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("<NetBatchTotal>12.00</NetBatchTotal>"), std::string::npos) << summary.out;
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(10000).status, 0);

  std::ifstream recording(m_dir / "out.jsonl");
  std::vector<std::string> lines;
  for (std::string entry; std::getline(recording, entry);) lines.push_back(entry);
  // There is one recorded line per send: sale, sale, void, return and summary, in that order.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[2].find("\"request\":\"<?xml"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("<TranCode>EMVVoidSale</TranCode>"), std::string::npos) << lines[2];
  // The declined return records which rule matched, by index and name.
  EXPECT_NE(lines[3].find("\"rule\":{\"index\":0,\"name\":\"big return\"}"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("\"face\":\"http\""), std::string::npos) << lines[4];
}

}  // namespace
