// script: the cases of a Script.csv run as if "Do The Test" were chosen, as a CI test runner:
// a line when each case starts and ends, one verdict per case, a summary table, JUnit and JSON
// reports, selection (--case, --rows, --shard), --bail, --timeout and a clean end on Ctrl-C.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <signal.h>
#include <string>
#include <vector>

#include "state/ControlIds.h"
#include "cli/CaseOutcome.h"
#include "cli/CliArgs.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "cli/Commands.h"
#include "cli/InterruptWatch.h"
#include "cli/ScriptReports.h"
#include "console/ScriptRunner.h"
#include "response/XmlDocument.h"
#include "state/AmountText.h"

namespace {

constexpr const char* kScriptHelp =
    "usage: ostravelpin-cli script [OPTIONS] [SCRIPT_CSV]\n"
    "Runs each case of SCRIPT_CSV (default Script.csv) in the working directory as if \"Do The\n"
    "Test\" were chosen: a line when a case starts and when it ends, a summary table and a closing\n"
    "line \"N passed, N failed, N errors, N skipped\".\n"
    "\n"
    "  --state FILE       the console's state before the first case (as for send)\n"
    "  --set ID=VALUE     a text or amount field by control id, ID=on|off for a check box,\n"
    "                     transport=ID for the transport radio; on top of --state (repeatable)\n"
    "  --junit FILE       write a JUnit XML report\n"
    "  --json FILE        write a JSON report (per case name, TranCode, request, reply,\n"
    "                     CmdStatus, TextResponse, verdict, ms)\n"
    "  --case TEXT        only cases whose test case name (field 10) contains TEXT (repeatable)\n"
    "  --rows A-B         only the rows A to B (1-based, header and blank lines not counted)\n"
    "  --shard K/N        only the K-th of N contiguous blocks of runnable cases\n"
    "  --bail             stop at the first failure or error\n"
    "  --timeout SECONDS  bound each case's wait for its reply (default: the console's own waits)\n"
    "\n"
    "Verdicts:\n"
    "  passed   the status (CmdStatus; over AT the reply's third token) matches field 9, or is\n"
    "           not Error when field 9 is empty\n"
    "  failure  the status differs from field 9, or is Error without field 9\n"
    "  error    no reply, time-out, refused connection, non-200 HTTP reply, a reply that did not\n"
    "           parse (the console's own 099098 reply), port or plugin failure\n"
    "  skipped  a row not run (marker not \"Run\", unknown TranType), with the reason\n"
    "Exit codes: 0 all passed (skips allowed), 1 at least one failure, 3 no failure but at least\n"
    "one error, 2 bad usage or bad input, 130 / 143 ended by SIGINT / SIGTERM (reports written\n"
    "with the cases so far, the interrupted one as an error).\n"
    "Cases that reuse a previous case's reply (fields 5 and 6 \"Skip\") belong in one shard; run\n"
    "each shard in its own working directory.\n";
constexpr const char* kDefaultScript = "Script.csv";
constexpr const char* kRunMarker = "Run";
constexpr int kExitFailure = 1;
constexpr int kExitError = 3;
constexpr int kMaxTimeoutSeconds = 86400;

// One non-blank, non-header line of the script as ReadRows classified it. The selection functions
// only ever clear selected, and a row with a skipReason is never run.
struct ScriptRow {
  int line = 0;      // line number in the file
  int position = 0;  // 1-based among the plan's rows (no header, no blank lines)
  bool prompted = false;  // the runner asks about it (a case line)
  std::vector<std::string> fields;
  std::string skipReason;  // not empty: reported as skipped
  bool selected = true;
};

// A line of spaces and tabs counts as blank, and so does one with no fields.
bool IsBlank(const std::vector<std::string>& fields) {
  return std::all_of(fields.begin(), fields.end(), [](const std::string& f) {
    return f.find_first_not_of(" \t") == std::string::npos;
  });
}

// The plan's rows in file order, each read as the runner reads it.
std::vector<ScriptRow> ReadRows(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read script " + path);
  std::vector<ScriptRow> rows;
  std::string line;
  int lineNo = 0;
  int position = 0;
  int caseRows = 0;
  bool semicolons = false;
  while (std::getline(in, line)) {
    ++lineNo;
    // A semicolon seen anywhere is remembered only to explain a file without case rows.
    semicolons = semicolons || line.find(';') != std::string::npos;
    ScriptRow row;
    row.line = lineNo;
    row.fields = SplitScriptLine(line);
    // Blank lines and header lines (field 2 containing Amount) get no position, so --rows counts
    // from the first real row.
    if (IsBlank(row.fields) || row.fields[1].find("Amount") != std::string::npos) continue;
    row.position = ++position;
    // prompted means the runner asks about this line. A prompted line with an unknown TranType is
    // still asked about but answered SkipTest. Other lines are passed by and get a reason for the
    // report.
    row.prompted = ScriptCaseFields(line).has_value();
    if (row.prompted) {
      ++caseRows;
      if (!IsScriptTranType(row.fields[6])) row.skipReason = "unknown TranType \"" + row.fields[6] + "\"";
    } else if (row.fields[0] != kRunMarker) {
      row.skipReason = "marker \"" + row.fields[0] + "\" is not \"Run\"";
    } else {
      row.skipReason = "no amount in field 2";
    }
    rows.push_back(row);
  }
  // A script with no case row is bad input; the semicolon hint covers files saved with that
  // separator.
  if (caseRows == 0) {
    if (semicolons)
      throw UsageError(path + " looks semicolon-separated; its fields must be separated by commas");
    throw UsageError(path + " holds no case row (a line with \"Run\" in field 1 and an amount in field 2)");
  }
  return rows;
}

std::string RowName(const ScriptRow& row) {
  // Field 10 (index 9) names the case; without a name the row is named by its file line.
  return row.fields[9].empty() ? "line " + std::to_string(row.line) : row.fields[9];
}

// --rows A-B (or A): positions A to B.
void SelectRows(std::vector<ScriptRow>& rows, const std::string& given) {
  const std::size_t dash = given.find('-');
  // At most nine digits, so stoi cannot overflow; 0 is rejected.
  auto number = [&given](const std::string& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) < 1)
      throw UsageError("option --rows: expected A-B with row numbers from 1, got " + given);
    return std::stoi(text);
  };
  const int from = number(given.substr(0, dash));
  // A single number selects one row, so "4" means 4-4, while "3-5" keeps positions 3, 4 and 5.
  const int to = dash == std::string::npos ? from : number(given.substr(dash + 1));
  if (to < from) throw UsageError("option --rows: " + given + " ends before it starts");
  // Each selection step only narrows what the earlier ones kept.
  for (ScriptRow& row : rows) row.selected = row.selected && row.position >= from && row.position <= to;
}

void SelectCases(std::vector<ScriptRow>& rows, const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  for (ScriptRow& row : rows)
    row.selected = row.selected && std::any_of(texts.begin(), texts.end(), [&row](const std::string& t) {
                     // A case-sensitive substring test of field 10. Any one of several --case
                     // texts keeps the row, and a row with an empty name matches none.
                     return row.fields[9].find(t) != std::string::npos;
                   });
}

// --shard K/N: the runnable selected cases split into N contiguous blocks as even as possible;
// a skipped row goes with the runnable case before it (leading ones with the first block).
void SelectShard(std::vector<ScriptRow>& rows, const std::string& given) {
  const std::size_t slash = given.find('/');
  auto number = [&given](const std::string& text) {
    // Six digits at most keep stoi in range.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
      throw UsageError("option --shard: expected K/N, as in 2/4, got " + given);
    return std::stoi(text);
  };
  if (slash == std::string::npos) throw UsageError("option --shard: expected K/N, as in 2/4, got " + given);
  const int k = number(given.substr(0, slash));
  const int n = number(given.substr(slash + 1));
  if (n < 1 || k < 1 || k > n) throw UsageError("option --shard: K must lie between 1 and N, got " + given);
  long long runnable = 0;
  // Counts the selected rows that would run. The division below is reached only on such a row, so
  // runnable is then above zero.
  for (const ScriptRow& row : rows) runnable += row.selected && row.skipReason.empty();
  long long index = 0;
  int block = 1;
  // With M = 5 runnable cases and N = 2, i = 0..4 give blocks 1, 1, 1, 2, 2, so shard 1 runs three
  // cases and shard 2 runs two. A skipped row keeps the block of the case before it, and block
  // starts at 1 for rows before any case.
  for (ScriptRow& row : rows) {
    if (!row.selected) continue;
    if (row.skipReason.empty()) {
      // Case i (0-based) of M lies in block floor(i * N / M) + 1.
      block = static_cast<int>(index * n / runnable) + 1;
      ++index;
    }
    // Rows outside shard K are unselected, so they are neither run nor reported.
    row.selected = block == k;
  }
}

// --set ID=VALUE edits, checked before anything runs.
std::vector<std::function<void(ConsoleState&)>> ParseSets(const std::vector<std::string>& sets) {
  std::vector<std::function<void(ConsoleState&)>> edits;
  for (const std::string& set : sets) {
    // eq == 0 rejects an empty ID, as in =5.
    const std::size_t eq = set.find('=');
    const std::string where = "option --set " + set + ": ";
    if (eq == std::string::npos || eq == 0) throw UsageError(where + "expected ID=VALUE");
    const std::string key = set.substr(0, eq);
    const std::string value = set.substr(eq + 1);
    // The value goes into the JSON text unquoted, so it is parsed as a JSON value, as a numeric ID
    // from transport=ID would be.
    if (key == "transport") {
      // The state file's own checks and edit for the transport radio.
      CStateFile file = CStateFile::Parse("{\"transport\": " + value + "}", "--set " + set);
      edits.push_back([file](ConsoleState& s) { file.ApplyTo(s); });
      continue;
    }
    // The six-digit bound keeps stoi in range before HasControl checks that the id exists.
    if (key.size() > 6 || key.find_first_not_of("0123456789") != std::string::npos ||
        !ConsoleSnapshot::HasControl(std::stoi(key)))
      throw UsageError(where + "the console has no control " + key);
    const int id = std::stoi(key);
    const ControlInfo& info = ConsoleSnapshot::Info(id);
    if (info.kind == ControlKind::CheckBox) {
      if (value != "on" && value != "off")
        throw UsageError(where + "control " + key + " (" + info.caption + ") is a check box: on or off");
      const bool on = value == "on";
      // Edits capture what they need by value. They run only after the session has started and the
      // state file is applied, so --set wins over --state.
      edits.push_back([id, on](ConsoleState& s) { s.SetChecked(id, on); });
      continue;
    }
    // Texts, amounts and lists go through the state file's checks (shown amount form, list
    // items, Latin-1) as a "fields" entry.
    nlohmann::json doc = {{"fields", {{key, value}}}};
    // Building the document with nlohmann quotes and escapes the value, unlike the transport case.
    CStateFile file = CStateFile::Parse(doc.dump(), "--set " + set);
    edits.push_back([file](ConsoleState& s) { file.ApplyTo(s); });
  }
  return edits;
}

int ParseTimeoutMs(const std::optional<std::string>& text) {
  if (!text) return 0;
  char* end = nullptr;
  // !(seconds > 0) also rejects NaN; the upper bound keeps the millisecond value within int.
  const double seconds = std::strtod(text->c_str(), &end);
  if (text->empty() || *end != '\0' || !(seconds > 0) || seconds > kMaxTimeoutSeconds)
    throw UsageError("option --timeout: expected a number of seconds above 0, got " + *text);
  // Rounded to milliseconds with a floor of 1, so 0.0001 s, which rounds to 0, becomes 1 ms; 0
  // stays reserved for no --timeout.
  return std::max(1, static_cast<int>(std::lround(seconds * 1000)));
}

// The report's folder must take a file before the first case runs.
void CheckWritable(const std::optional<std::string>& path, const char* option) {
  if (!path) return;
  // A bare file name has no parent, so the working directory is checked instead.
  std::filesystem::path folder = std::filesystem::path(*path).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    throw UsageError(std::string("option ") + option + ": folder " + folder.string() + " does not exist");
  // Checked before any case runs, so a bad report path does not cost a whole run.
  if (::access(folder.c_str(), W_OK) != 0)
    throw UsageError(std::string("option ") + option + ": folder " + folder.string() + " is not writable");
}

std::string LocalTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills this tm rather than a shared one.
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

std::string HostName() {
  char buf[256] = {};
  // One byte is never written, so the zeroed buffer stays terminated even if a long name is
  // truncated without one.
  if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

// Thrown from the AT reply wait when a signal ends the run; it is no std::exception, so the
// button flow's own catch does not take it, and it unwinds through the flow's guards.
struct CaseInterrupted {};

void ApplyTimeout(CConsole& console, int timeoutMs) {
  // Zero means no --timeout and leaves the console's own waits as they are.
  if (timeoutMs <= 0) return;
  constexpr int kConnectMs = 10000;
  // The connect time-out is at most 10 s even for longer case time-outs. Each AT wait is only ever
  // lowered to the time-out, never raised.
  console.SetNetworkTimeouts(std::min(kConnectMs, timeoutMs), timeoutMs);
  AtTimings timings = console.GetAtTimings();
  for (int* wait : {&timings.padResetReplyMs, &timings.commandReplyMs, &timings.receiptReplyMs,
                    &timings.dispatchPadResetReplyMs})
    *wait = std::min(*wait, timeoutMs);
  console.SetAtTimings(timings);
}

}  // namespace

int RunScriptCommand(const CliArgList& args) {
  // --case and --set may repeat; the other options are taken once.
  CliArgs parsed = ParseCliArgs(args, {"--state", "--junit", "--json", "--rows", "--shard", "--timeout"},
                                {"--bail"}, 1, {"--case", "--set"});
  if (parsed.help) {
    std::cout << kScriptHelp;
    return 0;
  }
  const std::string scriptPath = parsed.positionals.empty() ? kDefaultScript : parsed.positionals[0];
  const std::optional<std::string> junitPath = parsed.Option("--junit");
  const std::optional<std::string> jsonPath = parsed.Option("--json");
  // Report folders, time-out and --set are all checked before the script is read or a console
  // starts, so bad usage ends with exit 2 and nothing run.
  CheckWritable(junitPath, "--junit");
  CheckWritable(jsonPath, "--json");
  const int timeoutMs = ParseTimeoutMs(parsed.Option("--timeout"));
  const auto sets = ParseSets(parsed.Repeated("--set"));

  std::vector<ScriptRow> rows = ReadRows(scriptPath);
  if (auto given = parsed.Option("--rows")) SelectRows(rows, *given);
  SelectCases(rows, parsed.Repeated("--case"));
  // --shard comes last, so it splits only the cases --rows and --case kept.
  if (auto given = parsed.Option("--shard")) SelectShard(rows, *given);
  int toRun = 0;
  // toRun is the total shown in each [n/toRun] progress line.
  for (const ScriptRow& row : rows) toRun += row.selected && row.skipReason.empty();

  ScriptRunReport report;
  report.suite = std::filesystem::path(scriptPath).filename().string();
  report.timestamp = LocalTimestamp();
  report.hostname = HostName();

  const bool anySelected = std::any_of(rows.begin(), rows.end(), [](const ScriptRow& r) { return r.selected; });
  auto writeReports = [&] {
    if (junitPath) ThrowIfFailed(WriteOutputFile(*junitPath, JUnitReport(report)));
    if (jsonPath) ThrowIfFailed(WriteOutputFile(*jsonPath, JsonReport(report)));
  };
  // Nothing selected is not an error: empty reports are still written and the exit code is 0.
  if (!anySelected) {
    std::cout << "no case selected: --case, --rows and --shard left nothing to run in " << scriptPath << '\n';
    writeReports();
    return 0;
  }

  CInterruptWatch interrupt;  // before the session starts the log writer's thread
  CCliSession session(parsed.Option("--state"), true);
  CCliOperator& op = session.Operator();
  // Full start-up first, then the state file, then the --set edits, then the time-out, so each
  // later step overrides the earlier ones.
  session.StartFully();
  session.ApplyState();
  CConsole& console = session.Console();
  for (const auto& edit : sets) edit(console.State());
  ApplyTimeout(console, timeoutMs);
  // Receipts print while the next case runs; the session's shutdown waits for every print.
  console.SetPrintInBackground(true);
  // The verdict reads the status differently over the AT interface, so the transport is fixed once
  // here for all cases.
  const bool atTransport = console.State().SelectedTransport() == ctl::kRadioAtInterface;
  const std::string transport = ConsoleSnapshot::Info(console.State().SelectedTransport()).caption;

  using Clock = std::chrono::steady_clock;
  std::size_t nextRow = 0;         // rows before this one were reached
  // running points into rows, which is never resized after reading, so the pointer stays valid.
  ScriptRow* running = nullptr;    // the case that is running
  Clock::time_point started;
  OperatorMark mark;
  bool timedOut = false;
  bool bailed = false;
  int ran = 0;

  // Only selected rows are reported as skipped; unselected ones appear neither in the output nor
  // in the reports.
  auto reportSkip = [&](const ScriptRow& row) {
    if (!row.selected) return;
    ScriptCaseResult r;
    r.row = row.line;
    r.name = RowName(row);
    r.tranType = row.fields[6];
    r.transport = transport;
    r.judgement = {Verdict::kSkipped, row.skipReason};
    std::cout << "skipped " << Latin1ToUtf8(r.name) << ": " << Latin1ToUtf8(row.skipReason) << std::endl;
    report.cases.push_back(r);
  };
  // Reports the rows the runner passes by without asking, up to (not including) `end`.
  auto reachRows = [&](std::size_t end) {
    // Only rows the runner does not prompt for are reported here; prompted rows go through
    // onScriptCase.
    for (; nextRow < end && nextRow < rows.size(); ++nextRow)
      if (!rows[nextRow].prompted) reportSkip(rows[nextRow]);
  };
  // A case is finished when the next prompt arrives or after RunScript returns. With nothing
  // running it does nothing, so a second call is harmless.
  auto finishCase = [&] {
    if (!running) return;
    ScriptCaseResult r;
    r.row = running->line;
    r.name = RowName(*running);
    r.tranType = running->fields[6];
    r.transport = transport;
    r.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    // The outcome covers what the operator saw since mark, taken when the case started; the
    // verdict compares it with field 9 (index 8).
    r.outcome = ReadPressOutcome(op, mark, atTransport, console.LastSendFailureCause());
    r.judgement = JudgeOutcome(r.outcome, running->fields[8]);
    // A signal overrides any verdict. A time-out turns the verdict into an error when cancelWanted
    // tripped, or when an error verdict took at least the time-out, as a wait ending at its
    // lowered limit does.
    if (interrupt.Received() != 0) {
      r.judgement = {Verdict::kError, std::string("interrupted by ") +
                                          (interrupt.Received() == SIGTERM ? "SIGTERM" : "SIGINT")};
    } else if (timedOut || (timeoutMs > 0 && r.judgement.verdict == Verdict::kError && r.elapsedMs >= timeoutMs)) {
      r.judgement = {Verdict::kError, "no reply within " + std::to_string(timeoutMs) + " ms (--timeout)"};
    }
    // The reply's TranCode is shown, or the row's TranType when the reply carries none; an empty
    // status shows as -.
    std::cout << "[" << ran << "/" << toRun << "] " << Latin1ToUtf8(r.name) << ": "
              << (r.outcome.tranCode.empty() ? r.tranType : r.outcome.tranCode) << " "
              << (r.outcome.cmdStatus.empty() ? "-" : r.outcome.cmdStatus) << " " << r.elapsedMs << " ms "
              << VerdictName(r.judgement.verdict)
              << (r.judgement.message.empty() ? "" : " (" + Latin1ToUtf8(r.judgement.message) + ")") << std::endl;
    // bailed makes the next prompt answer Stop and leaves the remaining rows unreported.
    if (parsed.Flag("--bail") && (r.judgement.verdict == Verdict::kFailure || r.judgement.verdict == Verdict::kError))
      bailed = true;
    report.cases.push_back(r);
    running = nullptr;
  };

  // Returns true to cancel once a signal has arrived or the running case has used up --timeout.
  // timedOut stays set until the next case starts.
  op.cancelWanted = [&] {
    if (interrupt.Received() != 0) return true;
    if (running && timeoutMs > 0 && Clock::now() - started >= std::chrono::milliseconds(timeoutMs)) timedOut = true;
    return timedOut;
  };
  // CaseInterrupted thrown here leaves RunScript and is caught around it below.
  op.onPumpOutsideControl = [&] {
    if (interrupt.Received() != 0) throw CaseInterrupted{};
  };
  // Called for each case line the runner reaches. It first closes the previous case, so a case's
  // elapsed time runs until the next prompt.
  op.onScriptCase = [&](const std::string&) -> ScriptCaseAnswer {
    finishCase();
    if (interrupt.Received() != 0 || bailed) return ScriptCaseAnswer::Stop;
    // The n-th prompt is about the n-th case line, as the runner and ReadRows read alike.
    std::size_t index = nextRow;
    while (index < rows.size() && !rows[index].prompted) ++index;
    if (index >= rows.size()) return ScriptCaseAnswer::Stop;  // the file grew since it was read
    reachRows(index);
    // reachRows left nextRow at index, so this takes the prompted row and moves past it.
    ScriptRow& row = rows[nextRow++];
    // An unselected case is skipped silently; a selected one with a skip reason is reported.
    if (!row.selected) return ScriptCaseAnswer::SkipTest;
    if (!row.skipReason.empty()) {
      reportSkip(row);
      return ScriptCaseAnswer::SkipTest;
    }
    ++ran;
    std::cout << "[" << ran << "/" << toRun << "] " << Latin1ToUtf8(RowName(row)) << ": " << row.fields[6]
              << " started" << std::endl;
    running = &row;
    timedOut = false;
    // mark and started are taken last, just before DoTest, so the outcome and time cover only this
    // case.
    mark = MarkOf(op);
    started = Clock::now();
    return ScriptCaseAnswer::DoTest;
  };

  try {
    RunScript(console, scriptPath);
  } catch (const CaseInterrupted&) {
    // The running press ended on the signal; its guards have written what they keep.
  }
  // The last case gets no following prompt, so it is finished here.
  finishCase();
  // Trailing unprompted rows are reported only on a full run; an interrupted or bailed run leaves
  // them out.
  if (interrupt.Received() == 0 && !bailed) reachRows(rows.size());
  // Finish comes before the summary, so the settings are saved and the shutdown is complete first.
  session.Finish();

  std::cout << '\n';
  PrintSummaryTable(std::cout, report.cases);
  const VerdictCounts counts = CountVerdicts(report.cases);
  std::cout << CountLine(counts) << '\n';
  if (bailed) std::cout << "stopped at the first failure or error (--bail)\n";
  std::cout.flush();
  // Reports are written after the summary, also when interrupted, with the cases finished so far.
  writeReports();

  // A signal gives 128 plus its number, so 130 for SIGINT and 143 for SIGTERM. Otherwise failures
  // take precedence over errors, 1 before 3.
  if (int sig = interrupt.Received()) return 128 + sig;
  if (counts.failed > 0) return kExitFailure;
  if (counts.errors > 0) return kExitError;
  return 0;
}
