/*
 * Runs the built txt2pdf tool as a shell command on text files written into a temporary directory.
 * It then reads the resulting PDF back with pdftotext and pdfinfo. Cases cover line width, page
 * breaks, and the exit status and message for an unreadable input, an unwritable output and a
 * missing argument.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "CommandOutput.h"
#include "support/TestConsole.h"

namespace {

class Txt2Pdf : public ::testing::Test {
 protected:
  // Binary mode keeps the CRLF line ends unchanged for the tool.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    std::ofstream(m_dir / name, std::ios::binary) << bytes;
    return m_dir / name;
  }
  static std::string Tool() { return std::string("'") + OSTRAVELPIN_BIN_DIR + "/txt2pdf'"; }
  static std::string Quoted(const std::filesystem::path& path) { return ::Quoted(path.string()); }

  TestConsoleDir m_tempDir;
  const std::filesystem::path& m_dir = m_tempDir.path;
};

TEST_F(Txt2Pdf, ReceiptLinesComeBackFromThePdfWithinThePageWidth) {
  const std::string ruler = "1234567890123456789012345678901234567890";
  // The name has a space, the file opens with an empty CRLF line, and byte 0xE9 is a Latin-1
  // e-acute.
  const auto input = Write("Case 1.txt", "\r\n" + ruler + "\r\n   caf\xE9  TOTAL 10.00\r\n");
  int status = -1;
  EXPECT_EQ(CommandOutput(Tool() + " " + Quoted(input), &status), "");
  ASSERT_EQ(status, 0);
  const auto pdf = m_dir / "Case 1.pdf";
  const std::string text = CommandOutput("pdftotext -layout " + Quoted(pdf) + " -");
  EXPECT_NE(text.find(ruler), std::string::npos) << text;
  // pdftotext writes UTF-8 and may narrow runs of blanks.
  EXPECT_TRUE(std::regex_search(text, std::regex("caf\xC3\xA9 +TOTAL 10\\.00"))) << text;

  // The 40-column line spans the width between the margins of a 612-point page.
  const std::string boxes = CommandOutput("pdftotext -bbox " + Quoted(pdf) + " -");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(boxes, match, std::regex("xMin=\"([0-9.]+)\"[^>]*xMax=\"([0-9.]+)\"[^>]*>" + ruler)))
      << boxes;
  // The line must lie between x 30 and 582 (612 - 30) and span at least 450 of the 552 points
  // between them.
  EXPECT_GE(std::stod(match[1]), 30.0);
  EXPECT_LE(std::stod(match[2]), 582.0);
  EXPECT_GE(std::stod(match[2]) - std::stod(match[1]), 450.0) << "the receipt should fill the page width";
}

TEST_F(Txt2Pdf, LongFilesBreakIntoPages) {
  std::string lines;
  for (int i = 1; i <= 200; ++i) lines += "LINE " + std::to_string(i) + "\r\n";
  const auto input = Write("long.txt", lines);
  int status = -1;
  CommandOutput(Tool() + " " + Quoted(input), &status);
  ASSERT_EQ(status, 0);
  const std::string info = CommandOutput("pdfinfo " + Quoted(m_dir / "long.pdf"));
  std::smatch pages;
  ASSERT_TRUE(std::regex_search(info, pages, std::regex("Pages: +([0-9]+)"))) << info;
  EXPECT_GE(std::stoi(pages[1]), 4);
  const std::string text = CommandOutput("pdftotext " + Quoted(m_dir / "long.pdf") + " -");
  EXPECT_NE(text.find("LINE 1\n"), std::string::npos);
  EXPECT_NE(text.find("LINE 200"), std::string::npos);
}

TEST_F(Txt2Pdf, FailuresSayWhatAndExitNonZero) {
  int status = 0;
  std::string out = CommandOutput(Tool() + " " + Quoted(m_dir / "missing.txt"), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("cannot read"), std::string::npos) << out;
  EXPECT_NE(out.find("missing.txt"), std::string::npos) << out;

  const auto input = Write("blocked.txt", "x\r\n");
  // A non-empty directory stands where the PDF would go, so the final write fails.
  std::filesystem::create_directories(m_dir / "blocked.pdf" / "inside");  // the PDF's place is taken
  out = CommandOutput(Tool() + " " + Quoted(input), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("cannot write"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(m_dir / "blocked.pdf" / "inside"));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "blocked.pdf.part"));

  // With no argument the exit status is 2, distinct from the 1 used for read and write failures.
  out = CommandOutput(Tool(), &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("usage"), std::string::npos);
}

}  // namespace
