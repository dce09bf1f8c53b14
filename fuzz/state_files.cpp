// The console's own files, which anyone may edit by hand: settings.dat and testseqNo.dat (read
// by the console from its working directory) and ostravelpin.conf. The first byte picks the
// file, the rest is its content.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "state/Config.h"
#include "console/Console.h"
#include "fuzz/FuzzWorkDir.h"
#include "fuzz/SilentOperator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static CSilentOperator op;
  static CConsole console(op, OstravelpinConfig{}, FuzzWorkDir());
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::ofstream(FuzzWorkDir() / "settings.dat", std::ios::binary | std::ios::trunc) << content;
      console.LoadSettings();
      break;
    }
    case 1: {
      std::ofstream(FuzzWorkDir() / "testseqNo.dat", std::ios::binary | std::ios::trunc) << content;
      console.ReadSequenceNumber();
      break;
    }
    default:
      try {
        ParseConfig(content, "ostravelpin.conf", OstravelpinConfig{});
      } catch (const std::exception&) {
        // A malformed file is reported to the caller by an exception that names the line.
      }
      break;
  }
  return 0;
}
