/*
 * Parameterised tests feed XML replies to the console's HandleResponse and check which controls
 * change, the stored sequence number, the operator messages and the tones. Each table case first
 * seeds every control in kBefore. It then compares each control with either its seeded text or the
 * case's new text. Separate tests cover replies that fail to parse, which are rewritten into an
 * error document and leave state untouched. They also cover an element absent from a later reply,
 * which keeps the earlier reply's value.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ResponseConsole.h"
#include "app/ControlIds.h"
#include "response/XmlDocument.h"

namespace {

using Tones = std::vector<std::pair<int, int>>;

// Expected whenever a reply carries none of Purchase, Gratuity and CashBack. The cases below
// suggest one tone for each of those three elements that is missing.
const Tones kAllThreeTones = {{1000, 750}, {5000, 750}, {5000, 750}};

// The controls a reply may write, with the texts they hold before it arrives.
const std::map<int, std::string> kBefore = {
    {ctl::kReceivedSeqNo, "before"}, {ctl::kAmount, "1.11"},         {ctl::kTipAmount, "2.22"},
    {ctl::kCashBack, "3.33"},        {ctl::kReferenceNo, "ref0"},    {ctl::kAuthCode, "auth0"},
    {ctl::kAcqRefData, "acq0"},      {ctl::kProcessData, "proc0"},   {ctl::kPattId, "patt0"},
    {ctl::kRecordNumber, "rec0"},    {ctl::kTextResponse, "text0"},  {ctl::kRecurringData, "recur0"},
};

// One row of the reply table; any control not listed in changed must still hold its kBefore text
// after the reply.
struct ReplyCase {
  const char* name;
  std::string reply;
  std::string sequenceNumber;          // the console's value afterwards
  std::map<int, std::string> changed;  // controls that differ from kBefore afterwards
  std::vector<std::string> messages;
  Tones tones;
};

// Wraps a fragment in the XML declaration and RStream root, so each case only spells out the
// elements it tests.
std::string RStream(const std::string& inner) { return "<?xml version=\"1.0\"?>\r\n<RStream>" + inner + "</RStream>"; }

// A full reply with every field. TextResponse appears in both sections, and the expected control
// text AP* is the CmdResponse one, which comes first. RecordNo and ProcessData hold slash, plus
// and bar characters to show they are copied verbatim.
const std::string kApproved = RStream(
    "<CmdResponse><ResponseOrigin>Processor</ResponseOrigin><ZELXReturnCode>000000</ZELXReturnCode>"
    "<CmdStatus>Approved</CmdStatus><TextResponse>AP*</TextResponse><SequenceNo>0010010020</SequenceNo>"
    "</CmdResponse><TranResponse><RefNo>0042</RefNo><AuthCode>VI0100</AuthCode>"
    "<AcqRefData>aEb001</AcqRefData><ProcessData>|00|600</ProcessData><RecordNo>tok/en+1</RecordNo>"
    "<PayAtTheTableID>T7</PayAtTheTableID><RecurringData>RD</RecurringData>"
    "<Amount><Purchase>10.00</Purchase><Gratuity>1.50</Gratuity><CashBack>0.00</CashBack></Amount>"
    "<TextResponse>second</TextResponse></TranResponse>");

// The sequence-number cases show 0010010020 passing. The same value with another prefix, one
// character short, or a non-zero last digit draws Invalid Sequence Number. Each case still writes
// the value to the control. A missing element draws a different message and leaves the control
// alone. An empty amount element counts as present: it becomes 0.00 and gives no tone.
const ReplyCase kReplyCases[] = {
    {"OnlyValidSequenceNo", RStream("<SequenceNo>0010010020</SequenceNo>"), "0010010020",
     {{ctl::kReceivedSeqNo, "0010010020"}}, {}, kAllThreeTones},
    {"OtherPrefix", RStream("<SequenceNo>0020010010</SequenceNo>"), "0020010010",
     {{ctl::kReceivedSeqNo, "0020010010"}}, {"Invalid Sequence Number-0020010010"}, kAllThreeTones},
    {"NineCharacters", RStream("<SequenceNo>001001001</SequenceNo>"), "001001001",
     {{ctl::kReceivedSeqNo, "001001001"}}, {"Invalid Sequence Number-001001001"}, kAllThreeTones},
    {"LastDigitNotZero", RStream("<SequenceNo>0010010011</SequenceNo>"), "0010010011",
     {{ctl::kReceivedSeqNo, "0010010011"}}, {"Invalid Sequence Number-0010010011"}, kAllThreeTones},
    {"EmptySequenceNo", RStream("<SequenceNo></SequenceNo>"), "", {{ctl::kReceivedSeqNo, ""}},
     {"Invalid Sequence Number-"}, kAllThreeTones},
    {"NoSequenceNo", RStream("<RefNo>9</RefNo>"), "", {{ctl::kReferenceNo, "9"}},
     {"Could Not Extract Sequence No From Response!"}, kAllThreeTones},
    {"ApprovedSale", kApproved, "0010010020",
     {{ctl::kReceivedSeqNo, "0010010020"}, {ctl::kAmount, "10.00"}, {ctl::kTipAmount, "1.50"},
      {ctl::kCashBack, "0.00"}, {ctl::kReferenceNo, "0042"}, {ctl::kAuthCode, "VI0100"},
      {ctl::kAcqRefData, "aEb001"}, {ctl::kProcessData, "|00|600"}, {ctl::kPattId, "T7"},
      {ctl::kRecordNumber, "tok/en+1"}, {ctl::kTextResponse, "AP*"}, {ctl::kRecurringData, "RD"}},
     {}, {}},
    {"PurchaseOnlyStillBeepsForTheOthers",
     RStream("<SequenceNo>0010010030</SequenceNo><Purchase>5.00</Purchase><AuthCode></AuthCode>"), "0010010030",
     {{ctl::kReceivedSeqNo, "0010010030"}, {ctl::kAmount, "5.00"}, {ctl::kAuthCode, ""}}, {},
     {{5000, 750}, {5000, 750}}},
    {"ReplyAmountsShowTwoDecimals",
     RStream("<SequenceNo>0010010040</SequenceNo><Purchase>12.3</Purchase><Gratuity>7</Gratuity>"
             "<CashBack></CashBack>"),
     "0010010040",
     {{ctl::kReceivedSeqNo, "0010010040"}, {ctl::kAmount, "12.30"}, {ctl::kTipAmount, "7.00"},
      {ctl::kCashBack, "0.00"}},
     {}, {}},
    // Refused values leave the field as it was, without a tone of their own.
    {"RefusedReplyAmountsKeepTheFields",
     RStream("<SequenceNo>0010010050</SequenceNo><Purchase>1.005</Purchase><Gratuity>-1.5</Gratuity>"
             "<CashBack>abc</CashBack>"),
     "0010010050", {{ctl::kReceivedSeqNo, "0010010050"}}, {}, {}},
};

// Combines the console fixture with gtest parameters so each ReplyCase runs against a fresh
// console.
class HandleResponseTable : public ResponseConsole, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(HandleResponseTable, FieldsSequenceNumberMessagesAndTones) {
  const ReplyCase& c = GetParam();
  // Seeds every writable control so that an untouched one is told apart from one the reply wrote.
  for (const auto& [id, text] : kBefore) Console().State().SetText(id, text);

  std::string reply = c.reply;
  EXPECT_TRUE(Console().HandleResponse(reply));
  // HandleResponse takes the reply by reference and may replace it; a parsable reply must come
  // back unchanged.
  EXPECT_EQ(reply, c.reply) << "a reply that parses is never rewritten";

  EXPECT_EQ(Console().State().Values().sequenceNumber, c.sequenceNumber);
  for (const auto& [id, text] : kBefore) {
    auto changed = c.changed.find(id);
    // Missing from changed means the control must keep its seeded text.
    EXPECT_EQ(Console().State().Text(id), changed == c.changed.end() ? text : changed->second) << "control " << id;
  }
  EXPECT_EQ(m_operator.messages, c.messages);
  EXPECT_EQ(m_operator.tones, c.tones);
  // None of these replies has Receipt lines, so no receipt may reach the operator.
  EXPECT_TRUE(m_operator.receipts.empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, HandleResponseTable, ::testing::ValuesIn(kReplyCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class HandleResponse : public ResponseConsole {};

TEST_F(HandleResponse, UnparsableReplyBecomesTheSynthesisedErrorReplyAndChangesNothing) {
  // An empty string, plain text and a mismatched tag each cover a different way for parsing to
  // fail.
  for (const std::string& bad : {std::string(), std::string("Connection refused"), std::string("<RStream><A></RStream>")}) {
    SCOPED_TRACE(bad);
    for (const auto& [id, text] : kBefore) Console().State().SetText(id, text);
    Console().State().EditValues([](ConsoleValues& v) { v.sequenceNumber = "0010010090"; });
    CXmlDocument reader;
    // Parses the same input separately so that LastError supplies the exact parser message the
    // synthesised reply must embed.
    ASSERT_FALSE(reader.Load(bad));

    std::string reply = bad;
    EXPECT_FALSE(Console().HandleResponse(reply));
    // The reply is replaced by a Client-origin Error document whose TextResponse carries the
    // parser's message.
    EXPECT_EQ(reply,
              "<?xml version=\"1.0\"?>\r\n<RStream>\r\n\t<CmdResponse>\r\n\t\t<ResponseOrigin>Client</ResponseOrigin>"
              "\r\n\t\t<ZELXReturnCode>099098</ZELXReturnCode>\r\n\t\t<CmdStatus>Error</CmdStatus>\r\n"
              "\t\t<TextResponse>Error Parsing XML - " +
                  reader.LastError() + "</TextResponse>\r\n\t</CmdResponse>\r\n</RStream>\r\n");
    // The sequence number seeded above survives, so a failed parse does not reach the sequence
    // check.
    EXPECT_EQ(Console().State().Values().sequenceNumber, "0010010090");
    for (const auto& [id, text] : kBefore) EXPECT_EQ(Console().State().Text(id), text) << "control " << id;
  }
  EXPECT_TRUE(m_operator.messages.empty());
  EXPECT_TRUE(m_operator.tones.empty());
}

// An element missing from a later reply leaves its control as the earlier reply set it, while
// elements present still update.
TEST_F(HandleResponse, AbsentReferenceKeepsThePreviousReplysValue) {
  std::string first = RStream("<SequenceNo>0010010020</SequenceNo><AuthCode>A1</AuthCode>");
  std::string second = RStream("<SequenceNo>0010010030</SequenceNo>");
  Console().HandleResponse(first);
  Console().HandleResponse(second);
  EXPECT_EQ(Console().State().Text(ctl::kAuthCode), "A1");
  EXPECT_EQ(Console().State().Text(ctl::kReceivedSeqNo), "0010010030");
}

}  // namespace
