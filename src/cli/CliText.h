#pragma once
// Text helpers of the command line: the console holds Latin-1, JSON and the terminal speak
// UTF-8, and every bad input ends the command with exit code 2 and one message.

#include <stdexcept>
#include <string>

#include "state/Outcome.h"

// Bad usage or bad input: main prints the message on stderr and exits with 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operation ran and failed: main prints the message on stderr and exits with 1.
class OperationFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A UTF-8 text of a JSON document as Latin-1; false when a code point lies above U+00FF
// (which the console cannot hold). Latin-1 back to UTF-8 is the core's Latin1ToUtf8.
bool JsonTextToLatin1(const std::string& utf8, std::string& latin1);

// The whole file, or "-" for standard input; throws UsageError naming the file, also for one
// larger than the largest reply the console takes over the network (kMaxReplyBytes): nothing
// the command line reads is bigger, and /dev/zero must not fill the memory.
std::string ReadInputFile(const std::string& path);
// Writes the file completely or not at all (a temporary file renamed into place); a failure's
// text names the file. ownerOnly: the file is created mode 0600 (it holds secrets).
Outcome WriteOutputFile(const std::string& path, const std::string& content, bool ownerOnly = false);
// How a command ends on a failed step: OperationFailed with the failure's text.
void ThrowIfFailed(const Outcome& step);
