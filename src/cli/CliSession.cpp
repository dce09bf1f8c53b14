/*
 * Builds a command-line session from an optional state file: the operator takes its dialog answers
 * from that file, and the console is built around the operator and the loaded configuration. A
 * caller starts it either partly, loading startup state and optionally preparing the daily log, or
 * fully through the console's startup. Finish runs at most once, from a direct call or the
 * destructor, and either shuts the console down or just flushes the log.
 */
#include "cli/CliSession.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "cli/CliText.h"
#include "log/DailyLog.h"
#include "state/Config.h"
#include "state/ControlIds.h"

namespace {

constexpr int kLogFlushTimeoutMs = 10000;

CStateFile ReadStateFile(const std::optional<std::string>& path) {
  // Without a path, a default-constructed state file supplies the dialog answers.
  if (!path) return CStateFile();
  return CStateFile::Parse(ReadInputFile(*path), *path);
}

// A function-local static keeps the choice set by SetCliConfigChoice until a session's ReadConfig
// reads it.
CliConfigChoice& ConfigChoice() {
  static CliConfigChoice choice;
  return choice;
}

OstravelpinConfig ReadConfig() {
  const CliConfigChoice& choice = ConfigChoice();
  std::optional<std::filesystem::path> file;
  if (choice.file) file = *choice.file;
  const std::filesystem::path exeDir = ExecutableDir();
  try {
    OstravelpinConfig config = LoadConfig(
        ConfigCandidates(file, std::filesystem::current_path(), exeDir, ProcessEnvironment()), exeDir);
    if (choice.verbose) std::cerr << "ostravelpin-cli: " << ConfigSourceText(config) << '\n';
    return config;
  } catch (const ConfigError& e) {
    // Configuration errors become UsageError, so they are reported like bad arguments.
    throw UsageError(e.what());
  }
}

}  // namespace

void SetCliConfigChoice(CliConfigChoice choice) { ConfigChoice() = std::move(choice); }

CCliSession::CCliSession(const std::optional<std::string>& statePath, bool answerYes)
    : m_stateFile(ReadStateFile(statePath)),
      m_operator(m_stateFile.Answers(), answerYes),
      m_console(m_operator, ReadConfig(), std::filesystem::current_path()) {}

CCliSession::~CCliSession() {
  try {
    Finish();
  } catch (...) {
    // Leaving anyway; the log writer flushes what it can at process exit.
  }
}

void CCliSession::StartWithoutControl(bool withLog) {
  m_console.LoadStartupState();
  m_console.State().SetSelection(ctl::kCardType, 0);
  if (withLog) {
    std::error_code ignored;
    // A failure to create the log directory, for instance because it already exists, is ignored.
    std::filesystem::create_directory(m_console.WorkDir() / CDailyLog::kLogDirectory, ignored);
    CDailyLog::Instance().SetBaseDirectory(m_console.WorkDir());
    m_logPrepared = true;
  }
}

void CCliSession::StartFully() {
  m_console.Startup();  // without its control the console still runs, as the window does
  m_fullyStarted = true;
}

void CCliSession::Finish() {
  // This guard makes a second call do nothing, so the destructor's call after an explicit Finish
  // is harmless.
  if (m_finished) return;
  m_finished = true;
  // A full start exits through the console itself; a log-only start just flushes the daily log,
  // waiting up to 10000 ms.
  if (m_fullyStarted) {
    m_console.OnExit();
    m_console.Shutdown();
  } else if (m_logPrepared) {
    CDailyLog::Instance().Flush(kLogFlushTimeoutMs);
  }
}
