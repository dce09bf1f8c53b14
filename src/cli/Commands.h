#pragma once
// The commands of ostravelpin-cli. Each takes its arguments (after the command word), writes
// its output to stdout and returns the exit code: 0 success, 1 the operation ran and failed.
// Bad usage or input throws UsageError (exit 2); each prints its help for --help.

#include <string>
#include <vector>

using CliArgList = std::vector<std::string>;

int RunComposeCommand(const CliArgList& args);
int RunAtCommand(const CliArgList& args);
int RunReplyCommand(const CliArgList& args);
int RunSendCommand(const CliArgList& args);
int RunScriptCommand(const CliArgList& args);
int RunSimulateCommand(const CliArgList& args);
int RunHistoryCommand(const CliArgList& args);

// The reply's CmdStatus and TextResponse ("" when absent); parsed is false when the text is
// no XML document (a reply the console replaced by its own error reply also counts).
struct ReplySummary {
  bool present = false;
  bool parsed = false;
  std::string cmdStatus;
  std::string textResponse;
  std::string tranCode;
};
ReplySummary SummariseReply(const std::string& reply);
