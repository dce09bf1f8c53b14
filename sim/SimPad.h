#pragma once
// CSimPad: the engine's AT PIN pad face on a pseudo-terminal. Start creates the terminal in
// raw mode and a symbolic link to it at the path given, which the console's configuration
// maps to a COM number; each command line, ended by CR, gets the engine's framed reply.
// The pad runs on a thread of its own; Stop (or the destructor) ends it and removes the link.
// With a fault in its options, the pad answers a command wrongly on purpose.

#include <atomic>
#include <string>
#include <thread>

#include "sim/SimEngine.h"
#include "sim/SimFault.h"

struct SimPadOptions {
  SimFaultPlan faults;  // what goes wrong with the answer to a command
};

class CSimPad {
 public:
  explicit CSimPad(CSimEngine& engine, SimPadOptions options = {});
  ~CSimPad();
  CSimPad(const CSimPad&) = delete;
  CSimPad& operator=(const CSimPad&) = delete;

  // Creates the terminal and links linkPath to it (an existing link there is replaced, any
  // other file is left alone and refused). False with LastError() set when it cannot, also
  // for a fixed fault that is not the pad's. A picked fault that is not the pad's is ignored.
  bool Start(const std::string& linkPath);
  void Stop();
  const std::string& LinkPath() const { return m_linkPath; }
  const std::string& DevicePath() const { return m_devicePath; }  // the /dev/pts/N name
  const std::string& LastError() const { return m_lastError; }

 private:
  void Run();
  // Answers one command line; false when the pad has hung up.
  bool Answer(const std::string& line);

  CSimEngine& m_engine;
  SimPadOptions m_options;
  int m_master = -1;
  int m_slave = -1;  // held open so the terminal survives the console closing its side
  int m_wakePipe[2] = {-1, -1};
  std::string m_linkPath;
  std::string m_devicePath;
  std::string m_lastError;
  std::atomic<bool> m_stopping{false};
  std::thread m_thread;
};
