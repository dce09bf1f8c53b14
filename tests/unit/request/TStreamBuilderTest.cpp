// The builder's behaviour across requests and around its dialogs: what the gather step
// remembers, clears and asks, that the build itself asks nobody, and the inputs that must not
// break the document.

#include <gtest/gtest.h>

#include "request/TStreamBuilder.h"
#include "state/ControlIds.h"
#include "support/TestConsole.h"

namespace {

// Same defaults as in the golden test: the root is "Transaction" unless "Admin" is passed.
TranRequestArgs Args(const char* code, const char* root = "Transaction") {
  TranRequestArgs args;
  args.tranCode = code;
  args.rootName = root;
  return args;
}

// A plain substring search; passing the tabs and the trailing CR LF with a line pins its
// indentation and ending, though not its position.
bool Has(const std::string& document, const std::string& line) {
  return document.find(line) != std::string::npos;
}

// Each test gets a fresh TestConsole, whose scripted operator answers only the dialogs queued on
// t.op.
class TStreamBuilderTest : public ::testing::Test {
 protected:
  std::string Build(const char* code, const char* root = "Transaction") {
    // Runs the gather step, with its dialogs, and then the build, so each Build call may consume
    // queued answers.
    return GatherAndBuildTStream(t.console.Access(), Args(code, root));
  }
  TestConsole t;
};

TEST_F(TStreamBuilderTest, ConfirmedZipAndStreetReachEveryLaterRequestUntilCleared) {
  t.State().SetChecked(ctl::kPromptManualEntry, true);
  // The fields are the zip, the street address and the card verification value, in that order, as
  // the checks below show.
  t.op.manualEntries.push_back(ManualEntryValues{"30301", "123", "999"});
  std::string sale = Build("EMVSale");
  EXPECT_TRUE(Has(sale, "\t\t<Zip>30301</Zip>\r\n\t\t<Address>123</Address>\r\n"));
  EXPECT_FALSE(Has(sale, "999"));  // the card verification value is kept, never sent

  t.State().SetChecked(ctl::kPromptManualEntry, false);
  // With the prompt box cleared no dialog is asked, yet even an Admin request still carries the
  // remembered zip.
  std::string admin = Build("BatchSummary", "Admin");
  EXPECT_TRUE(Has(admin, "\t\t<Zip>30301</Zip>\r\n"));

  // Cancel keeps the remembered values; the dialog is preloaded with them.
  t.State().SetChecked(ctl::kPromptManualEntry, true);
  t.op.manualEntries.push_back(std::nullopt);
  EXPECT_TRUE(Has(Build("EMVPreAuth"), "<Zip>30301</Zip>"));
  // The presets list records what each manual entry dialog was preloaded with; the last entry
  // shows the values survived the cancel.
  EXPECT_EQ(t.op.manualEntryPresets.back(), (ManualEntryValues{"30301", "123", "999"}));

  // Clearing them in the dialog ends it.
  t.op.manualEntries.push_back(ManualEntryValues{});
  // An all-empty answer replaces the remembered values, so neither Zip nor Address is written.
  std::string cleared = Build("EMVZeroAuth");
  EXPECT_FALSE(Has(cleared, "<Zip>"));
  EXPECT_FALSE(Has(cleared, "<Address>"));
}

TEST_F(TStreamBuilderTest, IllegibleCardVerificationValueIsNotKept) {
  t.State().SetChecked(ctl::kPromptManualEntry, true);
  // The "X" verification value is dropped while the zip and address from the same answer are kept.
  t.op.manualEntries.push_back(ManualEntryValues{"1", "2", "X"});
  Build("EMVSale");
  EXPECT_EQ(t.State().Values().builderManualEntry, (ManualEntryValues{"1", "2", ""}));
  EXPECT_EQ(t.State().Values().atManualEntry, ManualEntryValues{});  // the AT composer keeps its own
}

TEST_F(TStreamBuilderTest, ManualEntryIsAskedOnlyForCardPresentCodes) {
  t.State().SetChecked(ctl::kPromptManualEntry, true);
  std::string voidSale = Build("EMVVoidSale");  // no dialog scripted: asking would fail the test
  // The account line still asks for a prompt, even though no manual entry dialog opens for this
  // code.
  EXPECT_TRUE(Has(voidSale, "\t\t<Account>\r\n\t\t\t<AcctNo>Prompt</AcctNo>\r\n\t\t</Account>\r\n"));
  // No preset was recorded, so the dialog was never opened.
  EXPECT_TRUE(t.op.manualEntryPresets.empty());
}

TEST_F(TStreamBuilderTest, CustomAmountFormatReachesOnlyTheSaleLikeRequests) {
  const std::string format = "AMOUNT TO PAY: $#PAYMENT##N#THANK YOU!";
  t.State().EditValues([&](ConsoleValues& v) { v.customAmountFormat = format; });
  // EMVReturn writes the format on its own line and leaves it in the console state.
  EXPECT_TRUE(Has(Build("EMVReturn"), "\t\t<CustomAmountFormat>" + format + "</CustomAmountFormat>\r\n"));
  EXPECT_EQ(t.State().Values().customAmountFormat, format);

  EXPECT_FALSE(Has(Build("EMVBalance"), "CustomAmountFormat"));
  // EMVBalance both leaves the format out and clears it from the state.
  EXPECT_EQ(t.State().Values().customAmountFormat, "");
  EXPECT_FALSE(Has(Build("EMVSale"), "CustomAmountFormat"));  // not carried into a later request
}

TEST_F(TStreamBuilderTest, BinListDialogTakesItsTextWhateverItsOutcome) {
  struct Case {
    int box;
    std::optional<std::string> answer;
    const char* preset;
    std::string expected;
  };
  // Each row gives the box ticked, the dialog's answer, the preset the dialog must be shown, and
  // the line expected, where empty means no BinIn line at all. A nullopt answer keeps the preset,
  // a string replaces it, and an empty string on the collect box drops the line.
  const Case cases[] = {
      {ctl::kReturnWhiteListedBin, std::nullopt, "603431,99999",
       "\t\t<ReturnWhiteListedBin>603431,99999</ReturnWhiteListedBin>\r\n"},
      {ctl::kReturnWhiteListedBin, "411111", "603431,99999",
       "\t\t<ReturnWhiteListedBin>411111</ReturnWhiteListedBin>\r\n"},
      {ctl::kReturnCdCollectIfBinInList, std::nullopt, "531445,99999",
       "\t\t<ReturnIfBinIn>531445,99999</ReturnIfBinIn>\r\n"},
      {ctl::kReturnCdCollectIfBinInList, "", "531445,99999", ""},
  };
  for (const Case& c : cases) {
    // A fresh console per row keeps each row's state and queues apart from the others.
    TestConsole fresh;
    fresh.State().SetChecked(c.box, true);
    fresh.op.binLists.push_back(c.answer);
    std::string document = GatherAndBuildTStream(fresh.console.Access(), Args("EMVSale"));
    // Exactly one bin list dialog opens per row.
    ASSERT_EQ(fresh.op.binListPresets.size(), 1u);
    EXPECT_EQ(fresh.op.binListPresets[0], c.preset);
    if (c.expected.empty()) {
      EXPECT_FALSE(Has(document, "BinIn"));
    } else {
      EXPECT_TRUE(Has(document, c.expected)) << c.expected;
    }
  }
}

TEST_F(TStreamBuilderTest, BothBinListBoxesAreIgnoredWithAWarning) {
  t.State().SetChecked(ctl::kReturnWhiteListedBin, true);
  t.State().SetChecked(ctl::kReturnCdCollectIfBinInList, true);
  std::string document = Build("EMVSale");
  // One warning message, its text compared byte for byte, and then neither BinIn line in the
  // document.
  ASSERT_EQ(t.op.messages.size(), 1u);
  EXPECT_EQ(t.op.messages[0],
            "Both 'Return White Listed Bin' \r\nand Return Card Data Collection Response on Supplied Bin\r\n"
            "BOTH WWILL BE IGNORED");
  EXPECT_FALSE(Has(document, "ReturnWhiteListedBin"));
  EXPECT_FALSE(Has(document, "ReturnIfBinIn"));
  EXPECT_TRUE(Has(document, "</TStream>\r\n"));  // composition goes on
}

TEST_F(TStreamBuilderTest, DisabledBinListBoxDoesNotCount) {
  t.State().SetChecked(ctl::kReturnWhiteListedBin, true);
  t.State().SetChecked(ctl::kReturnCdCollectIfBinInList, true);
  t.State().SetEnabled(ctl::kReturnCdCollectIfBinInList, false);
  // Only the enabled white-listed box counts, so one dialog is asked, and its cancelled answer
  // keeps the default preset.
  t.op.binLists.push_back(std::nullopt);
  EXPECT_TRUE(Has(Build("EMVSale"), "<ReturnWhiteListedBin>603431,99999</ReturnWhiteListedBin>"));
  EXPECT_TRUE(t.op.messages.empty());
}

// Records which dialog the person saw, in order, answering each at once.
class OrderOperator : public ScriptedOperator {
 public:
  // Logs the dialog, then ignores the preset and answers with fixed values.
  std::optional<ManualEntryValues> AskManualEntry(const ManualEntryValues&) override {
    seen.push_back("manual entry");
    return ManualEntryValues{"30301", "123", "999"};
  }
  std::optional<AdditionalAmounts> AskAdditionalAmounts(bool) override {
    seen.push_back("additional amounts");
    return AdditionalAmounts{"1.00", "2.00", "3.00"};
  }
  std::optional<std::string> AskBinList(const std::string&) override {
    seen.push_back("bin list");
    return "411111";
  }
  // Returns a hotel record with only the folio number set.
  HotelInfo AskHotelInfo() override {
    seen.push_back("hotel");
    HotelInfo hotel;
    hotel.folioNo = "F7";
    return hotel;
  }
  // The dialogs in the order they were opened.
  std::vector<std::string> seen;
};

TEST(TStreamGatherThenBuild, TheDialogsComeFirstInTheirOrderAndTheBuildAsksNobody) {
  struct Case {
    const char* code;
    std::vector<std::string> seen;
    const char* answered;  // a line only the gathered answers can put into the document
  };
  // EMVSale opens the manual entry dialog and IncrementalAuthByRecordNo the additional amounts
  // one; both then ask for the bin list and the hotel fields, in that order.
  const Case cases[] = {
      {"EMVSale", {"manual entry", "bin list", "hotel"}, "\t\t<Zip>30301</Zip>\r\n"},
      {"IncrementalAuthByRecordNo", {"additional amounts", "bin list", "hotel"},
       "\t\t\t<Increment>3.00</Increment>\r\n"},
  };
  for (const Case& c : cases) {
    TestConsoleDir dir;
    OrderOperator op;
    // Built directly on OrderOperator rather than TestConsole, so every dialog is answered and
    // logged instead of scripted.
    CConsole console(op, TestConsoleConfig(), dir.path);
    console.State().SetChecked(ctl::kPromptManualEntry, true);
    console.State().SetChecked(ctl::kReturnWhiteListedBin, true);
    console.State().SetChecked(ctl::kHotelFields, true);
    const TranRequestArgs args = Args(c.code);
    // Gathering alone must open every dialog the request needs.
    const GatheredAnswers answers = GatherTStreamAnswers(console.Access(), args);
    EXPECT_EQ(op.seen, c.seen) << c.code;

    // The build reads the answers; asking again would add to what the person saw.
    const std::string document = BuildTStream(console.State(), console.Config(), args, answers);
    EXPECT_EQ(op.seen, c.seen) << c.code;
    EXPECT_TRUE(Has(document, c.answered)) << c.code;
    EXPECT_TRUE(Has(document, "\t\t<ReturnWhiteListedBin>411111</ReturnWhiteListedBin>\r\n")) << c.code;
    EXPECT_TRUE(Has(document, "\t\t<FolioNo>F7</FolioNo>\r\n")) << c.code;
    // A second build from the same answers gives the same bytes, so building neither consumes nor
    // changes the answers.
    EXPECT_EQ(BuildTStream(console.State(), console.Config(), args, answers), document) << c.code;
  }
}

TEST(TStreamGatherThenBuild, TheBuildTakesAnswersItWasGivenWithoutAnyDialog) {
  TestConsole t;  // its scripted operator fails the test on any question it was not given
  t.State().SetChecked(ctl::kReturnCdCollectIfBinInList, true);
  t.State().SetChecked(ctl::kHotelFields, true);
  GatheredAnswers answers;
  // The amounts are positional: the first becomes OriginalAuthorized and the third, for a partial
  // reversal, the Decrement line.
  answers.additional = {"5.00", "6.00", "1.25"};
  answers.binList = "531445";
  answers.hotel.roomRate = "99.00";
  const std::string document =
      BuildTStream(t.State(), t.console.Config(), Args("PartialReversalByRecordNo"), answers);
  EXPECT_TRUE(Has(document, "\t\t\t<OriginalAuthorized>5.00</OriginalAuthorized>\r\n"));
  EXPECT_TRUE(Has(document, "\t\t\t<Decrement>1.25</Decrement>\r\n"));
  EXPECT_TRUE(Has(document, "\t\t<ReturnIfBinIn>531445</ReturnIfBinIn>\r\n"));
  EXPECT_TRUE(Has(document, "\t\t<RoomRate>99.00</RoomRate>\r\n"));
  // No warning either, since only one bin list box is ticked.
  EXPECT_TRUE(t.op.messages.empty());
}

TEST_F(TStreamBuilderTest, OperationModeCountsOnlyWhileEnabled) {
  // Selection 2 is written as QA.
  t.State().SetSelection(ctl::kOperationMode, 2);
  EXPECT_TRUE(Has(Build("EMVPadReset"), "\t\t<OperationMode>QA</OperationMode>\r\n"));
  t.State().SetEnabled(ctl::kOperationMode, false);
  // Once the control is disabled the line disappears, though the selection is unchanged.
  EXPECT_FALSE(Has(Build("EMVPadReset"), "OperationMode"));
}

TEST_F(TStreamBuilderTest, SequenceNumberIsWrittenNotChanged) {
  t.State().EditValues([](ConsoleValues& v) { v.sequenceNumber = "0000000123"; });
  // The stored number is copied into the document, and the build does not advance it.
  EXPECT_TRUE(Has(Build("EMVPadReset"), "\t\t<SequenceNo>0000000123</SequenceNo>\r\n"));
  EXPECT_EQ(t.State().Values().sequenceNumber, "0000000123");
}

TEST_F(TStreamBuilderTest, PrintTestLineCountComesFromTheReferenceNumber) {
  struct Case {
    const char* reference;
    int lines;
  };
  // Not a number gives no lines; the console refuses a count above 99,999 before building, and
  // the builder itself never goes beyond it.
  const Case cases[] = {{"abc", 0},          {"", 0},          {"-3", 0}, {"3x", 3},
                        {"10000", 10000},    {"99999", 99999}, {"99999999999999999999", 99999}};
  // "3x" gives 3 because only its leading digits count, while "-3" gives none.
  for (const Case& c : cases) {
    t.State().SetText(ctl::kReferenceNo, c.reference);
    std::string document = Build("PrintTest");
    std::size_t count = 0;
    // Counts closing tags, so each Line element is counted once whatever its number.
    for (std::size_t at = document.find("</Line"); at != std::string::npos;
         at = document.find("</Line", at + 1))
      ++count;
    EXPECT_EQ(count, static_cast<std::size_t>(c.lines)) << c.reference;
  }
  // The reference is still the oversized last row, so this build holds 99,999 lines, and the last
  // one runs straight into the tabs of DisplayTextHandle.
  EXPECT_TRUE(
      Has(Build("PrintTest"), "<Line99999>.The Quick Brown Fox Jumps_99999</Line99999>\t\t<DisplayTextHandle>"));
  t.State().SetText(ctl::kReferenceNo, "99999");
  // The refusal gives nothing at exactly 99,999, and the same fixed message both just above it and
  // for a number too long for any integer.
  EXPECT_FALSE(PrintTestCountRefusal(t.State()));
  for (const char* above : {"100000", "99999999999999999999"}) {
    t.State().SetText(ctl::kReferenceNo, above);
    EXPECT_EQ(PrintTestCountRefusal(t.State()), "PrintTest prints at most 99999 lines; Reference No asks for more.");
  }
}

TEST_F(TStreamBuilderTest, EveryLineEndsInCrLfAndNoBareLineFeedAppears) {
  t.State().SetText(ctl::kMerchantId, "M");
  for (const char* code : {"EMVSale", "EMVVoidSale", "AdjustByRecordNo", "GetYesNo", "BatchClose"}) {
    std::string document = Build(code);
    // At least two bytes are needed before the last two can be taken.
    ASSERT_GE(document.size(), 2u);
    EXPECT_EQ(document.substr(document.size() - 2), "\r\n") << code;
    // Every line feed in the document must come straight after a carriage return.
    for (std::size_t i = 0; i < document.size(); ++i) {
      if (document[i] == '\n') {
        EXPECT_EQ(document[i - 1], '\r') << code << " at " << i;
      }
    }
  }
}

}  // namespace
