#pragma once
// The AT command exchange with a PIN pad on a serial port: a command line is written, a
// pause lets the pad take it, then a CR ends it; the pad's answer is framed by CR LF at both
// ends and is taken as complete once the line has gone quiet. The answer's blank-separated
// tokens are positional result fields.

#include <cstddef>
#include <string>
#include <vector>

#include "state/Outcome.h"

class COperator;
class CSerialPort;

inline constexpr int kAtQuietWindowMs = 240;

// Every wait of the AT exchanges. The defaults are the pad's; tests shorten them.
struct AtTimings {
  int writeTimeoutMs = 5000;             // each of the two writes of a command
  int crPauseMs = 40;                    // between a command line and its CR
  int quietWindowMs = kAtQuietWindowMs;  // silence after which a framed reply is complete
  int padResetReplyMs = 30000;           // pad reset before an AT command
  int commandReplyMs = 300000;           // the transaction command
  int receiptReplyMs = 10000;            // the receipt fetch
  int dispatchPadResetReplyMs = 300000;  // pad reset before a payment-control call
};

// Writes the line, waits crPauseMs, writes "\r" (also after a failed line). Success when both
// writes were sent, else the first write's failure.
Outcome SendAtCommand(CSerialPort& port, const std::string& line, const AtTimings& timings = {});

// How a reply wait ended when it did not simply end on quiet or time.
enum class AtWaitFault {
  kNone,
  kTooLong,     // the reply passed kMaxAtReplyBytes; reading stopped there
  kPortFailed,  // the port hung up or a read failed; the wait ended at once
};
// A PIN pad's reply is a few hundred bytes; one past this is a fault, not a reply.
inline constexpr std::size_t kMaxAtReplyBytes = 256u * 1024u;

// Collects the pad's reply into reply (emptied first), pumping events through op every
// millisecond. After the first CR, quietWindowMs of silence ends the wait when the reply is
// framed; otherwise the line gets one more, doubled window before the final check. Returns
// true for a framed reply; false when it is unframed or timeoutMs passed first (reply then
// holds whatever arrived). A reply that grows past kMaxAtReplyBytes or a port that fails ends
// the wait at once with false, and fault (when given) says which.
bool WaitAtReply(CSerialPort& port, int timeoutMs, std::string& reply, COperator& op,
                 int quietWindowMs = kAtQuietWindowMs, AtWaitFault* fault = nullptr);

// A reply is framed when it begins and ends with CR LF and is longer than 4 bytes.
bool IsFramedAtReply(const std::string& reply);

// The reply's tokens in order. Bytes 0x00-0x20 and 0x80-0xFF separate tokens, runs of them
// make no empty tokens, a token "*" is an empty value that keeps its position, and a last
// token with no separator after it is not taken (the reply was cut short).
std::vector<std::string> SplitAtReply(const std::string& reply);

// The positional fields of a pad reply that the console uses.
struct AtReplyRecord {
  std::string resultCode;    // token 0; "200" is success
  std::string authCode;      // token 4
  std::string referenceNo;   // token 5
  std::string acqRefData;    // token 10
  std::string processData;   // token 11
  std::string recordNumber;  // token 12
  bool Succeeded() const { return resultCode == "200"; }
};
AtReplyRecord ParseAtReply(const std::string& reply);
