#pragma once
// The one-line AT command that stands for a transaction on the AT-command transport. A command
// word, then for payment commands a fixed run of positional fields, each followed by one blank,
// "*" for an absent value; no line end (the interface frames it).
//
// Two steps, like the TStream request. GatherAtAnswers asks the person what the line needs: the
// manual entry values (kept in the console's own remembered values for the pad, apart from the
// TStream builder's), or, for a code without an AT command, tells them "Tran Code Not
// Supported". ComposeAtCommand then writes the line from the state, the arguments and the time
// alone; a code without an AT command yields "AT&UI9999", which the caller sends like any other
// line.

#include <ctime>
#include <string>

#include "state/ConsoleAccess.h"
#include "state/TranRequestArgs.h"

class ConsoleSnapshot;

inline constexpr const char* kUnsupportedAtCommand = "AT&UI9999";

void GatherAtAnswers(const ConsoleAccess& console, const std::string& tranCode);
// now: the local date and time of this command, taken once by the caller.
std::string ComposeAtCommand(const ConsoleSnapshot& state, const std::string& tranCode, const TranRequestArgs& args,
                             const std::tm& now);
// Both steps, as every sender of a line runs them; the second form takes the current local time.
std::string GatherAndComposeAtCommand(const ConsoleAccess& console, const std::string& tranCode,
                                      const TranRequestArgs& args, const std::tm& now);
std::string GatherAndComposeAtCommand(const ConsoleAccess& console, const std::string& tranCode,
                                      const TranRequestArgs& args);
