// The byte-level rules of the transaction clients: request bytes, base64, completeness,
// parsing and the hex dump of the log.

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <string>

#include "transport/Base64.h"
#include "transport/HttpReply.h"

namespace {

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {":", "Og=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"lanes:terminal", "bGFuZXM6dGVybWluYWw="},
      {std::string("\xff\xfe\x00", 3), "//4A"},
      {"abcd", "YWJjZA=="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeBase64(c.in), c.out) << "input of " << c.in.size() << " bytes";
  }
}

TEST(HexDump, KeepsLettersAndDigitsAndEscapesEverythingElse) {
  EXPECT_EQ(HexDump("a b\r\n"), "a|20b|0d|0a");
  EXPECT_EQ(HexDump(std::string("Z9<\xe9\x00", 5)), "Z9|3c|e9|00");
}

TEST(ComposeHttpRequest, PinsTheRequestBytesWithEmptyCredentials) {
  const std::string body = "<TStream/>\r\n";
  EXPECT_EQ(ComposeHttpRequest(":", "cloud.example.test", body, false),
            "POST /ProcessEMVTransaction HTTP/1.0\r\n"
            "Authorization: Basic Og==\r\n"
            "Host: cloud.example.test\r\n"
            "Format-Response: Please\r\n"
            "Accept: */*\r\n"
            "Content-Type: application/xml\r\n"
            "User-Agent: Ostravelpin:1.27\r\n"
            "Content-Length: 12\r\n"
            "\r\n"
            "<TStream/>\r\n");
}

TEST(ComposeHttpRequest, PutsTheCancelHeaderBeforeContentLength) {
  const std::string request = ComposeHttpRequest("lanes:terminal", "10.0.0.5", "x", true);
  EXPECT_NE(
      request.find(
          "User-Agent: Ostravelpin:1.27\r\ncancel-any-pending-trans: YES\r\nContent-Length: 1\r\n\r\nx"),
      std::string::npos)
      << request;
}

TEST(IsReplyComplete, FollowsHeadersAndContentLength) {
  struct Case {
    const char* name;
    std::string raw;
    bool complete;
  };
  const Case cases[] = {
      {"no blank line yet", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n", false},
      // A 200 without Content-Length runs until the peer ends it; other replies end at the blank line.
      {"200 without length: not at the blank line", "HTTP/1.0 200 OK\r\n\r\n", false},
      {"200 without length, body following", "HTTP/1.0 200 OK\r\n\r\nabc", false},
      {"200 without length, a length line in the body", "HTTP/1.0 200 OK\r\n\r\nContent-Length: 0\r\n\r\n", false},
      {"404 without length: complete at the blank line", "HTTP/1.0 404 Not Found\r\n\r\n", true},
      {"not HTTP: complete at the blank line", "SMTP ready\r\n\r\nabc", true},
      {"status 20 is not 200", "HTTP/1.0 20 OK\r\n\r\n", true},
      {"announced 0: complete at the blank line", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", true},
      {"blank line in the body after a length", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n\r\n", true},
      {"a second blank line fits the length", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nab\n\nxyz", true},
      {"body still short", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n12345", false},
      {"body exactly as announced", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n1234567890", true},
      {"body longer than announced", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcd", false},
      {"header in any case", "HTTP/1.0 200 OK\r\ncONTENT-lENGTH: 2\r\n\r\nab", true},
      {"no blank after the colon", "HTTP/1.0 200 OK\r\nContent-length:10\r\n\r\n12345", false},
      {"no blank after the colon, all there", "HTTP/1.0 200 OK\r\nContent-length:10\r\n\r\n1234567890", true},
      {"bare LF line ends", "HTTP/1.0 200 OK\nContent-Length: 2\n\nab", true},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsReplyComplete(c.raw), c.complete) << c.name;
  }
}

TEST(CReplyCompleteness, AGrowingReplyGetsTheVerdictOfAWholeOne) {
  // Replies arriving in pieces of every size: after each piece the running check must agree
  // with a check of everything received so far.
  const std::string replies[] = {
      "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n1234567890",
      "HTTP/1.0 200 OK\r\nContent-length:4\r\n\r\nab\r\n\r\ncd",
      "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nabc",
      "HTTP/1.0 200 OK\nX: y\n\nbody",
      "HTTP/1.0 404 Not Found\nX: y\n\nbody",
      "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n\n\n\n\nxyz",
  };
  for (const std::string& reply : replies) {
    for (std::size_t piece = 1; piece <= reply.size(); ++piece) {
      CReplyCompleteness running;
      std::string received;
      for (std::size_t at = 0; at < reply.size(); at += piece) {
        received += reply.substr(at, piece);
        const bool whole = CReplyCompleteness().Update(received);
        ASSERT_EQ(running.Update(received), whole)
            << "pieces of " << piece << ", " << received.size() << " bytes";
        if (whole) {
          break;  // the receive loop stops here
        }
      }
    }
  }
}

TEST(CReplyCompleteness, A200WithoutLengthAwaitsThePeersEnd) {
  struct Case {
    std::string raw;
    bool awaits;
  };
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\n", false},
      {"HTTP/1.0 200 OK\r\n\r\n", true},
      {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n<RStream>", true},
      {"HTTP/1.0 200 OK\r\ncontent-length: 5\r\n\r\n", false},
      {"HTTP/1.0 500 Error\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    CReplyCompleteness completeness;
    completeness.Update(c.raw);
    EXPECT_EQ(completeness.AwaitsPeerEnd(), c.awaits) << c.raw;
  }
}

TEST(CReplyCompleteness, HoldsBitsNotNodesForEveryBlankLine) {
  // 4 MB of line feeds after a large announced length: each is a blank line whose body could
  // fit. What the check holds for them must stay a small fraction of the bytes received.
  std::string raw = "HTTP/1.0 200 OK\r\nContent-Length: 8000000\r\n\r\n";
  const std::size_t header = raw.size();
  raw.append(4'000'000, '\n');
  const struct mallinfo2 before = mallinfo2();
  if (before.arena == 0 && before.hblkhd == 0) {
    GTEST_SKIP() << "the allocator reports no figures (sanitizer build)";
  }
  const std::size_t heldBefore = before.uordblks + before.hblkhd;
  CReplyCompleteness completeness;
  EXPECT_FALSE(completeness.Update(raw));
  const struct mallinfo2 after = mallinfo2();
  const std::size_t heldAfter = after.uordblks + after.hblkhd;
  EXPECT_LT(heldAfter - std::min(heldAfter, heldBefore), std::size_t{1024} * 1024);
  // The sizes it noted still complete the reply: the last line feed's body ends at this size.
  raw.append(8'000'000 - 1, 'x');
  EXPECT_TRUE(completeness.Update(raw));
  EXPECT_GT(raw.size(), header);
}

TEST(ParseRawReply, ReadsStatusAndBody) {
  struct Case {
    const char* name;
    std::string raw;
    bool parses;
    int status;
    std::string payload;
  };
  const Case cases[] = {
      {"200 with body", "HTTP/1.1 200 OK\r\nA: b\r\n\r\n<RStream/>", true, 200, "<RStream/>"},
      {"404 keeps no payload", "HTTP/1.0 404 Not Found\r\n\r\ngone", true, 404, ""},
      {"status line only, no line end", "HTTP/1.0 200", true, 200, ""},
      {"short status", "HTTP/1.0 5", true, 5, ""},
      {"no status digits", "HTTP/1.0", true, 0, ""},
      {"not HTTP", "HTTPS/1.0 200 OK\r\n\r\nx", false, 0, ""},
      {"nothing before the blank line", "\r\n<RStream/>", false, 0, ""},
      {"empty", "", false, 0, ""},
  };
  for (const Case& c : cases) {
    CHttpReply reply;
    EXPECT_EQ(ParseRawReply(c.raw, reply), c.parses) << c.name;
    EXPECT_EQ(reply.statusCode, c.status) << c.name;
    EXPECT_EQ(reply.payload, c.payload) << c.name;
  }
}

TEST(JudgeReply, GivesEachVerdictItsText) {
  CHttpReply reply;
  const std::string notFound = "HTTP/1.0 404 Not Found\r\n\r\n";
  ExchangeVerdict verdict = JudgeReply(notFound, "test: ", reply);
  EXPECT_FALSE(verdict.ok);
  EXPECT_EQ(verdict.errorText, "Not 200 Response:" + notFound);

  reply = {};
  verdict = JudgeReply("garbage", "test: ", reply);
  EXPECT_FALSE(verdict.ok);
  EXPECT_EQ(verdict.errorText, "Unable to Parse Raw Response");

  reply = {};
  verdict = JudgeReply("HTTP/1.0 200 OK\r\n\r\n", "test: ", reply);
  EXPECT_FALSE(verdict.ok);
  EXPECT_FALSE(verdict.setErrorText);

  reply = {};
  verdict = JudgeReply("HTTP/1.0 200 OK\r\n\r\n<RStream/>", "test: ", reply);
  EXPECT_TRUE(verdict.ok);
  EXPECT_EQ(reply.payload, "<RStream/>");
}

}  // namespace
