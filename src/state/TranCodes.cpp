/*
 * Holds the single static table of transaction codes and the lookups over it. FindTranCode scans
 * kRows from the top for an exact, case-sensitive match. The first row with a code therefore wins,
 * and a later row repeating that code would never be found. RootForTranCode and TranCodeRows read
 * the same array, whose rows live for the whole program. Rows are grouped as payments,
 * record-number and invoice operations, pad prompts, and administration. The order matters only
 * for TranCodeRows' listing and for which duplicate wins.
 */
#include "state/TranCodes.h"

#include <algorithm>
#include <iterator>

namespace {

// A row's root column reads T for requests under "Transaction" and A for those under "Admin".
constexpr const char* T = kTransactionRoot;
constexpr const char* A = kAdminRoot;
using B = TranBody;
using F = AtForm;
// kNo marks a payment row that fills only the common fields. Marks combine bitwise:
// SaleByRecordNo's kAtRecord | kAtLastFour is 1 | 2 = 3. EMVBalance and EMVCashOut use
// kAtZeroPurchase (4).
constexpr unsigned kNo = kAtNoMarks;
// kSame rows leave atAltWord empty. Three rows carry an alternative word: EMVSale and EMVVoidSale
// switch to theirs for Fsa, EMVBalance for Ebt. Every F::None row has an empty atWord. Every
// Payment word ends in a space, ahead of the fields that follow it, while Fixed words are complete
// lines such as "AT&UP96".
constexpr AtAlt kSame = AtAlt::None;

// code, root, body, AT form, AT word, AT marks, alternative word and when, manual entry,
// custom amount format.
constexpr TranCodeRow kRows[] = {
    // payments
    {"EMVSale", T, B::Sale, F::Payment, "AT&UM104 ", kNo, AtAlt::Fsa, "AT&UM150 ", true, true},
    {"EMVSaleWithSplit", T, B::Sale, F::None, "", kNo, kSame, "", true, true},
    {"EMVPreAuth", T, B::Sale, F::Payment, "AT&UM132 ", kNo, kSame, "", true, true},
    {"EMVReturn", T, B::Sale, F::Payment, "AT&UM108 ", kNo, kSame, "", false, true},
    {"EMVVoiceAuth", T, B::Sale, F::Payment, "AT&UM113 ", kNo, kSame, "", false, true},
    {"EMVZeroAuth", T, B::Sale, F::Payment, "AT&UM149 ", kNo, kSame, "", true, true},
    {"EMVIssue", T, B::Sale, F::Payment, "AT&UM120 ", kNo, kSame, "", false, false},
    {"Checkout", T, B::Sale, F::None, "", kNo, kSame, "", true, false},
    {"CheckoutPreAuth", T, B::Sale, F::None, "", kNo, kSame, "", true, false},
    {"GetAnswer", T, B::Sale, F::None, "", kNo, kSame, "", false, false},
    {"EMVAdd", T, B::Sale, F::None, "", kNo, kSame, "", false, false},
    {"EMVSubtract", T, B::Sale, F::None, "", kNo, kSame, "", false, false},
    {"EMVBalance", T, B::Sale, F::Payment, "AT&UM101 ", kAtZeroPurchase, AtAlt::Ebt, "AT&UM140 ", false,
     false},
    {"TransactionCancel", T, B::Sale, F::Fixed, "AT&UK *", kNo, kSame, "", false, false},
    {"EMVVoidSale", T, B::Void, F::Payment, "AT&UM109 ", kNo, AtAlt::Fsa, "AT&UM159 ", false, true},
    {"EMVVoidReturn", T, B::Void, F::Payment, "AT&UM110 ", kNo, kSame, "", false, true},
    {"EMVVoidIssue", T, B::Void, F::Payment, "AT&UM139 ", kNo, kSame, "", false, false},
    {"EMVVoidAdd", T, B::Void, F::None, "", kNo, kSame, "", false, false},
    {"EMVVoidSubtract", T, B::Void, F::None, "", kNo, kSame, "", false, false},
    {"EMVCashOut", T, B::CashOut, F::Payment, "AT&UM112 ", kAtZeroPurchase, kSame, "", false, false},
    {"EMVVoucher", T, B::Voucher, F::Payment, "AT&UM141 ", kNo, kSame, "", false, false},
    // by record number and invoice
    {"AdjustByRecordNo", T, B::Adjust, F::Payment, "AT&UM148 ", kAtRecord, kSame, "", false, false},
    {"IncrementalAuthByRecordNo", T, B::Adjust, F::None, "", kNo, kSame, "", false, false},
    {"PartialReversalByRecordNo", T, B::Adjust, F::None, "", kNo, kSame, "", false, false},
    {"PreAuthCaptureByRecordNo", T, B::Capture, F::Payment, "AT&UM133 ", kAtRecord, kSame, "", false, false},
    {"SaleByRecordNo", T, B::SaleByRecord, F::Payment, "AT&UM155 ", kAtRecord | kAtLastFour, kSame, "", true,
     false},
    {"PreAuthByRecordNo", T, B::SaleByRecord, F::Payment, "AT&UM151 ", kAtRecord, kSame, "", true, false},
    {"ReturnByRecordNo", T, B::ReturnByRecord, F::Payment, "AT&UM158 ", kAtRecord | kAtLastFour, kSame, "",
     true, false},
    {"SaleFromBatchByRecordNo", T, B::Default, F::Payment, "AT&UM154 ", kAtRecord | kAtLastFour, kSame, "",
     true, false},
    {"VoidSaleByRecordNo", T, B::VoidByRecord, F::Payment, "AT&UM146 ", kAtRecord, kSame, "", false, false},
    {"VoidReturnByRecordNo", T, B::VoidByRecord, F::Payment, "AT&UM147 ", kAtRecord, kSame, "", false, false},
    {"VoidByInvoiceNo", T, B::VoidByInvoice, F::None, "", kNo, kSame, "", false, false},
    // the pad and its prompts
    {"EMVPadReset", T, B::Default, F::Fixed, "AT&UE7 * * * * * *", kNo, kSame, "", false, false},
    {"PrintReceipt", T, B::PrintReceipt, F::None, "", kNo, kSame, "", false, false},
    {"PrintTest", T, B::PrintTest, F::None, "", kNo, kSame, "", false, false},
    {"GetSignature", T, B::Default, F::None, "", kNo, kSame, "", false, false},
    {"CheckStatus", T, B::PayAtTable, F::None, "", kNo, kSame, "", false, false},
    {"CancelCheckout", T, B::PayAtTable, F::None, "", kNo, kSame, "", false, false},
    {"GetPrePaidStripe", T, B::PrepaidStripe, F::PrepaidStripe, "AT&UE0 ", kNo, kSame, "", false, false},
    {"GetPhoneNumber", T, B::PhoneOrId, F::None, "", kNo, kSame, "", false, false},
    {"GetID", T, B::PhoneOrId, F::None, "", kNo, kSame, "", false, false},
    {"GetCollectedCardData", T, B::CollectedCardData, F::None, "", kNo, kSame, "", false, false},
    {"SetTerms", T, B::SetTerms, F::None, "", kNo, kSame, "", false, false},
    {"DisplayTerms", T, B::DisplayTerms, F::None, "", kNo, kSame, "", false, false},
    {"GetSuggestiveTip", T, B::SuggestiveTip, F::None, "", kNo, kSame, "", false, false},
    {"GetYesNo", T, B::YesNo, F::None, "", kNo, kSame, "", false, false},
    {"GetMultipleChoice", T, B::MultipleChoice, F::None, "", kNo, kSame, "", false, false},
    {"GetCustomPrompt", T, B::CustomPrompt, F::None, "", kNo, kSame, "", false, false},
    {"GetLastName", T, B::LastName, F::None, "", kNo, kSame, "", false, false},
    {"GetVASData", T, B::Default, F::None, "", kNo, kSame, "", false, false},
    {"GetSmartTapPublicKeyCertificate", T, B::Default, F::None, "", kNo, kSame, "", false, false},
    {"SetSmartTapLongTermPrivateKey", T, B::LongTermKey, F::None, "", kNo, kSame, "", false, false},
    // administration
    {"BatchClose", A, B::Administrative, F::BatchClose, "AT&UB3 * ", kNo, kSame, "", false, false},
    {"BatchSummary", A, B::Administrative, F::Fixed, "AT&UI9 * * * * * *", kNo, kSame, "", false, false},
    {"SAF_ForwardAll", A, B::Administrative, F::None, "", kNo, kSame, "", false, false},
    {"SAF_Statistics", A, B::Administrative, F::None, "", kNo, kSame, "", false, false},
    {"SAF_Declines", A, B::Administrative, F::None, "", kNo, kSame, "", false, false},
    {"EMVParamDownload", A, B::Default, F::Fixed, "AT&UI108 * * * * * *", kNo, kSame, "", false, false},
    {"EMVKeyChange", A, B::Default, F::Fixed, "AT&UI107 * * * * * *", kNo, kSame, "", false, false},
    {"ServerVersion", A, B::Default, F::Fixed, "AT&UP96", kNo, kSame, "", false, false},
    {"TestMode", A, B::Default, F::Fixed, "AT&UT90", kNo, kSame, "", false, false},
    {"LoadParams", A, B::Default, F::Fixed, "AT&UH", kNo, kSame, "", false, false},
    {"LoadApps", A, B::Default, F::LoadApps, "AT&UH 1 ", kNo, kSame, "", false, false},
    {"ClientVersion", A, B::Default, F::None, "", kNo, kSame, "", false, false},
    {"DeviceVersion", A, B::Default, F::None, "", kNo, kSame, "", false, false},
    {"GetDevicesInfo", A, B::Default, F::None, "", kNo, kSame, "", false, false},
};

}  // namespace

// A linear scan over a few dozen rows; the returned pointer points into the static array, so it
// never dangles.
const TranCodeRow* FindTranCode(std::string_view code) {
  auto row = std::find_if(std::begin(kRows), std::end(kRows),
                          [code](const TranCodeRow& r) { return r.code == code; });
  return row == std::end(kRows) ? nullptr : row;
}

const char* RootForTranCode(std::string_view code) {
  const TranCodeRow* row = FindTranCode(code);
  // A miss falls back to the Transaction root. "BatchClose" gives "Admin", but "batchclose" gives
  // "Transaction", since the match is case-sensitive.
  return row ? row->root : kTransactionRoot;
}

// A half-open pointer range over the whole array, in table order.
TranCodeTable TranCodeRows() { return {std::begin(kRows), std::end(kRows)}; }
