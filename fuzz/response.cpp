// Feeds arbitrary replies to the console's response handler, as if an engine had answered: the
// fields it fills, the receipts, the signature picture, the batch fragment. Nothing may crash,
// hang or read outside its buffers. The receipt printer is not next to this program, so a
// receipt that asks for printing only notes the missing tool in the log.

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/Console.h"
#include "fuzz/FuzzWorkDir.h"
#include "fuzz/SilentOperator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CSilentOperator op;
  static CConsole console(op, OstravelpinConfig{}, FuzzWorkDir());
  std::string reply(reinterpret_cast<const char*>(data), size);
  console.HandleResponse(reply);
  return 0;
}
