// Script.csv lines and the command line's state file. The first byte picks the reader.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "cli/StateFile.h"
#include "console/ScriptRunner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    static_cast<void>(ScriptCaseFields(text));
    return 0;
  }
  try {
    CStateFile file = CStateFile::Parse(text, "state.json");
    ConsoleState state;
    file.ApplyTo(state);
    static_cast<void>(file.Capture(state.Snapshot()));
  } catch (const std::exception&) {
    // Bad usage is reported by an exception naming the key; that is the expected way out.
  }
  return 0;
}
