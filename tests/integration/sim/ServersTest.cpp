// The engine's listener faces over real sockets (plain and TLS, with a CA made here) and its AT
// pad over a real pseudo-terminal. curl plays the outside client where one is enough.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "RStreamProbe.h"
#include "SimRequests.h"
#include "sim/SimHttpServer.h"
#include "sim/SimPad.h"
#include "sim/SimRecorder.h"
#include "sim/SimScenario.h"
#include "support/TestPki.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  TempDir()
      : path(fs::temp_directory_path() /
             ("ostravelpin_sim_" + std::to_string(::getpid()) + "_" + std::to_string(s_next++))) {
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
  static inline int s_next = 0;
};

std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  pclose(pipe);
  return output;
}

struct CurlResult {
  int status = 0;
  std::string body;
};

// One POST with curl; extra holds further curl options.
CurlResult Curl(const fs::path& dir, const std::string& url, const std::string& body,
                const std::string& extra) {
  const fs::path bodyFile = dir / "body.xml";
  std::ofstream(bodyFile, std::ios::binary) << body;
  const std::string output =
      Shell("curl -s --noproxy '*' --http1.0 --max-time 20 -H 'Content-Type: application/xml' " + extra +
            " --data-binary @" + bodyFile.string() + " -w '\\n%{http_code}' '" + url + "'");
  CurlResult result;
  const size_t last = output.rfind('\n');
  if (last == std::string::npos) return result;
  result.status = std::atoi(output.c_str() + last + 1);
  result.body = output.substr(0, last);
  return result;
}

int ConnectLoopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends the given pieces, then reads until the server closes.
std::string Exchange(uint16_t port, const std::vector<std::string>& pieces) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  for (const std::string& piece : pieces) {
    send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string reply;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
  close(fd);
  return reply;
}

// The request exactly as the console's local-listener client composes it.
std::string LocalClientHead(size_t bodyLength) {
  return "POST /ProcessEMVTransaction HTTP/1.0\r\n"
         "Authorization: Basic bGFuZXM6dGVybWluYWw=\r\n"
         "Host: 127.0.0.1\r\nFormat-Response: Please\r\nAccept: */*\r\nContent-Type: application/xml\r\n"
         "User-Agent: Ostravelpin:1.27\r\nContent-Length: " +
         std::to_string(bodyLength) + "\r\n\r\n";
}

TEST(SimHttpServer, AnswersTheConsolesLocalClientBytes) {
  CSimEngine engine;
  CSimHttpServer server(engine);
  ASSERT_TRUE(server.Start(0)) << server.LastError();
  ASSERT_NE(server.Port(), 0);
  const std::string body = Payment("EMVSale", "10.00");
  const std::string head = LocalClientHead(body.size());
  // Head and body in separate pieces, the body itself split: the server reads until it has all.
  const std::string reply =
      Exchange(server.Port(), {head.substr(0, 20), head.substr(20), body.substr(0, 30), body.substr(30)});
  ASSERT_EQ(reply.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << reply;
  const size_t blank = reply.find("\r\n\r\n");
  ASSERT_NE(blank, std::string::npos);
  const std::string payload = reply.substr(blank + 4);
  EXPECT_NE(reply.find("Content-Length: " + std::to_string(payload.size()) + "\r\n"), std::string::npos);
  EXPECT_EQ(RStreamProbe(payload).Text("CmdStatus"), "Approved");
}

TEST(SimHttpServer, RefusesWhatIsNotAnAuthorisedPost) {
  TempDir dir;
  CSimEngine engine;
  SimHttpOptions options;
  options.user = "cloud";
  options.password = "s3cret";
  CSimHttpServer server(engine, options);
  ASSERT_TRUE(server.Start(0)) << server.LastError();
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  const std::string sale = Payment("EMVSale", "10.00");
  struct Case {
    std::string path, options;
    int status;
  };
  const Case cases[] = {
      {"/ProcessEMVTransaction", "-u cloud:s3cret", 200},
      {"/ProcessEMVTransaction", "-u lanes:terminal", 401},  // the default credentials are replaced
      {"/ProcessEMVTransaction", "-u cloud:wrong", 401},
      {"/ProcessEMVTransaction", "", 401},
      {"/processemvtransaction", "-u cloud:s3cret", 404},
      {"/", "-u cloud:s3cret", 404},
      {"/ProcessEMVTransaction", "-u cloud:s3cret -X PUT", 405},
  };
  for (const Case& c : cases) {
    const CurlResult result = Curl(dir.path, base + c.path, sale, c.options);
    EXPECT_EQ(result.status, c.status) << c.path << " " << c.options;
    if (c.status == 200) {
      EXPECT_EQ(RStreamProbe(result.body).Text("CmdStatus"), "Approved");
    }
  }
  // No Content-Length, and a body larger than the server takes.
  EXPECT_NE(Exchange(server.Port(), {"POST /ProcessEMVTransaction HTTP/1.0\r\n"
                                     "Authorization: Basic Y2xvdWQ6czNjcmV0\r\n\r\n"})
                .find("HTTP/1.0 411"),
            std::string::npos);
  EXPECT_NE(Exchange(server.Port(),
                     {"POST /ProcessEMVTransaction HTTP/1.0\r\n"
                      "Authorization: Basic Y2xvdWQ6czNjcmV0\r\nContent-Length: 99999999999\r\n\r\n"})
                .find("HTTP/1.0 413"),
            std::string::npos);
}

TEST(SimHttpServer, MalformedBodyGetsAnErrorRStreamOverTheWire) {
  TempDir dir;
  CSimEngine engine;
  CSimHttpServer server(engine);
  ASSERT_TRUE(server.Start(0)) << server.LastError();
  const CurlResult result =
      Curl(dir.path, "http://127.0.0.1:" + std::to_string(server.Port()) + "/ProcessEMVTransaction",
           "<TStream><TranCode>EMVSale</TStream>", "-u lanes:terminal");
  EXPECT_EQ(result.status, 200);
  const RStreamProbe reply(result.body);
  ASSERT_TRUE(reply.WellFormed()) << result.body;
  EXPECT_EQ(reply.Text("CmdStatus"), "Error");
}

TEST(SimHttpServer, StopEndsAConnectionWaitingOnTheSlowAmount) {
  CSimEngine engine(SimEngineOptions{600000});
  CSimHttpServer server(engine);
  ASSERT_TRUE(server.Start(0)) << server.LastError();
  const std::string body = Payment("EMVSale", "10.05");
  std::string reply = "unset";
  std::thread client([&] { reply = Exchange(server.Port(), {LocalClientHead(body.size()) + body}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server.Stop();  // would hang for ten minutes if the wait ignored the stop
  client.join();
  EXPECT_EQ(reply.find("Approved"), std::string::npos);
}

TEST(SimHttpServer, ARequestThatAFaultKeepsFromTheEngineIsRecordedWithTheFault) {
  TempDir dir;
  const fs::path recording = dir.path / "out.jsonl";
  SimEngineOptions options;
  options.scenario = std::make_shared<const SimScenario>(SimParseScenario(
      R"({"rules": [{"name": "first fails", "match": {"nth": 1}, "fault": "close-before-reply"}]})",
      "test.json"));
  options.recorder = std::make_shared<CSimRecorder>(recording.string());
  CSimEngine engine(options);
  SimHttpOptions http;
  http.faults.picker = [&engine](const std::string& request) {
    return engine.PickFault(request, SimFace::Http);
  };
  CSimHttpServer server(engine, http);
  ASSERT_TRUE(server.Start(0)) << server.LastError();
  const std::string body = Payment("EMVSale", "10.00");
  EXPECT_EQ(Exchange(server.Port(), {LocalClientHead(body.size()) + body}), "");
  EXPECT_NE(Exchange(server.Port(), {LocalClientHead(body.size()) + body}).find("Approved"),
            std::string::npos);
  server.Stop();

  std::ifstream file(recording);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["request"], body);
  EXPECT_TRUE(lines[0]["reply"].is_null());
  EXPECT_EQ(lines[0]["fault"], "close-before-reply");
  EXPECT_EQ(lines[0]["rule"]["name"], "first fails");
  EXPECT_NE(lines[1]["reply"].get<std::string>().find("Approved"), std::string::npos);
  EXPECT_FALSE(lines[1].contains("fault"));
  EXPECT_TRUE(lines[1]["rule"].is_null());
}

class SimTlsServer : public ::testing::Test {
 protected:
  // A test CA and a localhost certificate it signs, written where the server reads them.
  static void SetUpTestSuite() {
    s_dir = std::make_unique<TempDir>();
    const TestIdentity ca = MakeTestCa("Test CA");
    const TestIdentity server = MakeServerIdentity(ca, "localhost", "DNS:localhost,IP:127.0.0.1");
    WritePem(ca, File("ca.pem"));
    WriteKeyPem(ca, File("ca.key"));
    WritePem(server, File("server.pem"));
    WriteKeyPem(server, File("server.key"));
  }
  static void TearDownTestSuite() { s_dir.reset(); }
  static fs::path File(const char* name) { return s_dir->path / name; }
  // The server's options: the localhost certificate and its key, user "cloud" with password "pw".
  static SimHttpOptions TlsOptions() {
    SimHttpOptions options;
    options.user = "cloud";
    options.password = "pw";
    options.certificateFile = File("server.pem").string();
    options.keyFile = File("server.key").string();
    return options;
  }
  static std::string Url(const CSimHttpServer& server) {
    return "https://localhost:" + std::to_string(server.Port()) + "/ProcessEMVTransaction";
  }
  static std::unique_ptr<TempDir> s_dir;
};
std::unique_ptr<TempDir> SimTlsServer::s_dir;

TEST_F(SimTlsServer, AnswersOverTlsWithTheGivenCertificate) {
  ASSERT_TRUE(fs::exists(File("server.pem"))) << "the test certificates were not written";
  CSimEngine engine;
  CSimHttpServer server(engine, TlsOptions());
  ASSERT_TRUE(server.Start(0)) << server.LastError();
  const std::string url = Url(server);
  const std::string sale = Payment("EMVSale", "25.00");

  const CurlResult trusted = Curl(s_dir->path, url, sale, "-u cloud:pw --cacert " + File("ca.pem").string());
  EXPECT_EQ(trusted.status, 200);
  EXPECT_EQ(RStreamProbe(trusted.body).Text("Purchase"), "25.00");
  EXPECT_EQ(Curl(s_dir->path, url, sale, "-u cloud:bad --cacert " + File("ca.pem").string()).status, 401);
  // Without the test CA the client rejects the server: the TLS really is the one given.
  EXPECT_EQ(Curl(s_dir->path, url, sale, "-u cloud:pw").status, 0);
  // A plain-text client gets no answer from the TLS port, and the server keeps serving.
  EXPECT_EQ(Exchange(server.Port(), {LocalClientHead(sale.size()) + sale}).find("HTTP/1.0 200"),
            std::string::npos);
  EXPECT_EQ(Curl(s_dir->path, url, sale, "-u cloud:pw --cacert " + File("ca.pem").string()).status, 200);
}

TEST_F(SimTlsServer, AClientThatHangsUpBeforeTheReplyDoesNotEndTheHostProcess) {
  ASSERT_TRUE(fs::exists(File("server.pem"))) << "the test certificates were not written";
  SimEngineOptions slow;
  slow.slowDelayMs = 400;
  CSimEngine engine(slow);
  CSimHttpServer server(engine, TlsOptions());
  ASSERT_TRUE(server.Start(0)) << server.LastError();
  const std::string url = Url(server);
  const std::string auth = "-u cloud:pw --cacert " + File("ca.pem").string();
  // The client gives up while the slow amount waits; the server's TLS writes then meet a closed
  // socket. Were SIGPIPE raised, this test process would die here.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Curl(s_dir->path, url, Payment("EMVSale", "1.05"), auth + " --max-time 0.2").status, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(Curl(s_dir->path, url, Payment("EMVSale", "2.00"), auth).status, 200);
}

TEST_F(SimTlsServer, UnreadableCertificateOrKeyIsRefusedByName) {
  CSimEngine engine;
  SimHttpOptions missingCertificate;
  missingCertificate.certificateFile = File("absent.pem").string();
  missingCertificate.keyFile = File("server.key").string();
  CSimHttpServer first(engine, missingCertificate);
  EXPECT_FALSE(first.Start(0));
  EXPECT_NE(first.LastError().find("absent.pem"), std::string::npos) << first.LastError();

  SimHttpOptions wrongKey;
  wrongKey.certificateFile = File("server.pem").string();
  wrongKey.keyFile = File("ca.key").string();  // not the certificate's key
  CSimHttpServer second(engine, wrongKey);
  EXPECT_FALSE(second.Start(0));
  EXPECT_NE(second.LastError().find("ca.key"), std::string::npos) << second.LastError();
}

class SimPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link = (dir.path / "COM7").string();
    ASSERT_TRUE(pad.Start(link)) << pad.LastError();
    fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    if (fd >= 0) close(fd);
  }

  // Writes the line and its CR apart, as the console does, and reads one framed reply.
  std::string Command(const std::string& line) {
    EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(write(fd, "\r", 1), 1);
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) reply.append(buffer, static_cast<size_t>(n));
      if (reply.size() > 4 && reply.rfind("\r\n", 0) == 0 && reply.compare(reply.size() - 2, 2, "\r\n") == 0)
        break;
    }
    return reply;
  }
  static std::vector<std::string> Tokens(const std::string& reply) {
    std::istringstream stream(reply);
    std::vector<std::string> tokens;
    for (std::string token; stream >> token;) tokens.push_back(token);
    return tokens;
  }
  // "AT&UM104 " and the payment fields of a credit sale of the given amount.
  static std::string Sale(const std::string& word, const std::string& amount,
                          const std::string& record = "*") {
    return word + " 3 1 0 0 * * " + amount + " * * " + record +
           " * 121226 101010 0 * * 0 * * * * * * * * * * * * * ";
  }

  TempDir dir;
  CSimEngine engine;
  CSimPad pad{engine};
  std::string link;
  int fd = -1;
};

TEST_F(SimPadTest, SaleAnswersThePositionalFieldsAndTheReceipt) {
  EXPECT_EQ(Command("AT&UI109 * 222"), "\r\nEOD \r\n");  // nothing to print yet

  const std::vector<std::string> sale = Tokens(Command(Sale("AT&UM104", "12.34")));
  ASSERT_GE(sale.size(), 13u);
  EXPECT_EQ(sale[0], "200");
  EXPECT_EQ(sale[3], "12.34");
  for (size_t position : {4u, 5u, 10u, 11u, 12u}) EXPECT_NE(sale[position], "*") << position;

  const std::string receipt = Command("AT&UI109 * 222");
  EXPECT_EQ(receipt.rfind("\r\n", 0), 0u);
  EXPECT_NE(receipt.find("USD$ 12.34"), std::string::npos);
  EXPECT_EQ(receipt.substr(receipt.size() - 6), "EOD \r\n");

  const std::vector<std::string> voided = Tokens(Command(Sale("AT&UM146", "12.34", sale[12])));
  EXPECT_EQ(voided[0], "200");
  const std::vector<std::string> unknown = Tokens(Command(Sale("AT&UM146", "12.34", "NOSUCHTOKEN")));
  EXPECT_EQ(unknown[0], "201");
  EXPECT_EQ(unknown[4], "*");  // no auth code for the console to copy
}

TEST_F(SimPadTest, OutcomesAndCommandsWithoutPaymentFields) {
  const std::pair<std::string, std::string> cases[] = {
      {Sale("AT&UM104", "5.01"), "201"}, {Sale("AT&UM104", "5.03"), "300"}, {"AT&UE7 * * * * * *", "200"},
      {"AT&UI9 * * * * * *", "200"},     {"AT&UB3 * 121226 * * *", "200"},  {"AT&UI9999", "400"},
  };
  for (const auto& [line, code] : cases) {
    const std::vector<std::string> tokens = Tokens(Command(line));
    ASSERT_FALSE(tokens.empty()) << line;
    EXPECT_EQ(tokens[0], code) << line;
  }
}

TEST(SimPad, RefusesToReplaceAFileThatIsNotALink) {
  TempDir dir;
  const fs::path occupied = dir.path / "ttyPAD";
  std::ofstream(occupied) << "keep me";
  CSimEngine engine;
  CSimPad pad(engine);
  EXPECT_FALSE(pad.Start(occupied.string()));
  EXPECT_NE(pad.LastError().find("not a symbolic link"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(occupied));
}

}  // namespace
