#pragma once
// CSimRecorder: writes every exchange an engine sees to a file of JSON lines, so a POS team can
// assert on what its software sent. One line per exchange, written and flushed whole:
//   {"time":"2026-01-02T03:04:05.678Z","face":"http","request":"...","reply":"...",
//    "rule":{"index":0,"name":"decline"}}
// "rule" is null when no rule of the scenario matched. A request that a face's fault kept from
// the engine has a null "reply" and the fault's name: "fault":"close-before-reply". Texts are
// the engine's Latin-1, written as JSON (UTF-8) strings. May be called from any thread.

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "sim/SimScenario.h"

class CSimRecorder {
 public:
  // Opens the file, created or truncated (or, with append, added to); throws
  // std::runtime_error naming it when it cannot.
  explicit CSimRecorder(const std::string& path, bool append = false);
  ~CSimRecorder();
  CSimRecorder(const CSimRecorder&) = delete;
  CSimRecorder& operator=(const CSimRecorder&) = delete;

  // rule: the matched rule's index and name, or a negative index for none. withheldBy: the
  // fault that kept the request from the engine (reply is then not written), or None.
  void Record(SimFace face, const std::string& request, const std::string& reply, int ruleIndex,
              const std::string& ruleName, SimFault withheldBy = SimFault::None);
  const std::string& Path() const { return m_path; }
  // The last write error ("" while every line got out).
  std::string LastError() const;

 private:
  std::string m_path;
  mutable std::mutex m_mutex;
  std::FILE* m_file = nullptr;
  std::string m_lastError;
};
