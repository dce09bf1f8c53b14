// script: every case of a Script.csv run as if "Do The Test" were chosen, with a progress
// line per case, a summary table and, on request, a JUnit report.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

#include "cli/CliArgs.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "cli/Commands.h"
#include "console/ScriptRunner.h"
#include "response/XmlDocument.h"
#include "state/AmountText.h"

namespace {

constexpr const char* kScriptHelp =
    "usage: ostravelpin-cli script [--state FILE] [--junit FILE] [SCRIPT_CSV]\n"
    "Runs each case of SCRIPT_CSV (default Script.csv) as if \"Do The Test\" were chosen, printing\n"
    "a progress line per case and a summary table. A case fails when its reply did not parse,\n"
    "when its CmdStatus is Error, or when field 9 holds a text other than its CmdStatus.\n"
    "--junit writes a JUnit XML report. Exit 1 when any case failed.\n";
constexpr const char* kDefaultScript = "Script.csv";
constexpr const char* kNoReply = "no reply";
constexpr const char* kNotParsed = "the reply did not parse";
constexpr const char* kStatusError = "CmdStatus is Error";

struct ScriptCase {
  std::string name;
  std::string tranType;  // field 7
  std::string expected;  // field 9
  std::string tranCode;
  ReplySummary reply;
  long long elapsedMs = 0;
  std::string failure;  // empty: passed
  std::string shown;    // the last message box of a case without a reply
};

// The case lines in the order the runner prompts for them (the runner's own selection rule).
std::vector<ScriptCase> ReadCases(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read script " + path);
  std::vector<ScriptCase> cases;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::optional<std::vector<std::string>> fields = ScriptCaseFields(line);
    if (!fields) continue;
    const std::vector<std::string>& f = *fields;
    ScriptCase c;
    c.name = f[9].empty() ? "line " + std::to_string(lineNo) : f[9];
    c.tranType = f[6];
    c.expected = f[8];
    cases.push_back(c);
  }
  return cases;
}

std::string Judge(const ScriptCase& c) {
  if (!c.reply.present) return kNoReply;
  if (!c.reply.parsed) return kNotParsed;
  if (c.reply.cmdStatus == "Error") return kStatusError;
  if (!c.expected.empty() && c.expected != c.reply.cmdStatus)
    return "expected CmdStatus " + c.expected + ", got " +
           (c.reply.cmdStatus.empty() ? "none" : c.reply.cmdStatus);
  return {};
}

std::string XmlEscaped(const std::string& latin1) {
  std::string out;
  for (char ch : Latin1ToUtf8(latin1)) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Control characters other than tab and line ends are not allowed in XML 1.0.
        if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') break;
        out += ch;
    }
  }
  return out;
}

std::string Seconds(long long ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(ms) / 1000.0);
  return buf;
}

std::string JUnitReport(const std::string& suite, const std::vector<ScriptCase>& cases) {
  long long totalMs = 0;
  int failures = 0;
  for (const ScriptCase& c : cases) {
    totalMs += c.elapsedMs;
    if (!c.failure.empty()) ++failures;
  }
  std::ostringstream x;
  const std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                             std::to_string(failures) + "\" errors=\"0\" time=\"" + Seconds(totalMs) + "\"";
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x << "<testsuites" << counts << ">\n";
  x << "  <testsuite name=\"" << XmlEscaped(suite) << "\"" << counts << ">\n";
  for (const ScriptCase& c : cases) {
    x << "    <testcase name=\"" << XmlEscaped(c.name) << "\" classname=\""
      << XmlEscaped(suite + "." + c.tranType) << "\" time=\"" << Seconds(c.elapsedMs) << "\"";
    if (c.failure.empty()) {
      x << "/>\n";
      continue;
    }
    x << ">\n      <failure message=\"" << XmlEscaped(c.failure) << "\">"
      << XmlEscaped(c.reply.present ? c.reply.textResponse : c.shown) << "</failure>\n    </testcase>\n";
  }
  x << "  </testsuite>\n</testsuites>\n";
  return x.str();
}

void PrintSummary(const std::vector<ScriptCase>& cases) {
  const char* headers[] = {"case", "TranCode", "CmdStatus", "TextResponse", "ms"};
  std::vector<std::vector<std::string>> rows;
  for (const ScriptCase& c : cases)
    rows.push_back(
        {c.name, c.tranCode, c.reply.cmdStatus, c.reply.textResponse, std::to_string(c.elapsedMs)});
  std::size_t widths[5];
  for (int i = 0; i < 5; ++i) {
    widths[i] = std::string(headers[i]).size();
    for (const auto& row : rows) widths[i] = std::max(widths[i], row[static_cast<std::size_t>(i)].size());
  }
  auto print = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < 5; ++i) {
      if (i == 4)
        std::cout << std::right << std::setw(static_cast<int>(widths[i])) << cells[i];
      else
        std::cout << std::left << std::setw(static_cast<int>(widths[i])) << cells[i] << "  ";
    }
    std::cout << '\n';
  };
  print({headers[0], headers[1], headers[2], headers[3], headers[4]});
  for (const auto& row : rows) print(row);
}

}  // namespace

int RunScriptCommand(const CliArgList& args) {
  CliArgs parsed = ParseCliArgs(args, {"--state", "--junit"}, {}, 1);
  if (parsed.help) {
    std::cout << kScriptHelp;
    return 0;
  }
  const std::string scriptPath = parsed.positionals.empty() ? kDefaultScript : parsed.positionals[0];
  std::vector<ScriptCase> cases = ReadCases(scriptPath);

  CCliSession session(parsed.Option("--state"), true);
  CCliOperator& op = session.Operator();
  session.StartFully();
  session.ApplyState();

  using Clock = std::chrono::steady_clock;
  std::size_t current = 0;  // cases started so far
  Clock::time_point started;
  std::size_t firstMessage = 0;
  std::size_t firstReview = 0;
  auto finishCase = [&] {
    if (current == 0) return;
    ScriptCase& c = cases[current - 1];
    c.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    const std::string reply = op.LastReply(firstMessage);
    c.reply = SummariseReply(reply);
    if (firstReview < op.reviewed.size()) c.tranCode = ExtractTagText(op.reviewed[firstReview], "TranCode");
    if (c.tranCode.empty()) c.tranCode = c.reply.tranCode;
    if (c.tranCode.empty()) c.tranCode = c.tranType;
    if (reply.empty() && op.messages.size() > firstMessage) c.shown = op.messages.back();
    c.failure = Judge(c);
    std::cout << "[" << current << "/" << cases.size() << "] " << c.name << ": " << c.tranCode << " "
              << (c.reply.cmdStatus.empty() ? "-" : c.reply.cmdStatus) << " " << c.elapsedMs << " ms "
              << (c.failure.empty() ? "ok" : "FAILED (" + c.failure + ")") << std::endl;
  };
  op.onScriptCase = [&](const std::string& prompt) {
    finishCase();
    if (current >= cases.size()) {
      // The runner found a case the file did not show us a moment ago (the file changed).
      ScriptCase extra;
      extra.name = prompt;
      cases.push_back(extra);
    }
    ++current;
    firstMessage = op.messages.size();
    firstReview = op.reviewed.size();
    started = Clock::now();
    return ScriptCaseAnswer::DoTest;
  };
  RunScript(session.Console(), scriptPath);
  finishCase();
  cases.resize(current);
  session.Finish();

  std::cout << '\n';
  PrintSummary(cases);
  if (auto junit = parsed.Option("--junit")) WriteOutputFile(*junit, JUnitReport(scriptPath, cases));
  bool anyFailed =
      std::any_of(cases.begin(), cases.end(), [](const ScriptCase& c) { return !c.failure.empty(); });
  return anyFailed ? 1 : 0;
}
