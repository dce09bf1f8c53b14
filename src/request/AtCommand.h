#pragma once
// ComposeAtCommand: the one-line AT command that stands for a transaction on the AT-command
// transport. A command word, then for payment commands a fixed run of positional fields, each
// followed by one blank, "*" for an absent value; no line end (the interface frames it). A code
// without an AT command shows "Tran Code Not Supported" and yields "AT&UI9999", which the caller
// sends like any other line. The composer keeps its own remembered manual-entry values.

#include <ctime>
#include <string>

#include "state/TranRequestArgs.h"

#include "state/ConsoleAccess.h"

inline constexpr const char* kUnsupportedAtCommand = "AT&UI9999";

// now: the local date and time of this command, taken once by the caller.
std::string ComposeAtCommand(const ConsoleAccess& console, const std::string& tranCode,
                             const TranRequestArgs& args, const std::tm& now);
// The same with the current local time.
std::string ComposeAtCommand(const ConsoleAccess& console, const std::string& tranCode,
                             const TranRequestArgs& args);
