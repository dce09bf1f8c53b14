#pragma once
// A CConsole answered by a ScriptedOperator, working in a fresh temporary directory that is
// removed when the test ends; the configuration holds short, recognisable test values.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/Console.h"
#include "log/DailyLog.h"
#include "state/FileBytes.h"
#include "support/ScriptedOperator.h"

struct TestConsoleDir {
  TestConsoleDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostravelpin-console-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary working directory";
    path = pattern;
  }
  ~TestConsoleDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TestConsoleDir(const TestConsoleDir&) = delete;
  TestConsoleDir& operator=(const TestConsoleDir&) = delete;
  std::filesystem::path path;
};

inline OstravelpinConfig TestConsoleConfig() {
  OstravelpinConfig config;
  config.cloudHost = "cloud.ostravelpin.test";
  config.cloudAltHost = "cloud-alt.ostravelpin.test";
  std::string key;
  while (key.size() < 608) key += "0123456789ABCDEF";
  config.longTermPrivateKey = key.substr(0, 608);
  config.aesKeyEncrypted = std::string(512, 'C');
  return config;
}

class TestConsole {
 public:
  TestConsole() : console(op, TestConsoleConfig(), dir.path) {}
  TestConsoleDir dir;
  ScriptedOperator op;
  CConsole console;
  ConsoleState& State() { return console.State(); }
};

// Today's daily log in dir (the process-wide log's base directory), once everything queued so
// far is on disk.
inline std::string TodaysLogText(const std::filesystem::path& dir) {
  EXPECT_TRUE(CDailyLog::Instance().Flush(5000));
  return ReadWholeFile(dir / CDailyLog::DailyFileName(CDailyLog::SystemLocalTime())).value_or("");
}
