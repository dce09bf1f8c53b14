#pragma once
// CCliOperator: the person in front of the console, answered without asking anyone. Reviews
// are confirmed unchanged, Yes/No questions get one fixed answer, dialogs and pickers are
// answered from the state file's dialogs, the script prompt from a callback. Everything shown
// is recorded in order and, when an echo stream is set, printed as the operator would see it.

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/StateFile.h"
#include "state/Operator.h"

class CCliOperator : public COperator {
 public:
  CCliOperator(DialogAnswers answers, bool answerYes)
      : m_answers(std::move(answers)), m_answerYes(answerYes) {}

  void SetEcho(std::ostream* out) { m_echo = out; }
  // The answer to the script runner's case prompt (default: "Do The Test").
  std::function<ScriptCaseAnswer(const std::string&)> onScriptCase;
  // Asked whenever the payment control checks for the wait window's Cancel (default: never).
  std::function<bool()> cancelWanted;
  // Called on every event pump outside the payment control's calls (the AT reply waits); it
  // may throw to end the press, which unwinds through the flow's guards.
  std::function<void()> onPumpOutsideControl;

  std::vector<std::string> messages;  // OK boxes, in order
  std::vector<std::string> reviewed;  // requests shown for review
  std::vector<std::size_t> reviewedAtMessage;  // messages.size() when each review was shown
  std::vector<std::string> receipts;  // "Receipt Info" texts
  std::vector<std::pair<int, int>> tones;

  // The last reply document (an RStream) among the messages shown from index `from` on; ""
  // when there is none.
  std::string LastReply(std::size_t from = 0) const;

  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  void Beep() override {}
  void PlayTone(int frequencyHz, int durationMs) override { tones.emplace_back(frequencyHz, durationMs); }
  void PumpEvents() override;
  void ShowWaitWindow(const std::string&) override { m_inControlCall = false; }
  void SetWaitCancelVisible(bool) override { m_inControlCall = false; }
  void CloseWaitWindow() override { m_inControlCall = false; }
  bool CancelPosted() override { return cancelWanted && cancelWanted(); }
  // The payment control resets the cancel at the start of each of its calls.
  void ResetCancel() override { m_inControlCall = true; }
  std::optional<std::string> EditRequest(const std::string& request) override;
  std::optional<ManualEntryValues> AskManualEntry(const ManualEntryValues& preset) override;
  std::optional<AdditionalAmounts> AskAdditionalAmounts(bool decrement) override;
  HotelInfo AskHotelInfo() override { return m_answers.hotel; }
  std::optional<std::string> AskBinList(const std::string& preset) override;
  std::optional<std::string> AskCustomAmountFormat() override { return m_answers.customAmountFormat; }
  std::optional<SaleWithSplitValues> AskSaleWithSplit() override { return m_answers.saleWithSplit; }
  std::optional<CheckoutKind> AskCheckoutKind() override { return m_answers.checkoutKind; }
  std::optional<PrepaidStripeDialogValues> AskPrepaidStripeOptions() override {
    return m_answers.prepaidStripe;
  }
  // The additional XML and the device identifier list have no answer in the state file:
  // both are closed with Cancel, which leaves the console as it was.
  std::optional<std::string> AskAdditionalXml(const std::string&) override { return std::nullopt; }
  std::optional<std::string> PickDeviceIdentifier(const std::vector<std::string>&) override {
    return std::nullopt;
  }
  CardProgramChoice PickCardProgram() override;
  MoreButton PickMoreButton() override { return m_answers.moreButtons; }
  ScriptCaseAnswer AskScriptCase(const std::string& prompt) override;
  void ShowReceipt(const std::string& text) override;
  void ShowSignature(const std::string& bitmapPath) override;
  void ShowDevicesInfo(const std::string& text) override;

 private:
  void Echo(const char* title, const std::string& text);

  DialogAnswers m_answers;
  bool m_answerYes;
  std::ostream* m_echo = nullptr;
  // Inside a payment-control call, whose event pump must not throw (the plugin boundary).
  bool m_inControlCall = false;
};

