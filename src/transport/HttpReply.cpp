/*
 * Holds the HTTP rules both clients share. ComposeHttpRequest builds the bytes a client sends.
 * ReceiveReply then calls the client's step until CReplyCompleteness says the growing reply is
 * complete, the size cap or budget is hit, or a step ends it. JudgeReply parses the result with
 * ParseRawReply, decides success only for status 200 with a body, and logs the reply, cutting
 * failures to a bounded size with a hex dump.
 */
#include "transport/HttpReply.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "log/DailyLog.h"
#include "transport/Base64.h"

namespace {

constexpr const char* kSocketDroppedText = "Socket Dropped.";
constexpr const char* kContextExpiredText = "Server Context Expired.";
constexpr const char* kReplyTooLargeText = "Reply Larger Than 16 MiB Refused.";
constexpr const char* kUnparsableText = "Unable to Parse Raw Response";
constexpr const char* kUnparsableLog = "Unable to Parse Response:";
constexpr const char* kNot200Text = "Not 200 Response:";
constexpr const char* kNoPayloadLog = "200 Without Payload:";
constexpr const char* kLeftOutLine = "\n... %zu more bytes not shown";
constexpr const char* kContentLengthName = "CONTENT-LENGTH:";
// The length of kContentLengthName, including the colon.
constexpr std::size_t kContentLengthNameLength = 15;
// Longer header lines are cut when kept: no header we read needs more.
constexpr std::size_t kKeptLineLength = 4096;

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Leading blanks skipped, digits up to the first non-digit.
long long DecimalPrefix(const std::string& text, std::size_t from) {
  while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) {
    ++from;
  }
  long long value = 0;
  for (; from < text.size() && text[from] >= '0' && text[from] <= '9'; ++from) {
    // Digits stop adding once the value reaches 2^40, so a very long number cannot overflow; the
    // value stays at that point.
    if (value < (1LL << 40)) {
      value = value * 10 + (text[from] - '0');
    }
  }
  return value;
}

bool IsContentLengthLine(const std::string& line) {
  // A quick first-letter check comes before the case-blind name compare.
  if (line.size() < kContentLengthNameLength || (line[0] != 'c' && line[0] != 'C')) {
    return false;
  }
  for (std::size_t i = 0; i < kContentLengthNameLength; ++i) {
    if (Upper(line[i]) != kContentLengthName[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string HexDump(const std::string& text) {
  std::string dump;
  dump.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsAsciiAlnum(byte)) {
      dump += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "|%02x", byte);
      dump += hex;
    }
  }
  return dump;
}

// The cap is the reply's own size, so the only size that can be noted is one equal to the length
// received, which is the exact match this check needs.
bool IsReplyComplete(const std::string& raw) { return CReplyCompleteness(raw.size()).Update(raw); }

void CReplyCompleteness::EndHeaderLine() {
  if (!m_statusLineSeen) {
    // The status as the parser reads it: a 200 only behind "HTTP/" at offset 9.
    m_statusLineSeen = true;
    // Example: "HTTP/1.1 200 OK" gives "200" at offset 9.
    m_status200 = m_line.rfind("HTTP/", 0) == 0 && m_line.size() > 9 &&
                  DecimalPrefix(m_line.substr(9, 3), 0) == 200;
  }
  // The value is read from right after the colon, so "Content-length:10" counts as 10.
  if (IsContentLengthLine(m_line)) {
    m_contentLength = DecimalPrefix(m_line, kContentLengthNameLength);
    // Lines after the first blank line are still walked. A Content-Length line in the body changes
    // the length used by later blank lines but never sets m_lengthAnnounced.
    m_lengthAnnounced = m_lengthAnnounced || !m_headersEnded;
  }
}

void CReplyCompleteness::NoteCompleteSize(std::size_t size, std::size_t received) {
  // A size already passed can never be the reply's; one beyond the cap is refused first.
  if (size < received || size > m_maxBytes) {
    return;
  }
  // Example: size 130 goes to the word based at 128, as bit 2.
  const std::size_t wordBase = size & ~std::size_t{63};
  if (m_sizeBits.empty()) {
    m_sizeBase = wordBase;
  }
  // A size below the current base adds zero words at the front until the base covers it.
  for (; wordBase < m_sizeBase; m_sizeBase -= 64) {
    m_sizeBits.push_front(0);
  }
  const std::size_t word = (size - m_sizeBase) / 64;
  if (word >= m_sizeBits.size()) {
    m_sizeBits.resize(word + 1, 0);
  }
  m_sizeBits[word] |= std::uint64_t{1} << (size % 64);
}

bool CReplyCompleteness::IsCompleteSize(std::size_t size) {
  // Words lying wholly below the received size can no longer match and are dropped.
  while (!m_sizeBits.empty() && m_sizeBase + 64 <= size) {
    m_sizeBits.pop_front();
    m_sizeBase += 64;
  }
  return !m_sizeBits.empty() && size >= m_sizeBase &&
         (m_sizeBits.front() >> (size - m_sizeBase) & 1U) != 0;
}

bool CReplyCompleteness::Update(const std::string& raw) {
  // m_walked survives between calls, so each call resumes where the last one stopped. Walking
  // halts once the reply is complete or must wait for the peer's end.
  for (; !m_complete && !m_awaitsPeerEnd && m_walked < raw.size(); ++m_walked) {
    const char c = raw[m_walked];
    // CR is skipped, so lines ending in "\r\n" and in "\n" alike end at the LF.
    if (c == '\r') {
      continue;
    }
    if (c != '\n') {
      // The kept text is capped, but m_lineLength still counts every byte, so a long line is never
      // taken for a blank one.
      if (m_line.size() < kKeptLineLength) {
        m_line += c;
      }
      ++m_lineLength;
      continue;
    }
    if (m_lineLength != 0) {
      EndHeaderLine();
      m_line.clear();
      m_lineLength = 0;
      continue;
    }
    // A blank line. The first ends the headers: a 200 reply that announced no length runs
    // until the peer ends it. Otherwise the reply is complete now without a length, or once
    // exactly that many bytes follow this blank line.
    if (!m_headersEnded) {
      m_headersEnded = true;
      if (m_status200 && !m_lengthAnnounced) {
        m_awaitsPeerEnd = true;
        break;
      }
    }
    if (m_contentLength == 0) {
      m_complete = true;
    } else {
      // Example: a blank line whose LF sits at index 99 with Content-Length 10 makes 110 bytes a
      // complete size.
      NoteCompleteSize(m_walked + 1 + static_cast<std::size_t>(m_contentLength), raw.size());
    }
  }
  // Sizes noted earlier are checked against what has arrived, so a later call completes the reply
  // once the body reaches its announced length.
  if (!m_complete && !m_awaitsPeerEnd && IsCompleteSize(raw.size())) {
    m_complete = true;
  }
  return m_complete;
}

bool ParseRawReply(const std::string& raw, CHttpReply& reply) {
  std::vector<std::string> headerLines;
  std::string body;
  std::string line;
  bool blankLineSeen = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r') {
      continue;
    }
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.empty()) {
      // The body is everything after the first blank line's LF, CRs included.
      body = raw.substr(i + 1);
      blankLineSeen = true;
      break;
    }
    headerLines.push_back(line);
    line.clear();
  }
  // With no blank line, a last line without LF still counts as a header line.
  if (!blankLineSeen && !line.empty()) {
    headerLines.push_back(line);
  }
  if (headerLines.empty()) {
    return false;
  }
  const std::string& statusLine = headerLines.front();
  if (statusLine.rfind("HTTP/", 0) != 0) {
    return false;
  }
  // A status line of 9 bytes or fewer gives status 0.
  const std::string code = statusLine.size() > 9 ? statusLine.substr(9, 3) : std::string();
  reply.statusCode = static_cast<std::int32_t>(DecimalPrefix(code, 0));
  if (reply.statusCode == 200) {
    reply.payload = body;
  }
  return true;
}

std::string ComposeHttpRequest(const std::string& credentials, const std::string& host,
                               const std::string& body, bool cancelPending) {
  std::string request;
  // The 512 extra bytes leave room for the headers ahead of the body.
  request.reserve(body.size() + 512);
  request += "POST /ProcessEMVTransaction HTTP/1.0\r\n";
  request += "Authorization: Basic " + EncodeBase64(credentials) + "\r\n";
  request += "Host: " + host + "\r\n";
  request += "Format-Response: Please\r\n";
  request += "Accept: */*\r\n";
  request += "Content-Type: application/xml\r\n";
  request += "User-Agent: Ostravelpin:1.27\r\n";
  if (cancelPending) {
    request += "cancel-any-pending-trans: YES\r\n";
  }
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n";
  request += body;
  return request;
}

ReceiveOutcome ReceiveReply(std::string& raw, int budgetMs,
                            const std::function<ReceiveStep(int remainingMs)>& step) {
  using Clock = std::chrono::steady_clock;
  raw.clear();
  CReplyCompleteness completeness;
  long long remainingMs = budgetMs;
  // The budget is reduced by the clock time of each pass, step time included.
  auto noted = Clock::now();
  while (remainingMs > 0) {
    switch (step(static_cast<int>(remainingMs))) {
      case ReceiveStep::kData:
        break;
      case ReceiveStep::kLastData:
        return {static_cast<int>(raw.size()), nullptr};
      case ReceiveStep::kDropped:
        return {0, kSocketDroppedText};
      case ReceiveStep::kPeerClosed:
        if (completeness.AwaitsPeerEnd()) {
          return {static_cast<int>(raw.size()), nullptr};
        }
        return {0, kSocketDroppedText};
      case ReceiveStep::kSessionEnded:
        if (completeness.AwaitsPeerEnd()) {
          return {static_cast<int>(raw.size()), nullptr};
        }
        return {0, kContextExpiredText};
      case ReceiveStep::kFailed:
        return {-1, nullptr};
    }
    // The size cap is checked before completeness, so an oversized reply is refused even if it is
    // complete.
    if (raw.size() > kMaxReplyBytes) {
      return {-1, kReplyTooLargeText};
    }
    if (completeness.Update(raw)) {
      break;
    }
    const auto now = Clock::now();
    remainingMs -= std::chrono::duration_cast<std::chrono::milliseconds>(now - noted).count();
    noted = now;
  }
  // Reached both on completion and when the budget is spent, each time with the length received. A
  // budget of zero or less returns 0 with no text.
  return {static_cast<int>(raw.size()), nullptr};
}

std::string CutFailureText(const std::string& text) {
  if (text.size() <= kMaxFailureTextBytes) {
    return text;
  }
  char line[96];
  // Example: a 70000-byte text gives its first 65536 bytes and "... 4464 more bytes not shown".
  std::snprintf(line, sizeof line, kLeftOutLine, text.size() - kMaxFailureTextBytes);
  return text.substr(0, kMaxFailureTextBytes) + line;
}

ExchangeVerdict JudgeReply(const std::string& raw, const char* replyLogPrefix, CHttpReply& reply) {
  const bool parsed = ParseRawReply(raw, reply);
  if (parsed && reply.statusCode == 200) {
    // A 200 reply is logged whole, without the cut applied to failures.
    Log("%s%s", replyLogPrefix, raw.c_str());
    if (reply.payload.empty()) {
      Log("%s%s", kNoPayloadLog, HexDump(raw).c_str());
      // No text is set here, so the exchange keeps whatever the receive steps noted.
      return {false, false, {}};
    }
    return {true, false, {}};
  }
  // A failure is shown and logged with at most its first 64 KiB: a huge error page must not
  // freeze the window or flood the log.
  const std::string shown = CutFailureText(raw);
  const std::string dumped = raw.size() <= kMaxFailureTextBytes
                                 ? HexDump(raw)
                                 : HexDump(raw.substr(0, kMaxFailureTextBytes)) + shown.substr(kMaxFailureTextBytes);
  Log("%s%s", replyLogPrefix, shown.c_str());
  if (!parsed) {
    Log("%s%s", kUnparsableLog, dumped.c_str());
    return {false, true, kUnparsableText};
  }
  Log("%s%s", kNot200Text, dumped.c_str());
  return {false, true, kNot200Text + shown};
}
