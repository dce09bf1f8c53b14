#pragma once
// BuildTStream: composes one TStream request document from the console state and the
// transaction code. It asks the operator through the console's COperator where the request
// needs more (manual entry, additional amounts, bin list, hotel data), never sends anything and
// never validates a value: what was typed goes into the document as typed, without escaping.
// The result is always a complete document, every line ending in CR LF (only receipt lines and
// the caller's extra XML are copied as they are). The sequence number is written, not changed.

#include <optional>
#include <string>

#include "state/ConsoleAccess.h"
#include "state/TranRequestArgs.h"

class ConsoleSnapshot;

std::string BuildTStream(const ConsoleAccess& console, const TranRequestArgs& args);

// PrintTest prints as many test lines as Reference No's leading number asks for, up to this.
inline constexpr long kMaxPrintTestLines = 99999;
// The operator's message when Reference No asks PrintTest for more lines than that (about
// 6 MB of document); nullopt when the count is fine. The builder itself never goes beyond it.
std::optional<std::string> PrintTestCountRefusal(const ConsoleSnapshot& state);
