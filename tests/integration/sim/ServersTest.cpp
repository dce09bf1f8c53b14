// The engine's listener faces over real sockets (plain and TLS, with a CA made here) and its AT
// pad over a real pseudo-terminal. curl plays the outside client where one is enough.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "RStreamProbe.h"
#include "SimRequests.h"
#include "sim/SimHttpServer.h"
#include "sim/SimPad.h"
#include "sim/SimRecorder.h"
#include "sim/SimScenario.h"
#include "support/ChildProcess.h"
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

// The status line of the answer to one whole sale request.
std::string ProbeStatus(uint16_t port) {
  const std::string body = Payment("EMVSale", "10.00");
  const std::string reply = Exchange(port, {LocalClientHead(body.size()) + body});
  return reply.substr(0, reply.find("\r\n"));
}

// Asks until the true answer comes (the listener frees a connection once its client went).
std::string ProbeUntilAnswered(uint16_t port) {
  std::string status;
  for (int attempt = 0; attempt < 100 && status != "HTTP/1.0 200 OK"; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status = ProbeStatus(port);
  }
  return status;
}

long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Reads exactly size bytes within timeoutMs; false when they do not come.
bool ReadWithin(int fd, void* data, size_t size, int timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  auto* bytes = static_cast<char*>(data);
  for (size_t got = 0; got < size;) {
    pollfd p{fd, POLLIN, 0};
    const long long left = timeoutMs - MsSince(start);
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t n = read(fd, bytes + got, size - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

TEST(SimHttpServer, ConnectionsPastTheBoundAreRefusedAtOnceAndAProbeIsAnsweredThroughout) {
  CSimEngine engine;
  SimHttpOptions options;
  options.maxConnections = 3;
  CSimHttpServer server(engine, options);
  ASSERT_TRUE(server.Start(0)) << server.LastError();
  // Three clients that connect and say nothing hold every place (for the read time-out, 10 s).
  std::vector<int> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(ConnectLoopback(server.Port()));
  // The listener takes connections in order: the probe comes after the three.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ProbeStatus(server.Port()), "HTTP/1.0 503 Service Unavailable");
  EXPECT_LT(MsSince(start), 5000);
  for (int fd : idle) close(fd);
  EXPECT_EQ(ProbeUntilAnswered(server.Port()), "HTTP/1.0 200 OK");
}

TEST(SimHttpServer, AClientSendingAByteNowAndThenIsDroppedAtTheRequestDeadline) {
  CSimEngine engine;
  SimHttpOptions options;
  options.readTimeoutMs = 3000;
  options.requestDeadlineMs = 1500;
  CSimHttpServer server(engine, options);
  ASSERT_TRUE(server.Start(0)) << server.LastError();
  const std::string body = Payment("EMVSale", "10.00");
  const std::string request = LocalClientHead(body.size()) + body;
  const int fd = ConnectLoopback(server.Port());
  ASSERT_GE(fd, 0);
  // A byte every 200 ms, well inside the read time-out: only the deadline can end it.
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  for (size_t i = 0; i < request.size() && !closed && MsSince(start) < 20000; ++i) {
    if (send(fd, &request[i], 1, MSG_NOSIGNAL) != 1) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[512];
    closed = recv(fd, buffer, sizeof buffer, 0) <= 0;
  }
  const long long tookMs = MsSince(start);
  close(fd);
  EXPECT_LT(tookMs, 10000) << "the connection was held past the request deadline";
  EXPECT_EQ(ProbeStatus(server.Port()), "HTTP/1.0 200 OK");
}

// Out of file descriptors, accept fails while the connection stays queued. The listener waits
// between attempts instead of spinning, and serves the queued client once descriptors free up.
TEST(SimHttpServer, OutOfDescriptorsTheListenerWaitsBetweenAcceptsAndServesWhenItCan) {
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  long long cpuMs = -1;
  std::string status;
  const pid_t pid = StartChild([&] {
    CSimEngine engine;
    CSimHttpServer server(engine);
    if (!server.Start(0)) return 2;
    const rlimit few{64, 64};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 2;
    std::vector<int> spare;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) spare.push_back(fd);
    const uint16_t port = server.Port();
    char word = 0;
    if (write(toParent[1], &port, sizeof port) != sizeof port || !ReadWithin(toChild[0], &word, 1, 60000)) return 2;
    // The probe is queued and accept fails: measure what the listener burns meanwhile.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    getrusage(RUSAGE_SELF, &after);
    const auto ms = [](const rusage& u) {
      return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
    };
    const long long burnt = ms(after) - ms(before);
    for (int fd : spare) close(fd);
    if (write(toParent[1], &burnt, sizeof burnt) != sizeof burnt || !ReadWithin(toChild[0], &word, 1, 60000))
      return 2;
    return 0;
  });
  [&] {
    uint16_t port = 0;
    if (!ReadWithin(toParent[0], &port, sizeof port, 60000)) return;
    const std::string body = Payment("EMVSale", "10.00");
    std::string reply;
    std::thread probe([&] { reply = Exchange(port, {LocalClientHead(body.size()) + body}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (write(toChild[1], "q", 1) != 1) ADD_FAILURE() << "write failed";
    ReadWithin(toParent[0], &cpuMs, sizeof cpuMs, 60000);
    probe.join();
    status = reply.substr(0, reply.find("\r\n"));
    if (write(toChild[1], "d", 1) != 1) ADD_FAILURE() << "write failed";
  }();
  const ChildExit child = WaitChild(pid);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
  EXPECT_TRUE(child.Succeeded()) << "exit " << child.code << ", signal " << child.signal;
  EXPECT_GE(cpuMs, 0);
  EXPECT_LT(cpuMs, 200) << "the listener spun on the failing accept";
  EXPECT_EQ(status, "HTTP/1.0 200 OK");
}

// Out of address space for another thread's stack, the listener drops that client and goes on;
// an uncaught failure to start the thread ended the whole process.
TEST(SimHttpServer, AThreadThatCannotStartDropsItsClientAndTheListenerGoesOn) {
  if (!kAddressSpaceLimitWorks) GTEST_SKIP() << "a sanitizer reserves the address space a limit would bound";
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  std::string status;
  const pid_t pid = StartChild([&] {
    CSimEngine engine;
    CSimHttpServer server(engine);
    if (!server.Start(0) || !LimitAddressSpace(40u << 20)) return 2;
    const uint16_t port = server.Port();
    char word = 0;
    if (write(toParent[1], &port, sizeof port) != sizeof port || !ReadWithin(toChild[0], &word, 1, 60000)) return 2;
    return 0;
  });
  [&] {
    uint16_t port = 0;
    if (!ReadWithin(toParent[0], &port, sizeof port, 60000)) return;
    // More idle clients than thread stacks fit in what is left of the address space.
    std::vector<int> idle;
    for (int i = 0; i < 24; ++i) idle.push_back(ConnectLoopback(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int fd : idle)
      if (fd >= 0) close(fd);
    status = ProbeUntilAnswered(port);
    if (write(toChild[1], "d", 1) != 1) ADD_FAILURE() << "write failed";
  }();
  const ChildExit child = WaitChild(pid);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
  EXPECT_TRUE(child.Succeeded()) << "exit " << child.code << ", signal " << child.signal;
  EXPECT_EQ(status, "HTTP/1.0 200 OK");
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
