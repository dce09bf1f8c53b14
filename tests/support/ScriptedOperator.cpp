#include "support/ScriptedOperator.h"

#include <gtest/gtest.h>

namespace {

template <class T>
bool Take(std::deque<T>& queue, T& out, const char* what) {
  if (queue.empty()) {
    ADD_FAILURE() << "the operator was asked for " << what << " without a scripted answer";
    return false;
  }
  out = std::move(queue.front());
  queue.pop_front();
  return true;
}

}  // namespace

void ScriptedOperator::ShowMessage(const std::string& text) { messages.push_back(text); }

bool ScriptedOperator::AskYesNo(const std::string& text) {
  questions.push_back(text);
  bool answer = false;
  Take(yesNo, answer, ("a Yes/No answer to \"" + text + "\"").c_str());
  return answer;
}

void ScriptedOperator::PumpEvents() {
  ++pumps;
  if (onPump) onPump();
}

void ScriptedOperator::ShowWaitWindow(const std::string& text) {
  waitTexts.push_back(text);
  waitWindowOpen = true;
}

std::optional<std::string> ScriptedOperator::EditRequest(const std::string& request) {
  reviewed.push_back(request);
  if (edits.empty() && acceptEditsUnchanged) return request;
  std::optional<std::string> answer;
  Take(edits, answer, "a review of the request");
  return answer;
}

std::optional<ManualEntryValues> ScriptedOperator::AskManualEntry(const ManualEntryValues& preset) {
  manualEntryPresets.push_back(preset);
  std::optional<ManualEntryValues> answer;
  Take(manualEntries, answer, "manual entry values");
  return answer;
}

std::optional<AdditionalAmounts> ScriptedOperator::AskAdditionalAmounts(bool decrement) {
  additionalAmountsDecrement.push_back(decrement);
  std::optional<AdditionalAmounts> answer;
  Take(additionalAmounts, answer, "additional amounts");
  return answer;
}

HotelInfo ScriptedOperator::AskHotelInfo() {
  HotelInfo answer;
  Take(hotelInfos, answer, "hotel info");
  return answer;
}

std::optional<std::string> ScriptedOperator::AskBinList(const std::string& preset) {
  binListPresets.push_back(preset);
  std::optional<std::string> answer;
  Take(binLists, answer, "a bin list");
  return answer;
}

std::optional<std::string> ScriptedOperator::AskCustomAmountFormat() {
  std::optional<std::string> answer;
  Take(customFormats, answer, "a custom amount format");
  return answer;
}

std::optional<SaleWithSplitValues> ScriptedOperator::AskSaleWithSplit() {
  std::optional<SaleWithSplitValues> answer;
  Take(splits, answer, "sale with split values");
  return answer;
}

std::optional<int> ScriptedOperator::AskCheckoutKind() {
  std::optional<int> answer;
  Take(checkoutKinds, answer, "a checkout kind");
  return answer;
}

std::optional<PrepaidStripeDialogValues> ScriptedOperator::AskPrepaidStripeOptions() {
  std::optional<PrepaidStripeDialogValues> answer;
  Take(stripeOptions, answer, "prepaid stripe options");
  return answer;
}

std::optional<std::string> ScriptedOperator::AskAdditionalXml(const std::string& current) {
  additionalXmlPresets.push_back(current);
  std::optional<std::string> answer;
  Take(additionalXmls, answer, "additional XML");
  return answer;
}

std::optional<std::string> ScriptedOperator::PickDeviceIdentifier(const std::vector<std::string>&) {
  std::optional<std::string> answer;
  Take(deviceIdentifiers, answer, "a device identifier");
  return answer;
}

CardProgramChoice ScriptedOperator::PickCardProgram() {
  CardProgramChoice answer;
  Take(cardPrograms, answer, "a card program");
  return answer;
}

int ScriptedOperator::PickMoreButton() {
  int answer = 0;
  Take(moreButtons, answer, "a More BUTTONS! choice");
  return answer;
}

int ScriptedOperator::AskScriptCase(const std::string& prompt) {
  scriptPrompts.push_back(prompt);
  int answer = 3;
  Take(scriptCases, answer, "a script case answer");
  return answer;
}
