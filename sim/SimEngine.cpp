#include "sim/SimEngine.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "sim/SimModel.h"
#include "sim/SimXml.h"

namespace {

// Result codes of the simulated engine (ZELXReturnCode).
constexpr const char* kCodeOk = "000000";
constexpr const char* kCodeProcessorError = "003010";
constexpr const char* kCodeCancelled = "003329";
constexpr const char* kCodeInvalidRequest = "004003";
constexpr const char* kCodeUnknownCheckout = "004005";

constexpr const char* kTextApproved = "AP";
constexpr const char* kTextPartial = "AP PARTIAL";
constexpr const char* kTextDeclined = "DECLINED";
constexpr const char* kTextInvalidRecord = "INVALID RECORD NUMBER";
constexpr const char* kTextAlreadyVoided = "ALREADY VOIDED";
constexpr const char* kTextProcessorError = "Processor Error - Host Not Available";
constexpr const char* kTextCancelled = "Transaction Cancelled by POS";
constexpr const char* kTextInvalidAmount = "Invalid Purchase Amount";
constexpr const char* kTextMissingTranCode = "Invalid Request - No TranCode";
constexpr const char* kTextUnsupported = "TranCode Not Supported";
constexpr const char* kTextUnknownCheckout = "Unknown PayAtTheTableID";

constexpr const char* kDefaultSequence = "0010010010";
constexpr const char* kMaskedAccount = "XXXXXXXXXXXX1111";

const std::set<std::string> kPurchaseCodes = {
    "EMVSale",        "EMVSaleWithSplit",        "EMVVoiceAuth",
    "SaleByRecordNo", "SaleFromBatchByRecordNo", "PreAuthCaptureByRecordNo",
    "Checkout"};
const std::set<std::string> kReturnCodes = {"EMVReturn", "ReturnByRecordNo"};
const std::set<std::string> kAuthorizationCodes = {
    "EMVPreAuth",  "PreAuthByRecordNo",         "CheckoutPreAuth",
    "EMVZeroAuth", "IncrementalAuthByRecordNo", "PartialReversalByRecordNo"};
const std::set<std::string> kOtherPaymentCodes = {
    "EMVIssue",        "EMVAdd",          "EMVSubtract",      "EMVBalance",         "EMVCashOut",
    "EMVVoucher",      "EMVVoidSale",     "EMVVoidReturn",    "EMVVoidIssue",       "EMVVoidAdd",
    "EMVVoidSubtract", "VoidByInvoiceNo", "AdjustByRecordNo", "VoidSaleByRecordNo", "VoidReturnByRecordNo"};
const std::set<std::string> kPromptCodes = {
    "GetAnswer",    "GetPhoneNumber",   "GetID",     "GetCollectedCardData", "SetTerms",
    "DisplayTerms", "GetSuggestiveTip", "GetYesNo",  "GetMultipleChoice",    "GetCustomPrompt",
    "GetLastName",  "GetPrePaidStripe", "GetVASData"};
const std::set<std::string> kAdminCodes = {"EMVPadReset",
                                           "EMVParamDownload",
                                           "ServerVersion",
                                           "ClientVersion",
                                           "DeviceVersion",
                                           "TestMode",
                                           "LoadParams",
                                           "LoadApps",
                                           "SAF_ForwardAll",
                                           "SAF_Statistics",
                                           "SAF_Declines",
                                           "EMVKeyChange",
                                           "GetSmartTapPublicKeyCertificate",
                                           "SetSmartTapLongTermPrivateKey",
                                           "PrintReceipt"};

// The devices the control reports: several processors and makers, and one whose description
// names no processor, which the console leaves out of its tree.
const std::pair<const char*, const char*> kDevices[] = {
    {"EMV_LANE3000_VORLAKE_E2E", "Ingenico Lane 3000 Vorlake E2E"},
    {"EMV_A920PRO_TSYS", "PAX A920 Pro TSYS"},
    {"EMV_VP3300_HEARTLAND", "IDTech VP3300 Heartland"},
    {"EMV_P400_GLOBAL", "Verifone P400 Global"},
    {"EMV_IWL258_MERCURY", "Ingenico IWL258 Mercury"},
    {"EMV_L5300_ELAVON", "Equinox L5300 Elavon"},
    {"EMV_BLUEPAD_DEMO", "Datecs BluePad Demo Unit"},
};

// The received sequence number advanced: "001", six counting digits, "0".
std::string NextSequence(const std::string& received) {
  std::string base = received;
  const bool valid = base.size() == 10 && base.compare(0, 3, "001") == 0 && base.back() == '0' &&
                     std::all_of(base.begin(), base.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!valid) base = kDefaultSequence;
  const long counter = (std::stol(base.substr(3, 6)) + 1) % 1000000;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "001%06ld0", counter);
  return buffer;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

CSimEngine::Outcome Reply(const char* origin, const char* code, const char* status, const std::string& text) {
  CSimEngine::Outcome outcome;
  outcome.origin = origin;
  outcome.returnCode = code;
  outcome.cmdStatus = status;
  outcome.textResponse = text;
  return outcome;
}

std::string ReceiptLine(const std::string& label, const std::string& value) {
  constexpr size_t kWidth = 40;
  if (label.size() + value.size() + 1 > kWidth) return label + " " + value;
  return label + std::string(kWidth - label.size() - value.size(), ' ') + value;
}

std::string Centered(const std::string& text) {
  constexpr size_t kWidth = 40;
  if (text.size() >= kWidth) return text;
  return std::string((kWidth - text.size()) / 2, ' ') + text;
}

// A signature track: a wave, a pen lift, then an underline.
std::string SignatureTrack() {
  std::string track;
  for (int x = 10; x <= 230; x += 10) {
    const int y = 30 + static_cast<int>(std::lround(15.0 * std::sin(x / 20.0)));
    track += std::to_string(x) + "," + std::to_string(y) + ":";
  }
  track += "#,#:";
  for (int x = 20; x <= 220; x += 50) track += std::to_string(x) + ",55:";
  track += "#,#:";
  return track;
}

std::string DeviceList() {
  std::string list;
  int n = 1;
  for (const auto& [id, description] : kDevices) {
    const std::string number = std::to_string(n++);
    list += "\t\t<SecureDeviceID" + number + ">" + id + "</SecureDeviceID" + number + ">\r\n";
    list += "\t\t<Description" + number + ">" + description + "</Description" + number + ">\r\n";
  }
  return list;
}

}  // namespace

std::optional<long long> SimParseCents(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long whole = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    if (whole > 100000000000LL) return std::nullopt;
    whole = whole * 10 + (text[i] - '0');
  }
  long long fraction = 0;
  size_t fractionDigits = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fractionDigits) {
      fraction = fraction * 10 + (text[i] - '0');
    }
  }
  if (i != text.size() || digits + fractionDigits == 0 || fractionDigits > 2) return std::nullopt;
  if (fractionDigits == 1) fraction *= 10;
  const long long cents = whole * 100 + fraction;
  return negative ? -cents : cents;
}

std::string SimFormatCents(long long cents) {
  const long long magnitude = cents < 0 ? -cents : cents;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", cents < 0 ? "-" : "", magnitude / 100,
                magnitude % 100);
  return buffer;
}

CSimEngine::CSimEngine(SimEngineOptions options) : m_options(options) {
  xmlInitParser();
  std::random_device random;
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08X", static_cast<unsigned>(random()));
  m_engineTag = tag;
}

CSimEngine::~CSimEngine() = default;

void CSimEngine::CancelPending() { ++m_cancelGeneration; }

std::string CSimEngine::NewToken() {
  char token[48];
  std::snprintf(token, sizeof token, "SIM%s%08u", m_engineTag.c_str(), ++m_counter);
  return token;
}

bool CSimEngine::WaitSlow(const SimCancelCheck& cancel) {
  constexpr auto kPoll = std::chrono::milliseconds(20);
  const uint64_t generation = m_cancelGeneration.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.slowDelayMs);
  for (;;) {
    if (cancel && cancel()) return false;
    if (m_cancelGeneration.load() != generation) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPoll, deadline - now));
  }
}

std::string CSimEngine::Answer(const std::string& tstream, const SimCancelCheck& cancel,
                               bool collectCardData) {
  Request request;
  std::string error;
  if (!SimParseTStream(tstream, request, error)) {
    return SimWriteRStream(Reply("Server", kCodeInvalidRequest, "Error", "Invalid XML: " + error),
                           NextSequence(SimFindSequenceText(tstream)), {});
  }
  request.collectCardData = collectCardData;
  // A card-data collection hands back no UserTrace.
  return SimWriteRStream(Process(request, cancel), NextSequence(request.Get("SequenceNo")),
                         collectCardData ? std::string() : request.Get("UserTrace"));
}

std::string CSimEngine::SendTransaction(const std::string& tstream, const SimCancelCheck& cancel) {
  return Answer(tstream, cancel, false);
}

std::string CSimEngine::SendCheckout(const std::string& tstream, const SimCancelCheck& cancel) {
  return SendTransaction(tstream, cancel);
}

std::string CSimEngine::CollectCardData(const std::string& tstream, const SimCancelCheck& cancel) {
  return Answer(tstream, cancel, true);
}

std::string CSimEngine::QueryDevices() const {
  Outcome outcome = Reply("Device", kCodeOk, "Success", "Devices Attached");
  outcome.rawBlock = DeviceList();
  return SimWriteRStream(outcome, {}, {});
}

CSimEngine::Outcome CSimEngine::Process(const Request& request, const SimCancelCheck& cancel) {
  if (request.collectCardData) {
    // The amount that selects the outcome travels as the placeholder amount here.
    Request payment = request;
    payment.tranCode = "CollectCardData";
    payment.Set("Purchase", request.Get("PlaceHolderAmount"));
    Outcome outcome = Payment(payment, cancel);
    if (outcome.approved) {
      outcome.textResponse = "Card Data Collected";
      outcome.extra.emplace_back("CardholderName", "SIMULATED/CARDHOLDER");
      outcome.extra.emplace_back("ExpDate", "1230");
    }
    return outcome;
  }
  const std::string& code = request.tranCode;
  if (code.empty()) return Reply("Server", kCodeInvalidRequest, "Error", kTextMissingTranCode);
  if (code == "Checkout" || code == "CheckoutPreAuth" || code == "CheckStatus" || code == "CancelCheckout") {
    return Checkout(request, cancel);
  }
  if (kPurchaseCodes.count(code) != 0 || kReturnCodes.count(code) != 0 ||
      kAuthorizationCodes.count(code) != 0 || kOtherPaymentCodes.count(code) != 0) {
    return Payment(request, cancel);
  }
  return Administrative(request);
}

CSimEngine::Outcome CSimEngine::Payment(const Request& request, const SimCancelCheck& cancel) {
  const std::string& code = request.tranCode;

  // By-record requests present a token that an earlier approval handed out.
  std::string target = request.Get("RecordNo");
  const bool byRecord =
      EndsWith(code, "ByRecordNo") && (code != "SaleFromBatchByRecordNo" || !target.empty());
  auto declined = [&](const std::string& text) {
    Outcome outcome = Reply("Processor", kCodeOk, "Declined", text);
    outcome.hasTran = true;
    outcome.purchase = request.Find("Purchase") ? request.Get("Purchase") : "0.00";
    outcome.gratuity = outcome.cashBack = outcome.authorize = "0.00";
    outcome.refNo = request.Get("RefNo");
    outcome.invoiceNo = request.Get("InvoiceNo");
    outcome.cardType = "VISA";
    outcome.acctNo = kMaskedAccount;
    outcome.lines = ReceiptLines(request, outcome);
    return outcome;
  };
  if (byRecord) {
    std::lock_guard lock(m_mutex);
    auto found = m_records.find(target);
    if (found == m_records.end()) return declined(kTextInvalidRecord);
    if (found->second.voided) return declined(kTextAlreadyVoided);
  }

  const std::string purchaseText = request.Find("Purchase") ? request.Get("Purchase") : "0.00";
  const auto purchase = SimParseCents(purchaseText);
  if (!purchase || *purchase < 0) return Reply("Server", kCodeInvalidRequest, "Error", kTextInvalidAmount);
  // "Prompt" and the like are answered by the simulated cardholder with nothing.
  const long long gratuity = SimParseCents(request.Get("Gratuity")).value_or(0);
  const long long cashBack = SimParseCents(request.Get("CashBack")).value_or(0);
  long long authorized = *purchase + gratuity + cashBack;

  std::string approvedText = kTextApproved;
  switch (*purchase % 100) {
    case 1:
      return declined(kTextDeclined);
    case 2:
      if (request.Get("PartialAuth") != "Allow") return declined(kTextDeclined);
      authorized /= 2;
      approvedText = kTextPartial;
      break;
    case 3:
      return Reply("Processor", kCodeProcessorError, "Error", kTextProcessorError);
    case 5:
      if (!WaitSlow(cancel)) return Reply("Processor", kCodeCancelled, "Error", kTextCancelled);
      break;
    default:
      break;
  }

  Outcome outcome = Reply("Processor", kCodeOk, "Approved", approvedText);
  outcome.hasTran = true;
  outcome.approved = true;
  outcome.purchase = purchaseText;
  outcome.gratuity = SimFormatCents(gratuity);
  outcome.cashBack = SimFormatCents(cashBack);
  outcome.authorize = SimFormatCents(authorized);
  outcome.invoiceNo = request.Get("InvoiceNo");
  const bool debit = request.Get("CardType") == "Debit" || request.Get("TranType") == "Debit";
  outcome.cardType = debit ? "DEBIT" : "VISA";
  outcome.acctNo = kMaskedAccount;
  {
    std::lock_guard lock(m_mutex);
    outcome.recordNo = NewToken();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%06u", (m_counter * 7919u) % 1000000u);
    outcome.authCode = buffer;
    std::snprintf(buffer, sizeof buffer, "%010u", m_counter);
    outcome.refNo = request.Get("RefNo").empty() ? std::string(buffer) : request.Get("RefNo");
    std::snprintf(buffer, sizeof buffer, "K%s%06u", m_engineTag.c_str(), m_counter);
    outcome.acqRefData = buffer;
    std::snprintf(buffer, sizeof buffer, "|17|41010070%04u", m_counter % 10000);
    outcome.processData = buffer;

    Record record;
    record.debit = debit;
    record.amountCents = authorized;
    if (kPurchaseCodes.count(code) != 0) {
      record.kind = Record::Kind::Purchase;
      record.inBatch = true;
    } else if (kReturnCodes.count(code) != 0) {
      record.kind = Record::Kind::Return;
      record.inBatch = true;
    } else if (kAuthorizationCodes.count(code) != 0) {
      record.kind = Record::Kind::Authorization;
    }
    if (byRecord) {
      Record& original = m_records[target];
      if (code == "VoidSaleByRecordNo" || code == "VoidReturnByRecordNo") {
        original.voided = true;
        original.inBatch = false;
      } else if (code == "AdjustByRecordNo" && original.kind == Record::Kind::Purchase) {
        original.amountCents = authorized;
      }
    }
    m_records[outcome.recordNo] = record;
  }
  outcome.lines = ReceiptLines(request, outcome);
  return outcome;
}

CSimEngine::Outcome CSimEngine::Checkout(const Request& request, const SimCancelCheck& cancel) {
  const std::string& code = request.tranCode;
  if (code == "CheckStatus" || code == "CancelCheckout") {
    const std::string id = request.Get("PayAtTheTableID");
    std::lock_guard lock(m_mutex);
    auto found = m_checkouts.find(id);
    if (found == m_checkouts.end())
      return Reply("Server", kCodeUnknownCheckout, "Error", kTextUnknownCheckout);
    if (code == "CancelCheckout") found->second = "Checkout Cancelled";
    Outcome outcome = Reply("Server", kCodeOk, "Success", found->second);
    outcome.payAtTheTableId = id;
    outcome.extra.emplace_back("PayAtTheTableID", id);
    return outcome;
  }
  Outcome outcome = Payment(request, cancel);
  if (!outcome.hasTran) return outcome;
  {
    std::lock_guard lock(m_mutex);
    char id[32];
    std::snprintf(id, sizeof id, "PATT%06u", ++m_counter);
    outcome.payAtTheTableId = id;
    m_checkouts[id] = outcome.approved ? "Checkout Complete" : "Checkout Declined";
  }
  outcome.custLines = outcome.lines;
  return outcome;
}

CSimEngine::Outcome CSimEngine::Administrative(const Request& request) {
  const std::string& code = request.tranCode;
  Outcome outcome = Reply("Device", kCodeOk, "Success", "Success");
  if (code == "BatchSummary" || code == "BatchClose") {
    outcome.origin = "Processor";
    outcome.textResponse = code == "BatchSummary" ? "Batch Summary" : "Batch Closed";
    std::lock_guard lock(m_mutex);
    outcome.extra = BatchTotals();
    if (code == "BatchClose") {
      for (auto& [token, record] : m_records) record.inBatch = false;
      ++m_batchNo;
    }
  } else if (code == "GetSignature") {
    outcome.textResponse = "Signature Captured";
    outcome.extra.emplace_back("Signature", SignatureTrack());
  } else if (code == "GetDevicesInfo") {
    outcome.textResponse = "Devices Attached";
    outcome.rawBlock = DeviceList();
  } else if (code == "TransactionCancel") {
    CancelPending();
    outcome.textResponse = "Pending Transaction Cancelled";
  } else if (kPromptCodes.count(code) != 0) {
    outcome.textResponse = "Customer Answered";
    outcome.extra.emplace_back("CollectData", code == "GetYesNo" ? "Yes" : "SIMULATED ANSWER");
  } else if (code == "ServerVersion" || code == "ClientVersion" || code == "DeviceVersion") {
    outcome.textResponse = "Ostravelpin Simulated Engine 1.0";
  } else if (kAdminCodes.count(code) == 0) {
    return Reply("Server", kCodeInvalidRequest, "Error", kTextUnsupported);
  }
  return outcome;
}

std::vector<std::pair<std::string, std::string>> CSimEngine::BatchTotals() const {
  long long creditPurchase = 0, creditReturn = 0, debitPurchase = 0, debitReturn = 0;
  int creditPurchaseCount = 0, creditReturnCount = 0, debitPurchaseCount = 0, debitReturnCount = 0;
  for (const auto& [token, record] : m_records) {
    if (!record.inBatch) continue;
    const bool purchase = record.kind == Record::Kind::Purchase;
    long long& amount =
        record.debit ? (purchase ? debitPurchase : debitReturn) : (purchase ? creditPurchase : creditReturn);
    int& count = record.debit ? (purchase ? debitPurchaseCount : debitReturnCount)
                              : (purchase ? creditPurchaseCount : creditReturnCount);
    amount += record.amountCents;
    ++count;
  }
  const int items = creditPurchaseCount + creditReturnCount + debitPurchaseCount + debitReturnCount;
  return {
      {"BatchItemCount", std::to_string(items)},
      {"BatchNo", std::to_string(m_batchNo)},
      {"CreditPurchaseAmount", SimFormatCents(creditPurchase)},
      {"CreditPurchaseCount", std::to_string(creditPurchaseCount)},
      {"CreditReturnAmount", SimFormatCents(creditReturn)},
      {"CreditReturnCount", std::to_string(creditReturnCount)},
      {"DebitPurchaseAmount", SimFormatCents(debitPurchase)},
      {"DebitPurchaseCount", std::to_string(debitPurchaseCount)},
      {"DebitReturnAmount", SimFormatCents(debitReturn)},
      {"DebitReturnCount", std::to_string(debitReturnCount)},
      {"NetBatchTotal", SimFormatCents(creditPurchase + debitPurchase - creditReturn - debitReturn)},
  };
}

std::vector<std::string> CSimEngine::ReceiptLines(const Request& request, const Outcome& outcome) const {
  std::vector<std::string> lines;
  lines.push_back(Centered(request.tranCode));
  lines.push_back("");
  lines.push_back(ReceiptLine(outcome.cardType, outcome.acctNo));
  lines.push_back(ReceiptLine("ENTRY METHOD", "CHIP"));
  lines.push_back(ReceiptLine("AMOUNT", "USD$ " + outcome.purchase));
  if (outcome.gratuity != "0.00") lines.push_back(ReceiptLine("TIP", "USD$ " + outcome.gratuity));
  if (outcome.cashBack != "0.00") lines.push_back(ReceiptLine("CASH BACK", "USD$ " + outcome.cashBack));
  lines.push_back(ReceiptLine("TOTAL", "USD$ " + outcome.authorize));
  if (!outcome.authCode.empty()) lines.push_back(ReceiptLine("AUTH CODE", outcome.authCode));
  if (!outcome.refNo.empty()) lines.push_back(ReceiptLine("REF NO", outcome.refNo));
  lines.push_back("");
  lines.push_back(Centered(outcome.approved ? "APPROVED" : outcome.textResponse));
  return lines;
}
