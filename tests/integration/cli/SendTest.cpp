// send presses one button against the simulated engine's payment control plugin.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CliRunner.h"
#include "response/XmlDocument.h"

namespace {

// Returns the body of the last section headed "--- title ---", up to and including the newline
// before the next "\n--- ", or to the end of the output. It returns empty when there is no such
// section. For example, "--- reply ---\n<x/>\n--- y ---" gives "<x/>\n".
std::string Section(const std::string& out, const std::string& title) {
  const std::string head = "--- " + title + " ---\n";
  std::size_t at = out.rfind(head);
  if (at == std::string::npos) return {};
  at += head.size();
  std::size_t end = out.find("\n--- ", at);
  // end + 1 - at keeps the newline that ends the section's last line.
  return out.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

TEST_F(CliTest, SaleThenVoidThroughTheSavedState) {
  Write("sale.json", R"({"fields": {"1002": "12.34", "1012": "MID7"}})");
  // --save-state writes the state as it stands after the press, and the void below reads that file
  // as its input.
  CliResult sale = Run({"send", "--state", "sale.json", "--save-state", "after-sale.json", "EMV Sale"});
  ASSERT_EQ(sale.status, 0) << sale.err << sale.out;
  EXPECT_NE(Section(sale.out, "Edit Request").find("<TranCode>EMVSale</TranCode>"), std::string::npos)
      << sale.out;
  EXPECT_NE(Section(sale.out, "Receipt Info").find("APPROVED"), std::string::npos) << sale.out;
  const std::string saleReply = Section(sale.out, "reply");
  EXPECT_EQ(ExtractTagText(saleReply, "CmdStatus"), "Approved");
  // 12 is the length of "</RStream>\r\n", so this checks that the reply is the last thing printed.
  EXPECT_EQ(sale.out.substr(sale.out.size() - 12), "</RStream>\r\n") << "the output ends with the reply";

  nlohmann::json state = nlohmann::json::parse(Read("after-sale.json"));
  // The saved state takes AuthCode into 1030 and RecordNo into 1056. It keeps 1012 as given and
  // records the sequence under values.
  EXPECT_EQ(state["fields"]["1030"], ExtractTagText(saleReply, "AuthCode"));
  EXPECT_EQ(state["fields"]["1056"], ExtractTagText(saleReply, "RecordNo"));
  EXPECT_EQ(state["fields"]["1012"], "MID7");
  EXPECT_EQ(state["values"]["sequence"], ExtractTagText(saleReply, "SequenceNo"));
  // Unlike reply, send writes the console's sequence file and settings.dat.
  EXPECT_EQ(Read("testseqNo.dat"), ExtractTagText(saleReply, "SequenceNo"));
  EXPECT_TRUE(Exists("settings.dat"));

  // Button 1007 is pressed by its id. The void request carries the AuthCode, AcqRefData and
  // SequenceNo from the sale's reply.
  CliResult voided = Run({"send", "--state", "after-sale.json", "1007"});
  ASSERT_EQ(voided.status, 0) << voided.err << voided.out;
  const std::string request = Section(voided.out, "Edit Request");
  EXPECT_EQ(ExtractTagText(request, "TranCode"), "EMVVoidSale");
  EXPECT_EQ(ExtractTagText(request, "AuthCode"), ExtractTagText(saleReply, "AuthCode"));
  EXPECT_EQ(ExtractTagText(request, "AcqRefData"), ExtractTagText(saleReply, "AcqRefData"));
  EXPECT_EQ(ExtractTagText(request, "SequenceNo"), ExtractTagText(saleReply, "SequenceNo"));
  EXPECT_EQ(ExtractTagText(Section(voided.out, "reply"), "CmdStatus"), "Approved");
}

TEST_F(CliTest, SendExitCodeFollowsTheReply) {
  struct Case {
    const char* amount;
    int status;
    const char* cmdStatus;
  };
  // The simulated engine picks its outcome from the cents.
  const Case cases[] = {{"5.00", 0, "Approved"}, {"5.01", 0, "Declined"}, {"5.03", 1, "Error"}};
  for (const Case& c : cases) {
    Write("state.json", std::string(R"({"fields": {"1002": ")") + c.amount + "\"}}");
    CliResult r = Run({"send", "--state", "state.json", "EMV Sale"});
    EXPECT_EQ(r.status, c.status) << c.amount << "\n" << r.err;
    EXPECT_EQ(ExtractTagText(Section(r.out, "reply"), "CmdStatus"), c.cmdStatus) << c.amount;
    if (c.status != 0) {
      EXPECT_NE(r.err.find("Error"), std::string::npos) << r.err;
    }
  }
}

TEST_F(CliTest, ButtonByIdOrByCaption) {
  // 9999 names nothing, 1002 is an id that the press refuses, and the caption matches no button.
  // Each exits 2 with the rejected name in the message.
  for (const char* bad : {"9999", "1002", "No Such Button"}) {
    CliResult r = Run({"send", bad});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("testseqNo.dat")) << "a refused press starts nothing";
  }
  // The id, the exact caption, a lower-case caption with a doubled space, and a caption with an
  // ampersand all press the same button.
  const char* names[] = {"1004", "EMV Sale", "emv  sale", "E&MV Sale"};
  for (const char* name : names) {
    CliResult r = Run({"send", name});
    EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
    EXPECT_NE(Section(r.out, "Edit Request").find("<TranCode>EMVSale</TranCode>"), std::string::npos) << name;
  }
}

TEST_F(CliTest, DialogsAndPickersAreAnsweredFromTheState) {
  struct Case {
    const char* state;
    const char* button;
    std::vector<const char*> inRequest;  // empty: the dialog was cancelled and nothing was sent
  };
  // An answer from the state fills each dialog. A picker of "cancel", a picker with no answer, or
  // the 1092 check without a format all cancel, so nothing is sent.
  const Case cases[] = {
      {R"({"dialogs": {"picker": 1011}})",
       "GIFT/EBT/FSA CARDS",
       {"<TranType>FSA</TranType>", "<FSAPrescription>1.00</FSAPrescription>",
        "<FSAClinical>4.00</FSAClinical>"}},
      {R"({"dialogs": {"picker": "cancel"}})", "GIFT/EBT/FSA CARDS", {}},
      {R"({})", "GIFT/EBT/FSA CARDS", {}},
      {R"({"dialogs": {"more_buttons": 3}})", "More Buttons!", {"<TranCode>SetTerms</TranCode>"}},
      {R"({"checks": [1092], "dialogs": {"custom_amount_format": "AMOUNT #PAYMENT#"}})",
       "EMV Sale",
       {"<CustomAmountFormat>AMOUNT #PAYMENT#</CustomAmountFormat>"}},
      {R"({"checks": [1092]})", "EMV Sale", {}},
      {R"({"dialogs": {"sale_with_split": {"merchant_id": "SPLITM", "fee": "1.25"}}})",
       "1006",
       {"<SplitMerchantID1>SPLITM</SplitMerchantID1>", "<SplitFee1>1.25</SplitFee1>"}},
  };
  for (const Case& c : cases) {
    Write("state.json", c.state);
    CliResult r = Run({"send", "--state", "state.json", c.button});
    const std::string request = Section(r.out, "Edit Request");
    // A cancelled dialog leaves no Edit Request section and ends with exit 1.
    if (c.inRequest.empty()) {
      EXPECT_EQ(request, "") << c.state;
      EXPECT_EQ(r.status, 1) << c.state;
    }
    for (const char* text : c.inRequest)
      EXPECT_NE(request.find(text), std::string::npos) << c.state << "\n" << request;
  }
}

TEST_F(CliTest, QuestionsAreAnsweredYesUnlessNoIsGiven) {
  // "Reset" asks before it resets the sequence number.
  Write("testseqNo.dat", "0010010500");
  // --no answers the question No, so the sequence file keeps its seeded value. Without --no the
  // answer is Yes, and Reset writes 0010010010.
  CliResult no = Run({"send", "--no", "Reset"});
  EXPECT_EQ(no.status, 0) << no.err;
  EXPECT_NE(no.out.find("question (answered No)"), std::string::npos) << no.out;
  EXPECT_EQ(Read("testseqNo.dat"), "0010010500");

  CliResult yes = Run({"send", "Reset"});
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(Read("testseqNo.dat"), "0010010010");
}

TEST_F(CliTest, APressStoppedByItsGuardEndsWithoutAReply) {
  // Sale by record number needs "Use Tokens" ticked; the console says so and sends nothing.
  CliResult r = Run({"send", "1074"});
  // The guard prints a message section and sends no request, so send exits 1 and reports on
  // standard error that the press ended without a reply.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("--- message ---"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("--- Edit Request ---"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("without a reply"), std::string::npos) << r.err;
}

}  // namespace
