/*
 * Unit tests for pure text helpers: centring to a width, normalising line ends and blank lines,
 * and pulling merchant and customer texts out of numbered Line elements. The rest cover choosing a
 * receipt name from test case info and building the batch-totals fragment. Each takes strings and
 * returns strings, so cases are written as input and expected output pairs.
 */
#include <gtest/gtest.h>

#include <string>

#include "response/BatchTotals.h"
#include "response/Receipts.h"

namespace {

// "MERCHANT NAME" is 13 characters, leaving 27 blanks: 14 go on the left and 13 on the right. Text
// over 40 characters is cut to 40, and empty text becomes 40 blanks.
TEST(CenterText, PadsOrCutsToExactlyTheWidth) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string fortyFive = "123456789012345678901234567890123456789012345";
  const Case cases[] = {
      {"MERCHANT NAME", std::string(14, ' ') + "MERCHANT NAME" + std::string(13, ' ')},
      {std::string(38, '-'), " " + std::string(38, '-') + " "},
      {fortyFive, fortyFive.substr(0, 40)},
      {fortyFive.substr(0, 41), " " + fortyFive.substr(0, 39)},
      {fortyFive.substr(0, 40), fortyFive.substr(0, 40)},
      {"", std::string(40, ' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(CenterText(c.text, 40), c.expected) << '"' << c.text << '"';
}

TEST(NormalizeReceiptText, BlankRunsEmptyLinesAndTheUnterminatedTail) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A single empty line is dropped, while three in a row become one blank line. Bare LF becomes
  // CRLF, and a last line with no line end is dropped.
  const Case cases[] = {
      {"A\r\n\r\nB\r\nC", "A\r\nB\r\n"},
      {"A\r\n\r\n\r\n\r\nB\r\n", "A\r\n \r\nB\r\n"},
      {"A\nB\n", "A\r\nB\r\n"},
      {"no line end", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeReceiptText(c.in), c.out);
}

TEST(ExtractReceipts, ContiguousLinesLeadingDotsAndDotsOnlyLines) {
  const ReceiptTexts texts = ExtractReceipts(
      "<R><Line1>..SALE</Line1><Line2>....</Line2><Line3>1.00.</Line3><Line5>lost</Line5>"
      "<CustLine1></CustLine1><CustLine2>x</CustLine2></R>",
      1);
  // Leading dots are stripped, a dots-only line becomes a blank, and a trailing dot stays. Line5
  // is lost after the gap at Line4. Lines are joined with CRLF and have no final line end.
  EXPECT_EQ(texts.merchant, "SALE\r\n \r\n1.00.");
  EXPECT_EQ(texts.customer, " \r\nx");
  const ReceiptTexts none = ExtractReceipts("not xml", 1);
  EXPECT_EQ(none.merchant, "");
  EXPECT_EQ(none.customer, "");
}

TEST(ReceiptNameFor, TestCaseInfoOrTheDefault) {
  EXPECT_EQ(ReceiptNameFor(""), "Receipt");
  EXPECT_EQ(ReceiptNameFor("Case 12 sale"), "Case 12 sale");
  // Each of these characters makes ReceiptNameFor fall back to the default name.
  for (const char* bad : {"a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"})
    EXPECT_EQ(ReceiptNameFor(bad), "Receipt") << bad;
}

TEST(BatchTotals, OneLinePerNonEmptyTotalInTheFixedOrder) {
  EXPECT_EQ(BuildBatchTotalsFragment("<R><NetBatchTotal>12.00</NetBatchTotal><BatchNo>7</BatchNo></R>"),
            "\t\t<BatchNo>7</BatchNo>\r\n\t\t<NetBatchTotal>12.00</NetBatchTotal>\r\n");
  // An empty value is skipped, and so is a BatchNo with an attribute, giving an empty fragment.
  EXPECT_EQ(BuildBatchTotalsFragment("<R><BatchItemCount></BatchItemCount><BatchNo a=\"1\">7</BatchNo></R>"), "");
  EXPECT_EQ(BuildBatchTotalsFragment("Error Parsing XML"), "");
  // A total holding markup stays a value; entities are copied as found.
  EXPECT_EQ(BuildBatchTotalsFragment("<R><NetBatchTotal><TranCode>X</TranCode></NetBatchTotal>"
                                     "<BatchNo>A&amp;B > 1</BatchNo></R>"),
            "\t\t<BatchNo>A&amp;B &gt; 1</BatchNo>\r\n"
            "\t\t<NetBatchTotal>&lt;TranCode&gt;X&lt;/TranCode&gt;</NetBatchTotal>\r\n");

  std::string all = "<R>";
  const char* names[] = {"NetBatchTotal",      "DebitReturnCount",     "DebitReturnAmount", "DebitPurchaseCount",
                         "DebitPurchaseAmount", "CreditReturnCount",   "CreditReturnAmount",
                         "CreditPurchaseCount", "CreditPurchaseAmount", "BatchNo",           "BatchItemCount"};
  for (const char* name : names) all += std::string("<") + name + ">v</" + name + ">";
  const std::string fragment = BuildBatchTotalsFragment(all + "</R>");
  // rfind with position 0 tests a prefix: BatchItemCount then BatchNo must open the fragment.
  EXPECT_EQ(fragment.rfind("\t\t<BatchItemCount>v</BatchItemCount>\r\n\t\t<BatchNo>v</BatchNo>\r\n", 0), 0u);
  // The NetBatchTotal line must be the last line of the fragment.
  EXPECT_EQ(fragment.size() - fragment.rfind("\t\t<NetBatchTotal>"), std::string("\t\t<NetBatchTotal>v</NetBatchTotal>\r\n").size());
}

}  // namespace
