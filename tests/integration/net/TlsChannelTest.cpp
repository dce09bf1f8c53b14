// The TLS channel and the cloud client over loopback, against a server whose certificates are
// made at test time and whose records are placed on the wire by the test.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "LoopbackServer.h"
#include "support/Succeeded.h"
#include "support/TestPki.h"
#include "transport/HttpCloudClient.h"
#include "transport/HttpLocalClient.h"
#include "transport/SspiLibrary.h"
#include "transport/TcpSocket.h"
#include "transport/TlsChannel.h"

namespace {

// Each layer holds the one below: plain bytes go out only through the socket itself, never
// around the TLS session or an HTTP client's request.
template <typename Layer>
concept SendsPlainBytes = requires(Layer& layer, const char* data, std::size_t length) {
  layer.SendBytes(data, length);
};
template <typename Layer>
concept ReadsRawBytes = requires(Layer& layer, char* buffer, std::size_t size) {
  layer.ReceiveBytes(buffer, size, 0);
};
static_assert(SendsPlainBytes<CTcpSocket> && ReadsRawBytes<CTcpSocket>);
static_assert(!SendsPlainBytes<CTlsChannel> && !ReadsRawBytes<CTlsChannel>);
static_assert(!std::is_convertible_v<CTlsChannel&, CTcpSocket&>);
static_assert(!SendsPlainBytes<CHttpCloudClient> && !ReadsRawBytes<CHttpCloudClient>);
static_assert(!SendsPlainBytes<CHttpLocalClient> && !ReadsRawBytes<CHttpLocalClient>);
static_assert(!std::is_convertible_v<CHttpCloudClient&, CTlsChannel&>);
static_assert(!std::is_convertible_v<CHttpLocalClient&, CTcpSocket&>);

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const std::string kReplyBody = "<RStream><CmdStatus>Approved</CmdStatus></RStream>";

void Answer(ServerConnection& c) {
  c.ReadRequest();
  c.Send(HttpReplyText("HTTP/1.1 200 OK", kReplyBody));
}

// A cloud client for the server on localhost, its request composed.
std::unique_ptr<CHttpCloudClient> ClientFor(ssl_ctx_st* credentials, const LoopbackServer& server) {
  auto client = std::make_unique<CHttpCloudClient>(credentials, "localhost");
  client->SetPort(server.Port());
  client->ComposeRequest("<TStream/>", "merchant", "secret");
  return client;
}

class TlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_ca = new TestIdentity(MakeTestCa("Ostravelpin Test CA"));
    s_server = new TestIdentity(MakeServerIdentity(*s_ca, "localhost", "DNS:localhost,IP:127.0.0.1"));
    s_caFile = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                         ("ostravelpin-net-ca-" + std::to_string(getpid()) + ".pem"));
    WritePem(*s_ca, *s_caFile);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove(*s_caFile);
    delete s_caFile;
    delete s_server;
    delete s_ca;
  }

  void SetUp() override { ASSERT_TRUE(Succeeded(m_library.Load())); }

  static TestIdentity* s_ca;
  static TestIdentity* s_server;
  static std::filesystem::path* s_caFile;
  CSspiLibrary m_library{true, s_caFile->string()};
};

TestIdentity* TlsTest::s_ca = nullptr;
TestIdentity* TlsTest::s_server = nullptr;
std::filesystem::path* TlsTest::s_caFile = nullptr;

TEST_F(TlsTest, CloudClientExchangesOverAVerifiedSession) {
  for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    const SslCtxPtr context = MakeServerContext(*s_server, version);
    LoopbackServer server(Answer, context.get());
    const auto client = ClientFor(m_library.Credentials(), server);
    ASSERT_TRUE(Succeeded(client->Connect()));
    EXPECT_TRUE(Succeeded(client->Exchange()));
    EXPECT_EQ(client->Payload(), kReplyBody);
    EXPECT_EQ(server.Received(), client->Request());
    EXPECT_NE(client->Request().find("Authorization: Basic bWVyY2hhbnQ6c2VjcmV0\r\nHost: localhost\r\n"),
              std::string::npos);
  }
}

TEST_F(TlsTest, RefusesServersItCannotTrustBeforeSendingAnything) {
  const TestIdentity otherCa = MakeTestCa("Somebody Else");
  struct Case {
    const char* name;
    TestIdentity identity;
    const char* reason;
  };
  Case cases[] = {
      {"certificate for another host", MakeServerIdentity(*s_ca, "other", "DNS:other.example"),
       "hostname mismatch"},
      {"certificate from an unknown CA", MakeServerIdentity(otherCa, "localhost", "DNS:localhost"),
       "unable to get local issuer certificate"},
  };
  for (const Case& c : cases) {
    const SslCtxPtr context = MakeServerContext(c.identity);
    LoopbackServer server([](ServerConnection& connection) { connection.ReadRequest(); }, context.get());
    const auto client = ClientFor(m_library.Credentials(), server);
    const Outcome connected = client->Connect();
    ASSERT_FALSE(connected) << c.name;
    EXPECT_EQ(connected.failure().text, std::string("Server Certificate Rejected - ") + c.reason) << c.name;
    EXPECT_FALSE(client->IsOpen()) << c.name;
    EXPECT_EQ(server.Received(), "") << c.name;
  }
}

TEST_F(TlsTest, HandshakeFailuresNameTheirCause) {
  struct Case {
    const char* name;
    LoopbackServer::Handler handler;  // a plain TCP peer, no TLS
    std::string textStart;
  };
  const Case cases[] = {
      {"peer closes during the handshake", [](ServerConnection&) {}, "Server disconnected unexpectedly."},
      {"peer answers in plain text",
       [](ServerConnection& c) {
         c.ReadRequest(200);
         c.SendRaw("HTTP/1.0 400 Bad Request\r\n\r\n");
         c.ReadRequest(2000);
       },
       "InitializeSecurityContext Failed(2) - Status = "},
  };
  for (const Case& c : cases) {
    LoopbackServer server(c.handler);
    CTlsChannel channel(m_library.Credentials());
    channel.SetHandshakeTimeoutMs(3000);
    const Outcome connected = channel.Connect("localhost", server.Port(), 2000);
    ASSERT_FALSE(connected) << c.name;
    EXPECT_EQ(connected.failure().text.rfind(c.textStart, 0), 0u)
        << c.name << ": " << connected.failure().text;
    // Neither failure has a number of its own.
    EXPECT_EQ(connected.failure().code, CTcpSocket::kUncodedFailure) << c.name;
    EXPECT_FALSE(channel.IsOpen()) << c.name;
  }
}

TEST_F(TlsTest, ResumesTheSessionOfTheSameServerOnly) {
  const SslCtxPtr context = MakeServerContext(*s_server);
  std::vector<bool> resumed;
  std::mutex mutex;
  const LoopbackServer::Handler handler = [&](ServerConnection& c) {
    {
      const std::lock_guard lock(mutex);
      resumed.push_back(c.Resumed());
    }
    c.ReadRequest();
    c.Send(HttpReplyText("HTTP/1.0 200 OK", kReplyBody));
  };
  LoopbackServer first(handler, context.get());
  LoopbackServer second(handler, context.get());
  for (const LoopbackServer* server : {&first, &first, &second}) {
    const auto client = ClientFor(m_library.Credentials(), *server);
    ASSERT_TRUE(Succeeded(client->Connect()));
    EXPECT_TRUE(Succeeded(client->Exchange()));
  }
  const std::lock_guard lock(mutex);
  EXPECT_EQ(resumed, (std::vector<bool>{false, true, false}));
}

TEST_F(TlsTest, WithoutVerificationAnUntrustedLabServerIsAccepted) {
  const TestIdentity labCa = MakeTestCa("Lab");
  const SslCtxPtr context = MakeServerContext(MakeServerIdentity(labCa, "lab", "DNS:lab.example"));
  LoopbackServer server(Answer, context.get());
  CSspiLibrary unverified(false);
  ASSERT_TRUE(Succeeded(unverified.Load()));
  const auto client = ClientFor(unverified.Credentials(), server);
  ASSERT_TRUE(Succeeded(client->Connect()));
  EXPECT_TRUE(Succeeded(client->Exchange()));
  EXPECT_EQ(client->Payload(), kReplyBody);
}

TEST(SspiLibrary, AMissingCaFileIsRefusedWithItsName) {
  const std::string missing =
      (std::filesystem::temp_directory_path() / "ostravelpin-no-such-ca.pem").string();
  CSspiLibrary library(true, missing);
  const Outcome loaded = library.Load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.failure().text.rfind("Unable to load the CA certificates in '" + missing + "'", 0), 0u)
      << loaded.failure().text;
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.Credentials(), nullptr);
}

// A channel connected to a server whose handler the test writes.
struct ChannelRun {
  std::size_t count = 0;
  std::string text;
  std::optional<CTlsChannel::ReceiveResult> result;
  long long elapsedMs = 0;
};

class TlsRecordTest : public TlsTest {
 protected:
  ChannelRun SendAndReceive(LoopbackServer& server, int timeoutMs) {
    CTlsChannel channel(m_library.Credentials());
    ChannelRun run;
    if (const Outcome connected = channel.Connect("localhost", server.Port(), 2000); !connected) {
      ADD_FAILURE() << connected.failure().text;
      return run;
    }
    const std::string request = "ping\r\n\r\n";
    EXPECT_TRUE(Succeeded(channel.Send(request.data(), request.size())));
    const auto start = Clock::now();
    const CTlsChannel::Received received = channel.ReceiveAndDecrypt(run.count, run.text, timeoutMs);
    run.result = received.result;
    run.elapsedMs = MsSince(start);
    if (run.result != CTlsChannel::ReceiveResult::kData) {
      run.text = received.failure.text;
    }
    return run;
  }
};

TEST_F(TlsRecordTest, TwoRecordsInOneSegmentComeBackFromOneCall) {
  const SslCtxPtr context = MakeServerContext(*s_server);
  LoopbackServer server(
      [](ServerConnection& c) {
        c.ReadRequest();
        const std::string first = c.Seal("first,");
        c.SendRaw(first + c.Seal("second"));
        c.ReadRequest(3000);
      },
      context.get());
  const ChannelRun run = SendAndReceive(server, 2000);
  EXPECT_EQ(run.result, CTlsChannel::ReceiveResult::kData);
  EXPECT_EQ(run.text, "first,second");
  EXPECT_EQ(run.count, 12u);
}

TEST_F(TlsRecordTest, DataArrivingWithTheHandshakesLastMessageIsNotLost) {
  const SslCtxPtr context = MakeServerContext(*s_server, TLS1_2_VERSION);
  LoopbackServer server(
      [](ServerConnection& c) {
        c.Send("early");  // one segment with the server's Finished
        c.ReadRequest(3000);
      },
      context.get(), true);
  const ChannelRun run = SendAndReceive(server, 2000);
  EXPECT_EQ(run.result, CTlsChannel::ReceiveResult::kData);
  EXPECT_EQ(run.text, "early");
}

TEST_F(TlsRecordTest, EndingsOfTheSessionHaveTheirCodes) {
  struct Case {
    const char* name;
    std::function<void(ServerConnection&)> handler;
    CTlsChannel::ReceiveResult result;
    std::string text;
  };
  const Case cases[] = {
      {"silent server",
       [](ServerConnection& c) {
         c.ReadRequest();
         c.ReadRequest(3000);
       },
       CTlsChannel::ReceiveResult::kTimeout,
       "Timeout Waiting for Verifiable Packet from server  (ReceiveAndDecrypt)"},
      {"drop in the middle of a record",
       [](ServerConnection& c) {
         c.ReadRequest();
         const std::string record = c.Seal("0123456789abcdef");
         c.SendRaw(record.substr(0, record.size() / 2));
       },
       CTlsChannel::ReceiveResult::kBroken, "Server unexpectedly disconnected.(ReceiveAndDecrypt)"},
      {"shutdown notice",
       [](ServerConnection& c) {
         c.ReadRequest();
         c.SendCloseNotify();
         c.ReadRequest(3000);
       },
       CTlsChannel::ReceiveResult::kSessionEnded, "Server Signaled End of Session. (ReceiveAndDecrypt)"},
  };
  for (const Case& c : cases) {
    const SslCtxPtr context = MakeServerContext(*s_server);
    LoopbackServer server(c.handler, context.get());
    const ChannelRun run = SendAndReceive(server, 300);
    EXPECT_EQ(run.result, c.result) << c.name;
    EXPECT_EQ(run.text, c.text) << c.name;
    EXPECT_LT(run.elapsedMs, 2500) << c.name;
  }
}

TEST_F(TlsRecordTest, RefusesAMessageLongerThanOneRecord) {
  const SslCtxPtr context = MakeServerContext(*s_server);
  LoopbackServer server([](ServerConnection& c) { c.ReadRequest(1000); }, context.get());
  CTlsChannel channel(m_library.Credentials());
  ASSERT_TRUE(Succeeded(channel.Connect("localhost", server.Port(), 2000)));
  const std::string tooLong(channel.MaximumMessage() + 1, 'x');
  const Outcome refused = channel.Send(tooLong.data(), tooLong.size());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.failure().code, 3107);
  EXPECT_EQ(refused.failure().text, "Message too large to Send!.");
  const std::string largest(channel.MaximumMessage(), 'y');
  EXPECT_TRUE(Succeeded(channel.Send(largest.data(), largest.size())));
  EXPECT_TRUE(Succeeded(channel.Disconnect()));  // the close notice went out
  const auto start = Clock::now();
  while (server.Received().size() < largest.size() && MsSince(start) < 3000) {
    usleep(1000);
  }
  EXPECT_EQ(server.Received(), largest);
}

TEST_F(TlsTest, CloudClientReadsUntilTheShutdownNoticeOrReportsTheExpiredContext) {
  struct Case {
    const char* name;
    std::string reply;  // sent in one segment with the shutdown notice
    bool ok;
    std::string payload;
    std::string error;
  };
  const Case cases[] = {
      // The announced length is never reached: the notice ends the reply.
      {"reply then notice", "HTTP/1.0 200 OK\r\nContent-Length: 999\r\n\r\n<RStream/>", true, "<RStream/>",
       ""},
      {"notice alone", "", false, "", "Server Context Expired."},
  };
  for (const Case& c : cases) {
    const SslCtxPtr context = MakeServerContext(*s_server);
    LoopbackServer server(
        [&](ServerConnection& connection) {
          connection.ReadRequest();
          const std::string data = c.reply.empty() ? std::string() : connection.Seal(c.reply);
          connection.SendRaw(data + connection.CloseNotifyBytes());
          connection.ReadRequest(3000);
        },
        context.get());
    const auto client = ClientFor(m_library.Credentials(), server);
    ASSERT_TRUE(Succeeded(client->Connect()));
    const Outcome exchanged = client->Exchange();
    EXPECT_EQ(exchanged.ok(), c.ok) << c.name << ": " << exchanged.failure().text;
    EXPECT_EQ(client->Payload(), c.payload) << c.name;
    if (!c.ok) {
      EXPECT_EQ(exchanged.failure().text, c.error) << c.name;
    }
  }
}

TEST_F(TlsTest, CloudClientTakesABodyWithoutLengthUntilTheServerEndsTheSession) {
  enum class End { kNotice, kClose, kNone };
  struct Case {
    const char* name;
    End end;
    bool ok;
    std::string error;
  };
  const Case cases[] = {
      {"close notice", End::kNotice, true, ""},
      {"connection closed", End::kClose, true, ""},
      {"session stays open", End::kNone, false, "Socket Dropped."},
  };
  for (const Case& c : cases) {
    const SslCtxPtr context = MakeServerContext(*s_server);
    LoopbackServer server(
        [&](ServerConnection& connection) {
          connection.ReadRequest();
          connection.Send("HTTP/1.0 200 OK\r\nServer: lab\r\n\r\n");
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          connection.Send(kReplyBody);
          if (c.end == End::kNotice) {
            connection.SendCloseNotify();
            connection.ReadRequest(3000);
          } else if (c.end == End::kNone) {
            connection.ReadRequest(3000);
          }
        },
        context.get());
    const auto client = ClientFor(m_library.Credentials(), server);
    client->SetReplyBudgetMs(600);
    ASSERT_TRUE(Succeeded(client->Connect()));
    const Outcome exchanged = client->Exchange();
    EXPECT_EQ(exchanged.ok(), c.ok) << c.name << ": " << exchanged.failure().text;
    EXPECT_EQ(client->Payload(), c.ok ? kReplyBody : "") << c.name;
    if (!c.ok) {
      EXPECT_EQ(exchanged.failure().text, c.error) << c.name;
    }
  }
}

TEST_F(TlsTest, CloudClientGivesUpOnASilentServerWithinItsBudget) {
  const SslCtxPtr context = MakeServerContext(*s_server);
  LoopbackServer server(
      [](ServerConnection& c) {
        c.ReadRequest();
        c.ReadRequest(5000);  // answers nothing until the client goes
      },
      context.get());
  const auto client = ClientFor(m_library.Credentials(), server);
  client->SetReplyBudgetMs(300);
  ASSERT_TRUE(Succeeded(client->Connect()));
  const auto start = Clock::now();
  const Outcome exchanged = client->Exchange();
  ASSERT_FALSE(exchanged);
  EXPECT_EQ(exchanged.failure().text, "Socket Dropped.");
  EXPECT_GE(MsSince(start), 290);
  EXPECT_LT(MsSince(start), 3000);
}

}  // namespace
