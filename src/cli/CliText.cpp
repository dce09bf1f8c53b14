#include "cli/CliText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <unistd.h>

#include "state/FileBytes.h"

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
  if (path == "-") {
    std::ostringstream all;
    all << std::cin.rdbuf();
    return all.str();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw UsageError("cannot read " + path);
  return text.str();
}

void WriteOutputFile(const std::string& path, const std::string& content, bool ownerOnly) {
  // A half-written state or report must never replace a good one; the temporary name is this
  // process's own, so two runs writing the same file never write through each other's.
  if (!ReplaceFileContents(path, content, ownerOnly ? std::optional<unsigned>(0600) : std::nullopt,
                           ".tmp" + std::to_string(::getpid())))
    throw OperationFailed("cannot write " + path + ": " + std::strerror(errno));
}
