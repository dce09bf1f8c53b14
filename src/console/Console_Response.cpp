// The console's handling of replies: fields and sequence number from an RStream, the
// receipts it carries or the PIN pad sends, and the signature picture.

#include "console/Console.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "log/DailyLog.h"
#include "state/AmountText.h"
#include "response/BitmapCanvas.h"
#include "response/ReceiptPrintQueue.h"
#include "response/ReceiptPrinter.h"
#include "response/Receipts.h"
#include "response/Signature.h"
#include "response/XmlDocument.h"
#include "state/Config.h"
#include "state/ControlIds.h"

namespace {

// The reply the console puts in place of one that does not parse; origin "Client" and code
// "099098" mark it as the console's own.
constexpr const char* kErrorReplyHead =
    "<?xml version=\"1.0\"?>\r\n<RStream>\r\n\t<CmdResponse>\r\n\t\t<ResponseOrigin>Client</ResponseOrigin>\r\n"
    "\t\t<ZELXReturnCode>099098</ZELXReturnCode>\r\n\t\t<CmdStatus>Error</CmdStatus>\r\n"
    "\t\t<TextResponse>Error Parsing XML - ";
constexpr const char* kErrorReplyTail = "</TextResponse>\r\n\t</CmdResponse>\r\n</RStream>\r\n";

constexpr const char* kInvalidSequenceNumber = "Invalid Sequence Number-";
constexpr const char* kNoSequenceNumber = "Could Not Extract Sequence No From Response!";
constexpr const char* kEndOfDayResponse = "Receipt response from Vant:\r\n";
constexpr const char* kSignatureFile = "dummy.bmp";
constexpr const char* kReceiptNotSaved = "Receipt or Log Not Saved Completely: ";
constexpr const char* kReceiptNameShortenedLog = "Receipt File Name Shortened To: %s";
constexpr const char* kAmountRefusedLog = "Amount From Reply Refused: %s=%s";

constexpr int kToneDurationMs = 750;
// The printer must see every receipt line; the writer normally needs milliseconds.
constexpr int kReceiptFlushTimeoutMs = 10000;

struct AmountField {
  const char* element;
  int control;
  int missingToneHz;
};
constexpr AmountField kAmounts[] = {
    {"Purchase", ctl::kAmount, 1000},
    {"Gratuity", ctl::kTipAmount, 5000},
    {"CashBack", ctl::kCashBack, 5000},
};

struct ReferenceField {
  const char* element;
  int control;
};
constexpr ReferenceField kReferences[] = {
    {"RefNo", ctl::kReferenceNo},       {"AuthCode", ctl::kAuthCode},         {"AcqRefData", ctl::kAcqRefData},
    {"ProcessData", ctl::kProcessData}, {"PayAtTheTableID", ctl::kPattId},    {"RecordNo", ctl::kRecordNumber},
    {"TextResponse", ctl::kTextResponse}, {"RecurringData", ctl::kRecurringData},
};

bool IsWellFormedSequenceNumber(const std::string& value) {
  return value.size() == 10 && value.compare(0, 3, "001") == 0 && value.back() == '0';
}

// The PDF of a receipt that was not printed goes, so an earlier receipt's PDF never stands
// under this receipt's name.
void RemoveReceiptPdf(const std::filesystem::path& receiptFile) {
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(receiptFile).replace_extension(".pdf"), ignored);
}

// Queues the receipt lines, prints the receipt file when the layout calls for it, keeps the
// window text when asked and shows it. A receipt (or log entry) that did not reach the disk
// is told once per console (lossTold), and a receipt cut short is not printed.
void DeliverReceipt(CConsole& console, const ReceiptOutput& receipt, bool& lossTold) {
  const std::string receiptName = console.State().Values().receiptName;
  CDailyLog& log = CDailyLog::Instance();
  log.SetReceiptName(receiptName);
  // One entry for the whole receipt: the writer ends every line feed as it ends an entry, so
  // the file reads the same, and the receipt can never be split across writer passes.
  std::string entry;
  for (std::size_t i = 0; i < receipt.fileLines.size(); ++i) {
    if (i > 0) entry += '\n';
    entry += receipt.fileLines[i];
  }
  if (!receipt.fileLines.empty()) LogReceipt(entry);

  // The writer appends on its own thread; the tool must find the whole receipt on disk.
  const bool onDisk = log.Flush(kReceiptFlushTimeoutMs);
  const std::filesystem::path file = console.WorkDir() / CDailyLog::ReceiptFileName(receiptName);
  if (!onDisk && !lossTold) {
    lossTold = true;
    console.Operator().ShowMessage(kReceiptNotSaved + CDailyLog::ReceiptFileName(receiptName));
  }
  if (receipt.print) {
    if (!onDisk) {
      // The PDF of an earlier receipt under this name must not pass for this one.
      RemoveReceiptPdf(file);
    } else if (CReceiptPrintQueue* queue = console.PrintQueue()) {
      queue->Queue(file);
    } else {
      // Printing is best effort: a missing or failing tool is noted in the log only.
      if (const Outcome printed = RunReceiptPrintTool(ShippedReceiptPrintTool(ExecutableDir()), file); !printed) {
        Log("%s", printed.failure().text.c_str());
        RemoveReceiptPdf(file);
      }
    }
  }
  if (receipt.storeAsLast) console.State().EditValues([&](ConsoleValues& v) { v.lastReceipt = receipt.windowText; });
  console.Operator().ShowReceipt(receipt.windowText);
}

}  // namespace

void CConsole::SetPrintInBackground(bool background) {
  if (!background) {
    m_printQueue.reset();  // drains first
    return;
  }
  if (m_printQueue) return;
  m_printQueue = std::make_unique<CReceiptPrintQueue>(
      ShippedReceiptPrintTool(ExecutableDir()),
      // DeliverReceipt queues a receipt only once the log writer has put it on disk.
      [] {},
      [](const std::string& error) { Log("%s", error.c_str()); });
}

bool CConsole::IsSynthesisedErrorReply(const std::string& reply) { return reply.rfind(kErrorReplyHead, 0) == 0; }

bool CConsole::HandleResponse(std::string& reply) {
  CXmlDocument document;
  if (!document.Load(reply)) {
    reply = kErrorReplyHead + document.LastError() + kErrorReplyTail;
    return false;
  }

  std::string sequenceNumber;
  const bool sequenceFound = document.GetValue("SequenceNo", sequenceNumber);
  m_state.EditValues([&](ConsoleValues& v) { v.sequenceNumber = sequenceNumber; });
  if (sequenceFound) {
    if (!IsWellFormedSequenceNumber(sequenceNumber)) m_operator.ShowMessage(kInvalidSequenceNumber + sequenceNumber);
    m_state.SetText(ctl::kReceivedSeqNo, sequenceNumber);
  } else {
    m_operator.ShowMessage(kNoSequenceNumber);
  }

  std::string value;
  for (const AmountField& amount : kAmounts) {
    if (!document.GetValue(amount.element, value)) {
      m_operator.PlayTone(amount.missingToneHz, kToneDurationMs);
    } else if (value.empty()) {
      m_state.SetText(amount.control, value);
    } else if (const std::optional<std::string> text = ReplyAmountText(value)) {
      m_state.SetText(amount.control, *text);
    } else {
      // The entry would rescale it ("12.3" as 1.23) and the next void would send that.
      Log(kAmountRefusedLog, amount.element, value.c_str());
    }
  }
  for (const ReferenceField& reference : kReferences)
    if (document.GetValue(reference.element, value)) m_state.SetText(reference.control, value);

  const ReceiptTexts texts = ExtractReceipts(document, 1);
  if (texts.merchant.empty()) return true;

  const std::string testCaseInfo = m_state.Text(ctl::kTestCaseInfo);
  const std::string receiptName = ReceiptNameFor(testCaseInfo);
  if (receiptName.size() < testCaseInfo.size() && receiptName.size() == kMaxReceiptNameBytes)
    Log(kReceiptNameShortenedLog, receiptName.c_str());
  m_state.EditValues([&](ConsoleValues& v) { v.receiptName = receiptName; });
  std::string customerLanguage;
  std::string merchantLanguage;
  document.GetValue("CustomerReceiptLanguage", customerLanguage);
  document.GetValue("ReceiptLanguage", merchantLanguage);
  DeliverReceipt(*this, ComposeReplyReceipt(testCaseInfo, texts, customerLanguage, merchantLanguage), m_logLossTold);
  return true;
}

void CConsole::HandleAtReceipt(const std::string& receiptResponse) {
  if (IsEndOfDayResponse(receiptResponse)) {
    m_operator.ShowMessage(kEndOfDayResponse + receiptResponse);
    return;
  }
  DeliverReceipt(*this, ComposeAtReceipt(m_state.Text(ctl::kTestCaseInfo), receiptResponse), m_logLossTold);
}

void CConsole::ShowSignature(const std::string& reply) {
  const std::string track = ExtractTagText(reply, "Signature");
  if (track.empty()) return;
  const std::string file = (m_workDir / kSignatureFile).string();
  CBitmapCanvas canvas;
  std::string error;
  if (!DrawSignature(DecodeSignature(track), file, canvas, error)) {
    m_operator.ShowMessage(error);
    return;
  }
  // A picture that cannot be saved is reported; the window still shows what the file holds.
  if (const Outcome saved = canvas.Save(); !saved) m_operator.ShowMessage(saved.failure().text);
  m_operator.ShowSignature(file);
}
