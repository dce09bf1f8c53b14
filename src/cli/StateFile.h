#pragma once
// The state file of ostravelpin-cli: a JSON object that sets what the console window would
// show (fields, ticks, enabled flags, transport, selected device, the values held outside
// controls), the arguments of the request and the answers the operator gives in dialogs.
// Every key is optional. Loading checks the whole file first: an unknown key, an unknown
// control id, a wrong type, an amount not in its shown form ("12.34"), an id both enabled and
// disabled or a code point above U+00FF is a UsageError naming the key. Applying runs no
// handler and no control rule.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/ConsoleState.h"
#include "state/DialogValues.h"
#include "state/OperatorAnswers.h"
#include "state/TranRequestArgs.h"

// The operator's answers. An absent answer cancels the dialog (Escape for the additional
// amounts, all texts empty for the hotel data, the preset for the bin list).
struct DialogAnswers {
  std::optional<ManualEntryValues> manualEntry;
  std::optional<AdditionalAmounts> additionalAmounts;
  HotelInfo hotel;
  std::optional<std::optional<std::string>> binList;  // outer empty: keep the preset
  std::optional<std::string> customAmountFormat;
  std::optional<SaleWithSplitValues> saleWithSplit;
  std::optional<CheckoutKind> checkoutKind;
  std::optional<PrepaidStripeDialogValues> prepaidStripe;
  int picker = 0;       // the card-program picker's button id; 0 cancels
  MoreButton moreButtons = MoreButton::None;  // None cancels
};

class CStateFile {
 public:
  // Parses and checks the document; name is used in messages (the file name).
  static CStateFile Parse(const std::string& text, const std::string& name);
  CStateFile() = default;

  // Writes what the file names over the console's current state.
  void ApplyTo(ConsoleState& state) const;

  const DialogAnswers& Answers() const { return m_answers; }
  const TranRequestArgs& RequestArgs() const { return m_args; }

  // The console's whole state as a state file, carrying this file's args and dialogs along so
  // the next press answers the same way.
  std::string Capture(const ConsoleSnapshot& state) const;

 private:
  nlohmann::ordered_json m_doc = nlohmann::ordered_json::object();
  // The file's settings as edits of a console state, checked and built once by Parse.
  std::vector<std::function<void(ConsoleState&)>> m_edits;
  DialogAnswers m_answers;
  TranRequestArgs m_args;
};
