// HTTP reply framing: the status line and headers, every Content-Length form, and the body
// arriving split at every byte. The growing-reply tracker must agree with the whole-reply
// verdict at each length, and parsing must never crash or read outside the reply.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transport/HttpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  // Every split point is checked against the whole-reply verdict, which costs the square of
  // the length: longer inputs are fed in pieces of 97 bytes instead.
  const std::size_t step = size <= 4096 ? 1 : 97;
  CReplyCompleteness tracker;
  std::string grown;
  // A client stops reading once the tracker calls the reply complete, so that is where the
  // comparison ends: bytes beyond it are never fed.
  for (std::size_t at = 0; at < size; at += step) {
    grown.append(raw, at, step);
    const bool complete = tracker.Update(grown);
    if (complete != IsReplyComplete(grown)) std::abort();
    if (complete) break;
  }
  CHttpReply reply;
  ParseRawReply(raw, reply);
  static_cast<void>(HexDump(raw));
  return 0;
}
