#pragma once
// BuildTStream: composes one TStream request document from the console state and the
// transaction code. It asks the operator through the console's COperator where the request
// needs more (manual entry, additional amounts, bin list, hotel data), never sends anything and
// never validates a value: what was typed goes into the document as typed, without escaping.
// The result is always a complete document, every line ending in CR LF (only receipt lines and
// the caller's extra XML are copied as they are). The sequence number is written, not changed.

#include <string>

#include "state/ConsoleAccess.h"
#include "state/TranRequestArgs.h"

std::string BuildTStream(const ConsoleAccess& console, const TranRequestArgs& args);
