// The history reader on daily files written by the real log writer, with the entry formats
// the console and its transports use.
#include "history/DailyHistory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "state/FileBytes.h"
#include "history/LineDiff.h"
#include "log/DailyLog.h"
#include "log/LogEntries.h"
#include "response/ReplyText.h"
#include "support/TestConsole.h"

namespace fs = std::filesystem;
using namespace logentry;

namespace {

// tm_year counts from 1900 and tm_mon from 0. Seconds stay zero, so Day(1, 9, 5) reads back as
// "09:05:00".
std::tm Day(int day, int hour = 10, int minute = 0) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

// The extra text is placed inside CmdResponse after TextResponse, and every line ends in CR LF.
std::string Reply(const char* status, const char* text, const char* extra = "") {
  return std::string("<?xml version=\"1.0\"?>\r\n<RStream>\r\n\t<CmdResponse>\r\n\t\t<CmdStatus>") + status +
         "</CmdStatus>\r\n\t\t<TextResponse>" + text + "</TextResponse>\r\n" + extra +
         "\t</CmdResponse>\r\n</RStream>\r\n";
}

std::string Request(const char* tranCode, const char* purchase) {
  return std::string(
             "<?xml "
             "version=\"1.0\"?>\r\n<TStream>\r\n\t<Transaction>\r\n\t\t<MerchantID>M1</MerchantID>\r\n") +
         "\t\t<TranCode>" + tranCode +
         "</TranCode>\r\n\t\t<InvoiceNo>77</InvoiceNo>\r\n\t\t<Amount>\r\n\t\t\t<Purchase>" + purchase +
         "</Purchase>\r\n\t\t</Amount>\r\n\t</Transaction>\r\n</TStream>\r\n";
}

// A log writer whose clock the test sets; each day's entries land in that day's file.
class HistoryReaderTest : public ::testing::Test {
 protected:
  // The writer's log directory is created under the test directory before anything is logged.
  void SetUp() override { fs::create_directory(m_dir.path / CDailyLog::kLogDirectory); }
  // The writer's clock lambda reads m_now under the same lock that the test takes to change it.
  void At(const std::tm& t) {
    std::lock_guard guard(m_clockLock);
    m_now = t;
  }
  // Flush waits, with 10000 as its limit, for the queued entries to be written out, and the test
  // fails if that does not happen.
  void Flush() { ASSERT_TRUE(m_log.Flush(10000)); }
  std::vector<HistoryExchange> Read(const std::tm& day) {
    std::string error;
    // Every read in these tests expects no error. A day with no file reads as empty, not as an
    // error.
    auto exchanges = ReadDailyHistory(m_dir.path, day, error);
    EXPECT_EQ(error, "");
    return exchanges;
  }

  TestConsoleDir m_dir;
  std::mutex m_clockLock;
  std::tm m_now = Day(1);
  // This member is declared after m_dir and m_now, so both exist before the writer is built, and
  // the writer is destroyed before the directory is removed.
  CDailyLog m_log{m_dir.path, [this] {
                    std::lock_guard guard(m_clockLock);
                    return m_now;
                  }};
};

TEST_F(HistoryReaderTest, ADayOfExchangesComesBackInOrderAndComplete) {
  // The reply holds a dashed line that looks like an entry separator, to show the parser does not
  // split inside an entry.
  const std::string trickyReply = Reply("Approved", "AP", "\t\t<Note>\n----------\nnot an entry</Note>\r\n");
  const std::string http =
      "POST /ProcessEMVTransaction HTTP/1.0\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\nHost: h\r\n\r\n";
  At(Day(1, 9));
  // The startup line is not an exchange and is not among the seven read back.
  m_log.Log("Startup %s", "Ostravelpin Version 1.00");
  m_log.Log("%s%s\n%s", kTraceData, "00000001", Request("EMVSale", "12.34").c_str());
  // The cloud request and reply carry HTTP heads. The reader keeps only the XML, as
  // day1[0].request shows, and records the transport as Cloud.
  m_log.Log("%s%s", kCloudRequest, (http + Request("EMVSale", "12.34")).c_str());
  m_log.Log("%s%s", kCloudReply, ("HTTP/1.0 200 OK\r\n\r\n" + trickyReply).c_str());
  m_log.Log("\n%s", trickyReply.c_str());
  At(Day(1, 9, 5));
  m_log.Log("%s%s\n%s", kTraceData, "00000002", Request("EMVSale", "1.00").c_str());
  // The modified request is kept apart from the traced one, and SentRequest returns it in place of
  // the original.
  m_log.Log("\n%s\n%s", kRequestModified, Request("EMVSale", "0.01").c_str());
  m_log.Log("\n%s", Reply("Declined", "DECLINED").c_str());
  // Two requests with the same trace give two exchanges, each paired with the reply that follows
  // it.
  m_log.Log("%s%s\n%s", kTraceData, "00000003", Request("BatchSummary", "0.00").c_str());
  m_log.Log("\n%s", Reply("Success", "OK").c_str());
  m_log.Log("%s%s\n%s", kTraceData, "00000003", Request("BatchClose", "0.00").c_str());
  m_log.Log("\n%s", Reply("Success", "BATCH CLOSED").c_str());
  m_log.Log("%s%s\n%s", kTraceData, "00000004", Request("EMVReturn", "2.00").c_str());
  m_log.Log("%s%s", kLocalRequest, http.c_str());
  // An empty reply still counts as replied, with an error outcome and "No reply received".
  m_log.Log("\n%s", "");  // the send failed: nothing came back
  m_log.Log("%s%s\n%s", kTraceData, "00000005", Request("EMVSale", "3.00").c_str());  // review cancelled
  // The AT exchange has no trace. Its tranCode is the command word, and the 201 status in the
  // response reads as declined.
  m_log.Log("%s%s", kAtQuestion, "AT&UI100 12.34 INV1");
  m_log.Log("%s%s", kAtResponse, "\r\n201 SALE Declined 0.00 * * * * * DECLINED\r\n");
  // The writer picks the day's file when it writes a batch: the first day is written out
  // before the clock turns to the next.
  Flush();
  At(Day(2, 8));
  m_log.Log("%s%s\n%s", kTraceData, "00000006", Request("EMVSale", "9.99").c_str());
  m_log.Log("\n%s", Reply("Error", "Processor Error - Host Not Available").c_str());
  Flush();

  const auto day1 = Read(Day(1));
  ASSERT_EQ(day1.size(), 7u);
  struct Expect {
    const char* time;
    const char* trace;
    const char* tranCode;
    const char* transport;
    const char* amount;
    ReplyOutcome outcome;
    const char* text;
  };
  const Expect expected[] = {
      {"09:00:00", "00000001", "EMVSale", "Cloud", "12.34", ReplyOutcome::kApproved, "AP"},
      {"09:05:00", "00000002", "EMVSale", "", "0.01", ReplyOutcome::kDeclined, "DECLINED"},
      {"09:05:00", "00000003", "BatchSummary", "", "0.00", ReplyOutcome::kApproved, "OK"},
      {"09:05:00", "00000003", "BatchClose", "", "0.00", ReplyOutcome::kApproved, "BATCH CLOSED"},
      {"09:05:00", "00000004", "EMVReturn", "Local Listener", "2.00", ReplyOutcome::kError,
       "No reply received"},
      {"09:05:00", "00000005", "EMVSale", "", "3.00", ReplyOutcome::kNone, "No reply logged"},
      {"09:05:00", "", "AT&UI100", "AT", "", ReplyOutcome::kDeclined, ""},
  };
  for (std::size_t i = 0; i < day1.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(day1[i].time, expected[i].time);
    EXPECT_EQ(day1[i].trace, expected[i].trace);
    EXPECT_EQ(day1[i].tranCode, expected[i].tranCode);
    EXPECT_EQ(day1[i].transport, expected[i].transport);
    EXPECT_EQ(day1[i].amount, expected[i].amount);
    EXPECT_EQ(day1[i].status.outcome, expected[i].outcome);
    EXPECT_EQ(day1[i].status.textResponse, expected[i].text);
    EXPECT_FALSE(day1[i].truncated);
  }
  // Texts come back byte for byte: CR LF inside a request, and a reply with a separator-like line.
  EXPECT_EQ(day1[0].request, Request("EMVSale", "12.34"));
  EXPECT_EQ(day1[0].reply, trickyReply);
  EXPECT_EQ(day1[1].request, Request("EMVSale", "1.00"));
  EXPECT_EQ(day1[1].modifiedRequest, Request("EMVSale", "0.01"));
  EXPECT_EQ(day1[1].SentRequest(), Request("EMVSale", "0.01"));
  EXPECT_TRUE(day1[4].replied);
  EXPECT_FALSE(day1[5].replied);
  EXPECT_EQ(day1[6].status.cmdStatus, "201");

  const auto day2 = Read(Day(2));
  ASSERT_EQ(day2.size(), 1u);
  EXPECT_EQ(day2[0].status.outcome, ReplyOutcome::kError);
  // Day 3 was never written.
  EXPECT_TRUE(Read(Day(3)).empty());  // no file: an empty day

  // Reading changed nothing.
  const fs::path file = DailyLogPath(m_dir.path, Day(1));
  // The file's bytes before and after a read are compared to show reading writes nothing.
  const std::string before = ReadWholeFile(file).value();
  Read(Day(1));
  EXPECT_EQ(ReadWholeFile(file).value(), before);
}

TEST_F(HistoryReaderTest, CredentialsAreMaskedInEveryText) {
  m_log.Log("%s%s\n%s", kTraceData, "00000001", "<TStream>Authorization: Basic c2VjcmV0</TStream>");
  m_log.Log("%s%s", kCloudRequest, "POST / HTTP/1.0\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n");
  m_log.Log("\n%s", "<RStream>Authorization: Basic c2VjcmV0\n</RStream>");
  Flush();
  const auto day = Read(Day(1));
  ASSERT_EQ(day.size(), 1u);
  // The credential is masked in the traced request, the cloud HTTP head and the reply alike.
  for (const std::string* text : {&day[0].request, &day[0].reply}) {
    EXPECT_EQ(text->find("c2VjcmV0"), std::string::npos) << *text;
    EXPECT_NE(text->find("Authorization: Basic ********"), std::string::npos) << *text;
  }
  // Only the value after "Basic" is replaced, by eight asterisks, and the CR LF around it stays.
  EXPECT_EQ(MaskAuthorization("a\r\nAuthorization: Basic xyz\r\nb"),
            "a\r\nAuthorization: Basic ********\r\nb");
}

TEST_F(HistoryReaderTest, ATruncatedLastEntryIsKeptAndMarked) {
  m_log.Log("%s%s\n%s", kTraceData, "00000001", Request("EMVSale", "1.00").c_str());
  m_log.Log("\n%s", Reply("Approved", "AP").c_str());
  m_log.Log("%s%s\n%s", kTraceData, "00000002", Request("EMVSale", "2.00").c_str());
  m_log.Log("\n%s", Reply("Approved", "AP 2").c_str());
  Flush();
  const std::string bytes = ReadWholeFile(DailyLogPath(m_dir.path, Day(1))).value();
  // Cut inside the last reply's closing separator, then inside its text.
  for (std::size_t cut : {bytes.size() - 5, bytes.size() - 40}) {
    SCOPED_TRACE(cut);
    // Cutting 5 bytes off ends inside the trailing separator, and 40 ends inside the reply text.
    // Both still give two exchanges, with only the last marked truncated and no separator dashes
    // left in its reply.
    const auto exchanges = ParseDailyLog(std::string_view(bytes).substr(0, cut));
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_FALSE(exchanges[0].truncated);
    EXPECT_TRUE(exchanges[1].truncated);
    EXPECT_TRUE(exchanges[1].replied);
    EXPECT_EQ(exchanges[1].reply.find("----"), std::string::npos);
  }
  // Garbage ahead of the first entry and a bare stamp at the end are tolerated.
  EXPECT_EQ(ParseDailyLog("junk\r\n----------\r\n" + bytes + "[10:0").size(), 2u);
  EXPECT_TRUE(ParseDailyLog("").empty());
}

TEST(ReplyText, TheVerdictOfAReply) {
  struct Case {
    std::string reply;
    ReplyOutcome outcome;
    std::string text;
  };
  const Case cases[] = {
      {Reply("Approved", "AP"), ReplyOutcome::kApproved, "AP"},
      {Reply("Success", "OK"), ReplyOutcome::kApproved, "OK"},
      {Reply("Declined", "DECLINED"), ReplyOutcome::kDeclined, "DECLINED"},
      {Reply("Error", "Invalid XML"), ReplyOutcome::kError, "Invalid XML"},
      {"<RStream><Other/></RStream>", ReplyOutcome::kNone, ""},
      {"", ReplyOutcome::kError, "No reply received"},
      {"Connection refused.", ReplyOutcome::kError, "Connection refused."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const ReplyStatus status = ReadReplyStatus(c.reply);
    EXPECT_EQ(status.outcome, c.outcome);
    EXPECT_EQ(status.textResponse, c.text);
  }
  // The mismatched closing tag makes the parse fail.
  const ReplyStatus broken = ReadReplyStatus("<RStream><CmdStatus>Approved</RStream>");
  EXPECT_EQ(broken.outcome, ReplyOutcome::kError);
  EXPECT_FALSE(broken.textResponse.empty());  // the parser's message
}

TEST(ReplyText, IndentingPutsOneElementOnALine) {
  // Each level indents two spaces. A self-closing element and an empty pair are kept as written,
  // each on its own line.
  EXPECT_EQ(
      IndentXml("<?xml version=\"1.0\"?><R><A>1</A><B><C>x y</C><D/></B><E></E></R>"),
      "<?xml version=\"1.0\"?>\n<R>\n  <A>1</A>\n  <B>\n    <C>x y</C>\n    <D/>\n  </B>\n  <E></E>\n</R>\n");
  // A text that is no XML keeps every character that is not layout.
  EXPECT_EQ(IndentXml("plain <broken"), "plain\n<broken\n");
  EXPECT_EQ(IndentXml(Reply("Approved", "AP")),
            "<?xml version=\"1.0\"?>\n<RStream>\n  <CmdResponse>\n    <CmdStatus>Approved</CmdStatus>\n"
            "    <TextResponse>AP</TextResponse>\n  </CmdResponse>\n</RStream>\n");
}

TEST(LineDiff, ShowsRemovedAndAddedLines) {
  // Kept lines get two spaces, removed lines "- " and added lines "+ ". A changed line shows as
  // its removal before its addition, and CR LF input comes out with LF line ends.
  EXPECT_EQ(FormatDiff(DiffLines("a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\nd\r\n")), "  a\n- b\n+ B\n  c\n+ d\n");
  EXPECT_EQ(FormatDiff(DiffLines("same\n", "same\n")), "  same\n");
  EXPECT_EQ(FormatDiff(DiffLines("", "x\n")), "+ x\n");
}

}  // namespace
