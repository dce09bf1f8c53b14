#pragma once
// What one button press came to, read from what the console showed its operator, and the
// verdict on it. The command's own reply is judged, never a later box of the same press (the
// AT receipt step's "Receipt response from ..." for instance): over XML transports the last
// RStream shown, over the AT interface the pad's answer shown right after its command line.

#include <cstddef>
#include <string>

class CCliOperator;

enum class Verdict { kPassed, kFailure, kError, kSkipped };
// "passed", "failure", "error", "skipped".
const char* VerdictName(Verdict verdict);

// How far the operator's records reached before a press; what came after is that press's.
struct OperatorMark {
  std::size_t messages = 0;
  std::size_t reviewed = 0;
};
OperatorMark MarkOf(const CCliOperator& op);

struct PressOutcome {
  std::string request;  // the request document or AT command line sent; empty when none
  std::string reply;    // the command's own reply; empty when none came
  std::string tranCode;  // TranCode of the request, or the AT command word
  std::string cmdStatus;  // CmdStatus, or the AT reply's status word (its third token)
  std::string textResponse;
  // Not empty when the press has no verdict of its own: no reply, time-out, refused
  // connection, a reply that did not parse, a port or plugin failure. Says why.
  std::string error;
};
// cause: the console's LastSendFailureCause() after the press; when the press ended in an
// error it leads the error text, beside what the console showed.
PressOutcome ReadPressOutcome(const CCliOperator& op, OperatorMark from, bool atTransport,
                              const std::string& cause = {});

struct Judgement {
  Verdict verdict = Verdict::kPassed;
  std::string message;  // why it is not passed
};
// expectedStatus: field 9 of a script case ("" when none). The status passes when it equals
// the expected one or, without one, when it is not "Error".
Judgement JudgeOutcome(const PressOutcome& outcome, const std::string& expectedStatus);
