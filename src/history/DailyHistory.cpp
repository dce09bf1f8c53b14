/*
 * Turns the bytes of one daily log back into the exchanges it records. FromTextMode undoes the CR
 * LF line ends, SplitEntries cuts the text into stamped entries, and ParseDailyLog walks them in
 * order, keeping at most one open exchange. A trace-data or AT-question entry opens an exchange;
 * later entries add the edited request, transport and notes; the reply entry, the next opening
 * entry or the end of the file closes it, and Finish then derives its status. Every body is masked
 * before it is looked at or stored.
 */
#include "history/DailyHistory.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "state/FileBytes.h"
#include "log/DailyLog.h"
#include "log/LogEntries.h"
#include "response/XmlDocument.h"
#include "transport/AtInterface.h"

namespace {

constexpr std::string_view kAuthorizationHeader = "Authorization: Basic ";
constexpr const char* kMaskedCredentials = "********";
constexpr const char* kNoReplyLogged = "No reply logged";
constexpr const char* kCloudTransport = "Cloud";
constexpr const char* kLocalTransport = "Local Listener";
constexpr const char* kAtTransport = "AT";
constexpr std::size_t kStampLength = 10;  // "[HH:MM:SS]"

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True only for exactly "[dd:dd:dd]" starting at at; false when fewer than ten characters remain.
bool IsStampAt(std::string_view text, std::size_t at) {
  if (text.size() < at + kStampLength) return false;
  const std::string_view s = text.substr(at, kStampLength);
  return s[0] == '[' && IsDigit(s[1]) && IsDigit(s[2]) && s[3] == ':' && IsDigit(s[4]) && IsDigit(s[5]) &&
         s[6] == ':' && IsDigit(s[7]) && IsDigit(s[8]) && s[9] == ']';
}

// The start of a stamp that the end of the file cut short.
bool IsCutStamp(std::string_view text, std::size_t at) {
  // Only called where at is inside the text, so text[at] is valid and the subtraction cannot wrap.
  return text.size() - at < kStampLength && text[at] == '[';
}

// Undoes the text-mode line ends: each CR LF on disk was one LF in the text.
std::string FromTextMode(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", while a lone CR stays.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

// body views into the text given to SplitEntries, so that text must outlive the entries.
struct LogEntry {
  std::string time;  // "HH:MM:SS"
  std::string_view body;
  bool truncated = false;
};

// Splits the text into entries. A separator counts only where the next entry's stamp (or the
// end of the file) follows it, so a text that holds a line of ten hyphens stays whole.
std::vector<LogEntry> SplitEntries(std::string_view text) {
  const std::string_view separator = logentry::kEntrySeparator;
  std::vector<LogEntry> entries;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!IsStampAt(text, at)) {
      // Not an entry's start (a damaged file): resume at the next stamp after a separator.
      std::size_t next = text.find(separator, at);
      // Only a separator followed by a whole stamp resumes parsing; with none, the rest of the
      // file is skipped.
      while (next != std::string_view::npos && !IsStampAt(text, next + separator.size()))
        next = text.find(separator, next + 1);
      if (next == std::string_view::npos) break;
      at = next + separator.size();
      continue;
    }
    LogEntry entry;
    // The eight characters inside the brackets: "[12:34:56]" gives "12:34:56".
    entry.time = std::string(text.substr(at + 1, kStampLength - 2));
    const std::size_t bodyStart = at + kStampLength;
    std::size_t end = text.find(separator, bodyStart);
    // A separator is accepted when a stamp, a cut stamp or the exact end of the text follows it;
    // otherwise the search goes on from the next character, keeping the separator-like line in the
    // body.
    while (end != std::string_view::npos && end + separator.size() < text.size() &&
           !IsStampAt(text, end + separator.size()) && !IsCutStamp(text, end + separator.size()))
      end = text.find(separator, end + 1);
    if (end == std::string_view::npos) {
      // The file ends inside this entry: keep what is there, without a partial separator.
      std::string_view body = text.substr(bodyStart);
      // A tail from the last LF that matches the start of the separator is a separator cut short
      // by the end of the file, and is dropped.
      const std::size_t cut = body.rfind('\n');
      if (cut != std::string_view::npos && separator.substr(0, body.size() - cut) == body.substr(cut))
        body = body.substr(0, cut);
      entry.body = body;
      entry.truncated = true;
      entries.push_back(std::move(entry));
      break;
    }
    entry.body = text.substr(bodyStart, end - bodyStart);
    entries.push_back(std::move(entry));
    at = end + separator.size();
  }
  return entries;
}

// Skips leading spaces and tabs and stops at the next space, tab, CR or LF: "  AUTH 12" gives
// "AUTH"; a blank line gives an empty word.
std::string FirstWord(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  std::size_t end = start;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '\n')
    ++end;
  return std::string(line.substr(start, end - start));
}

// Result code "200" is approved, "201" declined, and any other code, including an empty one, is an
// error.
ReplyStatus AtReplyStatus(const std::string& reply) {
  ReplyStatus status;
  const AtReplyRecord record = ParseAtReply(reply);
  status.cmdStatus = record.resultCode;
  status.outcome = record.resultCode == "200"   ? ReplyOutcome::kApproved
                   : record.resultCode == "201" ? ReplyOutcome::kDeclined
                                                : ReplyOutcome::kError;
  if (reply.empty()) status.textResponse = ReadReplyStatus(reply).textResponse;
  return status;
}

// Runs once per exchange, from close, just before it is stored; a transport of "AT" picks the AT
// reading, every other transport the generic one.
void Finish(HistoryExchange& exchange) {
  if (!exchange.replied) {
    exchange.status.textResponse = kNoReplyLogged;
    return;
  }
  exchange.status =
      exchange.transport == kAtTransport ? AtReplyStatus(exchange.reply) : ReadReplyStatus(exchange.reply);
}

}  // namespace

// Each search resumes at at + 1, so the inserted asterisks, which hold no header, are never
// matched again. "Authorization: Basic abc\r\n" becomes "Authorization: Basic ********\r\n"; a
// header at the very end of the text is masked up to the end.
std::string MaskAuthorization(std::string text) {
  for (std::size_t at = text.find(kAuthorizationHeader); at != std::string::npos;
       at = text.find(kAuthorizationHeader, at + 1)) {
    const std::size_t start = at + kAuthorizationHeader.size();
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    text.replace(start, end - start, kMaskedCredentials);
  }
  return text;
}

std::vector<HistoryExchange> ParseDailyLog(std::string_view fileBytes) {
  // text owns the characters every entry body views, so it stays alive for the whole loop.
  const std::string text = FromTextMode(fileBytes);
  // The edited-request entry's body is an LF, the marker, and another LF.
  const std::string modifiedHead = std::string("\n") + logentry::kRequestModified + "\n";
  std::vector<HistoryExchange> exchanges;
  std::optional<HistoryExchange> open;
  auto close = [&] {
    if (!open) return;
    Finish(*open);
    exchanges.push_back(std::move(*open));
    open.reset();
  };

  for (const LogEntry& entry : SplitEntries(text)) {
    // Masking comes before any match or copy, so request, edited request and reply are all stored
    // masked.
    const std::string body = MaskAuthorization(std::string(entry.body));
    const std::string_view b = body;
    if (StartsWith(b, logentry::kTraceData)) {
      close();
      open.emplace();
      open->time = entry.time;
      // The first line after the marker is the trace; a body without an LF leaves the request
      // empty.
      const std::string_view rest = b.substr(std::strlen(logentry::kTraceData));
      const std::size_t lineEnd = rest.find('\n');
      open->trace = std::string(rest.substr(0, lineEnd));
      open->request =
          lineEnd == std::string_view::npos ? std::string() : std::string(rest.substr(lineEnd + 1));
      open->tranCode = ExtractTagText(open->request, "TranCode");
      open->amount = ExtractTagText(open->request, "Purchase");
    } else if (StartsWith(b, logentry::kAtQuestion)) {
      close();
      open.emplace();
      open->time = entry.time;
      // Set at once so that a later reply entry is matched against the AT response marker.
      open->transport = kAtTransport;
      open->request = std::string(b.substr(std::strlen(logentry::kAtQuestion)));
      open->tranCode = FirstWord(open->request);
    } else if (!open) {
      continue;  // an entry outside any exchange: start-up, device queries, ...
    } else if (StartsWith(b, modifiedHead)) {
      open->modifiedRequest = std::string(b.substr(modifiedHead.size()));
      open->tranCode = ExtractTagText(open->modifiedRequest, "TranCode");
      open->amount = ExtractTagText(open->modifiedRequest, "Purchase");
    } else if (StartsWith(b, logentry::kCloudRequest)) {
      open->transport = kCloudTransport;
    } else if (StartsWith(b, logentry::kLocalRequest)) {
      open->transport = kLocalTransport;
    } else if (StartsWith(b, logentry::kUnparsableReply) || StartsWith(b, logentry::kNot200Reply) ||
               StartsWith(b, logentry::kNoPayloadReply)) {
      // The note keeps the text up to and including the first colon; with no colon, npos + 1 wraps
      // to zero and the note is empty.
      open->transportNote = std::string(b.substr(0, b.find(':') + 1));
    } else if (open->transport == kAtTransport && StartsWith(b, logentry::kAtResponse)) {
      open->reply = std::string(b.substr(std::strlen(logentry::kAtResponse)));
      open->replied = true;
      open->truncated = entry.truncated;
      close();
    } else if (open->transport != kAtTransport && StartsWith(b, "\n")) {
      open->reply = std::string(b.substr(1));
      open->replied = true;
      open->truncated = entry.truncated;
      close();
    } else {
      continue;
    }
    // After a reply branch the exchange is already closed, so this marks only exchanges still
    // open.
    if (open) open->truncated = open->truncated || entry.truncated;
  }
  // An exchange whose reply never appeared is stored here with "No reply logged".
  close();
  return exchanges;
}

std::filesystem::path DailyLogPath(const std::filesystem::path& baseDirectory, const std::tm& date) {
  return baseDirectory / CDailyLog::DailyFileName(date);
}

std::vector<HistoryExchange> ReadDailyHistory(const std::filesystem::path& baseDirectory, const std::tm& date,
                                              std::string& error) {
  error.clear();
  const std::filesystem::path path = DailyLogPath(baseDirectory, date);
  std::error_code exists;
  // A failed existence check returns false, so it reads as a missing file: empty, with error left
  // clear.
  if (!std::filesystem::exists(path, exists)) return {};
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) {
    error = path.string() + ": " + std::strerror(errno);
    return {};
  }
  return ParseDailyLog(*bytes);
}

// Letter case is folded for ASCII only; transportNote is not among the searched fields, and the
// outcome name is tried last.
bool ExchangeMatches(const HistoryExchange& exchange, const std::string& text) {
  if (text.empty()) return true;
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  const std::string needle = lower(text);
  for (const std::string* field :
       {&exchange.time, &exchange.trace, &exchange.tranCode, &exchange.transport, &exchange.amount,
        &exchange.status.cmdStatus, &exchange.status.textResponse, &exchange.request,
        &exchange.modifiedRequest, &exchange.reply}) {
    if (lower(*field).find(needle) != std::string::npos) return true;
  }
  return lower(OutcomeName(exchange.status.outcome)).find(needle) != std::string::npos;
}
