// The AT PIN pad face of the engine: a command line in, a reply framed by CR LF out.
#include <map>
#include <sstream>

#include "sim/SimEngine.h"
#include "sim/SimModel.h"

namespace {

// Reply codes in token 0.
constexpr const char* kAtApproved = "200";
// Sent when a transaction took place but was not approved; see the choice of code in AtExchange.
constexpr const char* kAtDeclined = "201";
constexpr const char* kAtError = "300";
constexpr const char* kAtUnsupported = "400";
// Answered from the stored receipt before any parsing, so it needs no entry in either command
// table.
constexpr const char* kAtReceiptCommand = "AT&UI109";
// The blank after the marker is part of the reply; the marker line is then ended by CR LF like the
// receipt lines.
constexpr const char* kAtEndOfData = "EOD ";

// Command words of the payment commands and of the administrative ones.
const std::map<std::string, std::string> kPaymentCommands = {
    {"AT&UM104", "EMVSale"},
    {"AT&UM150", "EMVSale"},
    {"AT&UM132", "EMVPreAuth"},
    {"AT&UM108", "EMVReturn"},
    {"AT&UM109", "EMVVoidSale"},
    {"AT&UM159", "EMVVoidSale"},
    {"AT&UM110", "EMVVoidReturn"},
    {"AT&UM146", "VoidSaleByRecordNo"},
    {"AT&UM147", "VoidReturnByRecordNo"},
    {"AT&UM148", "AdjustByRecordNo"},
    {"AT&UM133", "PreAuthCaptureByRecordNo"},
    {"AT&UM155", "SaleByRecordNo"},
    {"AT&UM151", "PreAuthByRecordNo"},
    {"AT&UM158", "ReturnByRecordNo"},
    {"AT&UM154", "SaleFromBatchByRecordNo"},
    {"AT&UM113", "EMVVoiceAuth"},
    {"AT&UM149", "EMVZeroAuth"},
    {"AT&UM120", "EMVIssue"},
    {"AT&UM139", "EMVVoidIssue"},
    {"AT&UM112", "EMVCashOut"},
    {"AT&UM101", "EMVBalance"},
    {"AT&UM140", "EMVBalance"},
    {"AT&UM141", "EMVVoucher"},
};
// Command words that carry no payment fields; SimReadAtCommand sets only the transaction code for
// them.
const std::map<std::string, std::string> kAdminCommands = {
    {"AT&UT90", "TestMode"},          {"AT&UE7", "EMVPadReset"},  {"AT&UI107", "EMVKeyChange"},
    {"AT&UI108", "EMVParamDownload"}, {"AT&UI9", "BatchSummary"}, {"AT&UB3", "BatchClose"},
    {"AT&UP96", "ServerVersion"},     {"AT&UH", "LoadParams"},    {"AT&UK", "TransactionCancel"},
    {"AT&UE0", "GetPrePaidStripe"},
};

// Positions of the payment fields after the command word.
enum PaymentField : size_t {
  // Indexes into the fields left once the command word is removed: kPurchase 6 is the seventh
  // token after the word, the eighth on the line.
  kAccountType = 0,
  kPurchase = 6,
  kAuthCode = 7,
  kRefNo = 8,
  kRecordNo = 9,
  kGratuity = 14,
  kInvoice = 15,
  kCashBack = 17,
  kAcqRefData = 18,
  kProcessData = 19,
  kPartialAuth = 22,
};

// Splits on any run of whitespace, so a trailing CR or LF vanishes and a blank line yields no
// fields.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; stream >> field;) fields.push_back(field);
  return fields;
}

// An index beyond the line and a "*" placeholder both read as empty, so short command lines are
// accepted.
std::string Field(const std::vector<std::string>& fields, size_t index) {
  if (index >= fields.size() || fields[index] == "*") return {};
  return fields[index];
}

// Tokens travel separated by blanks, so a value never holds one; an empty value is "*".
std::string Token(const std::string& value) {
  // A value of only blanks is not empty, so it becomes underscores, e.g. "a b" gives "a_b", while
  // "" gives "*".
  if (value.empty()) return "*";
  std::string token = value;
  for (char& c : token) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x80) c = '_';
  }
  return token;
}

// Example: {"400", "EMPTY"} becomes "\r\n400 EMPTY\r\n".
std::string Frame(const std::vector<std::string>& tokens) {
  std::string reply = "\r\n";
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) reply += ' ';
    reply += Token(tokens[i]);
  }
  return reply + "\r\n";
}

}  // namespace

// Returns false, leaving the request untouched, on a blank line; an unknown word also returns
// false but after the request has been reset. Word matching is exact and case-sensitive.
bool SimReadAtCommand(const std::string& line, CSimEngine::Request& request) {
  std::vector<std::string> fields = SplitFields(line);
  if (fields.empty()) return false;
  const std::string word = fields.front();
  fields.erase(fields.begin());
  // Reset before filling, so no field from an earlier command survives in a reused request.
  request = {};
  request.face = SimFace::Pad;
  if (auto payment = kPaymentCommands.find(word); payment != kPaymentCommands.end()) {
    request.tranCode = payment->second;
    // With no amount, or "*", the purchase is sent as "0.00" rather than left empty.
    request.Set("Purchase", Field(fields, kPurchase).empty() ? "0.00" : Field(fields, kPurchase));
    request.Set("Gratuity", Field(fields, kGratuity));
    request.Set("CashBack", Field(fields, kCashBack));
    request.Set("AuthCode", Field(fields, kAuthCode));
    request.Set("RefNo", Field(fields, kRefNo));
    request.Set("InvoiceNo", Field(fields, kInvoice));
    request.Set("AcqRefData", Field(fields, kAcqRefData));
    request.Set("ProcessData", Field(fields, kProcessData));
    if (Field(fields, kPartialAuth) == "P") request.Set("PartialAuth", "Allow");
    // Only the account type "9" sets a card type; any other value leaves CardType unset.
    if (Field(fields, kAccountType) == "9") request.Set("CardType", "Debit");
    // The record field is "*" unless the command is one of the by-record family; an empty
    // record reads the same as none, so a by-record command without one declines as unknown.
    request.Set("RecordNo", Field(fields, kRecordNo));
    return true;
  }
  if (auto admin = kAdminCommands.find(word); admin != kAdminCommands.end()) {
    request.tranCode = admin->second;
    // "AT&UH 1" turns LoadParams into LoadApps; any other first field, or none, keeps LoadParams.
    if (word == "AT&UH" && !fields.empty() && fields.front() == "1") request.tranCode = "LoadApps";
    return true;
  }
  return false;
}

std::string CSimEngine::AtExchange(const std::string& line, const SimCancelCheck& cancel, int& rule) {
  const std::vector<std::string> fields = SplitFields(line);
  // A blank line still gets a framed reply, so the pad always answers.
  if (fields.empty()) return Frame({kAtUnsupported, "EMPTY"});
  const std::string& word = fields.front();

  if (word == kAtReceiptCommand) {
    // The lock pairs with the write of m_lastReceipt below. Receipt lines go out as they are,
    // without Token, so their blanks survive.
    std::lock_guard lock(m_mutex);
    std::string reply = "\r\n";
    for (const std::string& receiptLine : m_lastReceipt) reply += receiptLine + "\r\n";
    return reply + kAtEndOfData + "\r\n";
  }

  Request request;
  // An unknown word is echoed back in the reply after passing through Token.
  if (!SimReadAtCommand(line, request)) return Frame({kAtUnsupported, word, "UNSUPPORTED"});
  const Outcome outcome = Process(request, cancel, TakeDecision(line));
  rule = outcome.rule;
  // Example: an approved sale gives 200; a declined sale gives 201; an administrative command
  // whose status is "Success" gives 200, and one with any other status gives 300.
  const char* code = outcome.approved || (!outcome.hasTran && outcome.cmdStatus == "Success") ? kAtApproved
                     : outcome.hasTran                                                        ? kAtDeclined
                                                                                              : kAtError;
  // Only transactions replace the stored receipt, so a receipt command after an administrative one
  // still returns the last transaction's lines.
  if (outcome.hasTran) {
    std::lock_guard lock(m_mutex);
    m_lastReceipt = outcome.lines;
  }
  // 0 code, 1 command, 2 status, 3 authorised amount, 4 auth code, 5 reference, 6 card type,
  // 7 account, 8 entry method, 9 text, 10 acquirer data, 11 process data, 12 record number.
  std::vector<std::string> tokens = {code,
                                     word,
                                     outcome.cmdStatus,
                                     outcome.authorize,
                                     outcome.authCode,
                                     outcome.refNo,
                                     outcome.cardType,
                                     outcome.acctNo,
                                     outcome.hasTran ? "CHIP" : "",
                                     outcome.textResponse,
                                     outcome.acqRefData,
                                     outcome.processData,
                                     outcome.recordNo};
  // Extra name=value pairs follow the thirteen fixed tokens, in the order the container holds
  // them.
  for (const auto& [name, value] : outcome.extra) tokens.push_back(name + "=" + value);
  return Frame(tokens);
}
