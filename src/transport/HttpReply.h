#pragma once
// The HTTP rules both transaction clients share: the request bytes, when a reply is complete,
// how it is parsed and judged, the receive loop over a budget, and the hex dump of the log.
// Replies are read as 8-bit text; nothing here touches a socket.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

struct CHttpReply {
  std::int32_t statusCode = 0;
  std::string payload;  // set only for status 200
};

// A reply that grows beyond this is refused rather than held in memory.
inline constexpr std::size_t kMaxReplyBytes = 16u * 1024u * 1024u;
inline constexpr int kDefaultReplyBudgetMs = 300000;
inline constexpr int kDefaultConnectTimeoutMs = 10000;

// Digits and ASCII letters stay; every other byte becomes "|" and two lower-case hex digits.
std::string HexDump(const std::string& text);

// True once the headers ended and, when a Content-Length was announced, exactly that many
// body bytes followed a blank line. Without a Content-Length header a reply other than 200 is
// complete at its blank line; a 200 reply's body runs until the peer ends the connection, so
// IsReplyComplete never calls it complete (see CReplyCompleteness::AwaitsPeerEnd).
bool IsReplyComplete(const std::string& raw);

// The same verdict for a reply that only grows: each call walks only the bytes added since
// the last one, so a large reply arriving in many pieces is not rescanned from its start.
// What it holds stays small whatever arrives: one bit for each reply size a blank line makes
// complete, between the nearest and the farthest such size, and none beyond maxBytes (a
// reply that grows past maxBytes is refused anyway).
class CReplyCompleteness {
 public:
  explicit CReplyCompleteness(std::size_t maxBytes = kMaxReplyBytes) : m_maxBytes(maxBytes) {}

  bool Update(const std::string& raw);
  // The headers ended without a Content-Length and the status is 200: only the peer's close
  // (or the TLS close notice) ends the body.
  bool AwaitsPeerEnd() const { return m_awaitsPeerEnd; }

 private:
  void EndHeaderLine();
  void NoteCompleteSize(std::size_t size, std::size_t received);
  bool IsCompleteSize(std::size_t size);

  std::size_t m_maxBytes;
  std::size_t m_walked = 0;
  std::string m_line;            // the current line's start (enough for any header we read)
  std::size_t m_lineLength = 0;  // the current line's full length
  long long m_contentLength = 0;
  bool m_statusLineSeen = false;
  bool m_status200 = false;
  bool m_lengthAnnounced = false;  // a Content-Length header before the first blank line
  bool m_headersEnded = false;
  bool m_awaitsPeerEnd = false;
  bool m_complete = false;
  // Bit i of word w stands for the raw size m_sizeBase + 64 * w + i at which a blank line's
  // body has the announced length; sizes below the received length are dropped as they pass.
  std::deque<std::uint64_t> m_sizeBits;
  std::size_t m_sizeBase = 0;
};

// Splits header lines from the body and reads the status code; false when there is no header
// line or the first does not start with "HTTP/".
bool ParseRawReply(const std::string& raw, CHttpReply& reply);

// The whole POST /ProcessEMVTransaction request: request line, headers in their fixed order,
// blank line, body. credentials is "user:password" before encoding.
std::string ComposeHttpRequest(const std::string& credentials, const std::string& host,
                               const std::string& body, bool cancelPending);

// One receive step of a client: it appends what arrived to the raw reply and says how it went.
enum class ReceiveStep {
  kData,          // bytes appended; go on unless the reply is complete
  kLastData,      // bytes appended and the peer ended: stop here
  kDropped,       // nothing came in time
  kPeerClosed,    // nothing more: the peer closed the connection
  kSessionEnded,  // nothing more: the peer sent the TLS close notice
  kFailed,        // the step set its own error text; the loop yields -1
};

struct ReceiveOutcome {
  int result = 0;                   // the raw reply's length, 0 or -1
  const char* errorText = nullptr;  // the text of the exchange's failure, when set
};

// Clears raw and calls step with the remaining budget until the reply is complete, the budget
// is spent, or a step ends it. The peer's end completes a 200 reply without Content-Length;
// otherwise a close yields 0 with "Socket Dropped." and a close notice 0 with
// "Server Context Expired.".
ReceiveOutcome ReceiveReply(std::string& raw, int budgetMs,
                            const std::function<ReceiveStep(int remainingMs)>& step);

struct ExchangeVerdict {
  bool ok = false;
  bool setErrorText = false;
  std::string errorText;
};

// A failure text longer than this is shown and logged cut, with a line saying how much was
// left out.
inline constexpr std::size_t kMaxFailureTextBytes = 64u * 1024u;
std::string CutFailureText(const std::string& text);

// Logs the raw reply after replyLogPrefix, parses it and judges it: true only for status 200
// with a non-empty payload. Each failure is logged with the reply's hex dump; the raw reply,
// the dump and the error text of a failed reply hold at most its first kMaxFailureTextBytes.
ExchangeVerdict JudgeReply(const std::string& raw, const char* replyLogPrefix, CHttpReply& reply);
