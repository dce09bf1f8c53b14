#pragma once
// A COperator for tests: answers come from queues filled by the test, everything shown is
// recorded. Being asked something without a queued answer fails the test (ADD_FAILURE) and
// answers as a cancel would, so a forgotten dialog never passes silently.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/Operator.h"

class ScriptedOperator : public COperator {
 public:
  // --- answers, consumed in order
  std::deque<bool> yesNo;
  std::deque<std::optional<std::string>> edits;  // nullopt: Cancel; a text: OK with that text
  bool acceptEditsUnchanged = false;             // when edits is empty: OK without changes
  std::deque<std::optional<ManualEntryValues>> manualEntries;
  std::deque<std::optional<AdditionalAmounts>> additionalAmounts;
  std::deque<HotelInfo> hotelInfos;
  std::deque<std::optional<std::string>> binLists;
  std::deque<std::optional<std::string>> customFormats;
  std::deque<std::optional<SaleWithSplitValues>> splits;
  std::deque<std::optional<CheckoutKind>> checkoutKinds;
  std::deque<std::optional<PrepaidStripeDialogValues>> stripeOptions;
  std::deque<std::optional<std::string>> additionalXmls;
  std::deque<std::optional<std::string>> deviceIdentifiers;
  std::deque<CardProgramChoice> cardPrograms;
  std::deque<MoreButton> moreButtons;
  std::deque<ScriptCaseAnswer> scriptCases;
  // Called from PumpEvents (for example to press Cancel during a slow call).
  std::function<void()> onPump;

  // --- what was shown, in order
  std::vector<std::string> messages;      // OK boxes
  std::vector<std::string> replies;       // replies shown at the end of a press (also in messages)
  std::vector<std::string> questions;     // Yes/No boxes
  std::vector<std::pair<int, int>> tones;
  int beeps = 0;
  std::vector<std::string> waitTexts;
  std::vector<std::string> reviewed;      // requests shown in Edit Request
  std::vector<std::string> receipts;
  std::vector<std::string> signatures;
  std::vector<std::string> devicesInfos;
  std::vector<std::string> scriptPrompts;
  std::vector<bool> waitCancelVisibility;
  int pumps = 0;
  bool waitWindowOpen = false;
  bool cancelPosted = false;

  void ShowMessage(const std::string& text) override;
  void ShowReply(const std::string& reply) override {
    replies.push_back(reply);
    ShowMessage(reply);
  }
  bool AskYesNo(const std::string& text) override;
  void Beep() override { ++beeps; }
  void PlayTone(int frequencyHz, int durationMs) override { tones.emplace_back(frequencyHz, durationMs); }
  void PumpEvents() override;
  void ShowWaitWindow(const std::string& text) override;
  void SetWaitCancelVisible(bool visible) override { waitCancelVisibility.push_back(visible); }
  void CloseWaitWindow() override { waitWindowOpen = false; }
  bool CancelPosted() override { return cancelPosted; }
  void ResetCancel() override { cancelPosted = false; }
  std::optional<std::string> EditRequest(const std::string& request) override;
  std::optional<ManualEntryValues> AskManualEntry(const ManualEntryValues& preset) override;
  std::optional<AdditionalAmounts> AskAdditionalAmounts(bool decrement) override;
  HotelInfo AskHotelInfo() override;
  std::optional<std::string> AskBinList(const std::string& preset) override;
  std::optional<std::string> AskCustomAmountFormat() override;
  std::optional<SaleWithSplitValues> AskSaleWithSplit() override;
  std::optional<CheckoutKind> AskCheckoutKind() override;
  std::optional<PrepaidStripeDialogValues> AskPrepaidStripeOptions() override;
  std::optional<std::string> AskAdditionalXml(const std::string& current) override;
  std::optional<std::string> PickDeviceIdentifier(const std::vector<std::string>& identifiers) override;
  CardProgramChoice PickCardProgram() override;
  MoreButton PickMoreButton() override;
  ScriptCaseAnswer AskScriptCase(const std::string& prompt) override;
  void ShowReceipt(const std::string& text) override { receipts.push_back(text); }
  void ShowSignature(const std::string& bitmapPath) override { signatures.push_back(bitmapPath); }
  void ShowDevicesInfo(const std::string& text) override { devicesInfos.push_back(text); }

  // Presets answers, the other dialogs' last-asked arguments.
  std::vector<ManualEntryValues> manualEntryPresets;
  std::vector<bool> additionalAmountsDecrement;
  std::vector<std::string> binListPresets;
  std::vector<std::string> additionalXmlPresets;
};
