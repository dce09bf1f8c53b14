#pragma once
// A console in a fresh working directory (with VORLAKE_LOGS) answered by a ScriptedOperator;
// the process-wide log writer is pointed at that directory. Removed when the test ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "console/Console.h"
#include "log/DailyLog.h"
#include "state/Config.h"
#include "state/FileBytes.h"
#include "support/ScriptedOperator.h"
#include "support/TestConsole.h"

class ResponseConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(m_dir / CDailyLog::kLogDirectory);
    CDailyLog::Instance().SetBaseDirectory(m_dir);
    m_console = std::make_unique<CConsole>(m_operator, DefaultConfig(OSTRAVELPIN_BIN_DIR), m_dir);
  }
  void TearDown() override { CDailyLog::Instance().Flush(5000); }

  CConsole& Console() { return *m_console; }
  const std::filesystem::path& Dir() const { return m_dir; }

  // A file of the working directory after the log writer has written what was queued.
  std::string ReadWritten(const std::string& relative) {
    EXPECT_TRUE(CDailyLog::Instance().Flush(5000));
    return ReadBytes(m_dir / relative);
  }

  static std::string ReadBytes(const std::filesystem::path& path) {
    return ReadWholeFile(path).value_or("");
  }
  static std::string Fixture(const std::string& name) {
    return ReadBytes(std::filesystem::path(OSTRAVELPIN_FIXTURES) / "response" / name);
  }

  ScriptedOperator m_operator;

 private:
  TestConsoleDir m_tempDir;
  const std::filesystem::path& m_dir = m_tempDir.path;
  std::unique_ptr<CConsole> m_console;
};
