#pragma once
// The engine's internal request and outcome: what the XML face reads out of a TStream and the
// AT face out of a command line, and what both write back. Not part of the engine's API.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/SimEngine.h"

struct CSimEngine::Request {
  std::string tranCode;
  std::vector<std::pair<std::string, std::string>> fields;  // first element of each name, in order
  bool collectCardData = false;
  SimFace face = SimFace::Plugin;

  // The first element of that name, if the request carried one.
  std::optional<std::string> Find(const std::string& name) const {
    for (const auto& [key, value] : fields) {
      if (key == name) return value;
    }
    return std::nullopt;
  }
  std::string Get(const std::string& name) const { return Find(name).value_or(std::string()); }
  void Set(const std::string& name, const std::string& value) {
    if (!Find(name)) fields.emplace_back(name, value);
  }
};

struct CSimEngine::Outcome {
  // CmdResponse
  std::string origin = "Processor";
  std::string returnCode = "000000";
  std::string cmdStatus = "Success";
  std::string textResponse = "Success";
  // TranResponse, present for payments that reached a verdict
  bool hasTran = false;
  bool approved = false;
  std::string cardType, acctNo, authCode, refNo, invoiceNo, purchase, gratuity, cashBack, authorize;
  std::string acqRefData, processData, recordNo, payAtTheTableId;
  std::vector<std::string> lines;      // merchant receipt
  std::vector<std::string> custLines;  // customer receipt (Checkout)
  // Further elements directly under RStream (batch totals, signature, device list, answers)
  std::vector<std::pair<std::string, std::string>> extra;
  // Element lines written as they are, after the extra elements (the device list)
  std::string rawBlock;
  int rule = -1;  // the scenario rule that decided it, or -1
};

// Amount texts: cents of "12.34" (two decimals at most, optional sign); nullopt when not an amount.
std::optional<long long> SimParseCents(const std::string& text);
std::string SimFormatCents(long long cents);

// The request of an AT command line (a payment or an administrative command); false for any
// other line, which the pad answers itself.
bool SimReadAtCommand(const std::string& line, CSimEngine::Request& request);
