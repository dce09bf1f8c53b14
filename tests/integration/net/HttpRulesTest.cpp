// The byte-level rules of the transaction clients: request bytes, base64, completeness,
// parsing and the hex dump of the log.

#include <gtest/gtest.h>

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
      {"no length: complete at the blank line", "HTTP/1.0 200 OK\r\n\r\n", true},
      {"no length, body following", "HTTP/1.0 200 OK\r\n\r\nabc", true},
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
