#pragma once
// The TStream request in two steps. GatherTStreamAnswers asks the person what the request needs
// beyond the console (manual entry, additional amounts, bin list, hotel data), in the order the
// person has always seen them, and makes the state edits a request makes as a side effect (the
// remembered manual entry, the custom amount format cleared for a code that does not carry it).
// BuildTStream then composes the document from the console state, the installation's
// configuration (the long-term key request's keys), the arguments and those answers alone: it
// asks nobody, writes nothing and reads nothing else. It never validates a
// value: what was typed goes into the document as typed, without escaping. The result is always
// a complete document, every line ending in CR LF (only receipt lines and the caller's extra XML
// are copied as they are). The sequence number is written, not changed.

#include <optional>
#include <string>

#include "state/ConsoleAccess.h"
#include "state/DialogValues.h"
#include "state/TranRequestArgs.h"

class ConsoleSnapshot;

// What the person answered for one request.
struct GatheredAnswers {
  // IncrementalAuthByRecordNo and PartialReversalByRecordNo; all empty after Escape.
  AdditionalAmounts additional;
  // The bin list typed for whichever of the two bin-list boxes is ticked (the preset after
  // Cancel); empty when neither or both are ticked.
  std::string binList;
  // The lodging data, when Hotel Fields is ticked.
  HotelInfo hotel;
};

GatheredAnswers GatherTStreamAnswers(const ConsoleAccess& console, const TranRequestArgs& args);
std::string BuildTStream(const ConsoleSnapshot& state, const OstravelpinConfig& config, const TranRequestArgs& args,
                         const GatheredAnswers& answers);
// Both steps, as every sender of a request runs them.
std::string GatherAndBuildTStream(const ConsoleAccess& console, const TranRequestArgs& args);

// PrintTest prints as many test lines as Reference No's leading number asks for, up to this.
inline constexpr long kMaxPrintTestLines = 99999;
// The operator's message when Reference No asks PrintTest for more lines than that (about
// 6 MB of document); nullopt when the count is fine. The builder itself never goes beyond it.
std::optional<std::string> PrintTestCountRefusal(const ConsoleSnapshot& state);
