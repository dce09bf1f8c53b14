/*
 * Simulates a payment engine in memory. Each TStream request is parsed, a scenario rule is chosen
 * for it, and it goes to the payment, checkout or administrative handler, whose outcome is written
 * back as an RStream. Approved payments get a token built from the engine's random tag and a
 * running counter. The open records, keyed by that counter, feed batch totals and by-record
 * lookups until BatchClose folds them into a bounded index of closed batches that keeps only
 * counters and void flags. m_mutex guards records, closed batches, checkouts and rule hit counts.
 * PickFault may choose the rule earlier on the same thread, and Answer then takes that choice
 * instead of counting the request a second time.
 */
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
#include "sim/SimRecorder.h"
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
constexpr const char* kTextNoMatch = "NO MATCHING TRANSACTION";
constexpr const char* kTextProcessorError = "Processor Error - Host Not Available";
constexpr const char* kTextCancelled = "Transaction Cancelled by POS";
constexpr const char* kTextInvalidAmount = "Invalid Purchase Amount";
constexpr const char* kTextMissingTranCode = "Invalid Request - No TranCode";
constexpr const char* kTextUnsupported = "TranCode Not Supported";
constexpr const char* kTextUnknownCheckout = "Unknown PayAtTheTableID";

// The sequence advanced from when the received one is malformed, so such a request gets 0010010020
// back.
constexpr const char* kDefaultSequence = "0010010010";
// Every approved or declined transaction reports this masked account, whatever card the request
// names.
constexpr const char* kMaskedAccount = "XXXXXXXXXXXX1111";

// Codes whose approvals become Purchase records, which count in the batch totals; the sale voids
// and VoidByInvoiceNo may take them.
const std::set<std::string> kPurchaseCodes = {
    "EMVSale",        "EMVSaleWithSplit",        "EMVVoiceAuth",
    "SaleByRecordNo", "SaleFromBatchByRecordNo", "PreAuthCaptureByRecordNo",
    "Checkout"};
// Codes whose approvals become Return records, counted in the return totals and taken by the
// return voids and VoidByInvoiceNo.
const std::set<std::string> kReturnCodes = {"EMVReturn", "ReturnByRecordNo"};
// By-record requests that make a new transaction with the card behind the token: the card
// stays on file when the transaction that first issued the token is voided.
const std::set<std::string> kCardOnFileCodes = {"SaleByRecordNo", "SaleFromBatchByRecordNo",
                                                "ReturnByRecordNo", "PreAuthByRecordNo"};
// Approvals of these become Authorization records; IncrementalAuthByRecordNo grows only records of
// this kind, and the sale voids may take them.
const std::set<std::string> kAuthorizationCodes = {
    "EMVPreAuth",  "PreAuthByRecordNo",         "CheckoutPreAuth",
    "EMVZeroAuth", "IncrementalAuthByRecordNo", "PartialReversalByRecordNo"};
// These go through the payment path and get a token like the sets above; IsVoid picks out the
// voids among them.
const std::set<std::string> kOtherPaymentCodes = {
    "EMVIssue",        "EMVAdd",          "EMVSubtract",      "EMVBalance",         "EMVCashOut",
    "EMVVoucher",      "EMVVoidSale",     "EMVVoidReturn",    "EMVVoidIssue",       "EMVVoidAdd",
    "EMVVoidSubtract", "VoidByInvoiceNo", "AdjustByRecordNo", "VoidSaleByRecordNo", "VoidReturnByRecordNo"};
// Administrative answers each of these with a CollectData element: "Yes" for GetYesNo, a fixed
// text for the rest.
const std::set<std::string> kPromptCodes = {
    "GetAnswer",    "GetPhoneNumber",   "GetID",     "GetCollectedCardData", "SetTerms",
    "DisplayTerms", "GetSuggestiveTip", "GetYesNo",  "GetMultipleChoice",    "GetCustomPrompt",
    "GetLastName",  "GetPrePaidStripe", "GetVASData"};
// Administrative accepts these with a plain Success, apart from the version codes, which also get
// a version text; a code in no set gets TranCode Not Supported.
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
  // For example, "0010010010" takes the counting digits 001001, adds one and gives "0010010020".
  std::string base = received;
  const bool valid = base.size() == 10 && base.compare(0, 3, "001") == 0 && base.back() == '0' &&
                     std::all_of(base.begin(), base.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!valid) base = kDefaultSequence;
  // The six counting digits wrap, so "0019999990" is followed by "0010000000".
  const long counter = (std::stol(base.substr(3, 6)) + 1) % 1000000;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "001%06ld0", counter);
  return buffer;
}

// An empty suffix matches any text.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Fills only the four header fields; callers add the transaction part where there is one.
CSimEngine::Outcome Reply(const char* origin, const char* code, const char* status, const std::string& text) {
  CSimEngine::Outcome outcome;
  outcome.origin = origin;
  outcome.returnCode = code;
  outcome.cmdStatus = status;
  outcome.textResponse = text;
  return outcome;
}

// Pads between label and value to a 40-character line: "TOTAL" with "USD$ 1.00" gets 26 spaces. A
// pair too long for that is joined by one space.
std::string ReceiptLine(const std::string& label, const std::string& value) {
  constexpr size_t kWidth = 40;
  if (label.size() + value.size() + 1 > kWidth) return label + " " + value;
  return label + std::string(kWidth - label.size() - value.size(), ' ') + value;
}

// Pads on the left only: "APPROVED" gets 16 spaces and no trailing ones. Text of 40 characters or
// more is returned as it is.
std::string Centered(const std::string& text) {
  constexpr size_t kWidth = 40;
  if (text.size() >= kWidth) return text;
  return std::string((kWidth - text.size()) / 2, ' ') + text;
}

// A signature track: a wave, a pen lift, then an underline.
std::string SignatureTrack() {
  // The wave has 23 points, x from 10 to 230. At x = 10, 15·sin(0.5) rounds to 7, so y is 37. The
  // underline adds five points at y = 55.
  std::string track;
  for (int x = 10; x <= 230; x += 10) {
    const int y = 30 + static_cast<int>(std::lround(15.0 * std::sin(x / 20.0)));
    track += std::to_string(x) + "," + std::to_string(y) + ":";
  }
  // "#,#:" marks the pen lift between the strokes and also ends the track.
  track += "#,#:";
  for (int x = 20; x <= 220; x += 50) track += std::to_string(x) + ",55:";
  track += "#,#:";
  return track;
}

// The elements are numbered from 1 in table order: SecureDeviceID1 with Description1, and so on.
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

bool IsVoid(const std::string& code) {
  return code == "EMVVoidSale" || code == "VoidSaleByRecordNo" || code == "EMVVoidReturn" ||
         code == "VoidReturnByRecordNo" || code == "VoidByInvoiceNo" || code == "EMVVoidIssue" ||
         code == "EMVVoidAdd" || code == "EMVVoidSubtract";
}

// Whether a void found by references may take a transaction of that code.
bool VoidMayTake(const std::string& voidCode, const std::string& code) {
  // Authorizations count as sales here, so a sale void may take a pre-auth.
  const bool sale = kPurchaseCodes.count(code) != 0 || kAuthorizationCodes.count(code) != 0;
  const bool ret = kReturnCodes.count(code) != 0;
  if (voidCode == "EMVVoidSale" || voidCode == "VoidSaleByRecordNo") return sale;
  if (voidCode == "EMVVoidReturn" || voidCode == "VoidReturnByRecordNo") return ret;
  if (voidCode == "VoidByInvoiceNo") return sale || ret;
  // The card-program voids: EMVVoidIssue takes an EMVIssue, and so on.
  return code == "EMV" + voidCode.substr(7);
}

// Decides whether Dispatch routes a code to Payment; any code in none of the four sets goes to the
// checkout or administrative handlers.
bool IsPayment(const std::string& code) {
  return kPurchaseCodes.count(code) != 0 || kReturnCodes.count(code) != 0 ||
         kAuthorizationCodes.count(code) != 0 || kOtherPaymentCodes.count(code) != 0;
}

}  // namespace

// Reads an optional sign, digits and at most two decimals into cents: "1.5" gives 150, "-2.05"
// gives -205 and "1." gives 100. "", ".", "1.234" and any trailing character give nullopt.
std::optional<long long> SimParseCents(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long whole = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    // Checked before each multiply, so at most about twelve whole digits get through, and the
    // cents computed later stay far inside long long.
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
  // The whole text must be used up, with at least one digit on either side of the point.
  if (i != text.size() || digits + fractionDigits == 0 || fractionDigits > 2) return std::nullopt;
  // One decimal means tenths: ".5" is 50 cents, not 5.
  if (fractionDigits == 1) fraction *= 10;
  const long long cents = whole * 100 + fraction;
  return negative ? -cents : cents;
}

// Prints a sign, whole units and two cent digits: -205 gives "-2.05" and 7 gives "0.07".
std::string SimFormatCents(long long cents) {
  const long long magnitude = cents < 0 ? -cents : cents;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", cents < 0 ? "-" : "", magnitude / 100,
                magnitude % 100);
  return buffer;
}

// Without a scenario in the options, the built-in one is used through a shared_ptr whose deleter
// does nothing, so the engine never frees it.
CSimEngine::CSimEngine(SimEngineOptions options)
    : m_options(std::move(options)),
      m_scenario(m_options.scenario ? m_options.scenario
                                    : std::shared_ptr<const SimScenario>(&SimBuiltInScenario(), [](const SimScenario*) {})) {
  xmlInitParser();
  std::random_device random;
  char tag[16];
  // The random tag goes into every token and acquirer reference; FindToken rejects tokens whose
  // tag differs, so another engine's tokens are never found here.
  std::snprintf(tag, sizeof tag, "%08X", static_cast<unsigned>(random()));
  m_engineTag = tag;
  // One hit counter per rule, in the scenario's order, used by ChooseRule for nth matching.
  m_ruleHits.assign(m_scenario->rules.size(), 0);
}

CSimEngine::~CSimEngine() = default;

// Bumping the generation ends every Wait started before it, on any thread; it is atomic and takes
// no lock.
void CSimEngine::CancelPending() { ++m_cancelGeneration; }

// Takes a consistent snapshot under the lock; indexedTokens is the sum of the counters held across
// all closed batches.
SimEngineStats CSimEngine::Stats() const {
  std::lock_guard lock(m_mutex);
  SimEngineStats stats;
  stats.openRecords = m_records.size();
  stats.closedBatchesKept = m_closed.size();
  for (const ClosedBatch& batch : m_closed) stats.indexedTokens += batch.counters.size();
  stats.checkouts = m_checkouts.size();
  return stats;
}

// "SIM", the tag, then the counter padded to eight digits: counter 42 gives SIM<tag>00000042.
// Larger counters take up to ten digits.
std::string CSimEngine::TokenText(uint32_t counter) const {
  char token[48];
  std::snprintf(token, sizeof token, "SIM%s%08u", m_engineTag.c_str(), counter);
  return token;
}

// Advances the shared counter; callers hold m_mutex, as Payment does.
std::string CSimEngine::NewToken() { return TokenText(++m_counter); }

// Needs m_mutex held. The Found it returns points either to an open record or to a void flag
// inside a closed batch, and that pointer is only good while the lock is held and the records stay
// unchanged.
std::optional<CSimEngine::Found> CSimEngine::FindToken(const std::string& token) {
  // Only a token of this engine: "SIM", its tag, the counter in decimal.
  const std::string prefix = "SIM" + m_engineTag;
  // After the prefix there must be one to ten characters; ten digits cover any uint32 counter.
  if (token.size() <= prefix.size() || token.size() > prefix.size() + 10 || token.compare(0, prefix.size(), prefix) != 0)
    return std::nullopt;
  uint64_t counter = 0;
  for (size_t i = prefix.size(); i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return std::nullopt;
    counter = counter * 10 + static_cast<uint64_t>(token[i] - '0');
  }
  // Rendering the counter again rejects forms the engine never issues, such as seven digits or
  // extra leading zeros: "…0000042" renders as "…00000042" and fails.
  if (counter > UINT32_MAX || TokenText(static_cast<uint32_t>(counter)) != token) return std::nullopt;
  Found found;
  found.counter = static_cast<uint32_t>(counter);
  if (auto open = m_records.find(found.counter); open != m_records.end()) {
    found.record = &open->second;
    return found;
  }
  // The binary search needs each batch's counters in ascending order, which CloseBatch keeps by
  // copying the records in map order.
  for (ClosedBatch& batch : m_closed) {
    const auto at = std::lower_bound(batch.counters.begin(), batch.counters.end(), found.counter);
    if (at != batch.counters.end() && *at == found.counter) {
      found.closedVoided = &batch.voided[static_cast<size_t>(at - batch.counters.begin())];
      return found;
    }
  }
  return std::nullopt;
}

// Searches only open records, since closed batches keep no references. Returns the newest match
// that is not voided, or else the newest voided match, so the caller can decline with ALREADY
// VOIDED.
std::optional<CSimEngine::Found> CSimEngine::FindByReferences(const Request& request) {
  // The invoice or reference number must be given; every other reference given must agree.
  const std::string invoice = request.Get("InvoiceNo");
  const std::string refNo = request.Get("RefNo");
  if (invoice.empty() && refNo.empty()) return std::nullopt;
  // A reference left out of the request matches anything; one that is given must equal the
  // record's value exactly.
  auto agrees = [](const std::string& given, const std::string& kept) { return given.empty() || given == kept; };
  std::optional<Found> latestVoided;
  // Newest first: several matches take the latest that is not voided yet.
  for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
    Record& record = it->second;
    if (!VoidMayTake(request.tranCode, record.tranCode)) continue;
    if (!agrees(invoice, record.invoiceNo) || !agrees(refNo, record.refNo) ||
        !agrees(request.Get("AuthCode"), record.authCode) || !agrees(request.Get("AcqRefData"), record.acqRefData) ||
        !agrees(request.Get("ProcessData"), record.processData)) {
      continue;
    }
    Found found;
    found.counter = it->first;
    found.record = &record;
    if (!record.voided) return found;
    if (!latestVoided) latestVoided = found;
  }
  return latestVoided;
}

// Caller holds m_mutex. The open records shrink to their counters and void flags, which stay
// findable by token. Batches past kClosedBatchesKept drop off the front, oldest first, and their
// tokens then stop resolving.
void CSimEngine::CloseBatch() {
  ClosedBatch closed;
  closed.counters.reserve(m_records.size());
  closed.voided.reserve(m_records.size());
  for (const auto& [counter, record] : m_records) {
    closed.counters.push_back(counter);
    closed.voided.push_back(record.voided ? 1 : 0);
  }
  m_records.clear();
  m_closed.push_back(std::move(closed));
  while (m_closed.size() > kClosedBatchesKept) m_closed.pop_front();
  ++m_batchNo;
  // With the batch number already advanced to N, a checkout from batch b stays while b ≥ N −
  // kClosedBatchesKept, so a checkout lives as long as its batch's tokens.
  std::erase_if(m_checkouts, [this](const auto& checkout) {
    return checkout.second.batchNo < m_batchNo - static_cast<int>(kClosedBatchesKept);
  });
}

// Returns true once the delay has passed and false as soon as the caller's check or a
// CancelPending fires. It polls every 20 ms, so 50 ms sleeps 20, 20 and 10. The cancel check runs
// first even for a zero delay.
bool CSimEngine::Wait(int delayMs, const SimCancelCheck& cancel) {
  constexpr auto kPoll = std::chrono::milliseconds(20);
  const uint64_t generation = m_cancelGeneration.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
  for (;;) {
    if (cancel && cancel()) return false;
    if (m_cancelGeneration.load() != generation) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPoll, deadline - now));
  }
}

// Does nothing without a recorder. A rule index below zero is recorded with an empty rule name.
void CSimEngine::RecordExchange(SimFace face, const std::string& request, const std::string& reply, int rule,
                                SimFault withheldBy) {
  if (!m_options.recorder) return;
  m_options.recorder->Record(face, request, reply, rule,
                             rule >= 0 ? m_scenario->rules[static_cast<size_t>(rule)].name : std::string(),
                             withheldBy);
}

// Consumes the decision PickFault left for this exact text, so a withheld reply is logged under
// the rule that withheld it and the decision cannot leak to a later request.
void CSimEngine::RecordWithheld(const std::string& request, SimFace face, SimFault fault) {
  RecordExchange(face, request, {}, TakeDecision(request).value_or(-1), fault);
}

// An unparsable request gets an invalid-request error whose sequence is advanced from whatever
// sequence text the raw input holds. Otherwise the rule chosen by PickFault for this same text is
// reused, and both cases are recorded with the request.
std::string CSimEngine::Answer(const std::string& tstream, const SimCancelCheck& cancel, bool collectCardData,
                               SimFace face) {
  Request request;
  std::string error;
  std::string reply;
  int rule = -1;
  if (!SimParseTStream(tstream, request, error)) {
    reply = SimWriteRStream(Reply("Server", kCodeInvalidRequest, "Error", "Invalid XML: " + error),
                            NextSequence(SimFindSequenceText(tstream)), {});
  } else {
    request.collectCardData = collectCardData;
    request.face = face;
    // TakeDecision yields nullopt when PickFault did not see this text on this thread, and Process
    // then chooses the rule itself.
    const Outcome outcome = Process(request, cancel, TakeDecision(tstream));
    rule = outcome.rule;
    // A card-data collection hands back no UserTrace.
    reply = SimWriteRStream(outcome, NextSequence(request.Get("SequenceNo")),
                            collectCardData ? std::string() : request.Get("UserTrace"));
  }
  RecordExchange(face, tstream, reply, rule);
  return reply;
}

std::string CSimEngine::SendTransaction(const std::string& tstream, const SimCancelCheck& cancel, SimFace face) {
  return Answer(tstream, cancel, false, face);
}

// A checkout request takes the same path as any transaction; Dispatch tells it apart by its
// TranCode.
std::string CSimEngine::SendCheckout(const std::string& tstream, const SimCancelCheck& cancel, SimFace face) {
  return SendTransaction(tstream, cancel, face);
}

std::string CSimEngine::CollectCardData(const std::string& tstream, const SimCancelCheck& cancel, SimFace face) {
  return Answer(tstream, cancel, true, face);
}

// The pad face reads AT command lines, which AtExchange answers; the exchange is recorded under
// SimFace::Pad.
std::string CSimEngine::ProcessAtCommand(const std::string& line, const SimCancelCheck& cancel) {
  int rule = -1;
  const std::string reply = AtExchange(line, cancel, rule);
  RecordExchange(SimFace::Pad, line, reply, rule);
  return reply;
}

// Lists the same devices as a GetDevicesInfo request, with no sequence number or UserTrace in the
// reply.
std::string CSimEngine::QueryDevices() const {
  Outcome outcome = Reply("Device", kCodeOk, "Success", "Devices Attached");
  outcome.rawBlock = DeviceList();
  return SimWriteRStream(outcome, {}, {});
}

// Returns the first matching rule whose nth is zero, or equal to that rule's own count of matching
// requests; −1 means no rule applies.
int CSimEngine::ChooseRule(const Request& request) {
  SimMatchInput input;
  input.tranCode = request.collectCardData ? "CollectCardData" : request.tranCode;
  // The amount is offered to the rules only for payments, checkouts and card collection. A missing
  // amount counts as 0.00, while one that does not parse leaves amountCents empty.
  if (request.collectCardData || IsPayment(request.tranCode) || request.tranCode == "Checkout" ||
      request.tranCode == "CheckoutPreAuth") {
    const std::string amount = request.collectCardData ? request.Get("PlaceHolderAmount") : request.Get("Purchase");
    input.amountCents = SimParseCents(amount.empty() ? "0.00" : amount);
  }
  input.debit = request.Get("CardType") == "Debit" || request.Get("TranType") == "Debit";
  input.partialAuth = request.Get("PartialAuth") == "Allow";
  input.device = request.Get("SecureDevice");
  input.face = request.face;
  // Every rule that holds counts the request, so each rule's nth counts on its own.
  std::lock_guard lock(m_mutex);
  int chosen = -1;
  for (size_t i = 0; i < m_scenario->rules.size(); ++i) {
    const SimRule& rule = m_scenario->rules[i];
    if (!SimScenario::Meets(rule, input)) continue;
    // Each rule that holds is counted even after an earlier rule has been chosen: a rule with nth
    // 3 fires on the third request it matches, whatever other rules took the first two.
    const uint64_t count = ++m_ruleHits[i];
    if (chosen < 0 && (rule.nth == 0 || rule.nth == count)) chosen = static_cast<int>(i);
  }
  return chosen;
}

namespace {

// The parts of a rule's reply that lie on top of any outcome: texts, codes, elements, receipt.
void Overlay(CSimEngine::Outcome& outcome, const SimRuleReply& reply) {
  // The rule's header fields replace the outcome's, and each named element replaces the field of
  // that name. Transaction fields are replaced only when the outcome carries a transaction, so on
  // an error reply the same names go to the extra elements.
  if (reply.origin) outcome.origin = *reply.origin;
  if (reply.returnCode) outcome.returnCode = *reply.returnCode;
  if (reply.cmdStatus) outcome.cmdStatus = *reply.cmdStatus;
  if (reply.textResponse) outcome.textResponse = *reply.textResponse;
  for (const auto& [name, value] : reply.elements) {
    std::string* own = nullptr;
    const std::pair<const char*, std::string*> header[] = {{"ResponseOrigin", &outcome.origin},
                                                           {"ZELXReturnCode", &outcome.returnCode},
                                                           {"CmdStatus", &outcome.cmdStatus},
                                                           {"TextResponse", &outcome.textResponse}};
    const std::pair<const char*, std::string*> tran[] = {
        {"AcctNo", &outcome.acctNo},         {"CardType", &outcome.cardType},   {"AuthCode", &outcome.authCode},
        {"RefNo", &outcome.refNo},           {"InvoiceNo", &outcome.invoiceNo}, {"Purchase", &outcome.purchase},
        {"Gratuity", &outcome.gratuity},     {"CashBack", &outcome.cashBack},   {"Authorize", &outcome.authorize},
        {"AcqRefData", &outcome.acqRefData}, {"ProcessData", &outcome.processData}, {"RecordNo", &outcome.recordNo},
        {"PayAtTheTableID", &outcome.payAtTheTableId}};
    for (const auto& [known, field] : header) {
      if (name == known) own = field;
    }
    if (outcome.hasTran) {
      for (const auto& [known, field] : tran) {
        if (name == known) own = field;
      }
    }
    // An element that is neither a header nor a transaction field replaces an earlier extra of
    // that name, and is otherwise appended.
    if (own == nullptr) {
      for (auto& [extraName, extraValue] : outcome.extra) {
        if (extraName == name) own = &extraValue;
      }
    }
    if (own != nullptr) {
      *own = value;
    } else {
      outcome.extra.emplace_back(name, value);
    }
  }
  // The customer copy is replaced only where one exists; Checkout fills it before this runs.
  if (reply.receipt && outcome.hasTran) {
    outcome.lines = *reply.receipt;
    if (!outcome.custLines.empty()) outcome.custLines = *reply.receipt;
  }
}

}  // namespace

namespace {

// The rule that PickFault chose on this thread, for the request that follows it to the engine.
struct PendingDecision {
  // The engine, exact request text and rule index that PickFault stored, so that only the same
  // engine answering the same text on the same thread picks the decision up.
  const CSimEngine* engine = nullptr;
  std::string request;
  int rule = -1;
};
// Each thread holds at most one pending decision, and the next PickFault there replaces it.
thread_local PendingDecision t_pending;

}  // namespace

// Chooses the rule ahead of the reply, which counts the request toward the rules' nth. Text that
// cannot be read leaves no pending decision and no fault.
SimFault CSimEngine::PickFault(const std::string& text, SimFace face) {
  t_pending = {};
  Request request;
  std::string error;
  const bool read = face == SimFace::Pad ? SimReadAtCommand(text, request) : SimParseTStream(text, request, error);
  if (!read) return SimFault::None;
  request.face = face;
  const int rule = ChooseRule(request);
  // Stored even when no rule matched (−1), so the later answer does not count the request again.
  t_pending = {this, text, rule};
  return rule >= 0 ? m_scenario->rules[static_cast<size_t>(rule)].fault : SimFault::None;
}

// A decision is handed out only once; a second call for the same text yields nullopt.
std::optional<int> CSimEngine::TakeDecision(const std::string& text) const {
  if (t_pending.engine != this || t_pending.request != text) return std::nullopt;
  const int rule = t_pending.rule;
  t_pending = {};
  return rule;
}

// The rule's latency is served before any handler runs, and slowDelayMs of zero or more replaces
// it. A cancelled wait returns a cancellation error without dispatching, so no record or token is
// made for that request.
CSimEngine::Outcome CSimEngine::Process(const Request& request, const SimCancelCheck& cancel,
                                        std::optional<int> decided) {
  const int rule = decided ? *decided : ChooseRule(request);
  const SimRule* chosen = rule >= 0 ? &m_scenario->rules[static_cast<size_t>(rule)] : nullptr;
  const SimRuleReply* verdict = chosen != nullptr && chosen->reply ? &*chosen->reply : nullptr;
  Outcome outcome;
  if (chosen != nullptr && chosen->latencyMs &&
      !Wait(m_options.slowDelayMs >= 0 ? m_options.slowDelayMs : *chosen->latencyMs, cancel)) {
    outcome = Reply("Processor", kCodeCancelled, "Error", kTextCancelled);
  } else {
    outcome = Dispatch(request, verdict);
    if (verdict != nullptr) Overlay(outcome, *verdict);
  }
  outcome.rule = rule;
  return outcome;
}

// A missing TranCode is an error. Checkout codes go to Checkout, payment codes to Payment, and
// everything else to Administrative.
CSimEngine::Outcome CSimEngine::Dispatch(const Request& request, const SimRuleReply* verdict) {
  if (request.collectCardData) {
    // The amount that selects the outcome travels as the placeholder amount here.
    Request payment = request;
    payment.tranCode = "CollectCardData";
    // Card collection goes through the payment path as "CollectCardData" and gets a token like any
    // approval; an approval also adds the cardholder name and expiry.
    payment.Set("Purchase", request.Get("PlaceHolderAmount"));
    Outcome outcome = Payment(payment, verdict);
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
    return Checkout(request, verdict);
  }
  if (IsPayment(code)) return Payment(request, verdict);
  return Administrative(request);
}

// Checks the token of a by-record request, works out the amount, applies the rule's verdict, then
// under the lock either acts on the subject transaction or stores a new record with a new token.
// Receipt lines are built last from the finished outcome.
CSimEngine::Outcome CSimEngine::Payment(const Request& request, const SimRuleReply* verdict) {
  const std::string& code = request.tranCode;

  // By-record requests present a token that an earlier approval handed out.
  const std::string target = request.Get("RecordNo");
  // SaleFromBatchByRecordNo without a RecordNo is taken as a plain sale, with no token check.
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
  // This check holds the lock only for itself; the subject is looked up again under a second lock
  // below.
  if (byRecord) {
    std::lock_guard lock(m_mutex);
    const auto found = FindToken(target);
    if (!found) return declined(kTextInvalidRecord);
    // Card-on-file codes may use a voided token, because they charge the card again rather than
    // change that transaction.
    if (found->Voided() && kCardOnFileCodes.count(code) == 0) return declined(kTextAlreadyVoided);
  }

  const std::string purchaseText = request.Find("Purchase") ? request.Get("Purchase") : "0.00";
  const auto purchase = SimParseCents(purchaseText);
  // A missing Purchase counts as 0.00; a malformed or negative one is refused before any verdict
  // is applied.
  if (!purchase || *purchase < 0) return Reply("Server", kCodeInvalidRequest, "Error", kTextInvalidAmount);
  // "Prompt" and the like are answered by the simulated cardholder with nothing.
  const long long gratuity = SimParseCents(request.Get("Gratuity")).value_or(0);
  const long long cashBack = SimParseCents(request.Get("CashBack")).value_or(0);
  // Purchase 10.00, tip 2.00 and no cash back give 1200 cents; a rule with authorizePercent 50
  // then makes it 600, and integer division drops any fraction of a cent.
  long long authorized = *purchase + gratuity + cashBack;

  std::string approvedText = kTextApproved;
  // A declining or failing rule answers before the lock, so it neither changes a record nor takes
  // a token.
  if (verdict != nullptr && verdict->cmdStatus == "Declined") return declined(verdict->textResponse.value_or(kTextDeclined));
  if (verdict != nullptr && verdict->cmdStatus == "Error") {
    return Reply("Processor", kCodeProcessorError, "Error", verdict->textResponse.value_or(kTextProcessorError));
  }
  if (verdict != nullptr) {
    if (verdict->textResponse) approvedText = *verdict->textResponse;
    if (verdict->authorizePercent) authorized = authorized * *verdict->authorizePercent / 100;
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
    // The transaction this one acts on: by its token, or (voids only) by its references.
    std::optional<Found> subject = FindToken(target);
    // Voids fall back to the references when no token is given. An unmatched void is approved as a
    // new transaction unless the scenario declines unmatched voids.
    if (IsVoid(code)) {
      if (!subject) subject = FindByReferences(request);
      if (subject && subject->Voided()) return declined(kTextAlreadyVoided);
      if (!subject && m_scenario->declineUnmatchedVoids) return declined(kTextNoMatch);
    }
    // Only these codes act on the subject. Other by-record codes, such as SaleByRecordNo, get
    // their own new record and token.
    const bool changesSubject = IsVoid(code) || code == "AdjustByRecordNo" || code == "IncrementalAuthByRecordNo" ||
                                code == "PartialReversalByRecordNo";
    if (subject && changesSubject) {
      // The reply names the transaction acted on; its own references are echoed.
      outcome.recordNo = TokenText(subject->counter);
      Record* record = subject->record;
      // A void of an open record also leaves the batch totals. For a closed one only the flag in
      // the index changes, so the reply echoes no references.
      if (IsVoid(code)) {
        if (record != nullptr) {
          record->voided = true;
          record->inBatch = false;
        } else {
          *subject->closedVoided = 1;
        }
      } else if (record != nullptr) {
        if (code == "AdjustByRecordNo") {
          // The old tip is swapped for the new one: amount 1200 with tip 200, adjusted to tip 500,
          // becomes 1500.
          record->amountCents += gratuity - record->gratuityCents;
          record->gratuityCents = gratuity;
        } else if (code == "IncrementalAuthByRecordNo") {
          // An increment on anything but an authorization is approved without changing the amount.
          if (record->kind == Record::Kind::Authorization)
            record->amountCents += SimParseCents(request.Get("Increment")).value_or(0);
        } else {
          // A partial reversal larger than the amount leaves zero, never a negative amount.
          record->amountCents =
              std::max<int64_t>(0, record->amountCents - SimParseCents(request.Get("Decrement")).value_or(0));
        }
        outcome.authorize = SimFormatCents(record->amountCents);
      }
      if (record != nullptr) {
        outcome.authCode = record->authCode;
        outcome.refNo = record->refNo;
        outcome.acqRefData = record->acqRefData;
        outcome.processData = record->processData;
      }
    }
    // An empty recordNo here means no subject was acted on, so this transaction gets its own token
    // and record.
    if (outcome.recordNo.empty()) {
      outcome.recordNo = NewToken();
      char buffer[64];
      // The auth code, reference, acquirer data and process data are all derived from the counter
      // just taken; counter 5 gives RefNo 0000000005 when the request sends none.
      std::snprintf(buffer, sizeof buffer, "%06u", (m_counter * 7919u) % 1000000u);
      outcome.authCode = buffer;
      std::snprintf(buffer, sizeof buffer, "%010u", m_counter);
      outcome.refNo = request.Get("RefNo").empty() ? std::string(buffer) : request.Get("RefNo");
      std::snprintf(buffer, sizeof buffer, "K%s%06u", m_engineTag.c_str(), m_counter);
      outcome.acqRefData = buffer;
      std::snprintf(buffer, sizeof buffer, "|17|41010070%04u", m_counter % 10000);
      outcome.processData = buffer;

      Record record;
      record.tranCode = code;
      record.debit = debit;
      record.amountCents = authorized;
      record.gratuityCents = gratuity;
      record.invoiceNo = outcome.invoiceNo;
      record.refNo = outcome.refNo;
      record.authCode = outcome.authCode;
      record.acqRefData = outcome.acqRefData;
      record.processData = outcome.processData;
      // Purchases and returns enter the batch totals; authorizations and the other codes are kept
      // only for lookups.
      if (kPurchaseCodes.count(code) != 0) {
        record.kind = Record::Kind::Purchase;
        record.inBatch = true;
      } else if (kReturnCodes.count(code) != 0) {
        record.kind = Record::Kind::Return;
        record.inBatch = true;
      } else if (kAuthorizationCodes.count(code) != 0) {
        record.kind = Record::Kind::Authorization;
      }
      // Stored under the counter of its token, so FindToken and the batch index can find it by
      // that number.
      m_records[m_counter] = std::move(record);
    }
  }
  outcome.lines = ReceiptLines(request, outcome);
  return outcome;
}

// CheckStatus and CancelCheckout report a stored checkout by its PayAtTheTableID. Checkout and
// CheckoutPreAuth pay through Payment and then store a new checkout, declined ones included.
CSimEngine::Outcome CSimEngine::Checkout(const Request& request, const SimRuleReply* verdict) {
  const std::string& code = request.tranCode;
  if (code == "CheckStatus" || code == "CancelCheckout") {
    const std::string id = request.Get("PayAtTheTableID");
    std::lock_guard lock(m_mutex);
    auto found = m_checkouts.find(id);
    if (found == m_checkouts.end())
      return Reply("Server", kCodeUnknownCheckout, "Error", kTextUnknownCheckout);
    // Cancelling only overwrites the stored status; the payment record behind it is left alone.
    if (code == "CancelCheckout") found->second.status = "Checkout Cancelled";
    Outcome outcome = Reply("Server", kCodeOk, "Success", found->second.status);
    outcome.payAtTheTableId = id;
    outcome.extra.emplace_back("PayAtTheTableID", id);
    return outcome;
  }
  Outcome outcome = Payment(request, verdict);
  // An error reply has no transaction, and no checkout is stored for it.
  if (!outcome.hasTran) return outcome;
  {
    std::lock_guard lock(m_mutex);
    char id[32];
    // The checkout ID uses the shared counter too, so the next token skips that number.
    std::snprintf(id, sizeof id, "PATT%06u", ++m_counter);
    outcome.payAtTheTableId = id;
    m_checkouts[id] = {outcome.approved ? "Checkout Complete" : "Checkout Declined", m_batchNo};
  }
  outcome.custLines = outcome.lines;
  return outcome;
}

// Handles batches, signature, devices, cancel, prompts and versions; other codes in kAdminCodes
// get a plain Success and any remaining code gets an error.
CSimEngine::Outcome CSimEngine::Administrative(const Request& request) {
  const std::string& code = request.tranCode;
  Outcome outcome = Reply("Device", kCodeOk, "Success", "Success");
  if (code == "BatchSummary" || code == "BatchClose") {
    outcome.origin = "Processor";
    outcome.textResponse = code == "BatchSummary" ? "Batch Summary" : "Batch Closed";
    std::lock_guard lock(m_mutex);
    // The totals are taken before the close under one lock, so a BatchClose reports the batch it
    // has just closed.
    outcome.extra = BatchTotals();
    if (code == "BatchClose") CloseBatch();
  } else if (code == "GetSignature") {
    outcome.textResponse = "Signature Captured";
    outcome.extra.emplace_back("Signature", SignatureTrack());
  } else if (code == "GetDevicesInfo") {
    outcome.textResponse = "Devices Attached";
    outcome.rawBlock = DeviceList();
  } else if (code == "TransactionCancel") {
    // Ends every pending Wait, on any thread, including the latency waits of requests in flight.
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

// Caller holds m_mutex. Only records still in the batch count, so voided ones drop out. A credit
// sale of 10.00 and a debit return of 3.00 give an item count of 2 and a NetBatchTotal of 7.00.
std::vector<std::pair<std::string, std::string>> CSimEngine::BatchTotals() const {
  long long creditPurchase = 0, creditReturn = 0, debitPurchase = 0, debitReturn = 0;
  int creditPurchaseCount = 0, creditReturnCount = 0, debitPurchaseCount = 0, debitReturnCount = 0;
  for (const auto& [counter, record] : m_records) {
    // In-batch records that are not purchases are summed as returns.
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

// Used for approvals and declines alike. The header centres the TranCode, and the footer shows
// APPROVED or, failing that, the reply text.
std::vector<std::string> CSimEngine::ReceiptLines(const Request& request, const Outcome& outcome) const {
  std::vector<std::string> lines;
  lines.push_back(Centered(request.tranCode));
  lines.push_back("");
  lines.push_back(ReceiptLine(outcome.cardType, outcome.acctNo));
  lines.push_back(ReceiptLine("ENTRY METHOD", "CHIP"));
  lines.push_back(ReceiptLine("AMOUNT", "USD$ " + outcome.purchase));
  // Tip and cash-back lines appear only when the formatted amount differs from "0.00".
  if (outcome.gratuity != "0.00") lines.push_back(ReceiptLine("TIP", "USD$ " + outcome.gratuity));
  if (outcome.cashBack != "0.00") lines.push_back(ReceiptLine("CASH BACK", "USD$ " + outcome.cashBack));
  lines.push_back(ReceiptLine("TOTAL", "USD$ " + outcome.authorize));
  if (!outcome.authCode.empty()) lines.push_back(ReceiptLine("AUTH CODE", outcome.authCode));
  if (!outcome.refNo.empty()) lines.push_back(ReceiptLine("REF NO", outcome.refNo));
  lines.push_back("");
  lines.push_back(Centered(outcome.approved ? "APPROVED" : outcome.textResponse));
  return lines;
}
