/*
 * Parses a scenario document into SimScenario: an optional name, an unmatchedVoids mode, and an
 * ordered list of rules, each with match conditions and some mix of latency, reply and fault.
 * CReader walks the parsed JSON and remembers the source name. The first problem throws
 * SimScenarioError, worded as "source: $.rules[2].match.amount: what". Unknown keys are refused at
 * every level, so a misspelt key fails loudly instead of being ignored. Meets tests one rule
 * against a request's match input. SimLoadScenario reads a file and SimBuiltInScenario parses the
 * embedded test amounts once.
 */
#include "sim/SimScenario.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "sim/SimModel.h"
#include "sim/TestAmountsScenario.h"

namespace {

using Json = nlohmann::json;

constexpr SimFace kFaces[] = {SimFace::Plugin, SimFace::Http, SimFace::Https, SimFace::Pad};
const std::set<std::string> kCmdStatuses = {"Approved", "Declined", "Error", "Success"};

// Walks a parsed document, keeping the JSON path of the value at hand for messages.
class CReader {
 public:
  CReader(std::string source) : m_source(std::move(source)) {}

  [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
    throw SimScenarioError(m_source + ": " + path + ": " + what);
  }

  // Because keys is a std::set, the known names are listed sorted, e.g. "amount, cardType, device,
  // nth, partialAuth, tranCode, transport".
  void ExpectObject(const Json& value, const std::string& path, const std::set<std::string>& keys) const {
    if (!value.is_object()) Fail(path, "expected an object");
    for (const auto& [key, member] : value.items()) {
      if (keys.count(key) == 0) {
        std::string known;
        for (const std::string& k : keys) known += (known.empty() ? "" : ", ") + k;
        Fail(path, "unknown key \"" + key + "\" (known: " + known + ")");
      }
    }
  }

  // A text of the console's 8-bit set: UTF-8 in the file, Latin-1 in the engine.
  std::string Text(const Json& value, const std::string& path) const {
    // ASCII bytes pass through. Two-byte sequences led by 0xC2 or 0xC3 cover U+0080–U+00FF and
    // fold into one byte, e.g. C3 A9 gives (3<<6)|0x29 = 0xE9. Any other lead byte, or a lead byte
    // at the very end, fails.
    if (!value.is_string()) Fail(path, "expected a string");
    const std::string utf8 = value.get<std::string>();
    std::string latin1;
    for (size_t i = 0; i < utf8.size(); ++i) {
      const auto byte = static_cast<unsigned char>(utf8[i]);
      if (byte < 0x80) {
        latin1.push_back(static_cast<char>(byte));
      } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size()) {
        latin1.push_back(static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
      } else {
        Fail(path, "a character above U+00FF cannot travel in the engine's 8-bit texts");
      }
    }
    return latin1;
  }

  // Accepts either a single string or a non-empty array of strings. An entry's error path carries
  // its index, e.g. "$.rules[0].match.tranCode[1]".
  std::vector<std::string> Texts(const Json& value, const std::string& path) const {
    std::vector<std::string> texts;
    if (value.is_array()) {
      if (value.empty()) Fail(path, "expected at least one entry");
      for (size_t i = 0; i < value.size(); ++i) texts.push_back(Text(value[i], Index(path, i)));
    } else {
      texts.push_back(Text(value, path));
    }
    return texts;
  }

  long long Amount(const Json& value, const std::string& path) const {
    // A JSON number is rounded to whole cents, e.g. 12.345 gives llround(1234.5) = 1235. A string
    // goes through SimParseCents, which allows at most two decimals; a negative result such as
    // "-1.00" is refused.
    if (value.is_number()) {
      const double number = value.get<double>();
      if (number < 0 || number > 1e11) Fail(path, "not an amount");
      return std::llround(number * 100);
    }
    if (!value.is_string()) Fail(path, "expected an amount (\"12.34\")");
    const auto cents = SimParseCents(value.get<std::string>());
    if (!cents || *cents < 0) Fail(path, "not an amount: \"" + value.get<std::string>() + "\"");
    return *cents;
  }

  long long Integer(const Json& value, const std::string& path, long long min, long long max) const {
    // A number written with a fraction, even 5.0, is not a JSON integer and is refused.
    if (!value.is_number_integer()) Fail(path, "expected a whole number");
    const long long number = value.get<long long>();
    if (number < min || number > max)
      Fail(path, "out of range " + std::to_string(min) + "-" + std::to_string(max));
    return number;
  }

  bool Boolean(const Json& value, const std::string& path) const {
    if (!value.is_boolean()) Fail(path, "expected true or false");
    return value.get<bool>();
  }

  static std::string Index(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

 private:
  std::string m_source;
};

// Each key present sets its condition on the rule. An absent key leaves the list empty or the
// optional unset, and Meets treats that as matching anything.
void ReadMatch(const CReader& reader, const Json& match, const std::string& path, SimRule& rule) {
  reader.ExpectObject(match, path,
                      {"tranCode", "amount", "cardType", "partialAuth", "device", "transport", "nth"});
  if (match.contains("tranCode")) rule.tranCodes = reader.Texts(match["tranCode"], path + ".tranCode");
  if (match.contains("amount")) {
    const Json& amount = match["amount"];
    const std::string at = path + ".amount";
    if (amount.is_object()) {
      reader.ExpectObject(amount, at, {"min", "max", "cents"});
      // An empty {} would add no condition at all, so it is refused.
      if (amount.empty()) reader.Fail(at, "give min, max or cents");
      if (amount.contains("min")) rule.amountMin = reader.Amount(amount["min"], at + ".min");
      if (amount.contains("max")) rule.amountMax = reader.Amount(amount["max"], at + ".max");
      // Matches on the cents part alone, e.g. 99 matches both 3.99 and 10.99.
      if (amount.contains("cents")) rule.amountCents = static_cast<int>(reader.Integer(amount["cents"], at + ".cents", 0, 99));
      if (rule.amountMin && rule.amountMax && *rule.amountMin > *rule.amountMax)
        reader.Fail(at, "min is above max");
    } else {
      rule.amountExact = reader.Amount(amount, at);
    }
  }
  if (match.contains("cardType")) {
    const std::string type = reader.Text(match["cardType"], path + ".cardType");
    if (type != "credit" && type != "debit") reader.Fail(path + ".cardType", "expected \"credit\" or \"debit\"");
    rule.debit = type == "debit";
  }
  if (match.contains("partialAuth")) rule.partialAuth = reader.Boolean(match["partialAuth"], path + ".partialAuth");
  if (match.contains("device")) rule.devices = reader.Texts(match["device"], path + ".device");
  if (match.contains("transport")) {
    const std::string at = path + ".transport";
    const std::vector<std::string> names = reader.Texts(match["transport"], at);
    for (size_t i = 0; i < names.size(); ++i) {
      // Names are compared with SimFaceName. The error path carries an index only when more than
      // one name was given.
      const auto* face = std::find_if(std::begin(kFaces), std::end(kFaces),
                                      [&](SimFace f) { return names[i] == SimFaceName(f); });
      if (face == std::end(kFaces))
        reader.Fail(names.size() > 1 ? CReader::Index(at, i) : at,
                    "unknown transport \"" + names[i] + "\" (known: plugin, http, https, pad)");
      rule.faces.push_back(*face);
    }
  }
  if (match.contains("nth")) rule.nth = static_cast<uint64_t>(reader.Integer(match["nth"], path + ".nth", 1, 1LL << 62));
}

// Each key present fills an optional of the reply; keys left out stay unset.
SimRuleReply ReadReply(const CReader& reader, const Json& reply, const std::string& path) {
  reader.ExpectObject(reply, path,
                      {"cmdStatus", "textResponse", "returnCode", "origin", "authorizePercent", "elements", "receipt"});
  SimRuleReply out;
  if (reply.contains("cmdStatus")) {
    out.cmdStatus = reader.Text(reply["cmdStatus"], path + ".cmdStatus");
    if (kCmdStatuses.count(*out.cmdStatus) == 0)
      reader.Fail(path + ".cmdStatus", "expected Approved, Declined, Error or Success");
  }
  if (reply.contains("textResponse")) out.textResponse = reader.Text(reply["textResponse"], path + ".textResponse");
  if (reply.contains("returnCode")) {
    out.returnCode = reader.Text(reply["returnCode"], path + ".returnCode");
    if (out.returnCode->size() != 6 ||
        !std::all_of(out.returnCode->begin(), out.returnCode->end(), [](char c) { return c >= '0' && c <= '9'; }))
      reader.Fail(path + ".returnCode", "expected six digits");
  }
  if (reply.contains("origin")) out.origin = reader.Text(reply["origin"], path + ".origin");
  if (reply.contains("authorizePercent")) {
    // cmdStatus has already been read at this point whatever the key order in the file, so this
    // check sees it. A missing cmdStatus counts as Approved.
    if (out.cmdStatus.value_or("Approved") != "Approved")
      reader.Fail(path + ".authorizePercent", "only an approval authorises a share");
    out.authorizePercent = static_cast<int>(reader.Integer(reply["authorizePercent"], path + ".authorizePercent", 0, 100));
  }
  // nlohmann::json keeps object members sorted by name, so the elements come out in name order,
  // not file order.
  if (reply.contains("elements")) {
    const Json& elements = reply["elements"];
    if (!elements.is_object()) reader.Fail(path + ".elements", "expected an object of element names and texts");
    for (const auto& [name, value] : elements.items()) {
      const std::string at = path + ".elements." + name;
      // The first character must be a letter or underscore; the rest may be letters, digits, '_',
      // '-' or '.'.
      const bool nameOk = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_') &&
                          std::all_of(name.begin(), name.end(), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
                          });
      if (!nameOk) reader.Fail(at, "not an XML element name");
      out.elements.emplace_back(name, reader.Text(value, at));
    }
  }
  if (reply.contains("receipt")) {
    const Json& receipt = reply["receipt"];
    // Unlike Texts, an empty array is accepted here and gives a receipt with no lines.
    if (!receipt.is_array()) reader.Fail(path + ".receipt", "expected an array of lines");
    std::vector<std::string> lines;
    for (size_t i = 0; i < receipt.size(); ++i) lines.push_back(reader.Text(receipt[i], CReader::Index(path + ".receipt", i)));
    out.receipt = std::move(lines);
  }
  return out;
}

}  // namespace

const char* SimFaceName(SimFace face) {
  switch (face) {
    case SimFace::Plugin:
      return "plugin";
    case SimFace::Http:
      return "http";
    case SimFace::Https:
      return "https";
    case SimFace::Pad:
      return "pad";
  }
  // Reached only for a value outside the four named faces.
  return "plugin";
}

// An empty list or an unset optional places no condition on the request. A request without an
// amount fails any rule that has an amount condition. For example, amountCents 5 accepts 1205,
// because 1205 % 100 = 5.
bool SimScenario::Meets(const SimRule& rule, const SimMatchInput& input) {
  auto listed = [](const auto& list, const auto& value) {
    return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
  };
  if (!listed(rule.tranCodes, input.tranCode) || !listed(rule.devices, input.device) ||
      !listed(rule.faces, input.face)) {
    return false;
  }
  if (rule.debit && *rule.debit != input.debit) return false;
  if (rule.partialAuth && *rule.partialAuth != input.partialAuth) return false;
  if (rule.HasAmountCondition()) {
    if (!input.amountCents) return false;
    const long long cents = *input.amountCents;
    if (rule.amountExact && cents != *rule.amountExact) return false;
    if (rule.amountMin && cents < *rule.amountMin) return false;
    if (rule.amountMax && cents > *rule.amountMax) return false;
    if (rule.amountCents && cents % 100 != *rule.amountCents) return false;
  }
  return true;
}

SimScenario SimParseScenario(const std::string& json, const std::string& source) {
  const CReader reader(source);
  Json document;
  try {
    document = Json::parse(json);
  } catch (const Json::parse_error& error) {
    // nlohmann's text says where: "parse error at line 3, column 5: ..."
    std::string what = error.what();
    // Keeps nlohmann's text from "parse error" onward, which gives the line and column, and
    // prefixes it with the source.
    const size_t at = what.find("parse error");
    throw SimScenarioError(source + ": not valid JSON: " + (at == std::string::npos ? what : what.substr(at)));
  }
  reader.ExpectObject(document, "$", {"name", "rules", "unmatchedVoids"});
  SimScenario scenario;
  if (document.contains("name")) scenario.name = reader.Text(document["name"], "$.name");
  if (document.contains("unmatchedVoids")) {
    const std::string mode = reader.Text(document["unmatchedVoids"], "$.unmatchedVoids");
    if (mode != "approve" && mode != "decline") reader.Fail("$.unmatchedVoids", "expected \"approve\" or \"decline\"");
    scenario.declineUnmatchedVoids = mode == "decline";
  }
  // An empty rules array is valid; a missing one is not.
  if (!document.contains("rules")) reader.Fail("$", "missing \"rules\" (an array, which may be empty)");
  const Json& rules = document["rules"];
  if (!rules.is_array()) reader.Fail("$.rules", "expected an array");
  for (size_t i = 0; i < rules.size(); ++i) {
    const std::string path = CReader::Index("$.rules", i);
    const Json& entry = rules[i];
    reader.ExpectObject(entry, path, {"name", "match", "latencyMs", "reply", "fault"});
    SimRule rule;
    // An unnamed rule is called after its position, e.g. "rules[3]".
    rule.name = entry.contains("name") ? reader.Text(entry["name"], path + ".name") : CReader::Index("rules", i);
    if (entry.contains("match")) ReadMatch(reader, entry["match"], path + ".match", rule);
    if (entry.contains("latencyMs"))
      rule.latencyMs = static_cast<int>(reader.Integer(entry["latencyMs"], path + ".latencyMs", 0, 600000));
    if (entry.contains("reply")) rule.reply = ReadReply(reader, entry["reply"], path + ".reply");
    if (entry.contains("fault")) {
      const std::string name = reader.Text(entry["fault"], path + ".fault");
      const auto fault = ParseSimFault(name);
      if (!fault) reader.Fail(path + ".fault", "unknown fault \"" + name + "\" (see simulate --help)");
      rule.fault = *fault;
    }
    // A rule without "match" is allowed and matches every request. latencyMs 0 still counts here,
    // since the optional is set.
    if (!rule.latencyMs && !rule.reply && rule.fault == SimFault::None)
      reader.Fail(path, "a rule needs \"reply\", \"latencyMs\" or \"fault\"");
    scenario.rules.push_back(std::move(rule));
  }
  return scenario;
}

SimScenario SimLoadScenario(const std::string& path) {
  // Reads the whole file in binary mode. bad() after the copy catches a read error partway
  // through.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw SimScenarioError(path + ": cannot be read");
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) throw SimScenarioError(path + ": cannot be read");
  return SimParseScenario(text.str(), path);
}

const SimScenario& SimBuiltInScenario() {
  // The static is parsed on the first call, and C++ makes that initialisation thread-safe. A parse
  // error would throw from that first call, naming samples/test-amounts.json.
  static const SimScenario scenario = SimParseScenario(kTestAmountsScenario, "samples/test-amounts.json");
  return scenario;
}
