#pragma once
// One console started for one command in the current working directory: the state file read
// and checked first, then the configuration, the console with its non-interactive operator,
// and the start-up the command asks for.

#include <optional>
#include <string>

#include "cli/CliOperator.h"
#include "cli/StateFile.h"
#include "console/Console.h"

// The command line's choice of configuration, taken by main from anywhere in the arguments:
// --config FILE, and --verbose to say on stderr which file was used.
struct CliConfigChoice {
  std::optional<std::string> file;
  bool verbose = false;
};
void SetCliConfigChoice(CliConfigChoice choice);

class CCliSession {
 public:
  // statePath: the --state file, if any. Throws UsageError for a bad state or config file.
  CCliSession(const std::optional<std::string>& statePath, bool answerYes);
  ~CCliSession();
  CCliSession(const CCliSession&) = delete;
  CCliSession& operator=(const CCliSession&) = delete;

  // The window's start-up minus the window and the payment control: settings.dat (or its
  // defaults), testseqNo.dat, "Reference No" 1, the check-box rules. Writes neither file.
  // withLog also prepares the daily log and its directory, for commands that write there.
  void StartWithoutControl(bool withLog);
  // The whole start-up with the payment control and its device tree; Finish() then saves the
  // settings and shuts down as closing the window does.
  void StartFully();
  void Finish();
  void ApplyState() { m_stateFile.ApplyTo(m_console.State()); }

  CConsole& Console() { return m_console; }
  CCliOperator& Operator() { return m_operator; }
  const CStateFile& StateFile() const { return m_stateFile; }

 private:
  CStateFile m_stateFile;
  CCliOperator m_operator;
  CConsole m_console;
  bool m_fullyStarted = false;
  bool m_logPrepared = false;
  bool m_finished = false;
};
