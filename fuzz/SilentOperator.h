/*
 * Implements each COperator callback as a no-op or a refusal, so the console can run with nobody
 * at the screen. Messages, tones, wait windows and receipts are dropped, and yes/no questions
 * answer no. Every dialog that returns an optional gives nullopt, the pickers return empty or None
 * choices, and a script case question stops. No state is kept, so calls may come in any order and
 * any number.
 */
#pragma once
// An operator who reads nothing and cancels every dialog, for fuzz targets and benchmarks that
// drive the console (a benchmark derives from it for the answers it needs).
#include "state/Operator.h"

class CSilentOperator : public COperator {
 public:
  void ShowMessage(const std::string&) override {}
  // A no answers every confirmation, so paths that ask before acting take their refusing branch.
  bool AskYesNo(const std::string&) override { return false; }
  void Beep() override {}
  void PlayTone(int, int) override {}
  void PumpEvents() override {}
  void ShowWaitWindow(const std::string&) override {}
  void SetWaitCancelVisible(bool) override {}
  void CloseWaitWindow() override {}
  // Cancel is never reported as posted.
  bool CancelPosted() override { return false; }
  void ResetCancel() override {}
  std::optional<std::string> EditRequest(const std::string&) override { return std::nullopt; }
  std::optional<ManualEntryValues> AskManualEntry(const ManualEntryValues&) override { return std::nullopt; }
  std::optional<AdditionalAmounts> AskAdditionalAmounts(bool) override { return std::nullopt; }
  HotelInfo AskHotelInfo() override { return {}; }
  std::optional<std::string> AskBinList(const std::string&) override { return std::nullopt; }
  std::optional<std::string> AskCustomAmountFormat() override { return std::nullopt; }
  std::optional<SaleWithSplitValues> AskSaleWithSplit() override { return std::nullopt; }
  std::optional<CheckoutKind> AskCheckoutKind() override { return std::nullopt; }
  std::optional<PrepaidStripeDialogValues> AskPrepaidStripeOptions() override { return std::nullopt; }
  std::optional<std::string> AskAdditionalXml(const std::string&) override { return std::nullopt; }
  std::optional<std::string> PickDeviceIdentifier(const std::vector<std::string>&) override { return std::nullopt; }
  // These return values cannot be declined, so their default-built value is handed back.
  CardProgramChoice PickCardProgram() override { return {}; }
  MoreButton PickMoreButton() override { return MoreButton::None; }
  // A script question answers Stop, so script runs driven by this operator end at their first
  // question.
  ScriptCaseAnswer AskScriptCase(const std::string&) override { return ScriptCaseAnswer::Stop; }
  void ShowReceipt(const std::string&) override {}
  void ShowSignature(const std::string&) override {}
  void ShowDevicesInfo(const std::string&) override {}
};
