#pragma once
// The faults the simulated engine's faces can put on purpose into an answer, so the console
// can be tried against a peer that misbehaves. A listener (CSimHttpServer) or the AT pad
// (CSimPad) takes a fixed fault in its options, or a picker that chooses one per request.
// Each fault has one name, used on the command line ("simulate --fault NAME") and in
// scenario files; SimFaultFace says which faces can put it in.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class SimFault {
  None,  // "none": the engine's true answer
  // HTTP and HTTPS listeners. Each one reads the whole request first.
  NoAnswer,          // "no-answer": holds the connection open, never sends a byte
  CloseBeforeReply,  // "close-before-reply": closes without sending a byte
  CloseMidBody,      // "close-mid-body": the true head and half the body, then closes
  WrongLength,       // "wrong-length": Content-Length says half the body, the whole body follows
  NegativeLength,    // "negative-length": Content-Length: -1
  OverflowLength,    // "overflow-length": a Content-Length of 25 digits, beyond 64 bits
  ErrorStatus,       // "error-status": 500 Internal Server Error with a short text body
  HugeBody,          // "huge-body": 200 with 100 MB of body and no Content-Length, then closes
  ManyHeaders,       // "many-headers": 1,000 extra header lines before the true reply's own
  Garbage,           // "garbage": HTTP: 200 with random bytes for a body; pad: random bytes ended by CR LF
  Drip,              // "drip": the true reply, one byte per second (dripIntervalMs)
  TlsAlert,          // "tls-alert": HTTPS only: the head and half the body, then a fatal TLS alert
  TlsCloseNotify,    // "tls-close-notify": HTTPS only: the head and half the body, then close notify
  // The AT pad. Each one acts on a whole command line.
  Silence,  // "silence": reads the command, never answers
  NoCr,     // "no-cr": the true reply with every CR taken out
  Flood,    // "flood": 1 MiB of printable bytes without a CR
  HangUp,   // "hang-up": closes the pad's side of the terminal; the pad is gone until restarted
};

enum class SimFaultFace { Http, Https, Pad };

// Chooses the fault for one request: the TStream body that a listener received or the AT
// command line (without its CR) that the pad read. Called on the face's own thread.
using SimFaultPicker = std::function<SimFault(const std::string& request)>;

// What a face holds: a fixed fault, unless a picker is set.
struct SimFaultPlan {
  SimFault fault = SimFault::None;
  SimFaultPicker picker;
  SimFault For(const std::string& request) const { return picker ? picker(request) : fault; }
};

std::string_view SimFaultName(SimFault fault);
// The fault of a name; nothing for an unknown name.
std::optional<SimFault> ParseSimFault(std::string_view name);
// Every fault in declaration order ("none" first), for help texts and tests.
const std::vector<SimFault>& AllSimFaults();
bool SimFaultFits(SimFault fault, SimFaultFace face);
