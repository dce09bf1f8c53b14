#include "response/BatchTotals.h"

#include "response/XmlDocument.h"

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
    fragment += std::string("\t\t<") + name + ">" + value + "</" + name + ">\r\n";
  }
  return fragment;
}
