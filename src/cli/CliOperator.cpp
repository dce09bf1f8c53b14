/*
 * Answers the console's operator calls from fixed data. Each box and review is recorded and
 * echoed, and the dialogs return the stored answers. ResetCancel sets m_inControlCall at the start
 * of a payment-control call, and any display call clears it. PumpEvents runs onPumpOutsideControl
 * only while that flag is clear.
 */
#include "cli/CliOperator.h"

#include "console/ScriptRunner.h"
#include "programs/CardPrograms.h"

namespace {

constexpr const char* kMessageTitle = "message";
constexpr const char* kReviewTitle = "Edit Request";
constexpr const char* kReceiptTitle = "Receipt Info";
constexpr const char* kSignatureTitle = "signature";
constexpr const char* kDevicesInfoTitle = "Get Devices Info Result";

}  // namespace

void CCliOperator::Echo(const char* title, const std::string& text) {
  if (!m_echo) return;
  *m_echo << "--- " << title << " ---\n" << text;
  // A newline is added only when the text lacks one, so each echoed block ends its line once.
  if (text.empty() || text.back() != '\n') *m_echo << '\n';
  m_echo->flush();
}

std::string CCliOperator::LastReply(std::size_t from) const {
  for (std::size_t i = messages.size(); i > from; --i)
    if (messages[i - 1].find("<RStream") != std::string::npos) return messages[i - 1];
  return {};
}

void CCliOperator::PumpEvents() {
  // Skipped inside a payment-control call, so a throwing callback never unwinds through that call.
  if (!m_inControlCall && onPumpOutsideControl) onPumpOutsideControl();
}

void CCliOperator::ShowMessage(const std::string& text) {
  // Showing a box means control is back with the console, outside the payment control's call.
  m_inControlCall = false;
  messages.push_back(text);
  Echo(kMessageTitle, text);
}

bool CCliOperator::AskYesNo(const std::string& text) {
  Echo(m_answerYes ? "question (answered Yes)" : "question (answered No)", text);
  return m_answerYes;
}

std::optional<std::string> CCliOperator::EditRequest(const std::string& request) {
  m_inControlCall = false;
  reviewed.push_back(request);
  // Recording the message count here lets the AT reader take the next message as the pad's reply.
  reviewedAtMessage.push_back(messages.size());
  Echo(kReviewTitle, request);
  // Returning the request unchanged confirms the review as shown.
  return request;
}

std::optional<ManualEntryValues> CCliOperator::AskManualEntry(const ManualEntryValues&) {
  return m_answers.manualEntry;
}

std::optional<AdditionalAmounts> CCliOperator::AskAdditionalAmounts(bool) {
  return m_answers.additionalAmounts;
}

std::optional<std::string> CCliOperator::AskBinList(const std::string& preset) {
  // Without a stored BIN list the preset is confirmed; with one, the stored list replaces it.
  return m_answers.binList ? *m_answers.binList : std::optional<std::string>(preset);
}

CardProgramChoice CCliOperator::PickCardProgram() { return CardProgramChoiceFor(m_answers.picker); }

ScriptCaseAnswer CCliOperator::AskScriptCase(const std::string& prompt) {
  // Without a callback, every case prompt is answered DoTest.
  return onScriptCase ? onScriptCase(prompt) : ScriptCaseAnswer::DoTest;
}

void CCliOperator::ShowReceipt(const std::string& text) {
  receipts.push_back(text);
  Echo(kReceiptTitle, text);
}

void CCliOperator::ShowSignature(const std::string& bitmapPath) { Echo(kSignatureTitle, bitmapPath); }

void CCliOperator::ShowDevicesInfo(const std::string& text) { Echo(kDevicesInfoTitle, text); }
