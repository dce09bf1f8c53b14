#pragma once
// The history of the console's exchanges, read back from the daily log files. Reading never
// changes a file. Every text it hands out has the Basic authorisation header masked, so no
// view, copy or listing of history shows the operator's credentials.

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "response/ReplyText.h"

struct HistoryExchange {
  std::string time;             // "HH:MM:SS" of the entry that opened the exchange
  std::string trace;            // the eight-digit trace number; empty for AT exchanges
  std::string tranCode;         // of the request (AT: the command word)
  std::string transport;        // "Cloud", "Local Listener", "AT"; empty where the log names none
  std::string amount;           // the request's Purchase; empty when it has none
  std::string request;          // as composed
  std::string modifiedRequest;  // the operator's edited request; empty when sent unchanged
  std::string reply;            // as logged
  bool replied = false;         // a reply entry was logged (it may be empty: a failed send)
  std::string transportNote;    // what the transport logged about an unusable HTTP reply
  bool truncated = false;       // the file ends inside this exchange's last entry
  ReplyStatus status;           // of the reply; kNone with "No reply logged" when there is none

  // The request that went out: the edited one when the operator changed it.
  const std::string& SentRequest() const { return modifiedRequest.empty() ? request : modifiedRequest; }
};

// The exchanges of one daily file's bytes, in the order they were logged. Entries of other
// kinds, a separator-like line inside a text and a truncated last entry are all tolerated.
std::vector<HistoryExchange> ParseDailyLog(std::string_view fileBytes);

// The daily file of a local date under baseDirectory (the directory that holds VORLAKE_LOGS).
std::filesystem::path DailyLogPath(const std::filesystem::path& baseDirectory, const std::tm& date);

// The exchanges of one local date. A missing file is an empty day; a file that cannot be
// read sets error (naming the file and the reason) and returns nothing.
std::vector<HistoryExchange> ReadDailyHistory(const std::filesystem::path& baseDirectory, const std::tm& date,
                                              std::string& error);

// The text with the credentials of every "Authorization: Basic" header replaced by asterisks.
std::string MaskAuthorization(std::string text);

// True when the exchange's time, trace, TranCode, transport, amount, status, request or reply
// holds text (compared without regard to letter case); an empty text matches everything.
bool ExchangeMatches(const HistoryExchange& exchange, const std::string& text);
