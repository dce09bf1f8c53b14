#include <gtest/gtest.h>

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
  const auto receipt = m_dir / "VORLAKE_LOGS" / "Case 1; touch injected $(touch injected2) `touch injected3`.txt";
  std::string error;
  ASSERT_TRUE(RunReceiptPrintTool(RecordingTool(0), receipt, error)) << error;
  EXPECT_EQ(RecordedArgs(), "1\n" + receipt.string() + "\n");
  for (const char* name : {"injected", "injected2", "injected3"}) EXPECT_FALSE(std::filesystem::exists(m_dir / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "injected"));
}

TEST_F(ReceiptPrinter, FailuresAreDescribedNotThrown) {
  std::string error;
  EXPECT_FALSE(RunReceiptPrintTool(RecordingTool(3), m_dir / "r.txt", error));
  EXPECT_NE(error.find("exited with status 3"), std::string::npos) << error;

  const auto missing = m_dir / "no such tool";
  EXPECT_FALSE(RunReceiptPrintTool(missing, m_dir / "r.txt", error));
  EXPECT_EQ(error, "Create Failed Looking for '" + missing.string() + " " + (m_dir / "r.txt").string() + "' with 0x2");
}

}  // namespace
