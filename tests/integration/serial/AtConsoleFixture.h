#pragma once
// A console with the AT-command transport selected, working in a temporary directory, whose
// Com Port names a pad behind the link "pad" in that directory. The AT waits are short; the
// daily log goes to the same directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/Console.h"
#include "log/DailyLog.h"
#include "state/ControlIds.h"
#include "support/ScriptedOperator.h"
#include "support/TestConsole.h"

inline constexpr int kPadComNumber = 7;
inline constexpr int kMissingComNumber = 9;
inline constexpr const char* kPadLinkName = "pad";
inline constexpr const char* kPadResetLine = "AT&UE7 * * * * * *";

// The five fields a successful reply fills.
inline constexpr int kReplyFields[] = {ctl::kAuthCode, ctl::kReferenceNo, ctl::kAcqRefData, ctl::kProcessData,
                                       ctl::kRecordNumber};

class AtConsoleFixture : public ::testing::Test {
 protected:
  AtConsoleFixture() : console(op, PadConfig(dir.path), dir.path) {}

  static OstravelpinConfig PadConfig(const std::filesystem::path& dirPath) {
    OstravelpinConfig config = TestConsoleConfig();
    config.comPorts[kPadComNumber] = (dirPath / kPadLinkName).string();
    config.comPorts[kMissingComNumber] = (dirPath / "no-such-tty").string();
    return config;
  }

  void SetUp() override {
    std::filesystem::create_directories(dir.path / CDailyLog::kLogDirectory);
    CDailyLog::Instance().SetBaseDirectory(dir.path);
    State().SetSelectedTransport(ctl::kRadioAtInterface);
    State().SetText(ctl::kComPort, std::to_string(kPadComNumber));
    State().SetText(ctl::kAmount, "12.34");
    AtTimings timings;
    timings.crPauseMs = 5;
    timings.quietWindowMs = 30;
    timings.writeTimeoutMs = 1000;
    timings.padResetReplyMs = timings.commandReplyMs = timings.receiptReplyMs =
        timings.dispatchPadResetReplyMs = 3000;
    console.SetAtTimings(timings);
    op.acceptEditsUnchanged = true;
  }

  // The log writer stops for good when it cannot open its file: whatever this test queued
  // must be on disk before the directory goes.
  void TearDown() override { CDailyLog::Instance().Flush(5000); }

  std::filesystem::path PadLink() const { return dir.path / kPadLinkName; }
  ConsoleState& State() { return console.State(); }

  void FillReplyFields(const std::string& value) {
    for (int id : kReplyFields) State().SetText(id, value);
    State().SetText(ctl::kPattId, value);
    State().SetText(ctl::kTextResponse, value);
  }

  bool RunSale() {
    TranRequestArgs args;
    args.tranCode = "EMVSale";
    return console.TryAtInterface("EMVSale", args);
  }

  std::string DailyLogText() { return TodaysLogText(dir.path); }

  TestConsoleDir dir;
  ScriptedOperator op;
  CConsole console;
};
