// simulate runs the engine's faces until a signal: a press over the local listener and the
// AT pad reaches it, and the pad's link goes away on the way out.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

#include "CliRunner.h"

namespace {

TEST_F(CliTest, SimulateServesTheListenerAndThePadUntilTerminated) {
  const std::string link = (m_dir / "pad").string();
  CCliProcess sim(m_dir, {"simulate", "--http", "0", "--pad", link});
  const std::string lines = sim.ReadLines(2, 10000);
  ASSERT_EQ(lines.rfind("http 127.0.0.1:", 0), 0u) << lines;
  const std::string port = lines.substr(15, lines.find('\n') - 15);
  const std::string padLine = lines.substr(lines.find('\n') + 1);
  EXPECT_EQ(padLine.rfind("pad /dev/pts/", 0), 0u) << padLine;
  EXPECT_NE(padLine.find(" " + link + "\n"), std::string::npos) << padLine;
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  Write("ostravelpin.conf", "local_listener_port = " + port + "\ncom4 = " + link + "\n");
  Write("http.json", R"({"transport": 1080, "fields": {"1002": "6.00"}})");
  CliResult http = Run({"send", "--state", "http.json", "EMV Sale"});
  EXPECT_EQ(http.status, 0) << http.err << http.out;
  EXPECT_NE(http.out.find("<CmdStatus>Approved</CmdStatus>"), std::string::npos) << http.out;

  Write("at.json", R"({"transport": 1051, "fields": {"1002": "6.00", "1010": "4"}})");
  CliResult at = Run({"send", "--state", "at.json", "EMV Sale"});
  EXPECT_EQ(at.status, 0) << at.err << at.out;
  EXPECT_NE(at.out.find("AT&UM104 Approved 6.00"), std::string::npos) << at.out;

  sim.Signal(SIGTERM);
  CliResult end = sim.Wait(10000);
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(CliTest, SimulateServesTlsWithTheCertificateGiven) {
  // A self-signed certificate made now stands as its own CA for the console.
  const std::string make =
      "cd '" + m_dir.string() +
      "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 1"
      " -subj /CN=localhost -addext subjectAltName=DNS:localhost >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  CCliProcess sim(m_dir, {"simulate", "--https", "0", "--cert", "cert.pem", "--key", "key.pem"});
  const std::string line = sim.ReadLines(1, 10000);
  ASSERT_EQ(line.rfind("https 127.0.0.1:", 0), 0u) << line;
  const std::string port = line.substr(16, line.size() - 17);

  Write("ostravelpin.conf", "cloud_host = localhost\ncloud_port = " + port + "\ntls_ca_file = cert.pem\n");
  Write("cloud.json",
        R"({"transport": 1058, "fields": {"1002": "7.00", "1077": "lanes", "1078": "terminal"}})");
  CliResult r = Run({"send", "--state", "cloud.json", "EMV Sale"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("<CmdStatus>Approved</CmdStatus>"), std::string::npos) << r.out;
  sim.Signal(SIGINT);
  EXPECT_EQ(sim.Wait(10000).status, 0);
}

TEST_F(CliTest, SimulateRefusesAPortInUse) {
  CCliProcess first(m_dir, {"simulate", "--http", "0"});
  const std::string line = first.ReadLines(1, 10000);
  ASSERT_EQ(line.rfind("http 127.0.0.1:", 0), 0u) << line;
  const std::string port = line.substr(15, line.size() - 16);
  CliResult second = Run({"simulate", "--http", port});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find(port), std::string::npos) << second.err;
  first.Signal(SIGINT);
  EXPECT_EQ(first.Wait(10000).status, 0);
}

}  // namespace
