// reply: the console's handling of one RStream, reported as one JSON object.

#include <iostream>
#include <map>

#include <nlohmann/json.hpp>

#include "cli/CliArgs.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "cli/Commands.h"
#include "response/XmlDocument.h"
#include "state/ConsoleState.h"

namespace {

constexpr const char* kReplyHelp =
    "usage: ostravelpin-cli reply [--state FILE] [FILE|-]\n"
    "Hands the reply in FILE (or standard input) to the console in the working directory, which\n"
    "writes its receipt files and daily log there, and prints one JSON object: parsed, reply,\n"
    "sequence, fields, messages, tones, receipt_windows, receipt_name, last_receipt.\n"
    "Exit 1 when the reply did not parse.\n";

// The console's own error reply starts with this origin and code.

std::map<int, std::string> ControlTexts(const ConsoleSnapshot& s) {
  // Maps each control that holds text to its current text; taken before and after the reply, the
  // two maps differ exactly where handling the reply changed a field.
  std::map<int, std::string> texts;
  for (const ControlInfo& info : ConsoleSnapshot::Controls()) {
    if (ControlHoldsText(info.kind)) texts[info.id] = s.Text(info.id);
  }
  return texts;
}

}  // namespace

ReplySummary SummariseReply(const std::string& reply) {
  // present only says the text was non-empty. When Load fails, parsed stays false and the three
  // values stay empty.
  ReplySummary summary;
  summary.present = !reply.empty();
  CXmlDocument doc;
  if (!doc.Load(reply)) return summary;
  // The console's own error reply still loads as XML and its values are read, but parsed is false
  // for it.
  summary.parsed = !CConsole::IsSynthesisedErrorReply(reply);
  doc.GetValue("CmdStatus", summary.cmdStatus);
  doc.GetValue("TextResponse", summary.textResponse);
  doc.GetValue("TranCode", summary.tranCode);
  return summary;
}

int RunReplyCommand(const CliArgList& args) {
  CliArgs parsed = ParseCliArgs(args, {"--state"}, {}, 1);
  if (parsed.help) {
    std::cout << kReplyHelp;
    return 0;
  }
  // The reply is read before the session starts, so an unreadable or oversized file fails before
  // the console touches the working directory.
  std::string reply = ReadInputFile(parsed.positionals.empty() ? "-" : parsed.positionals[0]);

  CCliSession session(parsed.Option("--state"), true);
  // The daily log is prepared because handling a reply writes to it along with the receipt files.
  session.StartWithoutControl(true);
  session.ApplyState();
  CConsole& console = session.Console();
  const std::map<int, std::string> before = ControlTexts(console.State());
  const bool ok = console.HandleResponse(reply);
  const std::map<int, std::string> after = ControlTexts(console.State());
  session.Finish();  // the receipt file and the log are on disk before the report

  using Json = nlohmann::ordered_json;
  Json fields = Json::object();
  for (const auto& [id, text] : after)
    if (before.at(id) != text) fields[std::to_string(id)] = Latin1ToUtf8(text);
  Json messages = Json::array();
  for (const std::string& m : session.Operator().messages) messages.push_back(Latin1ToUtf8(m));
  Json tones = Json::array();
  // Each tone becomes a two-element array [hz, ms].
  for (const auto& [hz, ms] : session.Operator().tones) tones.push_back(Json::array({hz, ms}));
  Json receipts = Json::array();
  for (const std::string& r : session.Operator().receipts) receipts.push_back(Latin1ToUtf8(r));
  const ConsoleValues& v = console.State().Values();

  Json out = Json::object();
  out["parsed"] = ok;
  out["reply"] = Latin1ToUtf8(reply);
  out["sequence"] = Latin1ToUtf8(v.sequenceNumber);
  out["fields"] = fields;
  out["messages"] = messages;
  out["tones"] = tones;
  out["receipt_windows"] = receipts;
  out["receipt_name"] = Latin1ToUtf8(v.receiptName);
  out["last_receipt"] = Latin1ToUtf8(v.lastReceipt);
  std::cout << out.dump(2) << '\n';
  // The report is printed either way; exit 1 only when HandleResponse returned false.
  return ok ? 0 : 1;
}
