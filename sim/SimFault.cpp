/*
 * Keeps one table that gives each fault its name and the faces it fits, and answers every lookup
 * by scanning that table in declaration order. Names map to faults and back, AllSimFaults lists
 * the faults in table order, and SimFaultFits checks a fault against a face. Nothing is cached
 * except the list in AllSimFaults, which is built once on first call.
 */
#include "sim/SimFault.h"

#include <array>
#include <utility>

namespace {

// One row per fault. An HTTPS face accepts a row with either http or https set, so http means both
// listeners and https means the TLS listener alone.
struct FaultEntry {
  SimFault fault;
  std::string_view name;
  bool http;   // plain and TLS listeners
  bool https;  // the TLS listener only
  bool pad;
};

constexpr std::array kFaults = {
    FaultEntry{SimFault::None, "none", true, true, true},
    FaultEntry{SimFault::NoAnswer, "no-answer", true, true, false},
    FaultEntry{SimFault::CloseBeforeReply, "close-before-reply", true, true, false},
    FaultEntry{SimFault::CloseMidBody, "close-mid-body", true, true, false},
    FaultEntry{SimFault::WrongLength, "wrong-length", true, true, false},
    FaultEntry{SimFault::NegativeLength, "negative-length", true, true, false},
    FaultEntry{SimFault::OverflowLength, "overflow-length", true, true, false},
    FaultEntry{SimFault::ErrorStatus, "error-status", true, true, false},
    FaultEntry{SimFault::HugeBody, "huge-body", true, true, false},
    FaultEntry{SimFault::ManyHeaders, "many-headers", true, true, false},
    FaultEntry{SimFault::Garbage, "garbage", true, true, true},
    FaultEntry{SimFault::Drip, "drip", true, true, false},
    FaultEntry{SimFault::TlsAlert, "tls-alert", false, true, false},
    FaultEntry{SimFault::TlsCloseNotify, "tls-close-notify", false, true, false},
    FaultEntry{SimFault::Silence, "silence", false, false, true},
    FaultEntry{SimFault::NoCr, "no-cr", false, false, true},
    FaultEntry{SimFault::Flood, "flood", false, false, true},
    FaultEntry{SimFault::HangUp, "hang-up", false, false, true},
};

// A value that is not in the table falls back to the first row, "none", so SimFaultName and
// SimFaultFits still return an answer for it.
const FaultEntry& EntryOf(SimFault fault) {
  for (const FaultEntry& entry : kFaults)
    if (entry.fault == fault) return entry;
  return kFaults.front();
}

}  // namespace

std::string_view SimFaultName(SimFault fault) { return EntryOf(fault).name; }

// Exact, case-sensitive match against the table names, so "No-Answer" or a name with surrounding
// blanks gives nullopt.
std::optional<SimFault> ParseSimFault(std::string_view name) {
  for (const FaultEntry& entry : kFaults)
    if (entry.name == name) return entry.fault;
  return std::nullopt;
}

// Built once by a static local initialiser, which C++ runs a single time even if threads call this
// at the same moment; later calls return the same vector.
const std::vector<SimFault>& AllSimFaults() {
  static const std::vector<SimFault> faults = [] {
    std::vector<SimFault> all;
    for (const FaultEntry& entry : kFaults) all.push_back(entry.fault);
    return all;
  }();
  return faults;
}

// Example: TlsAlert fits Https, because https is set, but not Http; Garbage fits all three faces;
// Silence fits only Pad. An out-of-range face value falls through the switch to false.
bool SimFaultFits(SimFault fault, SimFaultFace face) {
  const FaultEntry& entry = EntryOf(fault);
  switch (face) {
    case SimFaultFace::Http:
      return entry.http;
    case SimFaultFace::Https:
      return entry.http || entry.https;
    case SimFaultFace::Pad:
      return entry.pad;
  }
  return false;
}
