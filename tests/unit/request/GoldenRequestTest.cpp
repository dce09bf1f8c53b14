// Request documents pinned byte for byte: one fixture file per (console state, TranCode) case
// in tests/fixtures/requests, CR LF and tabs included. Setting OSTRAVELPIN_REGENERATE_FIXTURES
// rewrites the files from the builder instead of comparing; a regenerated file must be read
// against the document rules before it is committed.

#include <gtest/gtest.h>

#include "state/FileBytes.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "request/TStreamBuilder.h"
#include "state/ControlIds.h"
#include "support/RequestScenarios.h"
#include "support/TestConsole.h"

namespace {

using Setup = std::function<void(TestConsole&)>;

// One parameter of the suite: the fixture file it is compared with, the arguments handed to the
// builder, and a setup that fills the console state and queues the scripted dialog answers before
// the build runs.
struct GoldenCase {
  const char* name;  // fixture file name without ".xml"
  TranRequestArgs args;
  Setup setup;
};

// A case that names no root gets "Transaction"; only the BatchClose and ServerVersion cases pass
// "Admin".
TranRequestArgs Args(const char* code, const char* root = "Transaction") {
  TranRequestArgs args;
  args.tranCode = code;
  args.rootName = root;
  return args;
}

// Takes the arguments by value, lets the lambda edit that copy and returns it, so a case can set
// extra fields inline inside the brace-initialised table.
template <class F>
TranRequestArgs With(TranRequestArgs args, F&& edit) {
  edit(args);
  return args;
}

// Sets each control's text in list order, so a repeated id would end up with its last text.
void Texts(ConsoleState& s, std::initializer_list<std::pair<int, const char*>> texts) {
  for (const auto& [id, text] : texts) s.SetText(id, text);
}

// Only ticks boxes; nothing here clears one.
void Check(ConsoleState& s, std::initializer_list<int> ids) {
  for (int id : ids) s.SetChecked(id, true);
}

// A merchant on the payment control with a picked device, a credit card type and the
// references the follow-up transactions carry.
void Merchant(TestConsole& t) {
  ConsoleState& s = t.State();
  // Values held on the console rather than in a control are set through EditValues instead of
  // SetText.
  s.EditValues([](ConsoleValues& v) {
    v.selectedDevice = SecureDeviceEntry{"Vorlake", "Ingenico", "EMV_LANE3000_VORLAKE_E2E"};
    v.displayHandle = "0000BEEF";
  });
  // Most cases build on Merchant and so share these texts; changing one alters most fixtures,
  // which must then be regenerated and read again.
  Texts(s, {{ctl::kMerchantId, "700000012345"},
            {ctl::kComPort, "7"},
            {ctl::kInvoiceNo, "INV42"},
            {ctl::kReferenceNo, "REF9"},
            {ctl::kAuthCode, "AUTH1"},
            {ctl::kAcqRefData, "ACQ"},
            {ctl::kProcessData, "PROC"},
            {ctl::kRecordNumber, "REC1"},
            {ctl::kAmount, "1000"}});
  // The card type starts at index 1 here; other cases move it to 2, or to -1 for the case without
  // a card type.
  s.SetSelection(ctl::kCardType, 1);
}

// Amounts that every optional amount line reacts to.
void Amounts(TestConsole& t) {
  // Builds on Merchant, so each amount case also carries the merchant fields and the card type
  // selection.
  Merchant(t);
  Texts(t.State(), {{ctl::kTipAmount, "150"},
                    {ctl::kCashBack, "200"},
                    {ctl::kSurchargeWithLookup, "25"},
                    {ctl::kFsaWithLookup, "300"},
                    {ctl::kTaxAmount, "100"}});
}

const std::vector<GoldenCase>& Cases() {
  // Built once on the first call; ValuesIn copies the cases out, and each name becomes the test's
  // parameter name, so names must be unique and hold only letters, digits and underscores.
  static const std::vector<GoldenCase> kCases = {
      // header and trailer rules
      {"padreset_empty_payment_control", Args("EMVPadReset"), [](TestConsole&) {}},
      {"padreset_empty_cloud", Args("EMVPadReset"),
       [](TestConsole& t) { t.State().SetSelectedTransport(ctl::kRadioCloud); }},
      {"padreset_cloud_sunny_device_id", Args("EMVPadReset"),
       [](TestConsole& t) {
         // The only padreset case that also sets a device id alongside its transport.
         t.State().SetSelectedTransport(ctl::kRadioCloudSunny);
         t.State().SetText(ctl::kDeviceId, "DEV1");
       }},
      {"padreset_local_listener", Args("EMVPadReset"),
       [](TestConsole& t) { t.State().SetSelectedTransport(ctl::kRadioLocalIp); }},
      {"padreset_phone_listener", Args("EMVPadReset"),
       [](TestConsole& t) { t.State().SetSelectedTransport(ctl::kRadioListener); }},
      {"padreset_at_interface", Args("EMVPadReset"),
       [](TestConsole& t) { t.State().SetSelectedTransport(ctl::kRadioAtInterface); }},
      {"emvsale_basic", Args("EMVSale"), Merchant},
      {"emvsale_loaded", LoadedSaleArgs(),
       [](TestConsole& t) {
         // Every answer queued here must be asked for by the builder, because the test body checks
         // afterwards that each queue is empty.
         LoadEverySaleOption(t.State());
         t.op.manualEntries.push_back(LoadedManualEntry());
         t.op.hotelInfos.push_back(LoadedHotelInfo());
         // A bin list answer that replaces whatever preset the bin list dialog shows.
         t.op.binLists.push_back("411111,422222");
       }},
      {"emvsale_ebt_food_with_loyalty",
       With(Args("EMVSale"),
            [](TranRequestArgs& a) {
              // EBT kind and card program are arguments rather than console state, so they are set
              // through With.
              a.ebtKind = EbtKind::FoodStamp;
              a.cardProgram = CardProgramKind::Loyalty;
            }),
       Merchant},
      {"emvsale_ebt_cash",
       With(Args("EMVSale"), [](TranRequestArgs& a) { a.ebtKind = EbtKind::CashBenefit; }), Merchant},
      {"emvsale_fsa",
       With(Args("EMVSale"),
            [](TranRequestArgs& a) {
              // The FSA amounts also travel in the arguments; the console state is the plain
              // Merchant one.
              a.fsa.isFsa = true;
              a.fsa.prescription = "1.00";
              a.fsa.vision = "2.00";
              a.fsa.clinical = "3.00";
            }),
       Merchant},
      {"emvsale_no_card_type_blank_tip_line", Args("EMVSale"),
       [](TestConsole& t) {
         Amounts(t);
         // -1 removes the card type selection Merchant set, after Amounts has filled every
         // optional amount.
         t.State().SetSelection(ctl::kCardType, -1);
         t.State().SetChecked(ctl::kPrintBlankTipLine, true);
       }},
      {"emvsalewithsplit", Args("EMVSaleWithSplit"),
       [](TestConsole& t) {
         Merchant(t);
         t.State().EditValues([](ConsoleValues& v) {
           v.splitMerchantId = "SPLIT1";
           v.splitFee = "";
           v.splitIfSurchargeable = true;
           v.customAmountFormat = "REGULAR AMOUNT: $#PAYMENT##N#SERVICE FEE: $#FEE1#";
         });
       }},
      {"emvvoiceauth", Args("EMVVoiceAuth"), Amounts},
      {"checkout", Args("Checkout"),
       [](TestConsole& t) {
         Merchant(t);
         t.State().SetChecked(ctl::kPromptManualEntry, true);
         // A queued nullopt answers the manual entry dialog as cancelled; the dialog is still
         // asked once, which empties the queue.
         t.op.manualEntries.push_back(std::nullopt);
       }},
      {"emvbalance_clears_custom_format", Args("EMVBalance"),
       [](TestConsole& t) {
         Merchant(t);
         // EMVBalance leaves this format out of the document and clears it from the console state.
         t.State().EditValues([](ConsoleValues& v) { v.customAmountFormat = "AMOUNT TO PAY: $#PAYMENT#"; });
       }},
      // the other bodies
      {"emvvoidsale",
       With(Args("EMVVoidSale"),
            [](TranRequestArgs& a) {
              a.cardProgram = CardProgramKind::Loyalty;
              a.loyalty.price = "1.00";
            }),
       [](TestConsole& t) {
         Amounts(t);
         // Four boxes on top of every optional amount, so one fixture covers their lines together.
         Check(t.State(), {ctl::kOverride, ctl::kCollectName, ctl::kAllowPartialAuth, ctl::kUseTokens});
       }},
      {"adjustbyrecordno_zero_tip", Args("AdjustByRecordNo"),
       [](TestConsole& t) {
         Merchant(t);
         t.State().SetSelection(ctl::kCardType, 2);
       }},
      {"incrementalauthbyrecordno", Args("IncrementalAuthByRecordNo"),
       [](TestConsole& t) {
         Merchant(t);
         // The three additional amounts are positional; for IncrementalAuthByRecordNo the third
         // becomes the Increment line.
         t.op.additionalAmounts.push_back(AdditionalAmounts{"10.00", "12.00", "3.00"});
       }},
      {"partialreversalbyrecordno_escape", Args("PartialReversalByRecordNo"),
       [](TestConsole& t) {
         Merchant(t);
         // A cancelled additional amounts dialog; the fixture pins what the document holds without
         // its values.
         t.op.additionalAmounts.push_back(std::nullopt);
       }},
      {"preauthcapturebyrecordno", Args("PreAuthCaptureByRecordNo"),
       [](TestConsole& t) {
         Amounts(t);
         t.State().SetChecked(ctl::kSendTaxAndCustCode, true);
       }},
      {"salebyrecordno_prepaid",
       With(Args("SaleByRecordNo"), [](TranRequestArgs& a) { a.cardProgram = CardProgramKind::Prepaid; }),
       [](TestConsole& t) {
         Amounts(t);
         Check(t.State(), {ctl::kSendTaxAndCustCode, ctl::kOverride});
       }},
      {"preauthbyrecordno_authorize_sum", Args("PreAuthByRecordNo"),
       [](TestConsole& t) {
         Merchant(t);
         // Only tip and surcharge are set here, with no cash back, FSA or tax amount.
         Texts(t.State(), {{ctl::kTipAmount, "150"}, {ctl::kSurchargeWithLookup, "25"}});
       }},
      {"returnbyrecordno_empty_record", Args("ReturnByRecordNo"),
       [](TestConsole& t) {
         Merchant(t);
         // Empties the record number Merchant filled in.
         t.State().SetText(ctl::kRecordNumber, "");
       }},
      {"voidsalebyrecordno", Args("VoidSaleByRecordNo"), Amounts},
      {"voidbyinvoiceno", Args("VoidByInvoiceNo"), Merchant},
      {"emvcashout_zero_purchase", Args("EMVCashOut"),
       [](TestConsole& t) {
         Merchant(t);
         // Raises the amount from Merchant's 1000 to 2500.
         t.State().SetText(ctl::kAmount, "2500");
       }},
      {"emvvoucher", Args("EMVVoucher"), Merchant},
      {"printreceipt", Args("PrintReceipt"),
       [](TestConsole& t) {
         Merchant(t);
         // The saved receipt carries CR LF pairs with an empty line between them.
         t.State().EditValues([](ConsoleValues& v) { v.lastReceipt = "AB\r\n\r\nC"; });
       }},
      {"printtest_two_lines", Args("PrintTest"),
       [](TestConsole& t) {
         Merchant(t);
         // The reference number sets the PrintTest line count, so "2" asks for two lines.
         t.State().SetText(ctl::kReferenceNo, "2");
       }},
      {"checkstatus_no_device", Args("CheckStatus"),
       [](TestConsole& t) {
         Merchant(t);
         t.State().SetText(ctl::kPattId, "TABLE5");
       }},
      {"cancelcheckout_empty_table", Args("CancelCheckout"), Merchant},
      {"getprepaidstripe",
       With(Args("GetPrePaidStripe"),
            [](TranRequestArgs& a) {
              // Stripe settings come from the arguments; the _defaults case leaves them unset to
              // pin what the builder writes without them.
              a.stripe.preamble = "%B";
              a.stripe.minLength = "4";
              a.stripe.maxLength = "19";
              a.stripe.promptForAccount = true;
            }),
       Merchant},
      {"getprepaidstripe_defaults", Args("GetPrePaidStripe"), Merchant},
      {"getphonenumber", Args("GetPhoneNumber"),
       [](TestConsole& t) {
         Merchant(t);
         t.State().SetText(ctl::kQuestionTimeout, "30");
       }},
      {"getcollectedcarddata", Args("GetCollectedCardData"), Merchant},
      {"setterms_empty", Args("SetTerms"), Merchant},
      {"displayterms", Args("DisplayTerms"),
       [](TestConsole& t) {
         Merchant(t);
         Texts(t.State(), {{ctl::kPattId, "TERMS1"}, {ctl::kQuestionTimeout, "30"}});
       }},
      {"getsuggestivetip_empty", Args("GetSuggestiveTip"), Merchant},
      {"getyesno", Args("GetYesNo"),
       [](TestConsole& t) {
         Merchant(t);
         Texts(t.State(), {{ctl::kQues, "Continue?"},
                           {ctl::kYesButton, "Sure"},
                           {ctl::kNoButton, "Nope"},
                           {ctl::kQuestionTimeout, "30"}});
       }},
      {"getmultiplechoice", Args("GetMultipleChoice"),
       [](TestConsole& t) {
         Merchant(t);
         Texts(t.State(), {{ctl::kQues, "Pick one"}, {ctl::kButtonData, "A,B,C"}});
       }},
      {"getcustomprompt", Args("GetCustomPrompt"),
       [](TestConsole& t) {
         Merchant(t);
         t.State().SetText(ctl::kQues, "Your name?");
       }},
      {"getlastname", Args("GetLastName"), Merchant},
      {"setsmarttaplongtermprivatekey", Args("SetSmartTapLongTermPrivateKey"), Merchant},
      {"batchclose_admin_extra_xml",
       With(Args("BatchClose", "Admin"),
            [](TranRequestArgs& a) {
              // The extra XML is given already indented with tabs and ended with CR LF, matching
              // the rest of the document's lines.
              a.extraXml = "\t\t<BatchNo>1</BatchNo>\r\n\t\t<BatchItemCount>3</BatchItemCount>\r\n";
            }),
       Merchant},
      {"serverversion_admin", Args("ServerVersion", "Admin"), Merchant},
      {"salefrombatchbyrecordno_default_body", Args("SaleFromBatchByRecordNo"), Merchant},
  };
  return kCases;
}

// A missing or unreadable file reads as an empty string, which the test reports as a missing
// fixture; an empty fixture file can therefore never pass either.
std::string ReadFile(const std::string& path) { return ReadWholeFile(path).value_or(""); }

class GoldenRequest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRequest, MatchesFixtureByteForByte) {
  const GoldenCase& c = GetParam();
  TestConsole t;
  // Setup runs first, so the console state and the queued answers are in place when the dialogs
  // are gathered.
  c.setup(t);
  std::string document = GatherAndBuildTStream(t.console.Access(), c.args);
  std::string path = std::string(OSTRAVELPIN_FIXTURES) + "/requests/" + c.name + ".xml";
  // Only the variable's presence is checked, so any value, even an empty one, switches the run to
  // regeneration.
  if (std::getenv("OSTRAVELPIN_REGENERATE_FIXTURES") != nullptr) {
    // Binary mode writes the CR LF pairs unchanged, and trunc replaces the old fixture entirely.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << document;
    // Skipping returns from the test, so neither the comparison nor the queue checks run while
    // regenerating.
    GTEST_SKIP() << "regenerated " << path;
  }
  std::string expected = ReadFile(path);
  // ASSERT stops here, so a missing fixture is not also reported as a mismatch.
  ASSERT_FALSE(expected.empty()) << "missing fixture " << path;
  EXPECT_EQ(document, expected) << c.name;
  // Every dialog the case scripted was asked for.
  EXPECT_TRUE(t.op.manualEntries.empty());
  EXPECT_TRUE(t.op.additionalAmounts.empty());
  EXPECT_TRUE(t.op.hotelInfos.empty());
  EXPECT_TRUE(t.op.binLists.empty());
}

INSTANTIATE_TEST_SUITE_P(Requests, GoldenRequest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& param) {
                           // Each test is named after its case, so a failure points at the fixture
                           // file with the same name.
                           return std::string(param.param.name);
                         });

}  // namespace
