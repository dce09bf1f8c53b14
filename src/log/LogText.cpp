/*
 * Produces the exact bytes of log entries: a "[HH:MM:SS]" stamp built by hand, the cut of the
 * first administrative transaction type, and the conversion of each LF to CR LF.
 */
#include "log/LogText.h"

#include <cstring>

namespace {
constexpr std::string_view kAdministrativeTranType = "TranType=Administrative";
}  // namespace

std::string FormatLogStamp(const std::tm& localTime) {
  // Written by hand rather than with strftime: it runs on the caller's thread for every entry.
  auto twoDigits = [](char* at, int value) {
    // A field out of range prints as "00" instead of spilling into a third character, so the stamp
    // keeps its ten characters.
    if (value < 0 || value > 99) value = 0;
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
  };
  std::string stamp = "[00:00:00]";
  twoDigits(&stamp[1], localTime.tm_hour);
  twoDigits(&stamp[4], localTime.tm_min);
  twoDigits(&stamp[7], localTime.tm_sec);
  return stamp;
}

void RemoveAdministrativeTranType(std::string& entry) {
  const std::size_t at = entry.find(kAdministrativeTranType);
  // The +1 also takes the character after the value, e.g. "A=1,TranType=Administrative,B=2"
  // becomes "A=1,B=2"; at the very end of the text, erase simply stops there.
  if (at != std::string::npos) entry.erase(at, kAdministrativeTranType.size() + 1);
}

void AppendTextMode(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 16);
  while (!text.empty()) {
    const void* found = std::memchr(text.data(), '\n', text.size());
    if (found == nullptr) {
      out.append(text);
      return;
    }
    const std::size_t lineLength = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    out.append(text.data(), lineLength);
    out.append("\r\n", 2);
    text.remove_prefix(lineLength + 1);
  }
}
