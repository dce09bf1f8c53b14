/*
 * Implements ScriptedOperator's dialog methods. Each one records what it was shown or given (text,
 * preset, flag) in the matching vector, then takes the next answer from the matching queue through
 * Take. An empty queue adds a non-fatal test failure and returns a fallback answer, so the code
 * under test carries on as if the operator cancelled. PumpEvents counts calls and runs the test's
 * onPump hook.
 */
#include "support/ScriptedOperator.h"

#include <gtest/gtest.h>

namespace {

// The next scripted answer; without one the test fails and the operator answers as a cancel
// (or with fallback) would.
template <class T>
T Take(std::deque<T>& queue, const std::string& what, T fallback = T{}) {
  // ADD_FAILURE is not fatal, so the test keeps running and later expectations still report. For
  // std::optional queues the T{} fallback is nullopt, which reads as Cancel.
  if (queue.empty()) {
    ADD_FAILURE() << "the operator was asked for " << what << " without a scripted answer";
    return fallback;
  }
  // Moved out before pop_front, which destroys the front element.
  T out = std::move(queue.front());
  queue.pop_front();
  return out;
}

}  // namespace

void ScriptedOperator::ShowMessage(const std::string& text) { messages.push_back(text); }

bool ScriptedOperator::AskYesNo(const std::string& text) {
  questions.push_back(text);
  return Take(yesNo, "a Yes/No answer to \"" + text + "\"");
}

void ScriptedOperator::PumpEvents() {
  ++pumps;
  // The hook can change the operator's state while the caller waits, for example by setting
  // cancelPosted.
  if (onPump) onPump();
}

void ScriptedOperator::ShowWaitWindow(const std::string& text) {
  waitTexts.push_back(text);
  waitWindowOpen = true;
}

std::optional<std::string> ScriptedOperator::EditRequest(const std::string& request) {
  reviewed.push_back(request);
  // With acceptEditsUnchanged, an empty queue means OK with the request as shown. Queued edits are
  // still used first.
  if (edits.empty() && acceptEditsUnchanged) return request;
  return Take(edits, "a review of the request");
}

std::optional<ManualEntryValues> ScriptedOperator::AskManualEntry(const ManualEntryValues& preset) {
  manualEntryPresets.push_back(preset);
  return Take(manualEntries, "manual entry values");
}

std::optional<AdditionalAmounts> ScriptedOperator::AskAdditionalAmounts(bool decrement) {
  additionalAmountsDecrement.push_back(decrement);
  return Take(additionalAmounts, "additional amounts");
}

HotelInfo ScriptedOperator::AskHotelInfo() {
  return Take(hotelInfos, "hotel info");
}

std::optional<std::string> ScriptedOperator::AskBinList(const std::string& preset) {
  binListPresets.push_back(preset);
  return Take(binLists, "a bin list");
}

std::optional<std::string> ScriptedOperator::AskCustomAmountFormat() {
  return Take(customFormats, "a custom amount format");
}

std::optional<SaleWithSplitValues> ScriptedOperator::AskSaleWithSplit() {
  return Take(splits, "sale with split values");
}

std::optional<CheckoutKind> ScriptedOperator::AskCheckoutKind() {
  return Take(checkoutKinds, "a checkout kind");
}

std::optional<PrepaidStripeDialogValues> ScriptedOperator::AskPrepaidStripeOptions() {
  return Take(stripeOptions, "prepaid stripe options");
}

std::optional<std::string> ScriptedOperator::AskAdditionalXml(const std::string& current) {
  additionalXmlPresets.push_back(current);
  return Take(additionalXmls, "additional XML");
}

std::optional<std::string> ScriptedOperator::PickDeviceIdentifier(const std::vector<std::string>&) {
  return Take(deviceIdentifiers, "a device identifier");
}

CardProgramChoice ScriptedOperator::PickCardProgram() {
  return Take(cardPrograms, "a card program");
}

MoreButton ScriptedOperator::PickMoreButton() { return Take(moreButtons, "a More BUTTONS! choice"); }

ScriptCaseAnswer ScriptedOperator::AskScriptCase(const std::string& prompt) {
  scriptPrompts.push_back(prompt);
  // Falls back to Stop rather than a default-constructed ScriptCaseAnswer.
  return Take(scriptCases, "a script case answer", ScriptCaseAnswer::Stop);
}
