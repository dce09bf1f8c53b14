// The plain-TCP transaction client end to end against a loopback listener.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "LoopbackServer.h"
#include "log/DailyLog.h"
#include "transport/HttpLocalClient.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const std::string kSale =
    "<TStream>\r\n\t<Transaction>\r\n\t\t<TranCode>EMVSale</TranCode>\r\n\t</Transaction>\r\n</TStream>\r\n";
const std::string kReplyBody =
    "<RStream>\r\n\t<CmdResponse>\r\n\t\t<CmdStatus>Approved</CmdStatus>\r\n\t</CmdResponse>\r\n</"
    "RStream>\r\n";

struct LocalExchange {
  bool ok = false;
  std::string payload;
  std::string error;
  std::string request;
  long long elapsedMs = 0;
};

LocalExchange RunLocal(const LoopbackServer& server, const std::string& body, int budgetMs = 5000) {
  CHttpLocalClient client;
  client.SetHost("127.0.0.1");
  client.SetReplyBudgetMs(budgetMs);
  client.ComposeRequest(body);
  LocalExchange result;
  result.request = client.Request();
  if (const Outcome connected = client.Connect(server.Port()); !connected) {
    ADD_FAILURE() << connected.failure().text;
    return result;
  }
  const auto start = Clock::now();
  const Outcome exchanged = client.Exchange();
  result.elapsedMs = MsSince(start);
  result.ok = exchanged.ok();
  result.payload = client.Payload();
  result.error = exchanged.failure().text;
  return result;
}

TEST(HttpLocalClient, PostsTheRequestAndReturnsTheBody) {
  LoopbackServer server([](ServerConnection& c) {
    c.ReadRequest();
    c.Send(HttpReplyText("HTTP/1.0 200 OK", kReplyBody));
  });
  const LocalExchange result = RunLocal(server, kSale);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.payload, kReplyBody);
  EXPECT_EQ(server.Received(), result.request);
  EXPECT_EQ(result.request,
            "POST /ProcessEMVTransaction HTTP/1.0\r\n"
            "Authorization: Basic bGFuZXM6dGVybWluYWw=\r\n"
            "Host: 127.0.0.1\r\n"
            "Format-Response: Please\r\n"
            "Accept: */*\r\n"
            "Content-Type: application/xml\r\n"
            "User-Agent: Ostravelpin:1.27\r\n"
            "Content-Length: " +
                std::to_string(kSale.size()) + "\r\n\r\n" + kSale);
}

TEST(HttpLocalClient, CancelBodyCarriesTheCancelHeader) {
  LoopbackServer server([](ServerConnection& c) {
    c.ReadRequest();
    c.Send(HttpReplyText("HTTP/1.0 200 OK", kReplyBody));
  });
  const LocalExchange result = RunLocal(server, "<TranCode>TransactionCancel</TranCode>");
  EXPECT_TRUE(result.ok);
  EXPECT_NE(server.Received().find("cancel-any-pending-trans: YES\r\n"), std::string::npos);
  EXPECT_EQ(RunLocal(server, kSale).request.find("cancel-any-pending-trans"), std::string::npos);
}

TEST(HttpLocalClient, FailedRepliesCarryTheirTexts) {
  struct Case {
    const char* name;
    std::string reply;  // empty: the listener closes without answering
    std::string error;
  };
  const std::string notFound = HttpReplyText("HTTP/1.0 404 Not Found", "no such page");
  const Case cases[] = {
      {"404", notFound, "Not 200 Response:" + notFound},
      {"not HTTP", "SMTP ready\r\n\r\n", "Unable to Parse Raw Response"},
      {"200 without a body leaves the text alone", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"closed without a reply", "", "Socket Dropped."},
  };
  for (const Case& c : cases) {
    LoopbackServer server([&](ServerConnection& connection) {
      connection.ReadRequest();
      if (!c.reply.empty()) {
        connection.Send(c.reply);
      }
    });
    const LocalExchange result = RunLocal(server, kSale);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_EQ(result.payload, "") << c.name;
  }
}

TEST(HttpLocalClient, ContentLengthWithoutABlankIsReadAndEndsTheReply) {
  // The listener keeps the connection open: only the announced length can end the reply.
  LoopbackServer server([](ServerConnection& c) {
    c.ReadRequest();
    c.Send("HTTP/1.0 200 OK\r\nContent-length:10\r\n\r\n12345");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c.Send("67890");
    c.ReadRequest(5000);
  });
  const LocalExchange result = RunLocal(server, kSale, 20000);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.payload, "1234567890");
  EXPECT_LT(result.elapsedMs, 4000);
}

TEST(HttpLocalClient, WithoutContentLengthA200BodyRunsUntilTheListenerCloses) {
  // The headers go out first, the body in a later packet; then the listener closes or not.
  struct Case {
    const char* name;
    std::string head, body;
    bool closes;
    bool ok;
    std::string payload, error;
  };
  const std::string notFound = "HTTP/1.0 404 Not Found\r\n\r\n";
  const Case cases[] = {
      {"body then close", "HTTP/1.0 200 OK\r\n\r\n", kReplyBody, true, true, kReplyBody, ""},
      {"bare LF, body in pieces", "HTTP/1.0 200 OK\nServer: x\n\n<RStream>", "</RStream>", true, true,
       "<RStream></RStream>", ""},
      {"headers then close: no payload", "HTTP/1.0 200 OK\r\n\r\n", "", true, false, "", ""},
      {"body, listener stays open", "HTTP/1.0 200 OK\r\n\r\n", kReplyBody, false, false, "",
       "Socket Dropped."},
      {"not 200: complete at the blank line", notFound, "later", false, false, "",
       "Not 200 Response:" + notFound},
      {"announced 0: complete at the blank line", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", "later",
       false, false, "", ""},
  };
  for (const Case& c : cases) {
    LoopbackServer server([&](ServerConnection& connection) {
      connection.ReadRequest();
      connection.Send(c.head);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      connection.Send(c.body);
      if (!c.closes) {
        connection.ReadRequest(3000);  // until the client goes
      }
    });
    const LocalExchange result = RunLocal(server, kSale, 600);
    EXPECT_EQ(result.ok, c.ok) << c.name;
    EXPECT_EQ(result.payload, c.payload) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_LT(result.elapsedMs, 3000) << c.name;
  }
}

TEST(HttpLocalClient, SilentListenerFailsWhenTheBudgetIsSpent) {
  LoopbackServer server([](ServerConnection& c) {
    c.ReadRequest();
    c.ReadRequest(5000);  // answers nothing until the client goes
  });
  const LocalExchange result = RunLocal(server, kSale, 300);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "Socket Dropped.");
  EXPECT_GE(result.elapsedMs, 290);
  EXPECT_LT(result.elapsedMs, 4000);
}

TEST(HttpLocalClient, RefusesAReplyLargerThan16MiB) {
  LoopbackServer server([](ServerConnection& c) {
    c.ReadRequest();
    const std::size_t size = 17u * 1024u * 1024u;
    c.Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
           std::string(size, 'x'));
  });
  const LocalExchange result = RunLocal(server, kSale, 20000);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "Reply Larger Than 16 MiB Refused.");
}

TEST(HttpLocalClient, AHugeFailureIsShownAndLoggedCutTo64KiB) {
  struct Case {
    std::size_t bodyBytes;
    bool cut;
  };
  const std::string head = "HTTP/1.0 500 Internal Error\r\nContent-Length: ";
  // The first reply is exactly 64 KiB in all and stays whole; the second is 3 MB.
  const std::size_t wholeBody = kMaxFailureTextBytes - head.size() - 9;  // "65xxx\r\n\r\n"
  for (const Case& c : {Case{wholeBody, false}, Case{3'000'000, true}}) {
    const std::string reply = head + std::to_string(c.bodyBytes) + "\r\n\r\n" + std::string(c.bodyBytes, 'E');
    LoopbackServer server([&](ServerConnection& connection) {
      connection.ReadRequest();
      connection.Send(reply);
    });
    CDailyLog& log = CDailyLog::Instance();
    log.Flush(5000);
    const auto logFile = log.BaseDirectory() / CDailyLog::DailyFileName(CDailyLog::SystemLocalTime());
    std::error_code ignored;
    const auto logBefore = std::filesystem::file_size(logFile, ignored);
    const LocalExchange result = RunLocal(server, kSale, 20000);
    EXPECT_TRUE(log.Flush(5000));
    const auto logGrowth = std::filesystem::file_size(logFile) - (logBefore == static_cast<std::uintmax_t>(-1) ? 0 : logBefore);

    EXPECT_FALSE(result.ok);
    const std::string leftOut =
        "\n... " + std::to_string(reply.size() - kMaxFailureTextBytes) + " more bytes not shown";
    if (!c.cut) {
      ASSERT_EQ(reply.size(), kMaxFailureTextBytes);
      EXPECT_EQ(result.error, "Not 200 Response:" + reply);
      continue;
    }
    EXPECT_EQ(result.error, "Not 200 Response:" + reply.substr(0, kMaxFailureTextBytes) + leftOut);
    // The raw text and its dump (letters stay one byte), each cut to 64 KiB and its line.
    EXPECT_LT(logGrowth, 4 * kMaxFailureTextBytes) << logGrowth;
    std::ifstream file(logFile, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string logged = text.str();
    const std::string lineEnd = "\r\n... " + std::to_string(reply.size() - kMaxFailureTextBytes) + " more bytes not shown\r";
    std::size_t count = 0;
    for (std::size_t at = logged.find(lineEnd); at != std::string::npos; at = logged.find(lineEnd, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << "the raw reply and its hex dump";
  }
}

TEST(HttpLocalClient, LogsTheRequestTheReplyAndTheHexDumpOfAFailure) {
  LoopbackServer server([](ServerConnection& c) {
    c.ReadRequest();
    c.Send("HTTP/1.0 404 Not Found\r\n\r\n");
  });
  CDailyLog& log = CDailyLog::Instance();
  log.Flush(5000);
  EXPECT_FALSE(RunLocal(server, kSale).ok);
  EXPECT_TRUE(log.Flush(5000));

  std::ifstream file(log.BaseDirectory() / CDailyLog::DailyFileName(CDailyLog::SystemLocalTime()),
                     std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const std::string logged = text.str();
  for (const char* entry : {"Local Listener: POST /ProcessEMVTransaction HTTP/1.0\r",
                            "Response From Local Listener: HTTP/1.0 404 Not Found\r",
                            "Not 200 Response:HTTP|2f1|2e0|20404|20Not|20Found|0d|0a|0d|0a\r"}) {
    EXPECT_NE(logged.find(entry), std::string::npos) << entry << "\n--- in ---\n" << logged;
  }
}

}  // namespace
