// AT command lines pinned in tests/fixtures/requests/at_commands.txt: one "case<TAB>line" per
// LF-ended line, the command's own trailing blanks kept. OSTRAVELPIN_REGENERATE_FIXTURES
// rewrites the file from the composer; read it against the field rules before committing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "request/AtCommand.h"
#include "state/ControlIds.h"
#include "support/TestConsole.h"

namespace {

// OSTRAVELPIN_FIXTURES is a build-time path prefix that this test and the regeneration branch both
// use.
const std::string kFixture = std::string(OSTRAVELPIN_FIXTURES) + "/requests/at_commands.txt";

// A fixed local time keeps the date and time fields of every composed line the same from run to
// run. tm_mon counts from 0, so 11 is December.
std::tm SevenDecember2026() {
  std::tm now{};
  now.tm_year = 2026 - 1900;
  now.tm_mon = 11;
  now.tm_mday = 7;
  now.tm_hour = 14;
  now.tm_min = 5;
  now.tm_sec = 9;
  return now;
}

// One fixture case: its name is the key of its fixture line, its code is the transaction code, and
// setup fills the console and the args before composing.
struct AtCase {
  const char* name;
  const char* code;
  std::function<void(TestConsole&, TranRequestArgs&)> setup;
};

// Selects entry 1 of the card-type list and types "1234" as the amount. Most cases build on this.
void Credit(TestConsole& t, TranRequestArgs&) {
  t.State().SetSelection(ctl::kCardType, 1);
  t.State().SetText(ctl::kAmount, "1234");
}

// Credit plus every reference field filled with a distinct marker, so each field's place in the
// line shows in the fixture.
void References(TestConsole& t, TranRequestArgs& a) {
  Credit(t, a);
  ConsoleState& s = t.State();
  for (auto [id, text] : std::initializer_list<std::pair<int, const char*>>{{ctl::kAuthCode, "AUTH1"},
                                                                            {ctl::kReferenceNo, "REF9"},
                                                                            {ctl::kRecordNumber, "REC1"},
                                                                            {ctl::kOperatorId, "OP7"},
                                                                            {ctl::kInvoiceNo, "INV42"},
                                                                            {ctl::kAcqRefData, "ACQ"},
                                                                            {ctl::kProcessData, "PROC"}})
    s.SetText(id, text);
}

// Leaves the console at its defaults, for codes that take no amount or card.
void Nothing(TestConsole&, TranRequestArgs&) {}

// Built once on first use and shared by both the comparison and the regeneration. Names must be
// unique, because ReadFixture keys lines by name.
const std::vector<AtCase>& Cases() {
  static const std::vector<AtCase> kCases = {
      {"emvsale_credit_basic", "EMVSale", Credit},
      {"emvsale_prompt_cashback", "EMVSale",
       [](TestConsole& t, TranRequestArgs& a) {
         Credit(t, a);
         t.State().SetChecked(ctl::kPromptCashBack, true);
       }},
      {"emvsale_loaded", "EMVSale",
       [](TestConsole& t, TranRequestArgs& a) {
         References(t, a);
         ConsoleState& s = t.State();
         s.SetText(ctl::kTipAmount, "150");
         s.SetText(ctl::kCashBack, "200");
         s.SetText(ctl::kTaxAmount, "100");
         for (int id : {ctl::kPromptManualEntry, ctl::kOverride, ctl::kSuppressAmountAck,
                        ctl::kAllowPartialAuth, ctl::kCollectName, ctl::kSendTaxAndCustCode})
           s.SetChecked(id, true);
         // A queued answer for the manual-entry prompt that PromptManualEntry makes the gather
         // step ask. Compose then checks that the answer was used up.
         t.op.manualEntries.push_back(ManualEntryValues{"30301", "123", "999"});
       }},
      {"emvsale_prompt_tip", "EMVSale",
       [](TestConsole& t, TranRequestArgs& a) {
         Credit(t, a);
         t.State().SetText(ctl::kTipAmount, "150");
         t.State().SetChecked(ctl::kPromptTip, true);
         t.State().SetChecked(ctl::kPrintBlankTipLine, true);
       }},
      {"emvsale_blank_tip_line", "EMVSale",
       [](TestConsole& t, TranRequestArgs& a) {
         Credit(t, a);
         t.State().SetChecked(ctl::kPrintBlankTipLine, true);
       }},
      {"emvsale_fsa", "EMVSale",
       [](TestConsole& t, TranRequestArgs& a) {
         Credit(t, a);
         a.fsa.isFsa = true;
         a.fsa.prescription = "1.00";
         a.fsa.vision = "0.00";
         a.fsa.dental = "3.00";
       }},
      {"emvsale_debit", "EMVSale",
       [](TestConsole& t, TranRequestArgs&) { t.State().SetSelection(ctl::kCardType, 2); }},
      {"emvsale_no_card_type", "EMVSale", Nothing},
      {"emvsale_gift", "EMVSale",
       [](TestConsole& t, TranRequestArgs& a) {
         Credit(t, a);
         a.cardProgram = CardProgramKind::Prepaid;
       }},
      {"emvsale_ebt_cash", "EMVSale",
       [](TestConsole& t, TranRequestArgs& a) {
         Credit(t, a);
         a.ebtKind = EbtKind::CashBenefit;
       }},
      {"emvpreauth", "EMVPreAuth", Credit},
      {"emvreturn", "EMVReturn", Credit},
      {"emvvoidsale", "EMVVoidSale", References},
      {"emvvoidsale_fsa", "EMVVoidSale",
       [](TestConsole& t, TranRequestArgs& a) {
         References(t, a);
         a.fsa.isFsa = true;
       }},
      {"emvvoidreturn", "EMVVoidReturn", References},
      {"voidsalebyrecordno", "VoidSaleByRecordNo", References},
      {"voidreturnbyrecordno", "VoidReturnByRecordNo", References},
      {"adjustbyrecordno", "AdjustByRecordNo", References},
      {"preauthcapturebyrecordno", "PreAuthCaptureByRecordNo", References},
      {"salebyrecordno_empty_last_four", "SaleByRecordNo", References},
      {"preauthbyrecordno", "PreAuthByRecordNo", References},
      {"returnbyrecordno_last_four", "ReturnByRecordNo",
       [](TestConsole& t, TranRequestArgs& a) {
         References(t, a);
         t.State().SetText(ctl::kLastFour, "4321");
       }},
      {"salefrombatchbyrecordno", "SaleFromBatchByRecordNo", References},
      {"emvvoiceauth", "EMVVoiceAuth", References},
      {"emvzeroauth", "EMVZeroAuth", Credit},
      {"emvissue", "EMVIssue", Credit},
      {"emvvoidissue", "EMVVoidIssue", References},
      {"emvcashout", "EMVCashOut", Credit},
      {"emvbalance", "EMVBalance", Credit},
      {"emvbalance_ebt_food", "EMVBalance",
       [](TestConsole& t, TranRequestArgs& a) {
         Credit(t, a);
         a.ebtKind = EbtKind::FoodStamp;
       }},
      {"emvvoucher", "EMVVoucher", References},
      {"testmode", "TestMode", Nothing},
      {"emvpadreset", "EMVPadReset", Nothing},
      {"emvkeychange", "EMVKeyChange", Nothing},
      {"emvparamdownload", "EMVParamDownload", Nothing},
      {"batchsummary", "BatchSummary", Nothing},
      {"batchclose", "BatchClose", Nothing},
      {"serverversion", "ServerVersion", Nothing},
      {"loadparams", "LoadParams", Nothing},
      {"loadapps", "LoadApps",
       [](TestConsole& t, TranRequestArgs&) { t.State().SetText(ctl::kDeviceId, "DEV1"); }},
      {"transactioncancel", "TransactionCancel", Nothing},
      {"getprepaidstripe", "GetPrePaidStripe",
       [](TestConsole&, TranRequestArgs& a) {
         a.stripe.minLength = "4";
         a.stripe.maxLength = "19";
         a.stripe.preamble = "%B";
         a.stripe.promptForAccount = true;
       }},
      {"getprepaidstripe_defaults", "GetPrePaidStripe", Nothing},
  };
  return kCases;
}

// Splits each line at its first tab only, so a command containing tabs stays whole. Lines without
// a tab are skipped, and a later duplicate name overwrites an earlier one. A missing file gives an
// empty map, which the test reports as a missing fixture. The file is read in binary and split
// only at LF, so trailing blanks and any CR stay in the expected text.
std::map<std::string, std::string> ReadFixture() {
  std::map<std::string, std::string> lines;
  std::ifstream in(kFixture, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t tab = line.find('\t');
    if (tab != std::string::npos) lines[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return lines;
}

// A fresh TestConsole per case keeps state and remembered manual entries from leaking between
// cases. tranCode is set before setup so a case's args see it. The two checks after composing make
// sure every queued manual entry was consumed and no message was shown.
std::string Compose(const AtCase& c) {
  TestConsole t;
  TranRequestArgs args;
  args.tranCode = c.code;
  c.setup(t, args);
  std::string line = GatherAndComposeAtCommand(t.console.Access(), c.code, args, SevenDecember2026());
  EXPECT_TRUE(t.op.manualEntries.empty()) << c.name;
  EXPECT_TRUE(t.op.messages.empty()) << c.name;
  return line;
}

TEST(AtCommand, LinesMatchTheFixture) {
  // With the variable set, the fixture is rewritten from the current composer output in case order
  // and the test is skipped. Nothing is compared on that run.
  if (std::getenv("OSTRAVELPIN_REGENERATE_FIXTURES") != nullptr) {
    std::ostringstream out;
    for (const AtCase& c : Cases()) out << c.name << '\t' << Compose(c) << '\n';
    std::ofstream(kFixture, std::ios::binary | std::ios::trunc) << out.str();
    GTEST_SKIP() << "regenerated " << kFixture;
  }
  std::map<std::string, std::string> expected = ReadFixture();
  ASSERT_FALSE(expected.empty()) << "missing fixture " << kFixture;
  // Every case needs a fixture line. Extra lines in the file for names no longer listed are not
  // reported.
  for (const AtCase& c : Cases()) {
    auto it = expected.find(c.name);
    ASSERT_NE(it, expected.end()) << "no fixture line for " << c.name;
    EXPECT_EQ(Compose(c), it->second) << c.name;
  }
}

// The code match is case-sensitive, so "emvsale" is refused like an unknown code. A refusal gives
// AT&UI9999 and exactly one message, and does not preset manual entry even with PromptManualEntry
// checked.
TEST(AtCommand, UnknownCodeIsRefusedWithAMessage) {
  for (const char* code : {"GetSignature", "emvsale", "PrintReceipt"}) {
    TestConsole t;
    t.State().SetChecked(ctl::kPromptManualEntry, true);  // no manual entry for a refused code
    EXPECT_EQ(GatherAndComposeAtCommand(t.console.Access(), code, TranRequestArgs{}, SevenDecember2026()), "AT&UI9999")
        << code;
    EXPECT_EQ(t.op.messages, std::vector<std::string>{"Tran Code Not Supported"}) << code;
    EXPECT_TRUE(t.op.manualEntryPresets.empty()) << code;
  }
}

// The message and the manual entry belong to the gather step: composing alone tells nobody.
TEST(AtCommand, ComposingAloneAsksAndTellsNobody) {
  TestConsole t;
  t.State().SetChecked(ctl::kPromptManualEntry, true);
  // ComposeAtCommand reads the state directly. The remembered zip set here appears in the EMVSale
  // line, but nothing is asked or shown.
  t.State().EditValues([](ConsoleValues& v) { v.atManualEntry = ManualEntryValues{"30301", "", ""}; });
  EXPECT_EQ(ComposeAtCommand(t.State(), "GetSignature", TranRequestArgs{}, SevenDecember2026()), "AT&UI9999");
  const std::string sale = ComposeAtCommand(t.State(), "EMVSale", TranRequestArgs{}, SevenDecember2026());
  EXPECT_NE(sale.find(" 30301 * "), std::string::npos) << sale;
  EXPECT_TRUE(t.op.messages.empty());
  EXPECT_TRUE(t.op.manualEntryPresets.empty());
}

TEST(AtCommand, RemembersItsOwnManualEntryValues) {
  TestConsole t;
  t.State().SetChecked(ctl::kPromptManualEntry, true);
  t.op.manualEntries.push_back(ManualEntryValues{"30301", "123", "X"});
  std::string first = GatherAndComposeAtCommand(t.console.Access(), "EMVSale", TranRequestArgs{}, SevenDecember2026());
  // Gathering keeps the zip and the second value of the answer in atManualEntry and clears the
  // third. builderManualEntry, the request builder's own copy, stays untouched.
  EXPECT_EQ(t.State().Values().atManualEntry, (ManualEntryValues{"30301", "123", ""}));
  EXPECT_EQ(t.State().Values().builderManualEntry, ManualEntryValues{});
  EXPECT_NE(first.find(" 30301 * "), std::string::npos) << first;

  // A code outside the manual-entry list asks nothing but still sends the remembered zip.
  std::string later =
      GatherAndComposeAtCommand(t.console.Access(), "EMVReturn", TranRequestArgs{}, SevenDecember2026());
  EXPECT_NE(later.find(" 30301 * "), std::string::npos) << later;
  // Only the first, EMVSale call preset the prompt. EMVReturn reused the stored zip without asking
  // again.
  EXPECT_EQ(t.op.manualEntryPresets.size(), 1u);
}

// Today's local month and day as MMDD, the same four characters the composer writes into the line.
std::string MonthDay() {
  std::time_t seconds = std::time(nullptr);
  std::tm today{};
  localtime_r(&seconds, &today);
  char date[16];
  std::strftime(date, sizeof date, "%m%d", &today);
  return date;
}

TEST(AtCommand, CurrentTimeOverloadWritesTodaysDate) {
  TestConsole t;
  std::string before = MonthDay();
  std::string line = GatherAndComposeAtCommand(t.console.Access(), "BatchClose", TranRequestArgs{});
  std::string after = MonthDay();  // a run across midnight may see either day
  ASSERT_EQ(line.rfind("AT&UB3 * ", 0), 0u) << line;
  // The date starts at index 9, right after the 9-character "AT&UB3 * " prefix checked above. It
  // is compared with both readings of the date to allow for a run that crosses midnight.
  EXPECT_TRUE(line.substr(9, 4) == before || line.substr(9, 4) == after) << line;
}

}  // namespace
