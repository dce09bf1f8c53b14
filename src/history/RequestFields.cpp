/*
 * Reads a logged request back into console fields. A fixed table pairs each request element with a
 * control identifier; ConsoleFieldsOfRequest collects the elements present in table order, and
 * LoadRequestIntoConsole sets each one's text in the console state.
 */
#include "history/RequestFields.h"

#include "state/ConsoleState.h"
#include "state/ControlIds.h"
#include "response/XmlDocument.h"

namespace {

struct RequestField {
  const char* element;
  int control;
};

// The request elements the builder fills from a console field, read back into that field.
constexpr RequestField kRequestFields[] = {
    {"MerchantID", ctl::kMerchantId},   {"TerminalID", ctl::kTerminalId}, {"OperatorID", ctl::kOperatorId},
    {"LaneID", ctl::kLaneId},           {"UserTrace", ctl::kUserTrace},   {"InvoiceNo", ctl::kInvoiceNo},
    {"RefNo", ctl::kReferenceNo},       {"AuthCode", ctl::kAuthCode},     {"AcqRefData", ctl::kAcqRefData},
    {"ProcessData", ctl::kProcessData}, {"RecordNo", ctl::kRecordNumber}, {"Purchase", ctl::kAmount},
    {"Gratuity", ctl::kTipAmount},      {"CashBack", ctl::kCashBack},     {"Tax", ctl::kTaxAmount},
};

}  // namespace

std::vector<std::pair<int, std::string>> ConsoleFieldsOfRequest(const std::string& request) {
  std::vector<std::pair<int, std::string>> fields;
  for (const RequestField& field : kRequestFields) {
    const std::string open = std::string("<") + field.element + ">";
    // Presence is tested by the exact opening tag, so an absent element leaves its field alone,
    // while a present one always gives a pair and sets the field even when its text is empty.
    if (request.find(open) == std::string::npos) continue;
    fields.emplace_back(field.control, ExtractTagText(request, field.element));
  }
  return fields;
}

int LoadRequestIntoConsole(ConsoleState& state, const std::string& request) {
  int count = 0;
  for (auto& [control, value] : ConsoleFieldsOfRequest(request)) {
    state.SetText(control, std::move(value));
    // The count is the number of elements present, not the number of fields whose text changed.
    ++count;
  }
  return count;
}
