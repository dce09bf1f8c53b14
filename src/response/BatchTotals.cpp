#include "response/BatchTotals.h"

#include "response/XmlDocument.h"

namespace {

// A total is a value: markup found inside it goes out as text, never as an element of the
// close request. "&" stays as found (a summary's own entities pass through unchanged).
std::string EscapeAngles(const std::string& value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else
      escaped += c;
  }
  return escaped;
}

}  // namespace

std::string BuildBatchTotalsFragment(const std::string& reply) {
  static constexpr const char* kTotals[] = {
      "BatchItemCount",      "BatchNo",           "CreditPurchaseAmount", "CreditPurchaseCount",
      "CreditReturnAmount",  "CreditReturnCount", "DebitPurchaseAmount",  "DebitPurchaseCount",
      "DebitReturnAmount",   "DebitReturnCount",  "NetBatchTotal",
  };
  std::string fragment;
  for (const char* name : kTotals) {
    const std::string value = ExtractTagText(reply, name);
    if (value.empty()) continue;
    fragment += std::string("\t\t<") + name + ">" + EscapeAngles(value) + "</" + name + ">\r\n";
  }
  return fragment;
}
