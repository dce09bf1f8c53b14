// The AT-command transport: with "IPVant AT Interface " selected, a transaction button drives
// the PIN pad directly over its serial port with one command line, copies the pad's
// positional answer into the console and fetches the receipt. Also the serial pad reset that
// may precede a payment-control call.

#include <optional>
#include <string>
#include <utility>

#include "console/Console.h"
#include "devices/SecureDevice.h"
#include "log/DailyLog.h"
#include "log/LogEntries.h"
#include "request/AtCommand.h"
#include "state/ControlIds.h"
#include "transport/AtInterface.h"
#include "transport/SerialPort.h"

namespace {

constexpr const char* kPortFailedMessage = "Failed on Com Port Access.";
constexpr const char* kReplyTooLongMessage =
    "The PIN pad's reply is longer than 256 KiB: reading stopped and the reply was dropped.";
constexpr const char* kDsrInactiveMessage = "DSR Found Inactive on this Port!";
constexpr const char* kNoAtEquivalent = "NotSupported";
constexpr const char* kPadResetCode = "EMVPadReset";
constexpr const char* kReceiptFetchPrefix = "AT&UI109 ";
constexpr const char* kReceiptFetchSuffix = " 222";
constexpr const char* kNoInvoice = "*";

// The pad's line settings.
constexpr int kPadBaudRate = 19200;
constexpr const char* kPadParity = "N";
constexpr const char* kPadDataBits = "8";
constexpr const char* kPadStopBits = "1";

// Response fields emptied before a new transaction when the operator asks for it.
constexpr int kClearedFields[] = {ctl::kAuthCode, ctl::kAcqRefData,   ctl::kProcessData,
                                  ctl::kPattId,   ctl::kRecordNumber, ctl::kTextResponse};

CSerialPort MakePadPort(const CConsole& console) {
  const OstravelpinConfig& config = console.Config();
  return CSerialPort([&config](int number) { return config.ComDevice(number); });
}

// Opens the port named by the Com Port field and checks DSR; tells the operator (and the
// log, with the cause) when the port cannot be used.
bool OpenPadPort(CConsole& console, CSerialPort& port) {
  const Outcome opened =
      port.Open(console.State().Text(ctl::kComPort), kPadBaudRate, kPadParity, kPadDataBits, kPadStopBits);
  if (!opened) {
    Log("COM port \"%s\" (%s): %s", console.State().Text(ctl::kComPort).c_str(), port.DevicePath().c_str(),
        opened.failure().text.c_str());
    console.Operator().ShowMessage(kPortFailedMessage);
    return false;
  }
  if (!port.IsDsrActive()) {
    console.Operator().ShowMessage(kDsrInactiveMessage);
    static_cast<void>(port.Close());
    return false;
  }
  return true;
}

// Sends one command line and collects the pad's answer, waiting at most replyMs. A reply too
// long for a pad or a port that fails is told to the operator and the log at once, and said
// in fault when given.
std::string AskPad(CSerialPort& port, const std::string& line, int replyMs, COperator& op,
                   const AtTimings& timings, AtWaitFault* faultSeen = nullptr) {
  // A write that fails shows as a missing or short reply, which the wait below reports.
  static_cast<void>(SendAtCommand(port, line, timings));
  std::string reply;
  AtWaitFault fault = AtWaitFault::kNone;
  WaitAtReply(port, replyMs, reply, op, timings.quietWindowMs, &fault);
  if (faultSeen) *faultSeen = fault;
  if (fault == AtWaitFault::kTooLong) {
    Log("COM port (%s): %s", port.DevicePath().c_str(), kReplyTooLongMessage);
    op.ShowMessage(kReplyTooLongMessage);
    reply.clear();
  } else if (fault == AtWaitFault::kPortFailed) {
    Log("COM port (%s): the pad hung up or the port failed during the reply", port.DevicePath().c_str());
    op.ShowMessage(kPortFailedMessage);
  }
  return reply;
}

// The pad reset command line.
std::string PadResetLine(CConsole& console) {
  TranRequestArgs resetArgs;
  resetArgs.tranCode = kPadResetCode;
  return GatherAndComposeAtCommand(console.Access(), kPadResetCode, resetArgs);
}

void LogAtQuestion(const std::string& line) { Log("%s%s", logentry::kAtQuestion, line.c_str()); }
void LogAtResponse(const std::string& reply) { Log("%s%s", logentry::kAtResponse, reply.c_str()); }

}  // namespace

bool CConsole::TryAtInterface(const std::string& atCode, const TranRequestArgs& args) {
  if (m_state.IsChecked(ctl::kClearResponseFields))
    for (int id : kClearedFields) m_state.SetText(id, "");

  if (SecureDeviceElement(m_state, 0).find(kAtDeviceWord) == std::string::npos) return false;
  if (atCode == kNoAtEquivalent) return true;

  CSerialPort port = MakePadPort(*this);
  if (!OpenPadPort(*this, port)) return true;

  if (m_state.IsChecked(ctl::kForcePadReset)) {
    const std::string resetLine = PadResetLine(*this);
    LogAtQuestion(resetLine);
    LogAtResponse(AskPad(port, resetLine, m_atTimings.padResetReplyMs, m_operator, m_atTimings));
  }

  const std::string composed = GatherAndComposeAtCommand(Access(), atCode, args);
  LogAtQuestion(composed);
  const std::optional<std::string> line = m_operator.EditRequest(composed);
  if (!line) {
    static_cast<void>(port.Close());
    return false;
  }

  // Write failures and time-outs are not told apart: whatever arrived is shown and read, and
  // an empty or unframed reply simply changes no field.
  AtWaitFault fault = AtWaitFault::kNone;
  const std::string reply = AskPad(port, *line, m_atTimings.commandReplyMs, m_operator, m_atTimings, &fault);
  if (fault != AtWaitFault::kNone) {
    // The operator has been told; a pad that hung up or flooded the line has no receipt to give.
    LogAtResponse(reply);
    static_cast<void>(port.Close());
    return true;
  }
  const AtReplyRecord record = ParseAtReply(reply);
  m_operator.ShowMessage(reply);
  LogAtResponse(reply);

  const std::string& invoice = m_state.Text(ctl::kInvoiceNo);
  const std::string receipt = AskPad(
      port, kReceiptFetchPrefix + (invoice.empty() ? std::string(kNoInvoice) : invoice) + kReceiptFetchSuffix,
      m_atTimings.receiptReplyMs, m_operator, m_atTimings);

  if (record.Succeeded()) {
    const std::pair<int, const std::string*> fields[] = {{ctl::kAuthCode, &record.authCode},
                                                         {ctl::kReferenceNo, &record.referenceNo},
                                                         {ctl::kAcqRefData, &record.acqRefData},
                                                         {ctl::kProcessData, &record.processData},
                                                         {ctl::kRecordNumber, &record.recordNumber}};
    for (const auto& [id, value] : fields)
      if (!value->empty()) m_state.SetText(id, *value);
  }

  HandleAtReceipt(receipt);
  static_cast<void>(port.Close());
  return true;
}

bool CConsole::SendSerialPadReset() {
  CSerialPort port = MakePadPort(*this);
  if (!OpenPadPort(*this, port)) return false;
  // The pad's answer to a reset carries nothing the console uses.
  AskPad(port, PadResetLine(*this), m_atTimings.dispatchPadResetReplyMs, m_operator, m_atTimings);
  static_cast<void>(port.Close());
  return true;
}
