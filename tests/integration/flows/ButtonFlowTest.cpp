/*
 * These tests press console buttons against a test payment plugin and check what each press leaves
 * behind. Each test calls Start() to get a CConsole tied to the fixture's scripted operator op.
 * Start() queues answers such as edits, dialog values and yes/no replies, which the console takes
 * in press order. The console records what it did in op's lists: requests reviewed, wait texts and
 * messages shown. The tests read those lists together with the sequence number file and the daily
 * log. They cover requests carrying state from earlier replies, guards and cancels that must write
 * nothing, batch close chaining a summary, a cancel during a slow reply, CSV scripts and a failing
 * plugin.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "FlowFixture.h"
#include "devices/DeviceTree.h"
#include "support/FileSizeLimit.h"

namespace {

// Every test uses this shorthand to read one element's text out of a request or reply.
std::string Tag(const std::string& text, const std::string& name) { return ExtractTagText(text, name); }

}  // namespace

TEST_F(FlowTest, EmvSaleRoadCarriesTheSequenceNumberIntoTheNextRequest) {
  CConsole& console = Start();
  console.State().SetText(ctl::kAmount, "1234");
  // The amount is typed in cents and shown with two decimals: "1234" becomes "12.34".
  ASSERT_EQ(console.State().Text(ctl::kAmount), "12.34");

  console.PressButton(ctl::kBtnEmvSale);

  ASSERT_EQ(op.reviewed.size(), 1u);
  const std::string& request = op.reviewed[0];
  EXPECT_EQ(Tag(request, "TranCode"), "EMVSale");
  EXPECT_EQ(Tag(request, "Purchase"), "12.34");
  // The first request carries the starting sequence number, 0010010010.
  EXPECT_EQ(Tag(request, "SequenceNo"), "0010010010");
  EXPECT_EQ(op.waitTexts, std::vector<std::string>{"OnSaleButton"});
  EXPECT_FALSE(op.waitWindowOpen);

  std::string reply = LastReply();
  EXPECT_EQ(Tag(reply, "CmdStatus"), "Approved");
  // The reply brings a new ten-digit sequence number, which goes into the received field and the
  // sequence file, and is carried by the next request.
  std::string sequence = Tag(reply, "SequenceNo");
  ASSERT_EQ(sequence.size(), 10u);
  EXPECT_NE(sequence, "0010010010");
  EXPECT_EQ(console.State().Text(ctl::kReceivedSeqNo), sequence);
  EXPECT_EQ(console.State().Text(ctl::kAuthCode), Tag(reply, "AuthCode"));
  EXPECT_EQ(console.State().Text(ctl::kRecordNumber), Tag(reply, "RecordNo"));
  EXPECT_FALSE(console.State().Text(ctl::kAuthCode).empty());
  EXPECT_EQ(SequenceFile(), sequence);

  std::string log = DailyLog();
  // Each press takes the next trace number: 00000001 here, 00000002 for the second sale.
  EXPECT_NE(log.find("TRACE DATA:00000001\r\n<?xml"), std::string::npos);
  EXPECT_NE(log.find("<CmdStatus>Approved</CmdStatus>"), std::string::npos);
  // The request was accepted unchanged, so no modification marker is logged.
  EXPECT_EQ(log.find("REQUEST MODIFIED BY USER:"), std::string::npos);

  console.PressButton(ctl::kBtnEmvSale);
  ASSERT_EQ(op.reviewed.size(), 2u);
  EXPECT_EQ(Tag(op.reviewed[1], "SequenceNo"), sequence);
  EXPECT_NE(DailyLog().find("TRACE DATA:00000002"), std::string::npos);
}

TEST_F(FlowTest, VoidCarriesTheSaleReferencesAndSaleByRecordUsesTheToken) {
  CConsole& console = Start();
  console.State().SetText(ctl::kAmount, "500");
  console.PressButton(ctl::kBtnEmvSale);
  std::string sale = LastReply();
  ASSERT_EQ(Tag(sale, "CmdStatus"), "Approved");

  // The void copies the sale reply's RefNo, AuthCode, AcqRefData and ProcessData.
  console.PressButton(ctl::kBtnEmvVoidSale);
  ASSERT_EQ(op.reviewed.size(), 2u);
  const std::string& voidRequest = op.reviewed[1];
  EXPECT_EQ(Tag(voidRequest, "TranCode"), "EMVVoidSale");
  for (const char* name : {"RefNo", "AuthCode", "AcqRefData", "ProcessData"})
    EXPECT_EQ(Tag(voidRequest, name), Tag(sale, name)) << name;

  // The token the console holds now (the void's reply replaced the sale's) goes out.
  std::string token = console.State().Text(ctl::kRecordNumber);
  EXPECT_EQ(token, Tag(LastReply(), "RecordNo"));
  // Sale By Rec needs Use Tokens checked; without it the guard tested further down stops the
  // press.
  console.State().SetChecked(ctl::kUseTokens, true);
  console.PressButton(ctl::kBtnSaleByRec);
  ASSERT_EQ(op.reviewed.size(), 3u);
  EXPECT_EQ(Tag(op.reviewed[2], "RecordNo"), token);
  EXPECT_EQ(Tag(LastReply(), "CmdStatus"), "Approved");
}

TEST_F(FlowTest, EditedRequestIsLoggedAndSent) {
  CConsole& console = Start();
  console.State().SetText(ctl::kAmount, "100");
  // With acceptEditsUnchanged off, each review takes the next queued edit, where nullopt stands
  // for Cancel.
  op.acceptEditsUnchanged = false;
  op.edits.push_back(std::nullopt);  // first press: Cancel
  console.PressButton(ctl::kBtnEmvSale);
  // A cancelled review still writes the sequence file back, unlike the custom-format cancel below.
  EXPECT_TRUE(SequenceFileExists());  // written back even though nothing was sent
  EXPECT_EQ(SequenceFile(), "0010010010");
  EXPECT_TRUE(op.messages.empty());
  EXPECT_FALSE(op.waitWindowOpen);

  std::string edited = op.reviewed[0];
  std::string::size_type at = edited.find("<Purchase>1.00</Purchase>");
  ASSERT_NE(at, std::string::npos);
  // 25 is the length of "<Purchase>1.00</Purchase>"; the amount "100" became 1.00.
  edited.replace(at, 25, "<Purchase>2.00</Purchase>");
  op.edits.push_back(edited);
  console.PressButton(ctl::kBtnEmvSale);
  // Only the first 20 characters of the edited request are matched after the marker.
  EXPECT_NE(DailyLog().find("\r\nREQUEST MODIFIED BY USER:\r\n" + edited.substr(0, 20)), std::string::npos);
  EXPECT_EQ(Tag(LastReply(), "Purchase"), "2.00");
  // The amount field takes the Purchase from the reply to the edited request.
  EXPECT_EQ(console.State().Text(ctl::kAmount), "2.00");
}

TEST_F(FlowTest, CustomFormatCancelWritesNothing) {
  CConsole& console = Start();
  // The sequence file is removed first, so its absence afterwards shows that the cancel wrote
  // nothing.
  std::filesystem::remove(m_dir / "testseqNo.dat");
  std::string logBefore = DailyLog();
  console.State().SetChecked(ctl::kCustomAmountFormat, true);
  op.customFormats.push_back(std::nullopt);
  console.PressButton(ctl::kBtnEmvSale);
  EXPECT_FALSE(SequenceFileExists());
  EXPECT_TRUE(op.reviewed.empty());
  EXPECT_TRUE(op.waitTexts.empty());
  // Cancelling the custom-format dialog happens before any logging, wait window or review.
  EXPECT_EQ(DailyLog(), logBefore);

  op.customFormats.push_back(std::string("AMOUNT #PAYMENT#"));
  console.PressButton(ctl::kBtnEmvSale);
  ASSERT_EQ(op.reviewed.size(), 1u);
  EXPECT_EQ(Tag(op.reviewed[0], "CustomAmountFormat"), "AMOUNT #PAYMENT#");
}

TEST_F(FlowTest, GuardsStopBeforeAnythingHappens) {
  struct Case {
    int button;
    bool tokens;
    const char* record;
    const char* lastFour;
    const char* message;
  } cases[] = {
      {ctl::kBtnSaleByRec, false, "TOKEN", "", "Tokens must be enabled (and supplied) for Sale By Rec."},
      {ctl::kBtnSaleByRec, true, "", "", "Token not supplied for Sale By Rec."},
      {ctl::kBtnVoidReturnByRec, false, "", "", "Tokens must be enabled (and supplied) for Void Return."},
      {ctl::kBtnPreAuthCapByRec, false, "T", "", "Tokens must be enabled (and supplied) for PreAuthCap By Rec."},
      {ctl::kBtnSaleFromBatchByRec, true, "T", "", "LastFour not supplied for SaleFromBatch."},
      {ctl::kBtnSaleFromBatchByRec, true, "", "1234", "Token not supplied for SaleFromBatch."},
  };
  CConsole& console = Start();
  // The sequence file is removed so that the last check shows no guard reached the point where it
  // is written.
  std::filesystem::remove(m_dir / "testseqNo.dat");
  for (const Case& c : cases) {
    // Messages are cleared for each case, so each guard must show exactly its one message.
    op.messages.clear();
    console.State().SetChecked(ctl::kUseTokens, c.tokens);
    console.State().SetText(ctl::kRecordNumber, c.record);
    console.State().SetText(ctl::kLastFour, c.lastFour);
    console.PressButton(c.button);
    EXPECT_EQ(op.messages, std::vector<std::string>{c.message}) << c.button;
  }
  EXPECT_TRUE(op.waitTexts.empty());
  EXPECT_TRUE(op.reviewed.empty());
  EXPECT_FALSE(SequenceFileExists());
}

TEST_F(FlowTest, BatchCloseCarriesTheSummaryTotalsAndSequenceNumber) {
  CConsole& console = Start();
  // A sale of 10.00 and a return of 2.50 give the batch totals that the summary reports.
  console.State().SetText(ctl::kAmount, "1000");
  console.PressButton(ctl::kBtnEmvSale);
  console.State().SetText(ctl::kAmount, "250");
  console.PressButton(ctl::kBtnEmvReturn);
  std::size_t before = op.reviewed.size();

  console.PressButton(ctl::kBtnBatchClose);
  // One Batch Close press sends two requests: a BatchSummary, then the BatchClose built from its
  // reply.
  ASSERT_EQ(op.reviewed.size(), before + 2);
  const std::string& summaryRequest = op.reviewed[before];
  const std::string& closeRequest = op.reviewed[before + 1];
  EXPECT_EQ(Tag(summaryRequest, "TranCode"), "BatchSummary");
  EXPECT_EQ(Tag(closeRequest, "TranCode"), "BatchClose");
  // The summary's reply is the second-to-last message, because the close's reply comes after it.
  std::string summaryReply = op.messages[op.messages.size() - 2];
  EXPECT_EQ(Tag(closeRequest, "SequenceNo"), Tag(summaryReply, "SequenceNo"));
  EXPECT_EQ(Tag(closeRequest, "CreditPurchaseAmount"), Tag(summaryReply, "CreditPurchaseAmount"));
  EXPECT_FALSE(Tag(closeRequest, "CreditPurchaseAmount").empty());
  EXPECT_EQ(Tag(closeRequest, "NetBatchTotal"), Tag(summaryReply, "NetBatchTotal"));
  // The sale and the return used traces 1 and 2; the summary and the close share trace 3, so it
  // appears twice.
  EXPECT_EQ(Count(DailyLog(), "TRACE DATA:00000003"), 2u);  // one trace number for both

  console.PressButton(ctl::kBtnBatchSummary);  // the close cleared the engine's totals
  std::string count = Tag(LastReply(), "CreditPurchaseCount");
  // After the close, the summary reports no purchases, whether as 0 or with the count omitted.
  EXPECT_TRUE(count.empty() || count == "0") << count;
}

TEST_F(FlowTest, ADailyLogThatCannotBeWrittenIsToldOnceAtTheEndOfAPress) {
  CConsole& console = Start();
  {
    // Applied() is false if the limit could not be set, in which case the test cannot show the
    // failure.
    const ScopedFileSizeLimit limit(1);  // as on a full disk: every file write past a byte fails
    ASSERT_TRUE(limit.Applied());
    console.PressButton(ctl::kBtnBatchSummary);  // no receipt: only the daily log loses entries
    // The flush gives the writer up to 5000 to push out the first press's entries before two more
    // presses lose theirs.
    CDailyLog::Instance().Flush(5000);
    console.PressButton(ctl::kBtnBatchSummary);
    console.PressButton(ctl::kBtnBatchSummary);
  }
  const std::string told = "Log Not Saved Completely: " + CDailyLog::DailyFileName(CDailyLog::SystemLocalTime());
  // Three presses lose log entries, yet the operator is told only once.
  EXPECT_EQ(std::count(op.messages.begin(), op.messages.end(), told), 1);

  // A console made after the loss tells only its own: the process's writer keeps counting.
  TestConsoleDir laterDir;
  // The second console has its own directory and operator but shares the process's CDailyLog, so
  // it must not repeat the earlier loss.
  ScriptedOperator laterOp;
  CConsole later(laterOp, m_config, laterDir.path);
  ASSERT_TRUE(later.Startup());
  laterOp.acceptEditsUnchanged = true;
  later.PressButton(ctl::kBtnBatchSummary);
  EXPECT_EQ(std::count(laterOp.messages.begin(), laterOp.messages.end(), told), 0);
  later.Shutdown();
}

TEST_F(FlowTest, CardProgramPickerSendsTheChosenProgram) {
  CConsole& console = Start();
  CardProgramChoice fsa;
  fsa.tranCode = "EMVSale";
  fsa.fsa.prescription = "1.00";
  fsa.fsa.vision = "2.00";
  fsa.fsa.clinical = "4.00";
  fsa.fsa.dental = "3.00";
  fsa.fsa.isFsa = true;
  // The first press sends FSA amounts; an empty CardProgramChoice is a cancel and sends nothing.
  op.cardPrograms.push_back(fsa);
  op.cardPrograms.push_back(CardProgramChoice{});  // cancelled: nothing is sent
  console.PressButton(ctl::kBtnGiftEbtFsa);
  console.PressButton(ctl::kBtnGiftEbtFsa);
  ASSERT_EQ(op.reviewed.size(), 1u);
  // Only one wait text appears, because the cancelled press never opened the wait window.
  EXPECT_EQ(op.waitTexts, std::vector<std::string>{"OnGiftEBTLoyaltyCard/Sale Button"});
  EXPECT_EQ(Tag(op.reviewed[0], "TranType"), "FSA");

  // MoreButton::None cancels, and Client Version is sent under an Admin root.
  op.moreButtons = {MoreButton::ClientVersion, MoreButton::None};
  console.PressButton(ctl::kBtnMoreButtons);
  console.PressButton(ctl::kBtnMoreButtons);
  ASSERT_EQ(op.reviewed.size(), 2u);
  EXPECT_EQ(Tag(op.reviewed[1], "TranCode"), "ClientVersion");
  EXPECT_NE(op.reviewed[1].find("<Admin>"), std::string::npos);
}

TEST_F(FlowTest, CancelDuringTheSlowAmountAnswersACancelledReply) {
  CConsole& console = Start();
  console.State().SetText(ctl::kAmount, "105");  // 1.05: the engine waits three seconds
  int pumpsUntilCancel = 5;
  // onPump runs on each pump while the console waits, and the fifth pump posts the cancel.
  op.onPump = [&] {
    if (--pumpsUntilCancel == 0) op.cancelPosted = true;
  };
  console.PressButton(ctl::kBtnEmvSale);
  EXPECT_EQ(Tag(LastReply(), "TextResponse"), "Transaction Cancelled by POS");
  // The Cancel button was shown around the control call and hidden after it.
  ASSERT_GE(op.waitCancelVisibility.size(), 2u);
  EXPECT_TRUE(op.waitCancelVisibility[op.waitCancelVisibility.size() - 2]);
  EXPECT_FALSE(op.waitCancelVisibility.back());
}

TEST_F(FlowTest, PrintTestAbove99999LinesIsRefusedAndNothingIsSent) {
  CConsole& console = Start();
  // 100000 is one line above the 99999 limit.
  console.State().SetText(ctl::kReferenceNo, "100000");
  console.PressButton(ctl::kBtnPrintTest);
  EXPECT_EQ(op.messages, std::vector<std::string>{"PrintTest prints at most 99999 lines; Reference No asks for more."});
  EXPECT_TRUE(op.reviewed.empty());
}

TEST_F(FlowTest, ScriptRunsTheChosenCases) {
  CConsole& console = Start();
  // Three cases: One asks for 12, shown as 12.00; Two has an unknown TranType; Three has Flags 0.
  std::ofstream(m_dir / "Script.csv")
      << "Marker,Amount,Tip,Cash,Ref,Auth,TranType,Flags,Status,Name\r\n"
         "Run,12,,,Skip,Skip,Sale,32,Approved,Case One\r\n"
         "Run,3.50,,,7,Skip,Bogus,0,,Case Two\r\n"
         "Run,4,,,Skip,Skip,Return,0,,Case Three\r\n";
  // Answers are taken per prompt: Two is answered DoTest but is skipped for its TranType, and
  // Three is skipped by its answer, so only One is sent.
  op.scriptCases = {ScriptCaseAnswer::DoTest, ScriptCaseAnswer::DoTest, ScriptCaseAnswer::SkipTest};
  console.PressButton(ctl::kBtnRunScript);
  EXPECT_EQ(op.scriptPrompts, (std::vector<std::string>{"Run Test case: Case One\r\nfor: 12.00",
                                                        "Run Test case: Case Two\r\nfor: 3.50",
                                                        "Run Test case: Case Three\r\nfor: 4.00"}));
  ASSERT_EQ(op.reviewed.size(), 1u);
  EXPECT_EQ(Tag(op.reviewed[0], "Purchase"), "12.00");
  EXPECT_FALSE(console.State().IsChecked(ctl::kUseTokens));  // case three's flags cleared it
  EXPECT_NE(std::find(op.messages.begin(), op.messages.end(), " TranType [Bogus] is invalid. skipping..."),
            op.messages.end());
  // A case answered SkipTest still applies its flags and shows its name.
  EXPECT_EQ(console.State().Text(ctl::kTestCaseInfo), "Case Three");
}

TEST_F(FlowTest, CheckBoxRulesAndPinPadAddressRule) {
  CConsole& console = Start();
  ConsoleState& s = console.State();
  s.SetChecked(ctl::kPromptTip, true);
  // Setting the check alone changes nothing; OnControlClicked runs the rule that disables the tip
  // fields and enables Suggestive Tip.
  console.OnControlClicked(ctl::kPromptTip);
  EXPECT_FALSE(s.IsEnabled(ctl::kTipAmount));
  EXPECT_FALSE(s.IsEnabled(ctl::kPrintBlankTipLine));
  EXPECT_TRUE(s.IsEnabled(ctl::kSuggestiveTip));

  s.SetChecked(ctl::kReturnCustomerDataWithPayment, true);
  console.OnControlClicked(ctl::kReturnCustomerDataWithPayment);
  s.SetChecked(ctl::kReturnCustomerDataWithoutPayment, true);
  console.OnControlClicked(ctl::kReturnCustomerDataWithoutPayment);
  // The two return-customer-data options exclude each other, so checking the second unchecks the
  // first.
  EXPECT_FALSE(s.IsChecked(ctl::kReturnCustomerDataWithPayment));

  s.SetText(ctl::kComPort, " 3 ");
  s.SetText(ctl::kPinPadIpAddress, "10.0.0.9");
  // Both a COM port and an IP address are set. Answering No on the address edit clears the
  // address, and answering Yes on the port edit sets the COM port to "0".
  op.yesNo = {false, true};
  console.OnPinPadAddressEdited(ctl::kPinPadIpAddress);
  EXPECT_EQ(s.Text(ctl::kPinPadIpAddress), "");
  s.SetText(ctl::kPinPadIpAddress, "10.0.0.9");
  console.OnPinPadAddressEdited(ctl::kPinPadIpPort);
  EXPECT_EQ(s.Text(ctl::kComPort), "0");
}

TEST_F(FlowTest, AnAutomationFailureEndsTheFlowAndIsNamed) {
  // The scripted plugin makes the automation call fail, so the press must end cleanly with no
  // reply handled.
  m_config.paymentControl = std::string(OSTRAVELPIN_BIN_DIR) + "/libostravelpin_test_plugin_scripted.so";
  CConsole& console = Start();
  std::filesystem::remove(m_dir / "testseqNo.dat");
  op.messages.clear();
  console.PressButton(ctl::kBtnEmvSale);
  // No reply is handled or shown; the number is written back, the wait window is gone, and
  // the operator learns what failed.
  ASSERT_EQ(op.messages.size(), 1u);
  // The message joins a fixed prefix with ComErrorText of the failure code.
  EXPECT_EQ(op.messages[0], "The request could not be sent - " + ComErrorText(static_cast<long>(0x80004005)));
  EXPECT_TRUE(SequenceFileExists());
  EXPECT_FALSE(op.waitWindowOpen);
  EXPECT_EQ(DailyLog().find("<RStream>"), std::string::npos);
}
