/*
 * Runs a comma-separated test script from the console's working directory, one case line at a
 * time. Each line is split into ten fields, and lines that are not cases are skipped. The fields
 * then fill the console's amount, reference, auth code, option boxes and test-case text. The
 * operator is then asked to run, skip or stop. A run presses the button that field 7's TranType
 * maps to in a fixed table. All values go through the console's shared ConsoleState, so they stay
 * in the console after the case.
 */
#include "console/ScriptRunner.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "console/Console.h"
#include "state/ControlIds.h"

namespace {

constexpr const char* kCouldNotOpen = "Could not open ";
constexpr const char* kPromptStart = "Run Test case: ";
constexpr const char* kPromptAmount = "\r\nfor: ";

struct TranTypeButton {
  const char* tranType;
  int button;
};
// The button names are not parallel to the TranTypes in every row: "PostAuth" presses the
// voice-auth button.
const TranTypeButton kTranTypes[] = {
    {"Sale", ctl::kBtnEmvSale},          {"Return", ctl::kBtnEmvReturn},
    {"VoidSale", ctl::kBtnEmvVoidSale},  {"VoidReturn", ctl::kBtnEmvVoidReturn},
    {"PostAuth", ctl::kBtnEmvVoiceAuth}, {"ZeroAuth", ctl::kBtnEmvZeroAuth},
};

// Field 8's bits and the boxes they tick, in the order they are applied.
struct FlagBox {
  int bit;
  int box;
};
// Every box is set on every case, so a box whose bit is clear is unticked rather than kept from
// the previous case. Example: field 8 "65" is 64 + 1, which ticks prompt tip and prompt cash back
// only.
const FlagBox kFlagBoxes[] = {
    {1, ctl::kPromptTip},    {2, ctl::kPromptManualEntry}, {4, ctl::kAllowPartialAuth}, {8, ctl::kOverride},
    {16, ctl::kCollectName}, {32, ctl::kUseTokens},        {64, ctl::kPromptCashBack},
};

const TranTypeButton* FindTranType(const std::string& tranType) {
  for (const TranTypeButton& t : kTranTypes)
    if (tranType == t.tranType) return &t;
  return nullptr;
}

}  // namespace

int ScriptOptionFlags(const std::string& field) {
  // Only the low seven bits matter: the remainder is carried digit by digit, so a number of
  // any length neither overflows nor is cut.
  int flags = 0;
  for (char c : field) {
    // Parsing stops at the first non-digit, so "12abc" gives 12, and a leading sign or blank gives
    // 0.
    if (c < '0' || c > '9') break;
    // Trace for "200": 2, then 20, then 200 % 128 = 72, which is 64 + 8, ticking cash back and
    // override.
    flags = (flags * 10 + (c - '0')) % 128;
  }
  return flags;
}

bool IsScriptTranType(const std::string& tranType) { return FindTranType(tranType) != nullptr; }

std::vector<std::string> SplitScriptLine(std::string line) {
  // Only one trailing CR is removed; the file is read in binary mode, so getline leaves it in
  // place.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  // Only the first ten fields mean anything; the rest of a line is never split, so a line of
  // millions of commas costs no more than its bytes.
  while (fields.size() < kScriptFieldCount) {
    std::string::size_type comma = line.find(',', start);
    // Example: "a,b" yields "a" and "b", and the padding below adds eight empty fields.
    fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The padding lets callers index fields 0 to 9 without a size check.
  if (fields.size() < kScriptFieldCount) fields.resize(kScriptFieldCount);
  return fields;
}

std::optional<std::vector<std::string>> ScriptCaseFields(std::string line) {
  std::vector<std::string> fields = SplitScriptLine(std::move(line));
  // "Amount" anywhere in field 2 rejects the line, and field 1 must be exactly "Run".
  if (fields[1].empty() || fields[1].find("Amount") != std::string::npos || fields[0] != "Run")
    return std::nullopt;
  return fields;
}

void RunScript(CConsole& console, const std::string& fileName) {
  std::ifstream file(console.WorkDir() / fileName, std::ios::binary);
  if (!file) {
    console.Operator().ShowMessage(kCouldNotOpen + fileName);
    return;
  }
  ConsoleState& state = console.State();
  std::string line;
  while (std::getline(file, line)) {
    std::optional<std::vector<std::string>> fields = ScriptCaseFields(line);
    if (!fields) continue;
    // This is a 1-based accessor, so the numbers match the script's field numbers.
    auto field = [&f = *fields](std::size_t n) -> const std::string& { return f[n - 1]; };

    std::string amount = field(2);
    // "12" becomes "12.00"; "12.5" is left as it is.
    if (amount.find('.') == std::string::npos) amount += ".00";
    state.SetText(ctl::kAmount, amount);
    state.SetText(ctl::kTipAmount, field(3));
    state.SetText(ctl::kCashBack, field(4));
    // "Skip" keeps whatever reference number, or below auth code, the console already holds.
    if (field(5) != "Skip") state.SetText(ctl::kReferenceNo, field(5));
    if (field(6) != "Skip") state.SetText(ctl::kAuthCode, field(6));

    const int flags = ScriptOptionFlags(field(8));
    for (const FlagBox& fb : kFlagBoxes) {
      state.SetChecked(fb.box, (flags & fb.bit) != 0);
      // This runs the console's click handling for the tip box right after it is set, before the
      // remaining boxes are applied.
      if (fb.box == ctl::kPromptTip) console.OnControlClicked(ctl::kPromptTip);
    }
    state.SetText(ctl::kTestCaseInfo, field(10));

    std::string prompt = kPromptStart + field(10) + kPromptAmount + amount;
    ScriptCaseAnswer answer = ScriptCaseAnswer::None;
    // Any other answer, such as None, asks again.
    while (answer != ScriptCaseAnswer::DoTest && answer != ScriptCaseAnswer::SkipTest &&
           answer != ScriptCaseAnswer::Stop)
      answer = console.Operator().AskScriptCase(prompt);
    // Stop ends the whole script, and Skip moves to the next line; in both cases the fields
    // written above stay in the console.
    if (answer == ScriptCaseAnswer::Stop) return;
    if (answer == ScriptCaseAnswer::SkipTest) continue;

    const std::string& tranType = field(7);
    // An unknown TranType is only reported, and the script goes on with the next line.
    if (const TranTypeButton* match = FindTranType(tranType))
      console.PressButton(match->button);
    else
      console.Operator().ShowMessage(" TranType [" + tranType + "] is invalid. skipping...");
  }
}
