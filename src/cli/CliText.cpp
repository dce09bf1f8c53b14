/*
 * Converts the UTF-8 of JSON and the terminal into the console's Latin-1, reads whole input files
 * up to a size bound, and writes output files completely or not at all. A bad input file ends the
 * command at once with a UsageError naming it. A failed write comes back as a Failure naming the
 * file, and ThrowIfFailed turns any failed Outcome into OperationFailed.
 */
#include "cli/CliText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <unistd.h>

#include "state/FileBytes.h"
#include "transport/HttpReply.h"

// Decodes one- and two-byte sequences as (lead & 0x1F) << 6 | (next & 0x3F), so C3 A9 becomes 0xE9
// (é), while C4 80 gives 0x100 and is refused. On false, latin1 holds only the part converted
// before the refused byte.
bool JsonTextToLatin1(const std::string& utf8, std::string& latin1) {
  latin1.clear();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      latin1 += static_cast<char>(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      if (code > 0xFF) return false;
      latin1 += static_cast<char>(code);
      ++i;
    } else {
      return false;  // three- and four-byte sequences all lie above U+00FF
    }
  }
  return true;
}

std::string ReadInputFile(const std::string& path) {
  std::ifstream file;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) throw UsageError("cannot read " + path + ": " + std::strerror(errno));
  }
  std::istream& in = path == "-" ? std::cin : file;
  const std::string name = path == "-" ? "standard input" : path;
  std::string text;
  char buffer[1 << 16];
  // gcount keeps the last short chunk: read fails on it but still reports the bytes it took, so a
  // file that is not a multiple of 64 KiB is read whole.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxReplyBytes)
      throw UsageError("cannot read " + name + ": larger than " + std::to_string(kMaxReplyBytes / (1024 * 1024)) +
                       " MiB");
  }
  if (in.bad()) throw UsageError("cannot read " + name);
  return text;
}

Outcome WriteOutputFile(const std::string& path, const std::string& content, bool ownerOnly) {
  // A half-written state or report must never replace a good one; the temporary name is this
  // process's own, so two runs writing the same file never write through each other's.
  const Outcome written =
      ReplaceFileContents(path, content, ownerOnly ? std::optional<unsigned>(0600) : std::nullopt,
                          ".tmp" + std::to_string(::getpid()));
  if (written) return written;
  Failure failure = written.failure();
  failure.text = "cannot write " + path + ": " + failure.text;
  return failure;
}

void ThrowIfFailed(const Outcome& step) {
  if (!step) throw OperationFailed(step.failure().text);
}
