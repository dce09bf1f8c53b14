/*
 * Drives each transaction button from the operator's press to the reply on screen. RunButtonFlow
 * and RunBatchClose open a FlowFailure and then a WaitWindow inside it. They offer the request to
 * TryAtInterface, read the sequence number and hold a SequenceNumberSaver for the rest of the
 * scope. Each request gets a fresh trace number and goes to operator review, then to
 * ExchangeAndShow. Because FlowFailure is destroyed after the window, a failure is told only once
 * the wait window has closed. RunCollectCardData bypasses the send path and calls the payment
 * control directly with a request composed in this file.
 */
#include "console/Console.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "devices/SecureDevice.h"
#include "log/DailyLog.h"
#include "log/LogEntries.h"
#include "request/ConsoleReading.h"
#include "request/TStreamBuilder.h"
#include "response/BatchTotals.h"
#include "state/ControlIds.h"
#include "state/RequestText.h"
#include "state/TranCodes.h"
#include "transport/PaymentControl.h"

// The one sequence every transaction button runs: pre-dialogs, the wait window, the offer to
// the AT interface, the sequence number, composition, the trace entry, the review, the send,
// the reply, and the reply shown to the operator.

namespace {

constexpr const char* kSendFailed = "The request could not be sent - ";
constexpr const char* kCollectCardDataFailed = "Attempted to Call 'CollectCardData' - ";

// The wait window of one press: shown on construction, closed on every way out.
class WaitWindow {
 public:
  // Clears any earlier cancel request before the window appears, so each press starts uncancelled.
  WaitWindow(CConsole& console, const std::string& text) : m_operator(console.Operator()) {
    m_operator.ResetCancel();
    m_operator.ShowWaitWindow(text);
    // Devices that can be cancelled from the console show the Cancel button at once.
    const std::string device = SecureDeviceValue(console.State());
    // Substring match: any secure-device value containing either word qualifies. For other devices
    // Cancel stays hidden until a later step shows it, as RunCollectCardData does around its call.
    if (device.find("AUGUSTA") != std::string::npos || device.find("MINISMART") != std::string::npos)
      m_operator.SetWaitCancelVisible(true);
  }
  // Runs on normal return, early return and exception alike, so no path leaves the window open.
  ~WaitWindow() { m_operator.CloseWaitWindow(); }
  WaitWindow(const WaitWindow&) = delete;
  WaitWindow& operator=(const WaitWindow&) = delete;

 private:
  COperator& m_operator;
};

// What made a flow give up, told to the operator once the wait window has closed: declared
// before the flow's WaitWindow, it outlives it.
class FlowFailure {
 public:
  explicit FlowFailure(COperator& op) : m_operator(op) {}
  // A failure whose text is empty is never shown.
  ~FlowFailure() {
    if (!m_text.empty()) m_operator.ShowMessage(kSendFailed + m_text);
  }
  FlowFailure(const FlowFailure&) = delete;
  FlowFailure& operator=(const FlowFailure&) = delete;

  // True when the step succeeded; otherwise its failure is the one told.
  template <typename Checked>
  bool Passed(const Checked& step) {
    // A later failed step overwrites an earlier text, so only the last failure is told. Checked
    // must convert to bool and offer failure().text.
    if (!step) m_text = step.failure().text;
    return static_cast<bool>(step);
  }
  void Note(std::string text) { m_text = std::move(text); }

 private:
  COperator& m_operator;
  std::string m_text;
};

}  // namespace

// The format is cleared first so that, with the box unchecked, a format from an earlier press does
// not reach this request. Returns false only when the operator dismisses the dialog.
bool CConsole::RunCustomFormatStep() {
  m_state.EditValues([](ConsoleValues& v) { v.customAmountFormat.clear(); });
  if (!m_state.IsChecked(ctl::kCustomAmountFormat)) return true;
  std::optional<std::string> format = m_operator.AskCustomAmountFormat();
  if (!format) return false;
  m_state.EditValues([&](ConsoleValues& v) { v.customAmountFormat = *format; });
  return true;
}

void CConsole::ReadSequenceNumberForSend() {
  ReadSequenceNumber();
  m_state.SetText(ctl::kSendingSeqNo, m_state.Values().sequenceNumber);
}

// The counter is bumped inside the state edit, then zero-padded to eight digits. For example, 42
// becomes "00000042". The 16-byte buffer holds any int, so larger counts just grow wider.
std::string CConsole::NextTraceText() {
  int counter = 0;
  m_state.EditValues([&](ConsoleValues& v) { counter = ++v.traceCounter; });
  char text[16];
  std::snprintf(text, sizeof text, "%08d", counter);
  return text;
}

void CConsole::LogTrace(const std::string& trace, const std::string& request) {
  Log("%s%s\n%s", logentry::kTraceData, trace.c_str(), request.c_str());
}

// Returns false when the operator cancels the edit. The log records the request again only when
// its text actually changed.
bool CConsole::ReviewRequest(std::string& request) {
  std::optional<std::string> edited = m_operator.EditRequest(request);
  if (!edited) return false;
  if (*edited != request) {
    request = std::move(*edited);
    Log("\n%s\n%s", logentry::kRequestModified, request.c_str());
  }
  return true;
}

// A failed send returns at once, without logging or HandleResponse. On success, HandleResponse may
// rewrite the reply, for example into the console's error RStream when it does not parse. The
// rewritten text is what gets shown and returned.
Result<std::string> CConsole::ExchangeAndShow(const std::string& request, bool checkout) {
  Result<std::string> sent = checkout ? SendCheckoutRequest(request) : SendRequest(request, true);
  if (!sent) return sent;
  std::string& reply = *sent;
  Log("\n%s", reply.c_str());
  HandleResponse(reply);
  m_operator.ShowReply(reply);
  return reply;
}

void CConsole::RunButtonFlow(const FlowParams& params) {
  // A dismissed format dialog ends the press before any wait window or failure message exists.
  if (params.customFormatStep && !RunCustomFormatStep()) return;

  FlowFailure failure(m_operator);
  {
    WaitWindow wait(*this, params.waitText);
    TranRequestArgs args = params.args;
    if (params.afterWait) params.afterWait(args);

    // When the AT interface takes the request, nothing after this runs: no sequence number, trace
    // or send.
    if (TryAtInterface(params.atCode, args)) return;

    try {
      // A failed afterOffer step stops the flow before the sequence number is read, and its
      // failure text is the one told.
      if (params.afterOffer && !failure.Passed(params.afterOffer())) return;
      ReadSequenceNumberForSend();
      SequenceNumberSaver saver(*this);

      std::string request = GatherAndBuildTStream(Access(), args);
      LogTrace(NextTraceText(), request);
      if (!ReviewRequest(request)) return;
      // An automation failure abandons the rest of the flow; the number is still written
      // back and the wait window closed before the operator is told.
      const Result<std::string> reply = ExchangeAndShow(request, params.checkout);
      if (!failure.Passed(reply)) return;
      // afterShown sees the reply after HandleResponse has processed it.
      if (params.afterShown) params.afterShown(*reply);
    } catch (const std::exception& e) {
      // Shown later as the send-failed prefix followed by the exception text.
      failure.Note(e.what());
    }
  }
}

void CConsole::RunBatchClose() {
  FlowFailure failure(m_operator);
  {
    WaitWindow wait(*this, "OnBatchcloseButton");
    // The batch close is offered with empty arguments; accepting it skips both the summary and the
    // close requests.
    if (TryAtInterface(kBatchCloseCode, TranRequestArgs{})) return;

    // Here the sequence number is read before the try block, so an exception from it is not turned
    // into a failure message.
    ReadSequenceNumberForSend();
    SequenceNumberSaver saver(*this);

    try {
      TranRequestArgs summaryArgs;
      summaryArgs.tranCode = kBatchSummaryCode;
      summaryArgs.rootName = RootForTranCode(kBatchSummaryCode);
      std::string request = GatherAndBuildTStream(Access(), summaryArgs);
      const std::string trace = NextTraceText();  // both requests carry this one number
      LogTrace(trace, request);
      if (!ReviewRequest(request)) return;
      Result<std::string> summaryReply = ExchangeAndShow(request, false);
      if (!failure.Passed(summaryReply)) return;
      const std::string summary = std::move(*summaryReply);

      // The close carries the summary's totals and, through the builder, the sequence
      // number the summary reply returned.
      TranRequestArgs closeArgs;
      closeArgs.tranCode = kBatchCloseCode;
      closeArgs.rootName = RootForTranCode(kBatchCloseCode);
      closeArgs.extraXml = BuildBatchTotalsFragment(summary);
      request = GatherAndBuildTStream(Access(), closeArgs);
      LogTrace(trace, request);
      if (!ReviewRequest(request)) return;
      // Only a failure of the close request is told; a successful close needs nothing more.
      failure.Passed(ExchangeAndShow(request, false));
    } catch (const std::exception& e) {
      failure.Note(e.what());
    }
  }
}

// Has no FlowFailure: a failed collection is shown as the reply itself, prefixed with the call's
// name.
void CConsole::RunCollectCardData() {
  if (!RunCustomFormatStep()) return;
  WaitWindow wait(*this, "Collect Card Data Button");

  std::string request = ComposeCollectCardDataRequest();
  LogTrace(NextTraceText(), request);
  if (!ReviewRequest(request)) return;

  // Cancel is visible only while CollectCardData runs and is hidden again right after.
  m_operator.SetWaitCancelVisible(true);
  const Result<std::string> collected = ControlOrEmpty().CollectCardData(request, 0);
  const std::string reply = collected ? *collected : kCollectCardDataFailed + collected.failure().text;
  m_operator.SetWaitCancelVisible(false);

  Log("\n%s", reply.c_str());
  m_operator.ShowReply(reply);
}

// The optional lambda skips empty values, while MerchantID and DisplayTextHandle are written even
// when empty. CardType appears only for the four recognised words, and Account/AcctNo=Prompt
// appears only when manual entry prompting is checked.
std::string CConsole::ComposeCollectCardDataRequest() const {
  const ConsoleState& s = m_state;
  std::string r = "<?xml version=\"1.0\"?>\r\n<TStream>\r\n";
  auto element = [&r](const char* tabs, const char* name, const std::string& value) {
    AppendElement(r, tabs, name, value);
  };
  auto optional = [&](const char* name, const std::string& value) {
    if (!value.empty()) element("\t\t", name, value);
  };
  optional("HostOrIP", s.Text(ctl::kIpHostName));
  optional("IpPort", s.Text(ctl::kIpPort));
  element("\t\t", "MerchantID", s.Text(ctl::kMerchantId));
  optional("TerminalID", s.Text(ctl::kTerminalId));
  optional("CustomAmountFormat", s.Values().customAmountFormat);
  optional("PinPadIpAddress", s.Text(ctl::kPinPadIpAddress));
  optional("PinPadIpPort", s.Text(ctl::kPinPadIpPort));

  const std::string cardType = CardTypeWord(s);
  if (cardType == "CREDIT") element("\t\t", "CardType", "Credit");
  else if (cardType == "DEBIT") element("\t\t", "CardType", "Debit");
  else if (cardType == "FOODSTAMP") element("\t\t", "CardType", "Foodstamp");
  else if (cardType == "CASH") element("\t\t", "CardType", "Cash");

  element("\t\t\t", "PlaceHolderAmount", s.Text(ctl::kAmount));
  optional("ComPort", ComPortText(s));
  r += SecureDeviceElement(s, 2);
  element("\t\t", "DisplayTextHandle", s.Values().displayHandle);
  if (s.IsChecked(ctl::kPromptManualEntry)) {
    r += "\t\t<Account>\r\n";
    element("\t\t\t", "AcctNo", "Prompt");
    r += "\t\t</Account>\r\n";
  }
  if (!s.Values().additionalXml.empty()) r += "\t\t" + s.Values().additionalXml + "\r\n";
  r += "</TStream>\r\n";
  return r;
}
