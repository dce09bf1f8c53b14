/*
 * Reads what one button press produced from the operator's recorded messages and reviews after a
 * mark, then judges it. MarkOf is taken before the press. ReadPressOutcome then picks the AT or
 * the XML reader, which fills a PressOutcome with the request, reply, status word and text, or
 * sets an error instead. JudgeOutcome turns that outcome into a verdict, and an error always
 * outranks any status comparison.
 */
#include "cli/CaseOutcome.h"

#include <vector>

#include "console/Console.h"
#include "cli/CliOperator.h"
#include "cli/Commands.h"
#include "response/XmlDocument.h"
#include "transport/AtInterface.h"

namespace {

constexpr const char* kStatusError = "Error";
constexpr const char* kAtSuccessCode = "200";
constexpr const char* kAtSuccessStatus = "Success";
constexpr const char* kNothingSent = "nothing was sent";
constexpr const char* kNoReply = "no reply";
constexpr const char* kNoPadReply = "no reply from the pad";
constexpr const char* kNotParsed = "the reply did not parse";
constexpr const char* kPadNotFramed = "the pad's reply is not framed by CR LF: ";

// AT reply tokens: 0 result code, 1 command word, 2 status word, 9 text.
constexpr std::size_t kAtCodeToken = 0;
constexpr std::size_t kAtStatusToken = 2;
constexpr std::size_t kAtTextToken = 9;

// The last box shown since the mark that is not a reply document: what the console told the
// operator about a failure.
std::string LastNotice(const CCliOperator& op, std::size_t from) {
  // Walks backward from the newest message down to index `from`, so the latest box that is not a
  // reply wins; messages ["A", "<RStream…>", "B"] from 0 give "B".
  for (std::size_t i = op.messages.size(); i > from; --i) {
    const std::string& text = op.messages[i - 1];
    if (!text.empty() && text.find("<RStream") == std::string::npos) return text;
  }
  return {};
}

std::string WithNotice(const std::string& what, const std::string& notice) {
  return notice.empty() ? what : what + ": " + notice;
}

// A missing token reads as an empty string, so a short reply leaves the status or text empty
// instead of indexing past the end.
std::string Token(const std::vector<std::string>& tokens, std::size_t n) {
  return n < tokens.size() ? tokens[n] : std::string();
}

void ReadXmlOutcome(const CCliOperator& op, OperatorMark from, PressOutcome& o) {
  // Only a review made after the mark counts as this press's request; otherwise request stays
  // empty, which later picks "nothing was sent" over "no reply".
  if (from.reviewed < op.reviewed.size()) {
    o.request = op.reviewed.back();
    o.tranCode = ExtractTagText(o.request, "TranCode");
  }
  o.reply = op.LastReply(from.messages);
  const std::string notice = LastNotice(op, from.messages);
  if (o.reply.empty()) {
    o.error = WithNotice(o.request.empty() ? kNothingSent : kNoReply, notice);
    return;
  }
  ReplySummary summary = SummariseReply(o.reply);
  o.cmdStatus = summary.cmdStatus;
  o.textResponse = summary.textResponse;
  // The request's TranCode wins; the reply's is used only when the request gave none.
  if (o.tranCode.empty()) o.tranCode = summary.tranCode;
  // A transport failure is shown before the console's own error reply that stands for it.
  if (!summary.parsed) o.error = notice.empty() ? kNotParsed + (": " + summary.textResponse) : notice;
}

void ReadAtOutcome(const CCliOperator& op, OperatorMark from, PressOutcome& o) {
  if (from.reviewed >= op.reviewed.size()) {
    // The port could not be used ("Failed on Com Port Access.") or nothing was composed.
    o.error = WithNotice(kNothingSent, LastNotice(op, from.messages));
    return;
  }
  // The newest review is this press's command line; reviewedAtMessage[k] is the message count at
  // that moment, so the pad's answer is the message at that index.
  const std::size_t k = op.reviewed.size() - 1;
  o.request = op.reviewed[k];
  // The command word is everything before the first space; with no space, find gives npos and
  // substr keeps the whole line.
  o.tranCode = o.request.substr(0, o.request.find(' '));
  const std::size_t replyAt = op.reviewedAtMessage[k];
  if (replyAt < op.messages.size()) o.reply = op.messages[replyAt];
  if (o.reply.empty()) {
    o.error = kNoPadReply;
    return;
  }
  if (!IsFramedAtReply(o.reply)) {
    o.error = kPadNotFramed + o.reply;
    return;
  }
  const std::vector<std::string> tokens = SplitAtReply(o.reply);
  const std::string code = Token(tokens, kAtCodeToken);
  o.cmdStatus = Token(tokens, kAtStatusToken);
  o.textResponse = Token(tokens, kAtTextToken);
  // Code "200" without a status word becomes "Success"; any other code without one is an error,
  // while a non-200 code with a status is left to JudgeOutcome.
  if (code == kAtSuccessCode) {
    if (o.cmdStatus.empty()) o.cmdStatus = kAtSuccessStatus;
  } else if (o.cmdStatus.empty()) {
    o.error = "the pad answered code " + (code.empty() ? std::string("(none)") : code) + " without a status";
  }
}

}  // namespace

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPassed:
      return "passed";
    case Verdict::kFailure:
      return "failure";
    case Verdict::kError:
      return "error";
    case Verdict::kSkipped:
      return "skipped";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

// Counts taken before a press; records at or beyond these indices belong to that press.
OperatorMark MarkOf(const CCliOperator& op) { return {op.messages.size(), op.reviewed.size()}; }

PressOutcome ReadPressOutcome(const CCliOperator& op, OperatorMark from, bool atTransport,
                              const std::string& cause) {
  PressOutcome o;
  if (atTransport)
    ReadAtOutcome(op, from, o);
  else
    ReadXmlOutcome(op, from, o);
  // With cause "timed out" and error "no reply" the error becomes "timed out (the console: no
  // reply)"; an empty cause leaves the error as it was.
  if (!o.error.empty() && !cause.empty()) o.error = cause + " (the console: " + o.error + ")";
  return o;
}

Judgement JudgeOutcome(const PressOutcome& outcome, const std::string& expectedStatus) {
  // An error gives kError, never kFailure, whatever status was read.
  if (!outcome.error.empty()) return {Verdict::kError, outcome.error};
  const std::string& got = outcome.cmdStatus;
  if (!expectedStatus.empty()) {
    // A matching status returns the default Judgement: kPassed with an empty message.
    if (got == expectedStatus) return {};
    return {Verdict::kFailure,
            "expected CmdStatus " + expectedStatus + ", got " + (got.empty() ? std::string("none") : got)};
  }
  if (got == kStatusError) return {Verdict::kFailure, "CmdStatus is Error: " + outcome.textResponse};
  return {};
}
