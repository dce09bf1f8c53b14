/*
 * Checks how RunReceiptPrintTool starts a print tool on a receipt path and reports failure. A
 * shell script records its argument count and arguments into a file and exits with a chosen
 * status. The tests confirm that the path arrives as a single argument with its shell characters
 * inert. They also confirm that a non-zero exit or a missing tool comes back as an Outcome
 * failure.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "response/ReceiptPrinter.h"
#include "state/FileBytes.h"
#include "support/TestConsole.h"

namespace {

class ReceiptPrinter : public ::testing::Test {
 protected:
  // A stand-in tool that records its arguments, one per line, and exits with `status`.
  std::filesystem::path RecordingTool(int status) {
    const auto tool = m_dir / "recording tool";
    // The first recorded line is the argument count, so one argument yields "1", a newline, the
    // path and a newline.
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << (m_dir / "args").string() << "\"\nexit "
                        << status << "\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    return tool;
  }
  std::string RecordedArgs() const {
    return ReadWholeFile(m_dir / "args").value_or("");
  }

  TestConsoleDir m_tempDir;
  const std::filesystem::path& m_dir = m_tempDir.path;
};

TEST_F(ReceiptPrinter, TheReceiptPathIsOneArgumentAndNeverReachesAShell) {
  // Blanks, a semicolon, $() and backticks would each run touch if the path passed through a
  // shell.
  const auto receipt = m_dir / "VORLAKE_LOGS" / "Case 1; touch injected $(touch injected2) `touch injected3`.txt";
  const Outcome printed = RunReceiptPrintTool(RecordingTool(0), receipt);
  ASSERT_TRUE(printed) << printed.failure().text;
  EXPECT_EQ(RecordedArgs(), "1\n" + receipt.string() + "\n");
  for (const char* name : {"injected", "injected2", "injected3"}) EXPECT_FALSE(std::filesystem::exists(m_dir / name)) << name;
  // A shell would run touch in the process's working directory, so that is checked as well as the
  // test directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "injected"));
}

TEST_F(ReceiptPrinter, FailuresAreDescribedNotThrown) {
  const Outcome exited = RunReceiptPrintTool(RecordingTool(3), m_dir / "r.txt");
  ASSERT_FALSE(exited);
  EXPECT_EQ(exited.failure().code, 3);
  EXPECT_NE(exited.failure().text.find("exited with status 3"), std::string::npos) << exited.failure().text;

  const auto missing = m_dir / "no such tool";
  const Outcome notStarted = RunReceiptPrintTool(missing, m_dir / "r.txt");
  ASSERT_FALSE(notStarted);
  EXPECT_EQ(notStarted.failure().systemError, ENOENT);
  // The text names the tool and path and shows the system error in hex; ENOENT is 2.
  EXPECT_EQ(notStarted.failure().text,
            "Create Failed Looking for '" + missing.string() + " " + (m_dir / "r.txt").string() + "' with 0x2");
}

}  // namespace
