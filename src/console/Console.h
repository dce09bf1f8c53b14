#pragma once
// CConsole: the console's behaviour. It owns the console state, the payment control, the
// security library and the device tree. The Qt window owns one CConsole, binds
// its widgets to State() and forwards clicks; the command line and the tests drive it the
// same way through their own COperator.
//
// The class is split by feature over several source files (Console.cpp, Console_Response.cpp,
// Console_Send.cpp, ...). Each section below belongs to one of them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/Config.h"
#include "state/ConsoleAccess.h"
#include "state/ConsoleState.h"
#include "state/Operator.h"
#include "state/Outcome.h"
#include "state/TranRequestArgs.h"
#include "transport/AtInterface.h"

class CPaymentControl;
class CReceiptPrintQueue;
class CSspiLibrary;
class CDeviceTree;

class CConsole {
 public:
  // workDir holds settings.dat, testseqNo.dat, VORLAKE_LOGS and the receipt files.
  CConsole(COperator& op, OstravelpinConfig config, std::filesystem::path workDir);
  ~CConsole();
  CConsole(const CConsole&) = delete;
  CConsole& operator=(const CConsole&) = delete;

  ConsoleState& State() { return m_state; }
  const ConsoleState& State() const { return m_state; }
  COperator& Operator() { return m_operator; }
  const OstravelpinConfig& Config() const { return m_config; }
  const std::filesystem::path& WorkDir() const { return m_workDir; }
  // The state, the operator and the configuration, as the request composers take them.
  ConsoleAccess Access() { return {m_state, m_operator, m_config}; }

  // --- state files (Console.cpp)
  void ReadSequenceNumber();
  void WriteSequenceNumber();
  void LoadSettings();
  void SaveSettings();
  void OnResetButton();
  // Line 13 of settings.dat as last loaded: the device the tree build selects again; empty
  // when the file named none.
  const std::string& SavedSecureDeviceId() const { return m_savedSecureDeviceId; }

  // --- transport radios and control rules (Console_Radios.cpp)
  // Runs a transport radio's handler: stores the selection and adjusts the fields.
  void RunRadioHandler(int radioId);

  // --- replies (Console_Response.cpp)
  // Parses the reply and updates the console; a reply that is not XML is replaced by the
  // synthesised error reply. True when the reply parsed.
  bool HandleResponse(std::string& reply);
  // True for the error reply HandleResponse puts in place of one that does not parse.
  static bool IsSynthesisedErrorReply(const std::string& reply);
  void ShowSignature(const std::string& reply);
  // Receipts print on a thread of their own instead of before the reply is shown (a run of
  // many cases); Shutdown() waits until every print has ended. Off by default.
  void SetPrintInBackground(bool background);
  CReceiptPrintQueue* PrintQueue() { return m_printQueue.get(); }
  // The AT receipt step, with the receipt response text fetched from the pad.
  void HandleAtReceipt(const std::string& receiptResponse);

  // --- dispatch (Console_Send.cpp)
  // Which network path a secure-device value routes to (kNone: the payment control).
  enum class HttpPath { kCloud, kLocal, kListener, kNone };
  // The reply text (a network path's failure text when its connection failed), or the payment
  // control's automation failure.
  Result<std::string> SendRequest(const std::string& request, bool withWaitWindow);
  Result<std::string> SendCheckoutRequest(const std::string& request);
  // Why the last network send failed, in the system's words rather than the console's codes
  // ("connection refused by 127.0.0.1:9000", "HTTP 401 Unauthorized from 127.0.0.1:9000",
  // "server certificate rejected: ..."); empty when it did not fail or took no network path.
  // What the operator is shown stays the console's own text.
  const std::string& LastSendFailureCause() const { return m_lastSendFailureCause; }
  // The network waits of the dispatch (connect 10,000 ms, reply 300,000 ms); tests shorten them.
  void SetNetworkTimeouts(int connectTimeoutMs, int replyBudgetMs) {
    m_connectTimeoutMs = connectTimeoutMs;
    m_replyBudgetMs = replyBudgetMs;
  }

  // --- AT command interface (Console_At.cpp)
  // Clears the response fields when 1068 is ticked (every transport); then, with the AT
  // transport selected, sends atCode's command line to the pad and returns true. False: the
  // button flow goes on with its usual request (another transport, or the review cancelled).
  bool TryAtInterface(const std::string& atCode, const TranRequestArgs& args);
  // The pad reset over the serial port before a payment-control call. False when the port
  // could not be used (the operator was told); the call must then not be made.
  bool SendSerialPadReset();
  // The waits of the AT exchanges; tests shorten them.
  void SetAtTimings(const AtTimings& timings) { m_atTimings = timings; }
  const AtTimings& GetAtTimings() const { return m_atTimings; }

  // --- start-up, shutdown and the button flows (Console_Startup.cpp, Console_Flows.cpp)
  // The start-up sequence of the window's initialisation; false on the failure exit (the
  // console still runs, without payment control). The window shows State().Values().titleSuffix.
  bool Startup();
  // The part of start-up that only fills the console: amounts at zero, the sequence number
  // in 1008 and 1009, the operation mode, settings.dat, Reference No "1" and the check-box
  // rules. Startup runs it; a front end without payment control may run it alone.
  void LoadStartupState();
  // Enter: save the settings and stay open.
  void OnDefaultButton();
  // Exit, Escape or the close box: save the settings and release the security library;
  // the window closes after it.
  void OnExit();
  // Shutdown after the window closed: payment control released, log flushed.
  void Shutdown();
  // A click on any console button, by control id (transaction buttons run their flow). At
  // its end the first entry the daily log lost in this run, if any, is told.
  void PressButton(int buttonId);
  // A click on a check box or radio: the state already holds the new check state; the
  // control's rule adjusts the other controls.
  void OnControlClicked(int controlId);
  // PinPadIPAddress changed or PinPadIPPort updated: the pin pad address rule.
  void OnPinPadAddressEdited(int controlId);

  // --- the flows behind the buttons (Console_Flows.cpp, Console_Buttons.cpp)
  struct FlowParams {
    std::string waitText;
    std::string atCode;
    TranRequestArgs args;
    bool customFormatStep = false;
    bool checkout = false;  // SendCheckoutRequest instead of SendRequest
    std::function<void(TranRequestArgs&)> afterWait;   // a dialog run once the wait window shows
    std::function<Outcome()> afterOffer;  // once the AT interface declined; a failure ends the flow
    std::function<void(const std::string&)> afterShown;  // with the reply, after it was shown
  };
  void RunButtonFlow(const FlowParams& params);
  // Every transaction code a console button can send: the button tables, the checkout
  // kinds, the card-program picker and the batch close's two requests.
  static std::vector<std::string> ButtonTranCodes();
  void RunBatchClose();
  void RunCollectCardData();
  std::string ComposeCollectCardDataRequest() const;
  void OnGiftEbtLoyaltyCard();
  void OnMoreButtons();
  // The payment control's device list as 8-bit text (absent: empty), or its automation failure.
  Result<std::string> QueryDevicesText();

  // --- owned collaborators (null until start-up creates them)
  CPaymentControl* PaymentControl() { return m_paymentControl.get(); }
  void SetPaymentControl(std::unique_ptr<CPaymentControl> control);
  CSspiLibrary* SspiLibrary() { return m_sspi.get(); }
  void SetSspiLibrary(std::unique_ptr<CSspiLibrary> library);
  CDeviceTree& DeviceTree();

 private:
  // The batch close's two requests: the summary, then the close with its totals.
  static constexpr const char* kBatchSummaryCode = "BatchSummary";
  static constexpr const char* kBatchCloseCode = "BatchClose";
  // The button flows' shared steps (Console_Flows.cpp, Console_Buttons.cpp).
  static FlowParams PlainFlow(const char* waitText, const char* atCode, const char* tranCode,
                              bool customFormat);
  bool RunCustomFormatStep();
  void ReadSequenceNumberForSend();  // read testseqNo.dat and show the number in 1008
  std::string NextTraceText();
  void LogTrace(const std::string& trace, const std::string& request);
  bool ReviewRequest(std::string& request);
  // Sends, logs, handles and shows the reply; a failed send is handed back untold.
  Result<std::string> ExchangeAndShow(const std::string& request, bool checkout);
  bool AskSaleWithSplit();  // false when the dialog was cancelled
  void OnCheckout();
  void RunPressedButton(int buttonId);
  void TellLogLoss();  // the first entry the daily log lost in this run, once
  // Replaces one of the console's own files whole (Console.cpp); a failure is logged every
  // time and shown once until a write of that file succeeds again.
  void StoreFile(const char* name, const std::string& content, std::optional<unsigned> mode, bool& told);
  // The cloud, local-listener and phone/tablet paths of the dispatch (Console_Send.cpp).
  std::string SendOverHttp(HttpPath path, const std::string& request);
  // The loaded payment control, or an empty one whose every call fails with the automation
  // error of a missing object.
  CPaymentControl& ControlOrEmpty();

  COperator& m_operator;
  OstravelpinConfig m_config;
  std::filesystem::path m_workDir;
  ConsoleState m_state;
  std::unique_ptr<CPaymentControl> m_paymentControl;
  std::unique_ptr<CSspiLibrary> m_sspi;
  bool m_sspiLoadedBySend = false;  // the dispatch's own load of the security library succeeded
  int m_connectTimeoutMs = 10000;
  int m_replyBudgetMs = 300000;
  std::string m_lastSendFailureCause;
  std::unique_ptr<CDeviceTree> m_deviceTree;
  std::unique_ptr<CReceiptPrintQueue> m_printQueue;
  std::string m_savedSecureDeviceId;
  AtTimings m_atTimings;
  bool m_sequenceWriteTold = false;
  bool m_settingsWriteTold = false;
  bool m_logLossTold = false;  // a receipt or log entry did not reach the disk, and was told
  // What the process's log writer had dropped when this console started: another console's
  // loss is not this one's to tell.
  std::uint64_t m_logDroppedBefore = 0;
};

// Writes the sequence number back on every way out of a button flow.
class SequenceNumberSaver {
 public:
  explicit SequenceNumberSaver(CConsole& console) : m_console(console) {}
  ~SequenceNumberSaver() { m_console.WriteSequenceNumber(); }
  SequenceNumberSaver(const SequenceNumberSaver&) = delete;
  SequenceNumberSaver& operator=(const SequenceNumberSaver&) = delete;

 private:
  CConsole& m_console;
};
