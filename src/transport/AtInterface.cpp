/*
 * Sends command lines to a PIN pad over a serial port and collects and splits its replies.
 * SendAtCommand writes the line and then a lone CR after a pause. WaitAtReply then polls the port
 * once a millisecond and pumps the operator's events between reads. It stops when a framed reply
 * has gone quiet, the time runs out, the reply grows too large or the port fails. SplitAtReply
 * turns the reply into positional tokens, and ParseAtReply picks the fields it needs by index.
 */
#include "transport/AtInterface.h"

#include <chrono>
#include <thread>

#include "state/Operator.h"
#include "transport/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Control bytes, space and every byte from 0x80 up all separate tokens, so CR, LF and tab split a
// reply the same way a blank does.
bool IsSeparator(unsigned char byte) { return byte <= 0x20 || byte >= 0x80; }

constexpr const char* kCommandEnd = "\r";
constexpr const char* kFrame = "\r\n";
constexpr const char* kEmptyToken = "*";

}  // namespace

Outcome SendAtCommand(CSerialPort& port, const std::string& line, const AtTimings& timings) {
  Outcome lineSent = port.Write(line, timings.writeTimeoutMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(timings.crPauseMs));
  Outcome endSent = port.Write(kCommandEnd, timings.writeTimeoutMs);
  // Both writes are always tried; when the line failed, its outcome is returned even if the CR
  // went out.
  return lineSent ? endSent : lineSent;
}

bool IsFramedAtReply(const std::string& reply) {
  // The length test rejects "\r\n" and "\r\n\r\n", which start and end with the frame but hold
  // nothing between.
  return reply.size() > 4 && reply.starts_with(kFrame) && reply.ends_with(kFrame);
}

bool WaitAtReply(CSerialPort& port, int timeoutMs, std::string& reply, COperator& op, int quietWindowMs,
                 AtWaitFault* fault) {
  reply.clear();
  const auto fail = [&](AtWaitFault why) {
    if (fault) *fault = why;
    return false;
  };
  if (fault) *fault = AtWaitFault::kNone;
  constexpr long long kHealthCheckMs = 20;
  Clock::time_point lastHealthCheck = Clock::now();
  const Clock::time_point start = Clock::now();
  Clock::time_point activity = start;
  long long windowMs = quietWindowMs;
  bool crSeen = false;
  bool secondChance = false;
  for (;;) {
    // The overall limit is checked first on every pass, so it ends the wait even while data is
    // still arriving; fault stays kNone then.
    if (MsSince(start) >= timeoutMs) return false;
    // Silence only counts once a CR has arrived; before that, a quiet pad is waited on until
    // timeoutMs.
    if (crSeen && MsSince(activity) > windowMs) {
      if (secondChance) break;
      if (IsFramedAtReply(reply)) return true;
      // The pad may still be sending the rest of a reply that began with a bare CR.
      secondChance = true;
      // With the default 240 ms, a reply that is still unframed gets 480 ms more of silence from
      // now; new data resets activity, and the doubled window then stays.
      windowMs *= 2;
      activity = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    op.PumpEvents();
    if (port.InputCount() == 0) {
      // A hang-up shows as no input; asking the port for it now and then is enough.
      if (MsSince(lastHealthCheck) >= kHealthCheckMs) {
        if (port.HasFailed()) return fail(AtWaitFault::kPortFailed);
        lastHealthCheck = Clock::now();
      }
      continue;
    }
    // Everything waiting is drained before activity is reset, so the quiet window runs from the
    // last read.
    while (port.Read(CSerialPort::kReadAll) > 0) {
      const std::string_view data = port.ReadData();
      if (data.find('\r') != std::string_view::npos) crSeen = true;
      reply.append(data);
      if (reply.size() > kMaxAtReplyBytes) {
        // The kept reply is cut to exactly the limit.
        reply.resize(kMaxAtReplyBytes);
        return fail(AtWaitFault::kTooLong);
      }
    }
    activity = Clock::now();
  }
  return IsFramedAtReply(reply);
}

std::vector<std::string> SplitAtReply(const std::string& reply) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : reply) {
    if (!IsSeparator(static_cast<unsigned char>(c))) {
      current += c;
      continue;
    }
    if (current.empty()) continue;
    // Example: "\r\n200 * B\r\n" gives "200", "" and "B"; "\r\n200 A" gives only "200", since a
    // token is taken only at a separator.
    tokens.push_back(current == kEmptyToken ? std::string() : current);
    current.clear();
  }
  return tokens;
}

AtReplyRecord ParseAtReply(const std::string& reply) {
  const std::vector<std::string> tokens = SplitAtReply(reply);
  // A missing index gives an empty string, so a short reply leaves fields empty instead of
  // failing.
  const auto token = [&tokens](std::size_t i) { return i < tokens.size() ? tokens[i] : std::string(); };
  AtReplyRecord record;
  record.resultCode = token(0);
  record.authCode = token(4);
  record.referenceNo = token(5);
  record.acqRefData = token(10);
  record.processData = token(11);
  record.recordNumber = token(12);
  return record;
}
