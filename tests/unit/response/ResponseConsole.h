#pragma once
// A console in a fresh working directory (with VORLAKE_LOGS) answered by a ScriptedOperator;
// the process-wide log writer is pointed at that directory. Removed when the test ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "support/ScriptedOperator.h"
#include "app/Config.h"
#include "app/Console.h"
#include "app/FileBytes.h"
#include "log/DailyLog.h"

class ResponseConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostravelpin-replies-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    std::filesystem::create_directory(m_dir / CDailyLog::kLogDirectory);
    CDailyLog::Instance().SetBaseDirectory(m_dir);
    m_console = std::make_unique<CConsole>(m_operator, DefaultConfig(OSTRAVELPIN_BIN_DIR), m_dir);
  }
  void TearDown() override {
    CDailyLog::Instance().Flush(5000);
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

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
  std::filesystem::path m_dir;
  std::unique_ptr<CConsole> m_console;
};
