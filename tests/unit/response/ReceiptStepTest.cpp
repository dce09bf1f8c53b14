/*
 * Drives HandleResponse and HandleAtReceipt through the receipt step and checks what lands on
 * disk, in the operator window and in the printed PDF. Written text and window text are compared
 * with fixture files. Printed output is read back with pdftotext. The cases cover how the file
 * name is chosen, merchant-only versus customer-and-merchant layouts, and the missing first line.
 * They also cover a failed print and a file size limit that truncates the write.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CommandOutput.h"
#include "ResponseConsole.h"
#include "state/ControlIds.h"
#include "support/FileSizeLimit.h"

namespace {

// Extracts the PDF's text, keeping its layout, to standard output; the path is quoted because
// receipt names contain blanks.
std::string PdfText(const std::filesystem::path& pdf) {
  return CommandOutput("pdftotext -layout " + Quoted(pdf.string()) + " -");
}

// Line1's leading dots and the dots-only Line2 exercise the dot handling. Line5 is absent, so
// Line6 should never appear: lines are only taken while the numbering runs unbroken.
const std::string kSaleReply =
    "<RStream><CmdResponse><TextResponse>AP</TextResponse><SequenceNo>0010010020</SequenceNo></CmdResponse>"
    "<TranResponse><Purchase>10.00</Purchase><Gratuity>0.00</Gratuity><CashBack>0.00</CashBack></TranResponse>"
    "<Receipt><Line1>..APPROVED</Line1><Line2>....</Line2><Line3>CARD  VISA</Line3><Line4>TOTAL  10.00</Line4>"
    "<Line6>AFTER A GAP</Line6></Receipt></RStream>";

class ReceiptStep : public ResponseConsole {};

// With only merchant lines, the receipt file is named after the test case info, and the window
// text also becomes lastReceipt.
TEST_F(ReceiptStep, MerchantOnlyReplyWritesTwoCopiesPrintsAndShows) {
  Console().State().SetText(ctl::kTestCaseInfo, "Sale Test 1");
  std::string reply = kSaleReply;
  ASSERT_TRUE(Console().HandleResponse(reply));

  const std::string window = Fixture("window_layout_b.txt");
  EXPECT_EQ(ReadWritten("VORLAKE_LOGS/Sale Test 1.txt"), Fixture("receipt_layout_b.txt"));
  ASSERT_EQ(m_operator.receipts.size(), 1u);
  EXPECT_EQ(m_operator.receipts[0], window);
  EXPECT_EQ(Console().State().Values().lastReceipt, window);
  EXPECT_EQ(Console().State().Values().receiptName, "Sale Test 1");

  // The name with blanks reaches the printer as one path: the PDF lies beside the text.
  const std::string printed = PdfText(Dir() / "VORLAKE_LOGS" / "Sale Test 1.pdf");
  EXPECT_NE(printed.find("APPROVED"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Merchant Copy"), std::string::npos) << printed;
  // Confirms the gap after Line4 ends the receipt.
  EXPECT_EQ(printed.find("AFTER A GAP"), std::string::npos);
}

TEST_F(ReceiptStep, ReceiptsUnderOneNameAccumulate) {
  Console().State().SetText(ctl::kTestCaseInfo, "Sale Test 1");
  for (int i = 0; i < 2; ++i) {
    std::string reply = kSaleReply;
    Console().HandleResponse(reply);
  }
  // A second reply under the same name appends rather than overwriting.
  EXPECT_EQ(ReadWritten("VORLAKE_LOGS/Sale Test 1.txt"), Fixture("receipt_layout_b.txt") + Fixture("receipt_layout_b.txt"));
}

// Customer lines switch to layout A. There, lastReceipt keeps its earlier value, no PDF is made,
// and the file takes the default name because no test case info is set.
TEST_F(ReceiptStep, CustomerAndMerchantCopiesWithFrenchCustomerHeadings) {
  Console().State().EditValues([](ConsoleValues& v) { v.lastReceipt = "earlier"; });
  std::string reply =
      "<RStream><SequenceNo>0010010020</SequenceNo><CustomerReceiptLanguage>French</CustomerReceiptLanguage>"
      "<CustLine1>CARTE  VISA</CustLine1><CustLine2>TOTAL  12.34</CustLine2>"
      "<Line1>CARD  VISA</Line1><Line2>TOTAL  12.34</Line2></RStream>";
  ASSERT_TRUE(Console().HandleResponse(reply));

  EXPECT_EQ(ReadWritten("VORLAKE_LOGS/Receipt.txt"), Fixture("receipt_layout_a.txt"));
  ASSERT_EQ(m_operator.receipts.size(), 1u);
  EXPECT_EQ(m_operator.receipts[0], Fixture("window_layout_a.txt"));
  EXPECT_EQ(Console().State().Values().lastReceipt, "earlier");
  EXPECT_FALSE(std::filesystem::exists(Dir() / "VORLAKE_LOGS" / "Receipt.pdf")) << "layout A is not printed";
}

// When the merchant lines are a product and quantity list, the written receipt lacks the
// description line.
TEST_F(ReceiptStep, ProductListSkipsTheDescriptionLine) {
  std::string reply = "<RStream><SequenceNo>0010010020</SequenceNo><Line1>PRODUCT                  QTY</Line1>"
                      "<Line2>TEA                      1</Line2></RStream>";
  ASSERT_TRUE(Console().HandleResponse(reply));
  const std::string written = ReadWritten("VORLAKE_LOGS/Receipt.txt");
  EXPECT_EQ(written.find("DESCRIPTION: Merchandise"), std::string::npos);
  EXPECT_NE(written.find("TEA                      1"), std::string::npos);
}

// CustLine1 and Line2 are present but Line1 is not, so neither a file nor a window receipt is
// produced.
TEST_F(ReceiptStep, NoFirstLineMeansNoReceipt) {
  std::string reply = "<RStream><SequenceNo>0010010020</SequenceNo><CustLine1>C</CustLine1><Line2>M</Line2></RStream>";
  ASSERT_TRUE(Console().HandleResponse(reply));
  EXPECT_TRUE(m_operator.receipts.empty());
  EXPECT_FALSE(std::filesystem::exists(Dir() / "VORLAKE_LOGS" / "Receipt.txt"));
}

// A slash makes the name unusable, so the file falls back to Receipt, yet the raw info still
// appears as its own line.
TEST_F(ReceiptStep, UnsafeTestCaseInfoKeepsTheDefaultNameButIsStillPrintedInTheReceipt) {
  Console().State().SetText(ctl::kTestCaseInfo, "../../etc/x");
  std::string reply = kSaleReply;
  ASSERT_TRUE(Console().HandleResponse(reply));
  EXPECT_EQ(Console().State().Values().receiptName, "Receipt");
  EXPECT_NE(ReadWritten("VORLAKE_LOGS/Receipt.txt").find("\r\n../../etc/x\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(Dir() / "VORLAKE_LOGS" / "Receipt.pdf"));
}

TEST_F(ReceiptStep, ALongTestCaseInfoIsCutToAFileNameTheFileSystemTakes) {
  const std::string info(300, 'c');
  Console().State().SetText(ctl::kTestCaseInfo, info);
  std::string reply = kSaleReply;
  ASSERT_TRUE(Console().HandleResponse(reply));
  // A 300-character info is cut to 246 characters for the name, while the full 300 characters
  // still appear inside the receipt.
  const std::string name(246, 'c');  // "ALT" + name + ".txt" and name + ".pdf.part" fit 255 bytes
  EXPECT_EQ(Console().State().Values().receiptName, name);
  EXPECT_NE(ReadWritten("VORLAKE_LOGS/" + name + ".txt").find("\r\n" + info + "\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(Dir() / "VORLAKE_LOGS" / (name + ".pdf")));
}

TEST_F(ReceiptStep, AFailedPrintLeavesNoPdfOfAnEarlierReceiptUnderTheName) {
  const std::filesystem::path logs = Dir() / "VORLAKE_LOGS";
  // A directory at the temporary PDF path makes the print fail, and the earlier PDF under the name
  // must then be gone.
  std::filesystem::create_directories(logs / "Sale Test 1.pdf.part" / "blocked");  // the tool cannot write
  std::ofstream(logs / "Sale Test 1.pdf") << "the previous sale's receipt";
  Console().State().SetText(ctl::kTestCaseInfo, "Sale Test 1");
  std::string reply = kSaleReply;
  ASSERT_TRUE(Console().HandleResponse(reply));
  EXPECT_NE(ReadWritten("VORLAKE_LOGS/Sale Test 1.txt").find("APPROVED"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(logs / "Sale Test 1.pdf"));
}

TEST_F(ReceiptStep, AReceiptCutShortByAFullDiskIsToldOnceAndNotPrinted) {
  const std::filesystem::path logs = Dir() / "VORLAKE_LOGS";
  std::ofstream(logs / "Full Disk.pdf") << "the previous sale's receipt";
  Console().State().SetText(ctl::kTestCaseInfo, "Full Disk");
  {
    // A 64-byte file size limit truncates the receipt write; without it applied, the test would
    // prove nothing.
    const ScopedFileSizeLimit limit(64);
    ASSERT_TRUE(limit.Applied());
    for (int i = 0; i < 2; ++i) {
      std::string reply = kSaleReply;
      Console().HandleResponse(reply);
    }
  }

  // Two truncated writes produce one message, and the earlier PDF is removed rather than left
  // beside a cut text.
  EXPECT_EQ(m_operator.messages,
            std::vector<std::string>{"Receipt or Log Not Saved Completely: VORLAKE_LOGS/Full Disk.txt"});
  EXPECT_FALSE(std::filesystem::exists(logs / "Full Disk.pdf"));
}

// A pin-pad receipt keeps the default name Receipt even though test case info is set. The expected
// file and window text are fixtures, and the PDF must contain the amount line.
TEST_F(ReceiptStep, PinPadReceiptKeepsTheNameAndCutsAtTheLastEndOfDay) {
  Console().State().SetText(ctl::kTestCaseInfo, "AT case");
  Console().HandleAtReceipt("HEADER\r\n\r\nAMOUNT 5.00\r\n\r\n\r\n\r\nEND\r\nEOD 42\r\nTAIL");

  EXPECT_EQ(Console().State().Values().receiptName, "Receipt");
  EXPECT_EQ(ReadWritten("VORLAKE_LOGS/Receipt.txt"), Fixture("receipt_at.txt"));
  const std::string window = Fixture("window_at.txt");
  ASSERT_EQ(m_operator.receipts.size(), 1u);
  EXPECT_EQ(m_operator.receipts[0], window);
  EXPECT_EQ(Console().State().Values().lastReceipt, window);
  EXPECT_NE(PdfText(Dir() / "VORLAKE_LOGS" / "Receipt.pdf").find("AMOUNT 5.00"), std::string::npos);
}

// An answer that is only an end-of-day line goes to the operator as a message. The daily log is
// flushed first so that a pending write cannot hide a receipt file.
TEST_F(ReceiptStep, EndOfDayAnswerIsShownNotPrinted) {
  const std::string answer = "\r\nEOD 0001 CLOSED\r\n";
  Console().HandleAtReceipt(answer);
  EXPECT_EQ(m_operator.messages, std::vector<std::string>{"Receipt response from Vant:\r\n" + answer});
  EXPECT_TRUE(m_operator.receipts.empty());
  EXPECT_TRUE(CDailyLog::Instance().Flush(5000));
  EXPECT_FALSE(std::filesystem::exists(Dir() / "VORLAKE_LOGS" / "Receipt.txt"));
}

}  // namespace
