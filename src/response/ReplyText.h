#pragma once
// How a reply reads at a glance: its verdict from CmdStatus and TextResponse, and its text
// indented one element per line for reading. Used by the reply window, the history and the
// command line alike, so all three call the same reply the same thing.

#include <string>

enum class ReplyOutcome {
  kApproved,  // CmdStatus Approved or Success
  kDeclined,  // CmdStatus Declined
  kError,     // CmdStatus Error, no reply at all, or a text that is no XML document
  kNone,      // a document without a CmdStatus this console knows
};

struct ReplyStatus {
  ReplyOutcome outcome = ReplyOutcome::kNone;
  std::string cmdStatus;     // as the reply has it; empty when absent
  std::string textResponse;  // the reply's TextResponse, or why there is no verdict
};

// The verdict of one reply text. A text that does not parse is an error whose textResponse is
// the parser's message; a text that is no markup at all (a transport's failure text in place
// of a reply) is an error with that text; an empty text is an error "No reply received".
ReplyStatus ReadReplyStatus(const std::string& reply);

// "Approved", "Declined", "Error" or "No status": the word the banner and the listings show.
const char* OutcomeName(ReplyOutcome outcome);

// The text with one element per line, indented two blanks per level; an element holding only
// text stays on one line. Never fails: a text that is no XML is laid out as far as its tags go,
// and nothing but whitespace between tags is ever dropped.
std::string IndentXml(const std::string& text);
