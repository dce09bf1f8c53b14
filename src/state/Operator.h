#pragma once
// COperator: everything the console asks of the person in front of it. The Qt window answers
// with real windows, the command line with non-interactive answers, tests with a script.
// A cancelled dialog is an empty std::optional. Nothing in the core knows who answers.

#include <optional>
#include <string>
#include <vector>

#include "state/CardProgramChoice.h"
#include "state/DialogValues.h"
#include "state/OperatorAnswers.h"

class COperator {
 public:
  virtual ~COperator() = default;

  // --- message boxes and sounds
  virtual void ShowMessage(const std::string& text) = 0;  // OK box
  virtual bool AskYesNo(const std::string& text) = 0;     // true for Yes
  // The reply at the end of a press: the same meaning as an OK box holding the reply text (the
  // window shows it readably, with its verdict); by default exactly that box.
  virtual void ShowReply(const std::string& reply) { ShowMessage(reply); }
  virtual void Beep() = 0;                                 // the default beep
  virtual void PlayTone(int frequencyHz, int durationMs) = 0;

  // --- long waits
  // Dispatches pending window events; called from inside waits (the AT reply wait, the
  // payment control's calls). Returns at once when there is nothing to do.
  virtual void PumpEvents() = 0;
  // The wait window ("Please Wait . . ."): shown while a button flow runs.
  virtual void ShowWaitWindow(const std::string& text) = 0;
  virtual void SetWaitCancelVisible(bool visible) = 0;
  virtual void CloseWaitWindow() = 0;
  // True once the wait window's Cancel was pressed ("QX_CANCEL" posted) since the last reset.
  virtual bool CancelPosted() = 0;
  virtual void ResetCancel() = 0;

  // --- the request review ("Edit Request"): the text on OK, nullopt on Cancel
  virtual std::optional<std::string> EditRequest(const std::string& request) = 0;

  // --- input dialogs
  virtual std::optional<ManualEntryValues> AskManualEntry(const ManualEntryValues& preset) = 0;
  virtual std::optional<AdditionalAmounts> AskAdditionalAmounts(bool decrement) = 0;  // nullopt: Escape
  virtual HotelInfo AskHotelInfo() = 0;
  virtual std::optional<std::string> AskBinList(const std::string& preset) = 0;
  virtual std::optional<std::string> AskCustomAmountFormat() = 0;
  virtual std::optional<SaleWithSplitValues> AskSaleWithSplit() = 0;
  virtual std::optional<CheckoutKind> AskCheckoutKind() = 0;
  virtual std::optional<PrepaidStripeDialogValues> AskPrepaidStripeOptions() = 0;
  virtual std::optional<std::string> AskAdditionalXml(const std::string& current) = 0;
  virtual std::optional<std::string> PickDeviceIdentifier(const std::vector<std::string>& identifiers) = 0;
  virtual CardProgramChoice PickCardProgram() = 0;  // empty TranCode when cancelled
  virtual MoreButton PickMoreButton() = 0;          // MoreButton::None for OK or Cancel
  // The script runner's prompt: "Do The Test", "Skip the Test" or "Stop the Script".
  virtual ScriptCaseAnswer AskScriptCase(const std::string& prompt) = 0;

  // --- output windows
  virtual void ShowReceipt(const std::string& text) = 0;          // "Receipt Info"
  virtual void ShowSignature(const std::string& bitmapPath) = 0;  // the saved bitmap
  virtual void ShowDevicesInfo(const std::string& text) = 0;      // "Get Devices Info Result"
};
