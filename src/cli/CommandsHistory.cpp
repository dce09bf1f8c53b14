// history: the exchanges of one day read back from the daily log in the working directory.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CliArgs.h"
#include "cli/CliText.h"
#include "cli/Commands.h"
#include "history/DailyHistory.h"
#include "log/DailyLog.h"
#include "response/XmlDocument.h"

namespace {

constexpr const char* kHistoryHelp =
    "usage: ostravelpin-cli history [--date YYYY-MM-DD] [--json] [--grep TEXT]\n"
    "       ostravelpin-cli history show N [--date YYYY-MM-DD] [--grep TEXT]\n"
    "Lists the exchanges of one day (today by default) from the daily log under VORLAKE_LOGS in\n"
    "the working directory, numbered 1.. in the order listed: time, trace number, TranCode,\n"
    "transport, amount, status and TextResponse. --grep keeps the exchanges that hold TEXT\n"
    "(any letter case) anywhere; --json prints them as one JSON array with their texts.\n"
    "\"show N\" prints exchange N of the same listing: its request (and the operator's edited\n"
    "request) and its reply, as logged. Credentials in Authorization headers are masked.\n"
    "Exit 1 when the log cannot be read.\n";

// A calendar date "YYYY-MM-DD"; throws UsageError naming the option.
std::tm ParseDate(const std::string& text) {
  // sscanf returns 4 when any character follows the day, so only exactly three conversions pass;
  // with the length and dash checks this rejects forms like 2024-1-05 or 2024-01-05x.
  int year = 0, month = 0, day = 0;
  char tail = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3)
    throw UsageError("--date: expected YYYY-MM-DD, got \"" + text + "\"");
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  // Noon keeps a daylight-saving shift by mktime from moving the day; the normalised copy catches
  // days past the month's end, as 2023-02-30 becomes March 2 and fails the tm_mday check.
  date.tm_hour = 12;
  std::tm normalised = date;
  if (month < 1 || month > 12 || day < 1 || std::mktime(&normalised) == -1 || normalised.tm_mday != day)
    throw UsageError("--date: no such day \"" + text + "\"");
  return date;
}

std::string Column(const std::string& text, std::size_t width) {
  // Pads by the Latin-1 length before conversion, so é counts as one column though it becomes two
  // UTF-8 bytes. Longer text is not cut and pushes the following columns right; an empty value
  // shows as -.
  const std::string shown = text.empty() ? std::string("-") : text;
  std::string cell = Latin1ToUtf8(shown);
  if (shown.size() < width) cell.append(width - shown.size(), ' ');
  return cell;
}

std::string OneLine(std::string text) {
  // Line breaks and tabs in a TextResponse would split a table row or the show heading.
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return text;
}

nlohmann::ordered_json ToJson(std::size_t number, const HistoryExchange& e) {
  // ordered_json keeps the keys in insertion order. The Latin-1 texts are converted to UTF-8
  // because the JSON dump needs valid UTF-8; time and transport are written as they come.
  nlohmann::ordered_json j;
  j["number"] = number;
  j["time"] = e.time;
  j["trace"] = Latin1ToUtf8(e.trace);
  j["tran_code"] = Latin1ToUtf8(e.tranCode);
  j["transport"] = e.transport;
  j["amount"] = Latin1ToUtf8(e.amount);
  j["status"] = OutcomeName(e.status.outcome);
  j["cmd_status"] = Latin1ToUtf8(e.status.cmdStatus);
  j["text_response"] = Latin1ToUtf8(e.status.textResponse);
  j["replied"] = e.replied;
  j["truncated"] = e.truncated;
  j["transport_note"] = Latin1ToUtf8(e.transportNote);
  j["request"] = Latin1ToUtf8(e.request);
  j["modified_request"] = Latin1ToUtf8(e.modifiedRequest);
  j["reply"] = Latin1ToUtf8(e.reply);
  return j;
}

void PrintText(const char* heading, const std::string& text) {
  // A line end is added only when the text lacks one, so an empty text prints the heading and one
  // empty line.
  std::cout << heading << '\n' << Latin1ToUtf8(text);
  if (text.empty() || text.back() != '\n') std::cout << '\n';
}

}  // namespace

int RunHistoryCommand(const CliArgList& args) {
  CliArgs parsed = ParseCliArgs(args, {"--date", "--grep"}, {"--json"}, 2);
  if (parsed.help) {
    std::cout << kHistoryHelp;
    return 0;
  }
  // Any positional selects the show form, which needs exactly the word show followed by N.
  const bool show = !parsed.positionals.empty();
  if (show && parsed.positionals[0] != "show")
    throw UsageError("unknown argument \"" + parsed.positionals[0] + "\" (history show N)");
  if (show && parsed.positionals.size() != 2) throw UsageError("show: the exchange number N is missing");

  const std::tm date =
      parsed.Option("--date") ? ParseDate(*parsed.Option("--date")) : CDailyLog::SystemLocalTime();
  std::string error;
  std::vector<HistoryExchange> all = ReadDailyHistory(std::filesystem::current_path(), date, error);
  // An unreadable log ends with exit 1 as a failed operation, not as bad usage.
  if (!error.empty()) {
    std::cerr << "ostravelpin-cli history: " << error << '\n';
    return 1;
  }
  const std::string grep = parsed.Option("--grep").value_or("");
  // The listing and show share this filter, so N in show counts the same exchanges the listing
  // numbers for the same --date and --grep. Entries of all are moved from, and all is not used
  // again.
  std::vector<HistoryExchange> listed;
  for (HistoryExchange& e : all)
    if (ExchangeMatches(e, grep)) listed.push_back(std::move(e));

  if (show) {
    const std::string& word = parsed.positionals[1];
    std::size_t number = 0;
    // Only digits pass, and at most the first nine are converted, so stoul stays in range. 0 and
    // numbers past the listing are rejected; 12345678901 reads as 123456789 and exceeds it.
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos ||
        (number = std::stoul(word.substr(0, 9))) < 1 || number > listed.size())
      throw UsageError("show: no exchange " + word + " (the listing has " + std::to_string(listed.size()) +
                       ")");
    const HistoryExchange& e = listed[number - 1];
    std::cout << "Exchange " << number << ": " << e.time << " trace " << (e.trace.empty() ? "-" : e.trace)
              << ' ' << Latin1ToUtf8(e.tranCode) << (e.transport.empty() ? "" : " over " + e.transport)
              << ", " << OutcomeName(e.status.outcome) << ": " << Latin1ToUtf8(OneLine(e.status.textResponse))
              << '\n';
    PrintText("--- Request", e.request);
    if (!e.modifiedRequest.empty()) PrintText("--- Request modified by the operator", e.modifiedRequest);
    if (!e.transportNote.empty()) PrintText("--- Transport", e.transportNote);
    PrintText("--- Reply", e.replied ? e.reply : std::string("(none logged)"));
    return 0;
  }

  // --json is handled before the empty check, so an empty listing prints [].
  if (parsed.Flag("--json")) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < listed.size(); ++i) out.push_back(ToJson(i + 1, listed[i]));
    std::cout << out.dump(2) << '\n';
    return 0;
  }
  if (listed.empty()) {
    std::cout << "No exchanges logged in " << CDailyLog::DailyFileName(date)
              << (grep.empty() ? "" : " that match") << ".\n";
    return 0;
  }
  std::cout << "  #  Time      Trace     TranCode                Transport       Amount      Status     "
               "TextResponse\n";
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const HistoryExchange& e = listed[i];
    const std::string number = std::to_string(i + 1);
    // The number is right-aligned in three columns under the # heading, so 7 prints as "  7"; a
    // four-digit number widens its row.
    std::cout << std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') << number << "  "
              << Column(e.time, 8) << "  " << Column(e.trace, 8) << "  " << Column(e.tranCode, 22) << "  "
              << Column(e.transport, 14) << "  " << Column(e.amount, 10) << "  "
              << Column(OutcomeName(e.status.outcome), 9) << "  "
              << Latin1ToUtf8(OneLine(e.status.textResponse)) << (e.truncated ? " (truncated)" : "") << '\n';
  }
  return 0;
}
