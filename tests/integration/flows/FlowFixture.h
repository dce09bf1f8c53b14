/*
 * Each test calls Start once to build and start a CConsole over the fixture's directory,
 * configuration and operator, and TearDown shuts it down. The helpers read back what the console
 * left on disk: the daily log files and testseqNo.dat, plus any file through ReadFile. They also
 * give the replies the operator was shown.
 */
#pragma once
// A console started in a temporary working directory against the simulator plugin, with a
// scripted operator standing in for the person.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "console/Console.h"
#include "log/DailyLog.h"
#include "response/XmlDocument.h"
#include "state/Config.h"
#include "state/ControlIds.h"
#include "state/FileBytes.h"
#include "support/ScriptedOperator.h"
#include "support/TestConsole.h"

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override { m_config = DefaultConfig(OSTRAVELPIN_BIN_DIR); }
  void TearDown() override {
    if (m_console) m_console->Shutdown();
    m_console.reset();
  }

  CConsole& Start() {
    // Assigning destroys any console made by an earlier call.
    m_console = std::make_unique<CConsole>(op, m_config, m_dir);
    EXPECT_TRUE(m_console->Startup()) << (op.messages.empty() ? "" : op.messages.front());
    // Set only after Startup returns, so it covers the edits brought up by the test's own presses.
    op.acceptEditsUnchanged = true;
    return *m_console;
  }

  // A missing or unreadable file reads as an empty string.
  static std::string ReadFile(const std::filesystem::path& path) { return ReadWholeFile(path).value_or(""); }
  std::string DailyLog() const {
    // Flushes the shared log writer first, so the console's entries are on disk. Only files whose
    // names start with USA are joined, in directory iteration order.
    CDailyLog::Instance().Flush(5000);
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "VORLAKE_LOGS"))
      if (entry.path().filename().string().rfind("USA", 0) == 0) all += ReadFile(entry.path());
    return all;
  }
  std::string SequenceFile() const { return ReadFile(m_dir / "testseqNo.dat"); }
  bool SequenceFileExists() const { return std::filesystem::exists(m_dir / "testseqNo.dat"); }
  // The last reply shown in a message box.
  std::string LastReply() const { return op.messages.empty() ? std::string() : op.messages.back(); }

  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Overlapping hits count too, since the search resumes one character past each hit: "aa"
    // occurs twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  TestConsoleDir m_tempDir;  // removed after the console (declared first, destroyed last)
  // Initialised from m_tempDir, which is only valid because m_tempDir is declared above it.
  const std::filesystem::path m_dir = m_tempDir.path;
  ScriptedOperator op;
  OstravelpinConfig m_config;
  std::unique_ptr<CConsole> m_console;
};
