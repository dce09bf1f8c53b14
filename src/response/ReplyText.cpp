/*
 * Reads the status of a reply and lays out XML text for display. ReadReplyStatus sorts a reply
 * into an outcome, handling empty and non-XML text before it loads a CXmlDocument to read
 * CmdStatus and TextResponse. IndentXml relies on a small tokenizer, not a parser: Tokenise splits
 * the text into markup and trimmed text runs. IndentXml then puts each token on its own line,
 * indented by the number of start tags still open. Tokens are views into the input, so they are
 * used only while that text lives.
 */
#include "response/ReplyText.h"

#include <string_view>
#include <vector>

#include "response/XmlDocument.h"

namespace {

constexpr const char* kNoReplyText = "No reply received";
constexpr int kIndentBlanks = 2;

// Folds only ASCII letters, so "APPROVED" and "approved" both match.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct Token {
  enum Kind { kStart, kEnd, kEmpty, kOther, kText } kind;
  std::string_view text;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Where the markup that starts at `at` ends (one past its '>'), or the end of the text.
std::size_t MarkupEnd(std::string_view text, std::size_t at) {
  auto until = [&](std::string_view close) {
    const std::size_t found = text.find(close, at);
    return found == std::string_view::npos ? text.size() : found + close.size();
  };
  const std::string_view rest = text.substr(at);
  // Comments, CDATA sections and processing instructions end at their own closers, so a '>' inside
  // them does not end them. Markup with no closer runs to the end of the text.
  if (rest.rfind("<!--", 0) == 0) return until("-->");
  if (rest.rfind("<![CDATA[", 0) == 0) return until("]]>");
  if (rest.rfind("<?", 0) == 0) return until("?>");
  return until(">");
}

std::vector<Token> Tokenise(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '<') {
      std::size_t next = text.find('<', at);
      if (next == std::string_view::npos) next = text.size();
      // Text made only of blanks between tags produces no token.
      const std::string_view content = Trim(text.substr(at, next - at));
      if (!content.empty()) tokens.push_back({Token::kText, content});
      at = next;
      continue;
    }
    const std::size_t end = MarkupEnd(text, at);
    const std::string_view markup = text.substr(at, end - at);
    Token::Kind kind = Token::kStart;
    // The kind comes from the first characters: "</" is an end tag, and "<!" and "<?" cover
    // comments, CDATA, declarations and processing instructions. A trailing "/>" marks an empty
    // element such as "<c/>" or "<br />".
    if (markup.size() > 1 && markup[1] == '/') {
      kind = Token::kEnd;
    } else if (markup.size() > 1 && (markup[1] == '!' || markup[1] == '?')) {
      kind = Token::kOther;
    } else if (markup.size() > 2 && markup.substr(markup.size() - 2) == "/>") {
      kind = Token::kEmpty;
    }
    tokens.push_back({kind, markup});
    at = end;
  }
  return tokens;
}

}  // namespace

ReplyStatus ReadReplyStatus(const std::string& reply) {
  ReplyStatus status;
  if (Trim(reply).empty()) {
    status.outcome = ReplyOutcome::kError;
    status.textResponse = kNoReplyText;
    return status;
  }
  // Text that does not start with markup is kept whole, trimmed, as the error text.
  if (Trim(reply).front() != '<') {
    // A transport's failure text in place of a reply.
    status.outcome = ReplyOutcome::kError;
    status.textResponse = std::string(Trim(reply));
    return status;
  }
  CXmlDocument document;
  if (!document.Load(reply)) {
    status.outcome = ReplyOutcome::kError;
    status.textResponse = document.LastError();
    return status;
  }
  document.GetValue("CmdStatus", status.cmdStatus);
  document.GetValue("TextResponse", status.textResponse);
  // Case is ignored; any other CmdStatus leaves the outcome as ReplyStatus sets it by default.
  if (EqualsIgnoringCase(status.cmdStatus, "Approved") || EqualsIgnoringCase(status.cmdStatus, "Success"))
    status.outcome = ReplyOutcome::kApproved;
  else if (EqualsIgnoringCase(status.cmdStatus, "Declined"))
    status.outcome = ReplyOutcome::kDeclined;
  else if (EqualsIgnoringCase(status.cmdStatus, "Error"))
    status.outcome = ReplyOutcome::kError;
  return status;
}

const char* OutcomeName(ReplyOutcome outcome) {
  switch (outcome) {
    case ReplyOutcome::kApproved:
      return "Approved";
    case ReplyOutcome::kDeclined:
      return "Declined";
    case ReplyOutcome::kError:
      return "Error";
    case ReplyOutcome::kNone:
      break;
  }
  return "No status";
}

// Example: "<a><b>1</b><c/></a>" gives "<a>", "  <b>1</b>", "  <c/>" and "</a>", each line ending
// in '\n'.
std::string IndentXml(const std::string& text) {
  const std::vector<Token> tokens = Tokenise(text);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  int depth = 0;
  auto line = [&](std::string_view content) {
    if (!out.empty()) out += '\n';
    out.append(static_cast<std::size_t>(depth * kIndentBlanks), ' ');
    out.append(content);
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    switch (token.kind) {
      case Token::kStart: {
        // <a>text</a> and <a></a> stay on one line.
        if (i + 2 < tokens.size() && tokens[i + 1].kind == Token::kText &&
            tokens[i + 2].kind == Token::kEnd) {
          line(std::string(token.text) + std::string(tokens[i + 1].text) + std::string(tokens[i + 2].text));
          i += 2;
        } else if (i + 1 < tokens.size() && tokens[i + 1].kind == Token::kEnd) {
          line(std::string(token.text) + std::string(tokens[i + 1].text));
          i += 1;
        } else {
          line(token.text);
          ++depth;
        }
        break;
      }
      case Token::kEnd:
        // An end tag with nothing open does not push the depth below zero.
        if (depth > 0) --depth;
        line(token.text);
        break;
      default:
        line(token.text);
        break;
    }
  }
  // Empty or blank input yields an empty string; otherwise the last line gets its line feed too.
  if (!out.empty()) out += '\n';
  return out;
}
