// AT reply tokens and the receipt text rules: a pad may send any bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "response/Receipts.h"
#include "transport/AtInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  static_cast<void>(IsFramedAtReply(reply));
  static_cast<void>(SplitAtReply(reply));
  static_cast<void>(ParseAtReply(reply));
  static_cast<void>(NormalizeReceiptText(reply));
  static_cast<void>(IsEndOfDayResponse(reply));
  static_cast<void>(ComposeAtReceipt("fuzz", reply));
  static_cast<void>(CenterText(reply, 40));
  return 0;
}
