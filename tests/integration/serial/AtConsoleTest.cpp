// The AT-command transport driven through the console, against a pad on a pseudo-terminal
// that answers from a script.

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AtConsoleFixture.h"
#include "PtyPad.h"

namespace {

// Code 200 comes first. AUTH7, REF7, ACQ7, PROC7 and REC7 sit at zero-based tokens 4, 5, 10, 11
// and 12, the positions ParseAtReply reads for the five reply fields.
constexpr const char* kSaleReply = "\r\n200 1 2 3 AUTH7 REF7 6 7 8 9 ACQ7 PROC7 REC7 13\r\n";
// The EOD 000 line closes the receipt reply and is left out of the receipt that is delivered.
constexpr const char* kReceiptReply = "\r\nAPPROVED\r\nVISA ****1111\r\nEOD 000\r\n";
// Nothing comes before EOD, so this reply yields no receipt.
constexpr const char* kNoReceiptReply = "\r\nEOD 000\r\n";

class AtConsole : public AtConsoleFixture {
 protected:
  void SetUp() override {
    AtConsoleFixture::SetUp();
    // Points the fixture's "pad" link at this test's pty slave, so Com Port 7 opens the pty.
    std::filesystem::create_symlink(pad.SlavePath(), PadLink());
  }

  // TIOCGEXCL reports the slave's exclusive mode. exclusive starts at 1, so a failed ioctl reads
  // as a held port. A result of 0 shows the console dropped its exclusive hold after the exchange.
  bool PortIsFree() {
    int exclusive = 1;
    EXPECT_EQ(ioctl(pad.SlaveFd(), TIOCGEXCL, &exclusive), 0);
    return exclusive == 0;
  }

  PtyPad pad;
};

// With clearing on, PattId and TextResponse lose their "old" text because a sale reply fills only
// the five fields. The pad must see the reviewed command and then the receipt fetch carrying the
// invoice number. Events must have been pumped while waiting, and the log must show the request
// and the response.
TEST_F(AtConsole, SaleFillsTheFiveFieldsAndDeliversTheReceipt) {
  State().SetChecked(ctl::kClearResponseFields, true);
  State().SetText(ctl::kInvoiceNo, "INV5");
  FillReplyFields("old");
  pad.AnswerInOrder({kSaleReply, kReceiptReply});

  EXPECT_TRUE(RunSale());

  ASSERT_EQ(op.reviewed.size(), 1u);
  EXPECT_EQ(op.reviewed[0].rfind("AT&UM104 99 1 0 0 * * 12.34 ", 0), 0u) << op.reviewed[0];
  EXPECT_EQ(pad.Lines(), (std::vector<std::string>{op.reviewed[0], "AT&UI109 INV5 222"}));
  EXPECT_EQ(State().Text(ctl::kAuthCode), "AUTH7");
  EXPECT_EQ(State().Text(ctl::kReferenceNo), "REF7");
  EXPECT_EQ(State().Text(ctl::kAcqRefData), "ACQ7");
  EXPECT_EQ(State().Text(ctl::kProcessData), "PROC7");
  EXPECT_EQ(State().Text(ctl::kRecordNumber), "REC7");
  EXPECT_EQ(State().Text(ctl::kPattId), "") << "cleared before the transaction";
  EXPECT_EQ(State().Text(ctl::kTextResponse), "");

  EXPECT_EQ(op.messages, std::vector<std::string>{kSaleReply}) << "the raw reply is shown";
  ASSERT_EQ(op.receipts.size(), 1u);
  EXPECT_NE(op.receipts[0].find("APPROVED\r\nVISA ****1111\r\n"), std::string::npos) << op.receipts[0];
  EXPECT_EQ(op.receipts[0].find("EOD"), std::string::npos);
  EXPECT_GT(op.pumps, 0);
  EXPECT_TRUE(PortIsFree());

  const std::string log = DailyLogText();
  EXPECT_NE(log.find("ATquest->AT&UM104 99 1 0 0"), std::string::npos) << log;
  const std::size_t response = log.find("ATresponse->");
  ASSERT_NE(response, std::string::npos) << log;
  EXPECT_NE(log.find("200 1 2 3 AUTH7 REF7", response), std::string::npos) << log;
}

TEST_F(AtConsole, ReplyWithoutSuccessCodeChangesNoField) {
  struct Case {
    const char* reply;
    bool clear;
    const char* expected;
  };
  // Each case lacks a leading "200" token: a different code, "2001" that merely starts with 200,
  // or silence. All five fields keep "old", or end empty when clearing is on.
  const Case cases[] = {
      {"\r\n500 1 2 3 AUTH7 REF7 6 7 8 9 ACQ7 PROC7 REC7 13\r\n", false, "old"},
      {"\r\n2001 1 2 3 AUTH7 REF7 6 7 8 9 ACQ7 PROC7 REC7 13\r\n", false, "old"},
      {"", false, "old"},  // the pad stays silent until the reply time-out
      {"\r\n500 1 2 3 AUTH7 REF7 6 7 8 9 ACQ7 PROC7 REC7 13\r\n", true, ""},
  };
  AtTimings timings = console.GetAtTimings();
  // Shortened so the silent case reaches its reply time-out quickly.
  timings.commandReplyMs = 300;
  console.SetAtTimings(timings);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reply) + (c.clear ? " (clearing)" : ""));
    State().SetChecked(ctl::kClearResponseFields, c.clear);
    FillReplyFields("old");
    State().SetText(ctl::kReferenceNo, c.expected);  // the clearing leaves Reference No alone
    op.messages.clear();
    pad.AnswerInOrder({c.reply, kNoReceiptReply});
    EXPECT_TRUE(RunSale());
    for (int id : kReplyFields) EXPECT_EQ(State().Text(id), c.expected) << id;
    ASSERT_FALSE(op.messages.empty());
    // The first message is always the raw reply, even an empty one.
    EXPECT_EQ(op.messages[0], c.reply);
    pad.StopAnswering();
  }
}

// With no invoice, the fetch carries "*". An EOD-only receipt reply produces no receipt but is
// still shown as a prefixed message.
TEST_F(AtConsole, EmptyInvoiceFetchesWithStarAndEndOfDayMakesNoReceipt) {
  pad.AnswerInOrder({kSaleReply, kNoReceiptReply});
  EXPECT_TRUE(RunSale());
  const std::vector<std::string> lines = pad.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "AT&UI109 * 222");
  EXPECT_TRUE(op.receipts.empty());
  EXPECT_EQ(op.messages, (std::vector<std::string>{
                             kSaleReply, std::string("Receipt response from Vant:\r\n") + kNoReceiptReply}));
  EXPECT_EQ(State().Text(ctl::kAuthCode), "AUTH7") << "fields are filled whatever the receipt";
}

// A forced reset goes out first and needs its own reply, so three replies are queued. Only the
// transaction line passes review, yet the reset line is logged.
TEST_F(AtConsole, ForcePadResetGoesFirstAndIsLogged) {
  State().SetChecked(ctl::kForcePadReset, true);
  pad.AnswerInOrder({"\r\n200\r\n", kSaleReply, kNoReceiptReply});
  EXPECT_TRUE(RunSale());
  const std::vector<std::string> lines = pad.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], kPadResetLine);
  EXPECT_EQ(lines[1].rfind("AT&UM104 ", 0), 0u);
  EXPECT_EQ(lines[2], "AT&UI109 * 222");
  EXPECT_EQ(op.reviewed.size(), 1u) << "only the transaction line is reviewed";
  const std::string log = DailyLogText();
  EXPECT_NE(log.find(std::string("ATquest->") + kPadResetLine), std::string::npos) << log;
}

// The operator's edit replaces the generated command, so the pad receives the edited text.
TEST_F(AtConsole, ReviewedTextIsWhatGoesToThePad) {
  op.acceptEditsUnchanged = false;
  op.edits.push_back(std::string("AT&UT90"));
  pad.AnswerInOrder({"\r\n200\r\n", kNoReceiptReply});
  EXPECT_TRUE(RunSale());
  ASSERT_FALSE(pad.Lines().empty());
  EXPECT_EQ(pad.Lines()[0], "AT&UT90");
}

// A nullopt edit stands for a cancelled review. RunSale returns false, nothing reaches the pad, no
// message is shown, and the port is released.
TEST_F(AtConsole, CancelledReviewSendsNothingAndLetsTheFlowGoOn) {
  op.acceptEditsUnchanged = false;
  op.edits.push_back(std::nullopt);
  pad.AnswerInOrder({});
  EXPECT_FALSE(RunSale());
  pad.StopAnswering();
  EXPECT_TRUE(pad.Lines().empty());
  EXPECT_TRUE(op.messages.empty());
  EXPECT_TRUE(PortIsFree());
}

// A button with no AT command counts as handled, with no review and no message.
TEST_F(AtConsole, ButtonWithoutAtCommandIsHandledWithoutTouchingThePort) {
  EXPECT_TRUE(console.TryAtInterface("NotSupported", TranRequestArgs{}));
  EXPECT_TRUE(op.reviewed.empty());
  EXPECT_TRUE(op.messages.empty());
}

// With another transport selected, RunSale returns false, yet clearing still empties the response
// fields except Reference No.
TEST_F(AtConsole, OtherTransportsOnlyGetTheFieldsCleared) {
  State().SetSelectedTransport(ctl::kRadioPaymentControl);
  State().SetChecked(ctl::kClearResponseFields, true);
  FillReplyFields("old");
  EXPECT_FALSE(RunSale());
  for (int id : {ctl::kAuthCode, ctl::kAcqRefData, ctl::kProcessData, ctl::kRecordNumber, ctl::kPattId,
                 ctl::kTextResponse})
    EXPECT_EQ(State().Text(id), "") << id;
  EXPECT_EQ(State().Text(ctl::kReferenceNo), "old");
  EXPECT_TRUE(op.reviewed.empty());
}

TEST_F(AtConsole, UnusablePortIsReportedAndEndsTheButton) {
  // Port 0, the non-numeric "COM7", and port 9, which maps to a missing path, each give the same
  // single message and no review. The button still counts as handled.
  for (const char* comPort : {"0", "COM7", "9"}) {
    SCOPED_TRACE(comPort);
    op.messages.clear();
    State().SetText(ctl::kComPort, comPort);
    EXPECT_TRUE(RunSale());
    EXPECT_EQ(op.messages, std::vector<std::string>{"Failed on Com Port Access."});
    EXPECT_TRUE(op.reviewed.empty());
  }
}

// The standalone reset sends only the reset line, shows no message on success and releases the
// port. With an unusable Com Port it returns false and shows the same access message as a sale.
TEST_F(AtConsole, SerialPadResetBeforeAPaymentControlCall) {
  pad.AnswerInOrder({"\r\n200\r\n"});
  EXPECT_TRUE(console.SendSerialPadReset());
  EXPECT_EQ(pad.Lines(), std::vector<std::string>{kPadResetLine});
  EXPECT_TRUE(op.messages.empty());
  EXPECT_TRUE(PortIsFree());

  State().SetText(ctl::kComPort, "COM7");
  EXPECT_FALSE(console.SendSerialPadReset());
  EXPECT_EQ(op.messages, std::vector<std::string>{"Failed on Com Port Access."});
}

}  // namespace
