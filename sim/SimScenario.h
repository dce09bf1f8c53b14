#pragma once
// SimScenario: what a simulated engine answers, as rules read from a JSON file. Rules are tried
// in order; the first whose conditions all hold decides the request's latency and outcome.
// The engine's built-in behaviour (the test amounts) is itself a scenario, compiled in from
// samples/test-amounts.json.
//
// A scenario that does not read is refused with a SimScenarioError naming the file, the JSON
// path of the offending value ("$.rules[2].match.amount.min") and what is wrong with it.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim/SimFault.h"

// The engine's faces, as rules and recordings name them.
enum class SimFace { Plugin, Http, Https, Pad };
const char* SimFaceName(SimFace face);

class SimScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reply a rule gives. Absent values keep what the engine would have answered.
struct SimRuleReply {
  std::optional<std::string> cmdStatus;  // Approved, Declined, Error or Success
  std::optional<std::string> textResponse;
  std::optional<std::string> returnCode;  // ZELXReturnCode
  std::optional<std::string> origin;      // ResponseOrigin
  std::optional<int> authorizePercent;    // an approval for this share of the total
  std::vector<std::pair<std::string, std::string>> elements;  // reply elements added or replaced
  std::optional<std::vector<std::string>> receipt;            // the receipt lines instead
};

struct SimRule {
  std::string name;  // as written, or "rules[N]"
  // Conditions; an absent one holds for every request.
  std::vector<std::string> tranCodes;
  std::optional<long long> amountExact, amountMin, amountMax;  // cents of the payment's amount
  std::optional<int> amountCents;                              // the amount's cents, 0-99
  std::optional<bool> debit;                                   // "cardType": "debit" / "credit"
  std::optional<bool> partialAuth;
  std::vector<std::string> devices;  // SecureDevice texts
  std::vector<SimFace> faces;
  uint64_t nth = 0;  // only the n-th request meeting the other conditions; 0: every one
  // Effects
  std::optional<int> latencyMs;
  std::optional<SimRuleReply> reply;
  SimFault fault = SimFault::None;  // put in by the listener or pad that carries the reply

  bool HasAmountCondition() const { return amountExact || amountMin || amountMax || amountCents; }
};

// What the rules look at in one request.
struct SimMatchInput {
  std::string tranCode;
  std::optional<long long> amountCents;  // payments only
  bool debit = false;
  bool partialAuth = false;
  std::string device;
  SimFace face = SimFace::Plugin;
};

struct SimScenario {
  std::string name;
  std::vector<SimRule> rules;
  // A void without a record number that finds nothing: approved (false) or declined.
  bool declineUnmatchedVoids = false;

  bool HasFaults() const {
    for (const SimRule& rule : rules) {
      if (rule.fault != SimFault::None) return true;
    }
    return false;
  }
  // Whether rule meets input on every condition except nth.
  static bool Meets(const SimRule& rule, const SimMatchInput& input);
};

// Reads a scenario from JSON text; source names it in errors. Throws SimScenarioError.
SimScenario SimParseScenario(const std::string& json, const std::string& source);
// Reads a scenario file. Throws SimScenarioError (also when the file cannot be read).
SimScenario SimLoadScenario(const std::string& path);
// The built-in test amounts.
const SimScenario& SimBuiltInScenario();
