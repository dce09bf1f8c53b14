/*
 * Builds a TStream XML request from the console in two passes. CTStreamGatherer runs the dialogs a
 * request needs, edits the remembered console values and returns a GatheredAnswers.
 * CTStreamComposer then reads only the snapshot, the configuration, the arguments and those
 * answers, and appends every line to one output string. The document is the declaration, a header
 * common to all codes, a body chosen by the code's table row, and a trailer, always in that order.
 * Gathering must come first, because the composer reads the custom format and the manual-entry
 * values that gathering may have changed.
 */
#include "request/TStreamBuilder.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "devices/SecureDevice.h"
#include "request/ConsoleReading.h"
#include "request/ManualEntryStep.h"
#include "state/AmountText.h"
#include "state/ControlIds.h"
#include "state/RequestText.h"
#include "state/TranCodes.h"

namespace {

// Every line the composer writes ends with the shared request line end, so the line end matches
// what the rest of the request code uses.
constexpr std::string_view kCrLf = kRequestLineEnd;
constexpr std::string_view kDeclarationLatin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
constexpr std::string_view kDeclarationPlain = "<?xml version=\"1.0\"?>";
// A fixed package identifier written into every header, whatever the code or console state.
constexpr std::string_view kPosPackageLine = "\t<POSPackageID>Ostravelpin:1.27</POSPackageID>";
// Shown once while answers are gathered when both bin-list boxes count; the request then carries
// neither bin list.
constexpr const char* kBothBinListsMessage =
    "Both 'Return White Listed Bin' \r\nand Return Card Data Collection Response on Supplied Bin\r\nBOTH "
    "WWILL BE "
    "IGNORED";
// The preset shown in the white-listed bin dialog, also used as the answer when the dialog returns
// nothing.
constexpr const char* kWhiteListedBinPreset = "603431,99999";
// The same rule as the white-listed preset, for the bin-in-list box.
constexpr const char* kBinInListPreset = "531445,99999";

// The bin list a request carries: a box counts only while enabled, and both boxes ticked
// cancel each other (the operator is warned when the answers are gathered).
enum class BinList { None, Both, WhiteListed, BinIn };
// Read twice, by the gatherer to choose the dialog and by the composer to choose the element, so
// both always agree on the same snapshot.
BinList BinListOf(const ConsoleSnapshot& state) {
  // A box that is checked but disabled is ignored, exactly as if it were unticked.
  const auto counts = [&state](int id) { return state.IsEnabled(id) && state.IsChecked(id); };
  const bool whiteListed = counts(ctl::kReturnWhiteListedBin);
  const bool binIn = counts(ctl::kReturnCdCollectIfBinInList);
  if (whiteListed && binIn) return BinList::Both;
  if (whiteListed) return BinList::WhiteListed;
  return binIn ? BinList::BinIn : BinList::None;
}
// Each print-test line is this text followed by its zero-padded number.
constexpr std::string_view kTestLineText = ".The Quick Brown Fox Jumps_";
constexpr const char* kPrintTestLimitText = "PrintTest prints at most 99999 lines; Reference No asks for more.";

// The leading decimal integer of a text, as the line count of a print test: 0 when the text
// does not start with a number (after blanks and an optional sign) or is negative.
long LineCount(const std::string& text) {
  // Leading blanks and tabs are skipped; text of only blanks, or empty text, gives zero lines.
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool negative = false;
  // One sign is consumed; '+' keeps the count, '-' makes the result zero whatever digits follow.
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  long value = 0;
  // Digits are read until the first non-digit, so "  +12abc" gives 12 and "abc12" gives 0.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Once the value passes the limit it is pinned at limit plus one (100000). The next multiply
    // therefore stays near a million, which keeps a long run of digits from overflowing while
    // still reading as too many.
    if (value > kMaxPrintTestLines) value = kMaxPrintTestLines + 1;
  }
  if (negative) return 0;
  return value;
}

// The receipt text as numbered Line elements: one per non-empty line, a bare CR LF for each
// empty one, the last element without a line end.
std::string ReceiptLines(const std::string& receipt) {
  // First pass: every CR is removed, so "A\r\nB" and "A\nB" give the same lines.
  std::string text;
  text.reserve(receipt.size());
  for (std::size_t i = 0; i < receipt.size(); ++i) {
    if (receipt[i] == '\r') continue;  // CR LF becomes LF and any other CR is dropped
    text += receipt[i];
  }
  std::string out;
  std::string current;
  // Numbers only non-empty lines; empty lines get no element and do not advance it, so "A\n\nB"
  // yields Line1 and Line2.
  int counter = 0;
  for (char c : text) {
    if (c != '\n') {
      // An element opens on the first character of a line, and its text always starts with a dot.
      if (current.empty()) current = "<Line" + std::to_string(++counter) + ">.";
      current += c;
      continue;
    }
    // An empty line contributes only a line end and no element.
    if (current.empty()) {
      out += kCrLf;
    } else {
      out += current;
      out += "</Line" + std::to_string(counter) + ">";
      out += kCrLf;
    }
    current.clear();
  }
  // Text after the last LF is closed without a line end. For "A\r\n\r\nB" the result is
  // "<Line1>.A</Line1>", CR LF, a bare CR LF, then "<Line2>.B</Line2>".
  if (!current.empty()) out += current + "</Line" + std::to_string(counter) + ">";
  return out;
}

// Writes count elements with no line ends between them; a count of zero or less gives an empty
// string.
std::string TestLines(long count) {
  std::string out;
  char number[24];
  for (long k = 1; k <= count; ++k) {
    std::string tag = std::to_string(k);
    // Pads to at least four digits, so 7 prints as 0007 and 12345 prints in full; the 24-byte
    // buffer holds any long.
    std::snprintf(number, sizeof number, "%04ld", k);
    out += "<Line" + tag + ">";
    out += kTestLineText;
    out += number;
    out += "</Line" + tag + ">";
  }
  return out;
}

// The gather step: every question of a request, in the order the person sees them.
class CTStreamGatherer {
 public:
  // m_code refers into args, so args must outlive the gatherer, as it does in
  // GatherTStreamAnswers.
  CTStreamGatherer(const ConsoleAccess& console, const TranRequestArgs& args)
      : m_console(console), m_code(args.tranCode), m_row(FindTranCode(args.tranCode)) {}

  // The order of these calls is the order in which the person sees the dialogs. The answers are
  // moved out, so Gather is meant to run once per gatherer.
  GatheredAnswers Gather() {
    AskManualEntry();
    ClearCustomFormatUnlessCarried();
    AskAdditionalAmounts();
    AskBinList();
    AskHotel();
    return std::move(m_answers);
  }

 private:
  bool Checked(int id) const { return m_console.state.IsChecked(id); }

  void AskManualEntry() {
    // Requires both the Prompt Manual Entry box and a table row that allows manual entry; a code
    // without a row never asks.
    if (!Checked(ctl::kPromptManualEntry)) return;
    if (!m_row || !m_row->manualEntry) return;
    // Works on a copy and writes it back through EditValues, so the remembered values change only
    // through the console's own edit path.
    ManualEntryValues remembered = m_console.state.Values().builderManualEntry;
    RunManualEntryStep(m_console.op, remembered);
    m_console.state.EditValues([&](ConsoleValues& v) { v.builderManualEntry = remembered; });
  }

  // The custom amount format is set for one request; only the sale-like codes carry it.
  void ClearCustomFormatUnlessCarried() {
    // A code without a row also clears the format. After this step only codes whose row carries it
    // keep it for the header.
    if (m_row && m_row->customFormat) return;
    if (!m_console.state.Values().customAmountFormat.empty())
      m_console.state.EditValues([](ConsoleValues& v) { v.customAmountFormat.clear(); });
  }

  void AskAdditionalAmounts() {
    // Only these two codes ask. Decrement is true only for the partial reversal, and AdjustBody
    // uses the same test to name the third amount.
    bool decrement = m_code == "PartialReversalByRecordNo";
    if (!decrement && m_code != "IncrementalAuthByRecordNo") return;
    // Escape leaves the dialog's texts empty; the request then carries empty elements.
    m_answers.additional = m_console.op.AskAdditionalAmounts(decrement).value_or(AdditionalAmounts{});
  }

  void AskBinList() {
    switch (BinListOf(m_console.state)) {
      case BinList::None:
        break;
      case BinList::Both:
        m_console.op.ShowMessage(kBothBinListsMessage);
        break;
      // Only the single-box cases store an answer; for Both or None binList stays empty and
      // WriteBinLists writes nothing.
      case BinList::WhiteListed:
        // The dialog's outcome is not examined: after Cancel the preset is still its text.
        m_answers.binList = m_console.op.AskBinList(kWhiteListedBinPreset).value_or(kWhiteListedBinPreset);
        break;
      case BinList::BinIn:
        m_answers.binList = m_console.op.AskBinList(kBinInListPreset).value_or(kBinInListPreset);
        break;
    }
  }

  void AskHotel() {
    // Without the box, hotel keeps its default value and WriteHotel skips it anyway.
    if (Checked(ctl::kHotelFields)) m_answers.hotel = m_console.op.AskHotelInfo();
  }

  const ConsoleAccess& m_console;
  // A reference to the arguments' code, not a copy.
  const std::string& m_code;
  const TranCodeRow* m_row;  // null for a code without a row
  GatheredAnswers m_answers;
};

// The pure build: the document from the state, the arguments and the gathered answers.
class CTStreamComposer {
 public:
  CTStreamComposer(const ConsoleSnapshot& state, const OstravelpinConfig& config, const TranRequestArgs& args,
                   const GatheredAnswers& answers)
      : m_state(state),
        m_config(config),
        m_args(args),
        m_answers(answers),
        m_code(args.tranCode),
        m_row(FindTranCode(args.tranCode)) {}

  // The com port, card type word and secure device element are computed once here, because several
  // body helpers and the trailer reuse them.
  std::string Compose() {
    m_comPort = ComPortText(m_state);
    m_cardType = CardTypeWord(m_state);
    // The secure device element is appended verbatim wherever a body calls SecureDevice, and its
    // text is tested again in the trailer.
    m_secureDevice = SecureDeviceElement(m_state, 2);

    m_out.reserve(4096);
    int transport = m_state.SelectedTransport();
    // Three transports get the Latin-1 declaration; every other transport gets the plain one.
    bool latin1 = transport == ctl::kRadioCloud || transport == ctl::kRadioCloudSunny ||
                  transport == ctl::kRadioListener;
    Line(latin1 ? kDeclarationLatin1 : kDeclarationPlain);
    WriteHeader();
    WriteBody();
    WriteTrailer();
    return std::move(m_out);
  }

 private:
  // --- reading the console
  const std::string& Text(int id) const { return m_state.Text(id); }
  // An empty amount box reads as "0.00", so it can still be written and compared.
  std::string_view Amount(int id) const { return AmountOrZero(m_state, id); }
  long long Cents(int id) const { return AmountCents(Amount(id)); }
  bool Checked(int id) const { return m_state.IsChecked(id); }

  // --- writing lines
  void Line(std::string_view text) {
    m_out += text;
    m_out += kCrLf;
  }
  // Element always writes, even an empty value; Optional below writes only non-empty values.
  void Element(std::string_view name, std::string_view value) { AppendElement(m_out, "\t\t", name, value); }
  void Optional(std::string_view name, std::string_view value) {
    if (!value.empty()) Element(name, value);
  }
  // Amount lines go to m_amounts, not to the output, so a body can build them in any order and
  // have WriteAmount place them inside one Amount block.
  void AmountLine(std::string_view name, std::string_view value) {
    AppendElement(m_amounts, "\t\t\t", name, value);
  }
  void AmountText(std::string_view line) {
    m_amounts += line;
    m_amounts += kCrLf;
  }

  // --- header
  void WriteHeader() {
    Line("<TStream>");
    // The root element name comes from the arguments, so the same header serves every request
    // kind.
    m_out += "\t<";
    m_out += m_args.rootName;
    m_out += '>';
    m_out += kCrLf;
    Optional("HostOrIP", Text(ctl::kIpHostName));
    Optional("IpPort", Text(ctl::kIpPort));
    // MerchantID is written even when the box is empty, unlike the optional host, port and IDs
    // around it.
    Element("MerchantID", Text(ctl::kMerchantId));
    const ConsoleValues& values = m_state.Values();
    // The split merchant and its surcharge flag are read from the remembered values, and only for
    // this one code.
    if (m_code == "EMVSaleWithSplit") {
      Element("SplitMerchantID1", values.splitMerchantId);
      if (values.splitIfSurchargeable) Line("\t\t<SplitIfSurchargeable>Allow</SplitIfSurchargeable>");
    }
    // Present only when the gather step left the format in place for a code that carries it.
    Optional("CustomAmountFormat", values.customAmountFormat);
    Optional("TerminalID", Text(ctl::kTerminalId));
    Optional("OperatorID", Text(ctl::kOperatorId));
    Optional("LaneID", Text(ctl::kLaneId));
    Optional("UserTrace", Text(ctl::kUserTrace));
    Line(kPosPackageLine);
    WriteTransactionKind();
    if (Checked(ctl::kSuppressAmountAck)) Line("\t\t<OKAmount>DisAllow</OKAmount>");
    if (Checked(ctl::kReturnCustomerDataWithPayment))
      Line("\t\t<ReturnCustomerData>Payment</ReturnCustomerData>");
    if (Checked(ctl::kReturnCustomerDataWithoutPayment))
      Line("\t\t<ReturnCustomerData>NoPayment</ReturnCustomerData>");
    Optional("UseLastCardID", Text(ctl::kLastCardId));
  }

  // The first matching branch wins: EBT, then prepaid, then loyalty, then FSA, then the card type
  // box. A card type of "debit" upper-cases to "DEBIT" and writes Debit; a word not in the list
  // writes nothing.
  void WriteTransactionKind() {
    if (m_args.ebtKind != EbtKind::None) {
      Line("\t\t<TranType>EBT</TranType>");
      if (m_args.ebtKind == EbtKind::FoodStamp) Line("\t\t<CardType>Foodstamp</CardType>");
      if (m_args.ebtKind == EbtKind::CashBenefit) Line("\t\t<CardType>Cash</CardType>");
    } else if (m_args.cardProgram == CardProgramKind::Prepaid) {
      Line("\t\t<TranType>PrePaid</TranType>");
    } else if (m_args.cardProgram == CardProgramKind::Loyalty) {
      Line("\t\t<TranType>Loyalty</TranType>");
    } else if (m_args.fsa.isFsa) {
      Line("\t\t<TranType>FSA</TranType>");
    } else if (m_cardType == "CREDIT") {
      Line("\t\t<CardType>Credit</CardType>");
    } else if (m_cardType == "DEBIT") {
      Line("\t\t<CardType>Debit</CardType>");
    } else if (m_cardType == "FOODSTAMP") {
      Line("\t\t<CardType>Foodstamp</CardType>");
    } else if (m_cardType == "CASH") {
      Line("\t\t<CardType>Cash</CardType>");
    }
  }

  // --- building blocks
  void TranCode() { Element("TranCode", m_code); }
  void SecureDevice() { m_out += m_secureDevice; }
  void ComPort() { Optional("ComPort", m_comPort); }
  // The sequence number is written as stored; nothing here advances it.
  void Sequence() { Element("SequenceNo", m_state.Values().sequenceNumber); }
  void Account() {
    // Written only to ask the device to prompt for the account; no typed account number is ever
    // sent.
    if (!Checked(ctl::kPromptManualEntry)) return;
    Line("\t\t<Account>");
    Line("\t\t\t<AcctNo>Prompt</AcctNo>");
    Line("\t\t</Account>");
  }
  void Invoice() { Optional("InvoiceNo", Text(ctl::kInvoiceNo)); }
  void RefNo() { Optional("RefNo", Text(ctl::kReferenceNo)); }
  void AuthCode() { Optional("AuthCode", Text(ctl::kAuthCode)); }
  void Duplicate() {
    if (Checked(ctl::kOverride)) Line("\t\t<Duplicate>Override</Duplicate>");
  }
  void CollectName() {
    if (Checked(ctl::kCollectName)) Line("\t\t<CollectData>CardholderName</CollectData>");
  }
  void Partial() {
    if (Checked(ctl::kAllowPartialAuth)) Line("\t\t<PartialAuth>Allow</PartialAuth>");
  }
  void TokenRequest() {
    if (!Checked(ctl::kUseTokens)) return;
    Line("\t\t<RecordNo>RecordNumberRequested</RecordNo>");
    Line("\t\t<Frequency>OneTime</Frequency>");
  }
  void Record() {
    Element("RecordNo", Text(ctl::kRecordNumber));
    Line("\t\t<Frequency>OneTime</Frequency>");
  }
  void AcqRef() { Optional("AcqRefData", Text(ctl::kAcqRefData)); }
  void ProcData() { Optional("ProcessData", Text(ctl::kProcessData)); }
  void Recurring() { Optional("RecurringData", Text(ctl::kRecurringData)); }
  void QuestionTimeout() { Optional("QuestionTimeout", Text(ctl::kQuestionTimeout)); }
  void Loyalty() {
    if (m_args.cardProgram != CardProgramKind::Loyalty) return;
    Element("Price", m_args.loyalty.price);
    Element("Points", m_args.loyalty.points);
    Element("Units", m_args.loyalty.units);
    Element("PromoID", m_args.loyalty.promoId);
    Element("Format", m_args.loyalty.format);
  }
  void CustomerCode() {
    // The customer code takes the Invoice No box text, and only when the tax-and-customer-code box
    // is ticked.
    if (Checked(ctl::kSendTaxAndCustCode)) Optional("CustomerCode", Text(ctl::kInvoiceNo));
  }
  // Does nothing when no amount line was added. After it runs, the buffer is cleared, so amount
  // lines added after a body's WriteAmount call are never written.
  void WriteAmount() {
    if (m_amounts.empty()) return;
    Line("\t\t<Amount>");
    m_out += m_amounts;
    Line("\t\t</Amount>");
    m_amounts.clear();
  }
  void Purchase() { AmountLine("Purchase", Amount(ctl::kAmount)); }
  // The first match wins: suggestive prompt, plain prompt, blank tip line, then a typed tip. With
  // unconditional true an empty tip box still writes Gratuity 0.00; otherwise only a tip above
  // zero cents is sent.
  void Gratuity(bool unconditional) {
    bool promptTip = Checked(ctl::kPromptTip);
    const std::string& suggestions = Text(ctl::kSuggestiveTip);
    if (promptTip && !suggestions.empty()) {
      AmountText("\t\t\t<Gratuity>SuggestivePrompt</Gratuity>");
      AmountLine("GratuitySuggestions", suggestions);
    } else if (promptTip) {
      AmountText("\t\t\t<Gratuity>Prompt</Gratuity>");
    } else if (Checked(ctl::kPrintBlankTipLine)) {
      AmountText("\t\t\t<Gratuity>PrintBlankLine</Gratuity>");
    } else if (unconditional || Cents(ctl::kTipAmount) > 0) {
      AmountLine("Gratuity", Amount(ctl::kTipAmount));
    }
  }
  void CashBack() {
    // Prompting sends a fixed maximum of 50.00, and any typed cash-back amount is ignored.
    if (Checked(ctl::kPromptCashBack)) {
      AmountText("\t\t\t<CashBack>Prompt</CashBack>");
      AmountText("\t\t\t<MaximumCashBack>50.00</MaximumCashBack>");
    } else if (Cents(ctl::kCashBack) > 0) {
      AmountLine("CashBack", Amount(ctl::kCashBack));
    }
  }
  void Tax() {
    if (Checked(ctl::kSendTaxAndCustCode)) AmountLine("Tax", Amount(ctl::kTaxAmount));
  }
  void Surcharge() {
    // Sent only above zero cents, so an empty box and "0.00" both leave the element out.
    if (Cents(ctl::kSurchargeWithLookup) > 0)
      AmountLine("SurchargeWithLookup", Amount(ctl::kSurchargeWithLookup));
  }
  void FsaLookup() {
    if (Cents(ctl::kFsaWithLookup) > 0) AmountLine("FSAWithLookup", Amount(ctl::kFsaWithLookup));
  }
  void CreditTranType() { Line("\t\t<TranType>Credit</TranType>"); }
  void DebitOrCreditTranType() {
    // Only the upper-cased word DEBIT gives Debit; any other card type, including an empty one,
    // gives Credit.
    Line(m_cardType == "DEBIT" ? "\t\t<TranType>Debit</TranType>" : "\t\t<TranType>Credit</TranType>");
  }
  // The common opening of the device prompt bodies; its order puts the device before the code,
  // unlike Default.
  void PromptHead() {
    SecureDevice();
    ComPort();
    TranCode();
    Sequence();
  }

  // --- bodies
  void WriteBody() {
    // A code without a table row gets the Default body: code, device, port and sequence.
    switch (m_row ? m_row->body : TranBody::Default) {
      case TranBody::Sale:
        SaleBody();
        break;
      case TranBody::Void:
        VoidBody();
        break;
      case TranBody::Adjust:
        AdjustBody();
        break;
      case TranBody::Capture:
        CaptureBody();
        break;
      case TranBody::SaleByRecord:
        SaleByRecordBody();
        break;
      case TranBody::ReturnByRecord:
        ReturnByRecordBody();
        break;
      case TranBody::VoidByRecord:
        VoidByRecordBody();
        break;
      case TranBody::VoidByInvoice:
        CreditTranType();
        TranCode();
        SecureDevice();
        ComPort();
        Sequence();
        RefNo();
        Invoice();
        break;
      case TranBody::CashOut:
        CashOutBody();
        break;
      case TranBody::Voucher:
        VoucherBody();
        break;
      case TranBody::PrintReceipt:
        TranCode();
        SecureDevice();
        ComPort();
        Sequence();
        // The last receipt is copied as numbered Line elements; the trailing element has no line
        // end, so the next element follows on the same line.
        m_out += ReceiptLines(m_state.Values().lastReceipt);
        break;
      case TranBody::PrintTest:
        // The test print is sent under the PrintReceipt code, not under the test's own code.
        Line("\t\t<TranCode>PrintReceipt</TranCode>");
        SecureDevice();
        ComPort();
        Sequence();
        // The count is clamped to the limit, so even a refused count builds at most 99999 lines.
        m_out += TestLines(std::min(LineCount(Text(ctl::kReferenceNo)), kMaxPrintTestLines));
        break;
      case TranBody::PayAtTable:
        TranCode();
        // The pay-at-the-table ID is read from the same box that the terms bodies below use for
        // TermsID.
        Element("PayAtTheTableID", Text(ctl::kPattId));
        Sequence();
        break;
      case TranBody::PrepaidStripe:
        PrepaidStripeBody();
        break;
      case TranBody::PhoneOrId:
        SecureDevice();
        ComPort();
        QuestionTimeout();
        TranCode();
        Sequence();
        break;
      case TranBody::CollectedCardData:
        PromptHead();
        break;
      case TranBody::SetTerms:
        PromptHead();
        Element("TermsID", Text(ctl::kPattId));
        Element("Terms", Text(ctl::kQues));
        break;
      case TranBody::DisplayTerms:
        PromptHead();
        Element("TermsID", Text(ctl::kPattId));
        QuestionTimeout();
        break;
      case TranBody::SuggestiveTip:
        PromptHead();
        Element("GratuitySuggestions", Text(ctl::kSuggestiveTip));
        break;
      case TranBody::YesNo:
        PromptHead();
        Optional("Question", Text(ctl::kQues));
        Optional("AnswerYes", Text(ctl::kYesButton));
        Optional("AnswerNo", Text(ctl::kNoButton));
        QuestionTimeout();
        break;
      case TranBody::MultipleChoice:
        PromptHead();
        Optional("Prompt", Text(ctl::kQues));
        Optional("ButtonData", Text(ctl::kButtonData));
        QuestionTimeout();
        break;
      case TranBody::CustomPrompt:
        PromptHead();
        Optional("Question", Text(ctl::kQues));
        QuestionTimeout();
        break;
      case TranBody::LastName:
        PromptHead();
        QuestionTimeout();
        break;
      case TranBody::LongTermKey:
        PromptHead();
        // The key version is fixed; both key values come from the installation's configuration,
        // not from the console.
        Line("\t\t<MerchantLongTermKeyVersion>00000001</MerchantLongTermKeyVersion>");
        Element("LongTermPrivateKeyEncryptedWithAES", m_config.longTermPrivateKey);
        Element("AesKeyEncryptedWithPubCert", m_config.aesKeyEncrypted);
        break;
      case TranBody::Administrative:
        Line("\t\t<TranType>Administrative</TranType>");
        // Administrative writes its TranType line and then shares the Default body.
        [[fallthrough]];
      case TranBody::Default:
        TranCode();
        SecureDevice();
        ComPort();
        Sequence();
        break;
    }
  }

  // The opening shared by the sale, void, cash-out and voucher bodies.
  void PaymentOpening() {
    TranCode();
    Duplicate();
    CollectName();
    SecureDevice();
    ComPort();
    Account();
    Invoice();
    RefNo();
  }

  // The opening shared by the by-record bodies: the code, the device and the references.
  void RecordOpening() {
    TranCode();
    SecureDevice();
    ComPort();
    Invoice();
    RefNo();
  }

  // The amount lines that most bodies end their amounts with.
  void SurchargeAndFsa() {
    Surcharge();
    FsaLookup();
  }

  void SaleBody() {
    PaymentOpening();
    // The draft locator, and for voice auth the auth code, sit between the references and the
    // Amount block.
    if (Checked(ctl::kDisallowDraftLocator)) Line("\t\t<DraftLocator>Disallow</DraftLocator>");
    if (m_code == "EMVVoiceAuth") AuthCode();

    Purchase();
    Gratuity(false);
    CashBack();
    Tax();
    // Requires both boxes. The value is the tax plus ten cents: a tax of 1.25 is parsed as 125
    // cents and written from 135.
    if (Checked(ctl::kSendTaxAndCustCode) && Checked(ctl::kTaxIfSurchargeable))
      AmountLine("TaxIfSurchargeable", CentsText(ParseAmountCents(Amount(ctl::kTaxAmount)) + 10));
    SurchargeAndFsa();
    // Computed once, because the fee both adds an amount line and allows its description after the
    // Amount block.
    bool paymentFee = Cents(ctl::kPaymentFee) > 0;
    if (paymentFee) AmountLine("PaymentFee", Amount(ctl::kPaymentFee));
    bool fsaBins = Checked(ctl::kSendFsaBins);
    // A ticked FSA Bins box sends fixed sample amounts here and a fixed bin list after the Amount
    // block.
    if (fsaBins) {
      AmountText("\t\t\t<FSATotalAmount>9.00</FSATotalAmount>");
      AmountText("\t\t\t<FSAPrescription>1.00</FSAPrescription>");
      AmountText("\t\t\t<FSAVision>2.00</FSAVision>");
      AmountText("\t\t\t<FSADental>3.00</FSADental>");
      AmountText("\t\t\t<FSAClinical>1.00</FSAClinical>");
    }
    if (m_code == "EMVSaleWithSplit") AmountLine("SplitFee1", m_state.Values().splitFee);
    // Every amount line of the sale must be added above this call; the sale never writes amounts
    // after it.
    WriteAmount();

    if (fsaBins) Line("\t\t<FSABins>400300,549999</FSABins>");
    Sequence();
    Partial();
    TokenRequest();
    if (Checked(ctl::kEncryptedCardResponse))
      Line("\t\t<EncryptedCardResponse>Allow</EncryptedCardResponse>");
    // The FSA amounts come from the arguments and are written as plain elements, separate from the
    // fixed FSA bins sample inside Amount.
    if (m_args.fsa.isFsa) {
      Element("FSAPrescription", m_args.fsa.prescription);
      Element("FSAVision", m_args.fsa.vision);
      Element("FSADental", m_args.fsa.dental);
      Element("FSAClinical", m_args.fsa.clinical);
    }
    Loyalty();
    CustomerCode();
    if (paymentFee) Optional("PaymentFeeDescription", Text(ctl::kPaymentFeeDescription));
    Optional("Question", Text(ctl::kQues));
    // These two checkout codes get fixed print header and footer lines.
    if (IsOneOf(m_code, {"Checkout", "CheckoutPreAuth"})) {
      Line("\t\t<AutoPrintMerchant>Yes</AutoPrintMerchant>");
      Line("\t\t<HeaderLine1>MERCHANT NAME</HeaderLine1>");
      Line("\t\t<HeaderLine2>MERCHANT STREET</HeaderLine2>");
      Line("\t\t<HeaderLine3>CITY, STATE ZIP</HeaderLine3>");
      Line("\t\t<HeaderLine4>123-456-7890</HeaderLine4>");
      Line("\t\t<FooterLine1>Thanks for shopping with us!</FooterLine1>");
      Line("\t\t<FooterLine2>Please come again:)</FooterLine2>");
    }
    ProcData();
    if (Checked(ctl::kAllowVasResponse)) Line("\t\t<VASResponse>Allow</VASResponse>");
    Recurring();
  }

  void VoidBody() {
    PaymentOpening();
    AuthCode();
    Purchase();
    Gratuity(false);
    CashBack();
    SurchargeAndFsa();
    WriteAmount();
    Sequence();
    Partial();
    TokenRequest();
    Loyalty();
    AcqRef();
    ProcData();
  }

  void AdjustBody() {
    // TranType comes first, before the code, for adjust and capture bodies.
    DebitOrCreditTranType();
    RecordOpening();
    AuthCode();
    // Only AdjustByRecordNo sends console amounts. The other codes routed here send the three
    // amounts gathered from the additional-amounts dialog, which are empty after Escape.
    if (m_code == "AdjustByRecordNo") {
      Purchase();
      Gratuity(true);
      CashBack();
    } else {
      AmountLine("OriginalAuthorized", m_answers.additional.original);
      AmountLine("LastAuthorized", m_answers.additional.last);
      // The same code test as the gatherer picks Decrement, so the label matches the dialog that
      // was shown.
      AmountLine(m_code == "PartialReversalByRecordNo" ? "Decrement" : "Increment", m_answers.additional.change);
    }
    WriteAmount();
    Sequence();
    Partial();
    Record();
    AcqRef();
    ProcData();
    Recurring();
  }

  void CaptureBody() {
    DebitOrCreditTranType();
    RecordOpening();
    AuthCode();
    Purchase();
    Gratuity(true);
    CashBack();
    Tax();
    SurchargeAndFsa();
    WriteAmount();
    Sequence();
    Partial();
    CustomerCode();
    Record();
    AcqRef();
    ProcData();
  }

  void SaleByRecordBody() {
    bool sale = m_code == "SaleByRecordNo";
    // A prepaid request already has TranType PrePaid from the header, so the Credit line is
    // skipped for it.
    if (m_args.cardProgram != CardProgramKind::Prepaid) CreditTranType();
    RecordOpening();
    Duplicate();
    Purchase();
    Gratuity(false);
    CashBack();
    // Tax and the customer code are sent only for SaleByRecordNo, not for the pre-auth by record.
    if (sale) Tax();
    SurchargeAndFsa();
    // Authorize is the sum in cents of tip, cash back, surcharge and amount: 10.00 + 2.00 + 0.00 +
    // 0.50 gives 1250 cents.
    if (m_code == "PreAuthByRecordNo")
      AmountLine("Authorize", CentsText(Cents(ctl::kTipAmount) + Cents(ctl::kCashBack) +
                                        Cents(ctl::kSurchargeWithLookup) + Cents(ctl::kAmount)));
    WriteAmount();
    Sequence();
    Partial();
    if (sale) CustomerCode();
    Record();
    Recurring();
  }

  void ReturnByRecordBody() {
    if (m_args.cardProgram != CardProgramKind::Prepaid) CreditTranType();
    RecordOpening();
    Duplicate();
    Purchase();
    Gratuity(false);
    CashBack();
    SurchargeAndFsa();
    WriteAmount();
    Sequence();
    Partial();
    Record();
  }

  void VoidByRecordBody() {
    if (m_args.cardProgram != CardProgramKind::Prepaid) CreditTranType();
    RecordOpening();
    AuthCode();
    Purchase();
    Gratuity(false);
    CashBack();
    SurchargeAndFsa();
    WriteAmount();
    Sequence();
    Partial();
    Record();
    AcqRef();
    ProcData();
  }

  void CashOutBody() {
    PaymentOpening();
    AuthCode();
    // A cash-out always carries a zero purchase, whatever the Amount box holds.
    AmountLine("Purchase", kZeroAmount);
    WriteAmount();
    Sequence();
    Partial();
    Loyalty();
    TokenRequest();
    AcqRef();
    ProcData();
  }

  void VoucherBody() {
    PaymentOpening();
    AuthCode();
    Purchase();
    WriteAmount();
    Sequence();
    Partial();
    TokenRequest();
    AcqRef();
    // The voucher number is read from the Process Data box.
    Optional("VoucherNo", Text(ctl::kProcessData));
  }

  void PrepaidStripeBody() {
    SecureDevice();
    ComPort();
    TranCode();
    Optional("Preamble", m_args.stripe.preamble);
    Element("MinLen", m_args.stripe.minLength);
    Element("MaxLen", m_args.stripe.maxLength);
    if (m_args.stripe.promptForAccount) Line("\t\t<AcctNo>Prompt</AcctNo>");
    Sequence();
  }

  // --- trailer
  void WriteTrailer() {
    const ConsoleValues& values = m_state.Values();
    // Zip and street come from the remembered manual entry, so they are sent on any request while
    // they are non-empty, not only when the prompt ran.
    Optional("Zip", values.builderManualEntry.zip);
    Optional("Address", values.builderManualEntry.street);
    Optional("POSTranID", Text(ctl::kInvoiceNo));
    // The caller's extra XML is copied as is, with no indentation or line end added.
    m_out += m_args.extraXml;
    // The device ID is sent only when the secure device element built in Compose contains the
    // cloud device word.
    if (m_secureDevice.find(kCloudDeviceWord) != std::string::npos)
      Element("VantDeviceID", Text(ctl::kDeviceId));
    Optional("PinPadIpAddress", Text(ctl::kPinPadIpAddress));
    Optional("PinPadIpPort", Text(ctl::kPinPadIpPort));
    Optional("PinPadMACAddress", Text(ctl::kPinPadMacAddress));
    if (Checked(ctl::kReturnClearCardBin)) Line("\t\t<ReturnClearCardBin>Allow</ReturnClearCardBin>");
    if (Checked(ctl::kReturnClearExpDate)) Line("\t\t<ReturnClearExpDate>Allow</ReturnClearExpDate>");
    // The display handle is always written, even when empty.
    Element("DisplayTextHandle", values.displayHandle);
    if (Checked(ctl::kForceOffline)) Line("\t\t<ForceOffline>Y</ForceOffline>");
    Optional("MaxTransactions", Text(ctl::kMaxTrans));
    std::string_view limit = Amount(ctl::kPurchaseLimitMax);
    // An empty box reads as "0.00" and is skipped, but text such as "0" differs from "0.00" and is
    // written.
    if (limit != kZeroAmount) Element("OfflineTransactionPurchaseLimit", limit);
    Optional("PinPadRebootTime", Text(ctl::kPadRebootTime));
    Optional("ContactlessDelay", Text(ctl::kCtlsDelay));
    Optional("ResponseTimeout", Text(ctl::kResponseTimeout));
    WriteBinLists();
    WriteHotel();
    if (Checked(ctl::kRequestCardholderIdV2)) Line("\t\t<CardHolderID>Allow_V2</CardHolderID>");
    Optional("MerchantDefinedData", Text(ctl::kMerchantDefinedData));
    Optional("BluetoothDeviceName", Text(ctl::kBlueToothName));
    // A disabled operation mode box is not sent, whatever it contains.
    if (m_state.IsEnabled(ctl::kOperationMode)) Optional("OperationMode", Text(ctl::kOperationMode));
    if (Checked(ctl::kAlternateBin1)) Line("\t\t<AlternateBin>1</AlternateBin>");
    // Unlike the extra XML, the additional XML is indented and given a line end.
    if (!m_state.Values().additionalXml.empty()) {
      m_out += "\t\t";
      Line(m_state.Values().additionalXml);
    }
    m_out += "\t</";
    m_out += m_args.rootName;
    m_out += '>';
    m_out += kCrLf;
    Line("</TStream>");
  }

  void WriteBinLists() {
    // Recomputed from the snapshot rather than stored. Both ticked boxes, or none, write no
    // element, even if binList holds text.
    const BinList list = BinListOf(m_state);
    if (list == BinList::WhiteListed) Optional("ReturnWhiteListedBin", m_answers.binList);
    if (list == BinList::BinIn) Optional("ReturnIfBinIn", m_answers.binList);
  }

  void WriteHotel() {
    if (!Checked(ctl::kHotelFields)) return;
    const HotelInfo& hotel = m_answers.hotel;
    Optional("AdvancedDepositType", hotel.advancedDepositType);
    Optional("CheckInDate", hotel.checkInDate);
    Optional("CheckOutDate", hotel.checkOutDate);
    Optional("Duration", hotel.duration);
    Optional("ExtraCharge", hotel.extraCharge);
    Optional("ExtraChargeType", hotel.extraChargeType);
    Optional("FolioNo", hotel.folioNo);
    Optional("NoShow", hotel.noShow);
    Optional("PreferredCustomer", hotel.preferredCustomer);
    Optional("PrestigiousPropertyLimit", hotel.prestigiousPropertyLimit);
    Optional("RoomRate", hotel.roomRate);
  }

  const ConsoleSnapshot& m_state;
  const OstravelpinConfig& m_config;
  const TranRequestArgs& m_args;
  const GatheredAnswers& m_answers;
  const std::string& m_code;
  const TranCodeRow* m_row;  // null for a code without a row
  std::string m_comPort;
  std::string m_cardType;
  std::string m_secureDevice;
  // Amount lines waiting for the next WriteAmount.
  std::string m_amounts;
  // The document under construction, moved out by Compose, so one composer builds one document.
  std::string m_out;
};

}  // namespace

GatheredAnswers GatherTStreamAnswers(const ConsoleAccess& console, const TranRequestArgs& args) {
  return CTStreamGatherer(console, args).Gather();
}

std::string BuildTStream(const ConsoleSnapshot& state, const OstravelpinConfig& config, const TranRequestArgs& args,
                         const GatheredAnswers& answers) {
  return CTStreamComposer(state, config, args, answers).Compose();
}

std::string GatherAndBuildTStream(const ConsoleAccess& console, const TranRequestArgs& args) {
  // Gathering runs before building because it can change the remembered manual entry and the
  // custom amount format that console.state then shows to the build.
  const GatheredAnswers answers = GatherTStreamAnswers(console, args);
  return BuildTStream(console.state, console.config, args, answers);
}

std::optional<std::string> PrintTestCountRefusal(const ConsoleSnapshot& state) {
  // Uses the same LineCount as the builder, so a count over 99999 (pinned at 100000) is refused
  // here, and any count within the limit passes.
  if (LineCount(state.Text(ctl::kReferenceNo)) <= kMaxPrintTestLines) return std::nullopt;
  return std::string(kPrintTestLimitText);
}
