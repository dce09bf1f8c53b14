// compose and at print exactly what the core composes, and write nothing in the working
// directory.

#include <gtest/gtest.h>

#include "CliRunner.h"

namespace {

// Shared by the compose and at tests: field 1002 is the amount both look for as 12.34, and 1012
// holds a JSON-escaped é that must come out as one Latin-1 byte.
constexpr const char* kState = R"({"fields": {"1002": "12.34", "1012": "Caf\u00e9"}})";

TEST_F(CliTest, ComposePrintsTheDocumentByteForByteAndWritesNoFile) {
  Write("state.json", kState);
  // Seeds the sequence file with ten digits; the test then expects the same digits in SequenceNo
  // and the file left unchanged, so compose reads the number but does not advance it.
  Write("testseqNo.dat", "0010010500");
  CliResult r = Run({"compose", "--state", "state.json", "EMVSale"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("<?xml version=\"1.0\"?>\r\n<TStream>\r\n\t<Transaction>\r\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\t\t\t<Purchase>12.34</Purchase>\r\n"), std::string::npos);
  // The state's UTF-8 text reaches the document as the console's Latin-1 byte.
  EXPECT_NE(r.out.find("<MerchantID>Caf\xE9</MerchantID>\r\n"), std::string::npos);
  EXPECT_NE(r.out.find("<SequenceNo>0010010500</SequenceNo>"), std::string::npos);
  EXPECT_NE(r.out.find("<RefNo>1</RefNo>"), std::string::npos) << "Reference No starts at 1";
  // The 13 bytes are the line end, the 10-character closing tag and its CRLF, so nothing may
  // follow the root's end.
  EXPECT_EQ(r.out.substr(r.out.size() - 13), "\n</TStream>\r\n");
  // Compose must leave no settings, sequence or log files behind in the working directory.
  EXPECT_FALSE(Exists("settings.dat"));
  EXPECT_EQ(Read("testseqNo.dat"), "0010010500");
  EXPECT_FALSE(Exists("VORLAKE_LOGS"));
}

// The root element follows the transaction code (EMVSale under Transaction, BatchSummary under
// Admin), and --root overrides it in either direction.
TEST_F(CliTest, ComposeRootFollowsTheCodeUnlessGiven) {
  struct Case {
    std::vector<std::string> args;
    const char* root;
  };
  const Case cases[] = {
      {{"compose", "EMVSale"}, "\t<Transaction>\r\n"},
      {{"compose", "BatchSummary"}, "\t<Admin>\r\n"},
      {{"compose", "--root", "Transaction", "BatchSummary"}, "\t<Transaction>\r\n"},
      {{"compose", "--root", "Admin", "EMVReturn"}, "\t<Admin>\r\n"},
  };
  for (const Case& c : cases) {
    CliResult r = Run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.root), std::string::npos) << c.args.back() << "\n" << r.out;
  }
}

// Each case rewrites state.json before its run; the two transport cases share one state to check
// the encoding declaration and the device separately.
TEST_F(CliTest, ComposeFollowsTheStatesDeviceAndTransport) {
  struct Case {
    const char* state;
    const char* expected;
  };
  // An empty state still composes, with the device named Invalid.
  const Case cases[] = {
      {R"({})", "\t\t<SecureDevice>Invalid</SecureDevice>\r\n"},
      {R"({"device": {"id": "EMV_LANE3000_VORLAKE_E2E", "processor": "Vorlake", "maker": "Ingenico"}})",
       "\t\t<SecureDevice>EMV_LANE3000_VORLAKE_E2E</SecureDevice>\r\n"},
      {R"({"transport": 1058})", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"},
      {R"({"transport": 1058})", "\t\t<SecureDevice>CloudEMV1</SecureDevice>\r\n"},
  };
  for (const Case& c : cases) {
    Write("state.json", c.state);
    CliResult r = Run({"compose", "--state", "state.json", "EMVSale"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.state << "\n" << r.out;
  }
}

// Listing check 1017 triggers the manual-entry dialog, whose answers come from
// dialogs.manual_entry instead of a prompt.
TEST_F(CliTest, ComposeReadsSettingsAndAnswersDialogsFromTheState) {
  // Manual entry asks the operator; the state's answer goes into the request.
  Write(
      "state.json",
      R"({"checks": [1017], "dialogs": {"manual_entry": {"zip": "30301", "street": "1 Main", "cvv": "123"}}})");
  CliResult r = Run({"compose", "--state", "state.json", "EMVSale"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("30301"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 Main"), std::string::npos) << r.out;
}

TEST_F(CliTest, AtPrintsTheCommandLineWithoutALineEnd) {
  Write("state.json", kState);
  // --now fixes the clock, so the line carries month, day and two-digit year, then hours, minutes
  // and seconds, each as two digits.
  CliResult r = Run({"at", "--state", "state.json", "--now", "2026-01-02T03:04:05", "EMVSale"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("AT&UM104 ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" 12.34 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 010226 030405 "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\n'), std::string::npos);
  // Unlike compose, at does not create the sequence file.
  EXPECT_FALSE(Exists("testseqNo.dat"));
}

// An unknown code still exits 0 with the fallback bytes exactly.
TEST_F(CliTest, AtUnsupportedCodeStillPrintsTheFallbackLine) {
  CliResult r = Run({"at", "--now", "2026-01-02T03:04:05", "NoSuchCode"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "AT&UI9999");
  // The operator's message goes to stderr; stdout keeps only the bytes.
  EXPECT_NE(r.err.find("Tran Code Not Supported"), std::string::npos) << r.err;
}

TEST_F(CliTest, ComposeTellsThePrintTestLimitAndPrintsNothing) {
  // 100000 is one over the 99999-line limit, so compose exits 2 before printing anything.
  Write("state.json", R"({"fields": {"1031": "100000"}})");
  CliResult r = Run({"compose", "--state", "state.json", "PrintTest"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("PrintTest prints at most 99999 lines"), std::string::npos) << r.err;
}

}  // namespace
