#pragma once
// CQtOperator: the console's questions answered by real windows. Message boxes carry the
// console's exact texts and let the operator select and copy them; every dialog is modal over
// the console window; the wait window is modeless and only its Cancel stays usable while the
// console's own controls are disabled. PumpEvents keeps the windows painting during waits.

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "state/Operator.h"
#include "ui/ScreenFit.h"
#include "ui/TonePlayer.h"

class CWaitDlg;

class CQtOperator : public COperator {
 public:
  CQtOperator();
  ~CQtOperator() override;

  // The window dialogs open over, and how to block its controls while the wait window shows.
  void SetConsoleWindow(QWidget* window, std::function<void(bool)> setControlsEnabled);
  CWaitDlg* WaitWindow() const { return m_wait.get(); }

  void ShowMessage(const std::string& text) override;
  void ShowReply(const std::string& reply) override;  // CReplyDlg
  bool AskYesNo(const std::string& text) override;
  void Beep() override;
  void PlayTone(int frequencyHz, int durationMs) override;
  void PumpEvents() override;
  void ShowWaitWindow(const std::string& text) override;
  void SetWaitCancelVisible(bool visible) override;
  void CloseWaitWindow() override;
  bool CancelPosted() override { return m_cancelPosted; }
  void ResetCancel() override { m_cancelPosted = false; }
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
  void ShowReceipt(const std::string& text) override;
  void ShowSignature(const std::string& bitmapPath) override;
  void ShowDevicesInfo(const std::string& text) override;

 private:
  QWidget* Parent() const { return m_window.data(); }

  QPointer<QWidget> m_window;
  std::function<void(bool)> m_setControlsEnabled;
  std::unique_ptr<CWaitDlg> m_wait;
  bool m_controlsBlocked = false;
  bool m_cancelPosted = false;
  CTonePlayer m_tones;
  CScreenFit m_screenFit;  // every window it opens stays on its screen
};
