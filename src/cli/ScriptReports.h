#pragma once
// The reports of a script run: the summary table with its closing count line, a JUnit XML file
// that CI servers show (one testsuite named after the script file, per case its time, verdict,
// request and reply) and a JSON document. The console's texts are Latin-1; every report is
// valid UTF-8 whatever they hold.

#include <ostream>
#include <string>
#include <vector>

#include "cli/CaseOutcome.h"

struct ScriptCaseResult {
  int row = 0;  // the case's line in the script file
  std::string name;
  std::string tranType;  // field 7
  std::string transport;  // caption of the transport radio the case ran on
  PressOutcome outcome;
  Judgement judgement;
  long long elapsedMs = 0;
};

struct ScriptRunReport {
  std::string suite;      // the script file's name, without its folder
  std::string timestamp;  // local start time, ISO 8601 without zone
  std::string hostname;
  std::vector<ScriptCaseResult> cases;
};

struct VerdictCounts {
  int passed = 0;
  int failed = 0;
  int errors = 0;
  int skipped = 0;
};
VerdictCounts CountVerdicts(const std::vector<ScriptCaseResult>& cases);
// "N passed, N failed, N errors, N skipped"
std::string CountLine(const VerdictCounts& counts);

void PrintSummaryTable(std::ostream& out, const std::vector<ScriptCaseResult>& cases);
std::string JUnitReport(const ScriptRunReport& report);
std::string JsonReport(const ScriptRunReport& report);
