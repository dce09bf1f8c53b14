#pragma once
// CConsole: the console's behaviour. It owns the console state and, as later subsystems
// arrive, the payment control and the device entries. The Qt window owns one CConsole, binds
// its widgets to State() and forwards clicks; the command line and the tests drive it the
// same way through their own COperator.
//
// The class is split by feature over several source files (Console.cpp, Console_Response.cpp,
// Console_Send.cpp, ...). Each section below belongs to one of them.

#include <filesystem>
#include <memory>
#include <string>

#include "app/Config.h"
#include "app/ConsoleState.h"
#include "app/Operator.h"

class CConsole {
 public:
  // workDir holds settings.dat, testseqNo.dat, VORLAKE_LOGS and the receipt files.
  CConsole(COperator& op, OstravelpinConfig config, std::filesystem::path workDir);
  ~CConsole();
  CConsole(const CConsole&) = delete;
  CConsole& operator=(const CConsole&) = delete;

  ConsoleState& State() { return m_state; }
  const ConsoleState& State() const { return m_state; }
  COperator& Operator() { return m_operator; }
  const OstravelpinConfig& Config() const { return m_config; }
  const std::filesystem::path& WorkDir() const { return m_workDir; }

  // --- state files (Console.cpp)
  void ReadSequenceNumber();
  void WriteSequenceNumber();
  void LoadSettings();
  void SaveSettings();
  void OnResetButton();
  // Runs a transport radio's handler (set by the request subsystem).
  void RunRadioHandler(int radioId);

 private:
  COperator& m_operator;
  OstravelpinConfig m_config;
  std::filesystem::path m_workDir;
  ConsoleState m_state;
};

// Writes the sequence number back on every way out of a button flow.
class SequenceNumberSaver {
 public:
  explicit SequenceNumberSaver(CConsole& console) : m_console(console) {}
  ~SequenceNumberSaver() { m_console.WriteSequenceNumber(); }
  SequenceNumberSaver(const SequenceNumberSaver&) = delete;
  SequenceNumberSaver& operator=(const SequenceNumberSaver&) = delete;

 private:
  CConsole& m_console;
};
