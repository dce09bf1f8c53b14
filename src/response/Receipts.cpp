/*
 * Turns receipt data into the lines of the receipt file and the text of the receipt window.
 * ExtractReceipts pulls the numbered merchant and customer lines out of a reply, and
 * ComposeReplyReceipt lays them out as layout A or B. ComposeAtReceipt normalises a PIN pad's text
 * and lays it out as two copies. Headings and placeholder address lines are centred at
 * kReceiptWidth through CenterText, and no function keeps state between calls.
 */
#include "response/Receipts.h"


#include "response/XmlDocument.h"

namespace {

constexpr const char* kCrLf = "\r\n";
// Receipt lines are numbered elements: "Line1", "Line2", ... and "CustLine1", ...
constexpr const char* kMerchantLinePrefix = "Line";
constexpr const char* kCustomerLinePrefix = "CustLine";

constexpr const char* kMerchantName = "MERCHANT NAME";
constexpr const char* kMerchantStreet = "MERCHANT STREET";
constexpr const char* kCityStateZip = "CITY, STATE ZIP";
constexpr const char* kCityProvince = "CITY, PROVINCE CODE  POSTAL CODE";
constexpr const char* kPhone = "123-456-7890";
constexpr const char* kHeadingEnglish = "TRANSACTION RECORD";
constexpr const char* kHeadingFrench = "RELEVE DE TRANSACTION";
constexpr const char* kRefundEnglish = "No Refund";
constexpr const char* kRefundFrench = "Pas de remboursement";
constexpr const char* kFrench = "French";
constexpr const char* kDashes = "--------------------------------------";  // 38
constexpr const char* kProductHeader = "PRODUCT                  QTY";
constexpr const char* kDescription = "DESCRIPTION: Merchandise";
constexpr const char* kStoreCredit = "No Refund. Store Credit Only.";
constexpr const char* kThankYou = "Thank You";
constexpr const char* kComeAgain = "Please Come Again";
constexpr const char* kCardHolderCopy = "CardHolder Copy";
constexpr const char* kRetainCopy = "Retain this copy for";
constexpr const char* kStatementVerification = "statement verification";
constexpr const char* kMerchantCopy = "Merchant Copy";
constexpr const char* kDefaultReceiptName = "Receipt";
constexpr const char* kNameForbidden = "\\/:*?\"<>|";
constexpr const char* kEndOfDayStart = "\r\nEOD ";
constexpr const char* kEndOfDay = "EOD ";

std::string C(const std::string& text) { return CenterText(text, kReceiptWidth); }

// Stops at the first number GetValue does not find: with Line1, Line2 and Line4, only the first
// two are read.
std::string CollectLines(CXmlDocument& document, const char* prefix, int first) {
  std::string text;
  std::string value;
  for (int n = first;; ++n) {
    if (!document.GetValue(prefix + std::to_string(n), value)) break;
    // "..TOTAL" becomes "TOTAL"; a value of only dots is erased whole, so it becomes the single
    // blank below.
    value.erase(0, value.find_first_not_of('.'));
    // Separators go only between lines, so the text has no trailing CR LF.
    if (!text.empty()) text += kCrLf;
    text += value.empty() ? std::string(" ") : value;
  }
  return text;
}

// The merchant's placeholder address block, centred, as the window shows it.
std::string WindowAddress(const char* cityLine) {
  // The window text joins the same four lines with a CR LF after each, where AddAddress gives them
  // as separate file lines.
  return C(kMerchantName) + kCrLf + C(kMerchantStreet) + kCrLf + C(cityLine) + kCrLf + C(kPhone) + kCrLf;
}

void AddAddress(std::vector<std::string>& lines, const char* cityLine) {
  lines.insert(lines.end(), {C(kMerchantName), C(kMerchantStreet), C(cityLine), C(kPhone)});
}

// The customer copy comes first, then the merchant copy, each with its heading and refund note in
// that copy's language. The window shows the customer copy only, and print and storeAsLast stay
// false.
ReceiptOutput LayoutA(const std::string& t, const ReceiptTexts& texts, bool customerFrench, bool merchantFrench) {
  const std::string customerHeading = customerFrench ? kHeadingFrench : kHeadingEnglish;
  const std::string merchantHeading = merchantFrench ? kHeadingFrench : kHeadingEnglish;
  ReceiptOutput out;
  auto& lines = out.fileLines;
  lines.insert(lines.end(), {C(customerHeading), ""});
  AddAddress(lines, kCityProvince);
  lines.insert(lines.end(), {"", texts.customer, "", C(customerFrench ? kRefundFrench : kRefundEnglish), C(kDashes), "",
                             C(merchantHeading), ""});
  AddAddress(lines, kCityProvince);
  lines.insert(lines.end(), {"", texts.merchant, "", C(merchantFrench ? kRefundFrench : kRefundEnglish), "", C(kDashes)});

  // The test case line leads the window only when there is one.
  if (!t.empty()) out.windowText = t + kCrLf;
  out.windowText += C(customerHeading) + kCrLf + kCrLf + WindowAddress(kCityProvince) + kCrLf + texts.customer;
  return out;
}

ReceiptOutput LayoutB(const std::string& t, const std::string& m) {
  // The description line is added only when the merchant text has no product table header of its
  // own.
  const bool withDescription = m.find(kProductHeader) == std::string::npos;
  ReceiptOutput out;
  auto& lines = out.fileLines;
  auto copyBody = [&] {
    AddAddress(lines, kCityStateZip);
    lines.emplace_back();
    if (withDescription) lines.insert(lines.end(), {kDescription, ""});
    lines.insert(lines.end(), {m, "", C(kStoreCredit), "", C(kThankYou), C(kComeAgain), ""});
  };
  copyBody();
  lines.insert(lines.end(), {C(kCardHolderCopy), C(kRetainCopy), C(kStatementVerification), "", ""});
  copyBody();
  lines.insert(lines.end(), {C(kMerchantCopy), ""});

  // Starts with CR LF even when the test case text is empty.
  out.windowText = kCrLf + t + kCrLf + WindowAddress(kCityStateZip) + kCrLf + m;
  out.print = true;
  out.storeAsLast = true;
  return out;
}

}  // namespace

ReceiptTexts ExtractReceipts(const std::string& reply, int first) {
  CXmlDocument document;
  // A reply that does not load yields empty texts, which ComposeReplyReceipt lays out as layout B.
  if (!document.Load(reply)) return {};
  return ExtractReceipts(document, first);
}

ReceiptTexts ExtractReceipts(CXmlDocument& document, int first) {
  ReceiptTexts texts;
  texts.merchant = CollectLines(document, kMerchantLinePrefix, first);
  texts.customer = CollectLines(document, kCustomerLinePrefix, first);
  return texts;
}

std::string CenterText(const std::string& text, int width) {
  if (width <= 0) return {};
  const long long surplus = static_cast<long long>(width) - static_cast<long long>(text.size());
  // Example: "ABC" in 40 columns has a surplus of 37, so pad is 18 + 1 = 19, and the resize adds
  // 18 blanks on the right. A longer text gives a negative pad, which is clamped to zero, and
  // substr cuts the text at the width.
  long long pad = surplus / 2 + (surplus % 2 != 0 ? 1 : 0);
  if (pad <= 0) pad = 0;
  const auto w = static_cast<std::size_t>(width);
  std::string out(static_cast<std::size_t>(pad), ' ');
  out += text.substr(0, w);
  out.resize(w, ' ');
  return out;
}

std::string NormalizeReceiptText(const std::string& text) {
  const std::string fourBreaks = "\r\n\r\n\r\n\r\n";
  const std::string keptBlank = "\r\n\r\n \r\n\r\n";
  std::string expanded;
  expanded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Four CR LFs in a row are rewritten so that a line holding one blank sits between them; the
    // second pass then keeps that blank and drops the empty lines. "A\r\n\r\n\r\n\r\nB\r\n"
    // becomes "A\r\n \r\nB\r\n".
    if (text.compare(i, fourBreaks.size(), fourBreaks) == 0) {
      expanded += keptBlank;
      i += fourBreaks.size();
    } else {
      expanded += text[i++];
    }
  }
  std::string out;
  std::string line;
  for (char c : expanded) {
    if (c == '\r') continue;
    if (c != '\n') {
      line += c;
      continue;
    }
    // Empty lines are dropped, and text still in line after the last line feed is never added.
    if (!line.empty()) out += line + kCrLf;
    line.clear();
  }
  return out;
}

std::string ReceiptNameFor(const std::string& testCaseInfo) {
  if (testCaseInfo.empty() || testCaseInfo.find_first_of(kNameForbidden) != std::string::npos)
    return kDefaultReceiptName;
  // The cut counts bytes, up to kMaxReceiptNameBytes.
  return testCaseInfo.substr(0, kMaxReceiptNameBytes);
}

ReceiptOutput ComposeReplyReceipt(const std::string& testCaseInfo, const ReceiptTexts& texts,
                                  const std::string& customerLanguage, const std::string& merchantLanguage) {
  ReceiptOutput out = texts.customer.empty()
                          ? LayoutB(testCaseInfo, texts.merchant)
                          : LayoutA(testCaseInfo, texts, customerLanguage == kFrench, merchantLanguage == kFrench);
  // The file lines of both layouts start with a blank, the test case text and another blank.
  out.fileLines.insert(out.fileLines.begin(), {"", testCaseInfo, ""});
  return out;
}

bool IsEndOfDayResponse(const std::string& receiptResponse) {
  // Matches the six characters CR LF "EOD " at the start; a shorter text compares unequal.
  return receiptResponse.compare(0, 6, kEndOfDayStart) == 0;
}

ReceiptOutput ComposeAtReceipt(const std::string& testCaseInfo, const std::string& receiptResponse) {
  std::string p = NormalizeReceiptText(receiptResponse);
  // Cuts from the last "EOD " to the end: "TOTAL 5.00\r\nEOD 12\r\n" leaves "TOTAL 5.00\r\n".
  if (std::size_t last = p.rfind(kEndOfDay); last != std::string::npos) p.erase(last);

  ReceiptOutput out;
  auto& lines = out.fileLines;
  lines.insert(lines.end(), {"", testCaseInfo, ""});
  AddAddress(lines, kCityStateZip);
  lines.insert(lines.end(), {"", p, "", C(kCardHolderCopy), ""});
  AddAddress(lines, kCityStateZip);
  lines.insert(lines.end(), {"", p, "", C(kMerchantCopy), ""});

  out.windowText = kCrLf + testCaseInfo + kCrLf + WindowAddress(kCityStateZip) + kCrLf + p;
  out.print = true;
  out.storeAsLast = true;
  return out;
}
