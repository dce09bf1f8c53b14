// send: one press of a console button, with everything the operator would have seen.

#include <algorithm>
#include <cctype>
#include <iostream>

#include "cli/CaseOutcome.h"
#include "state/ControlIds.h"
#include "cli/CliArgs.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "cli/Commands.h"
#include "state/ControlIds.h"

namespace {

// Printed by --help before any button is looked up or any session is started; the exit-1 cases it
// lists are the throws at the end of RunSendCommand.
constexpr const char* kSendHelp =
    "usage: ostravelpin-cli send [--state FILE] [--save-state FILE] [--no] BUTTON\n"
    "Presses one console button (by control id, or by caption such as \"EMV Sale\") in the working\n"
    "directory with its settings.dat, testseqNo.dat and VORLAKE_LOGS. Reviews are confirmed\n"
    "unchanged, Yes/No questions answered Yes (No with --no), dialogs answered from the state's\n"
    "dialogs. Prints what the operator would have seen and ends with the final reply.\n"
    "--save-state writes the resulting state for the next press.\n"
    "Exit 1 when a transaction button ended without a reply, with a reply that did not parse or\n"
    "with CmdStatus Error; over the AT interface, when the pad did not answer, the port failed or\n"
    "its reply's status word (third token) is Error.\n";
constexpr const char* kReplyTitle = "--- reply ---\n";
// Message of the failure when a reply-bearing button produced no reply; any error from the outcome
// is appended after a colon.
constexpr const char* kNoReply = "the button flow ended without a reply";

// Buttons that send nothing: their press succeeds without a reply.
constexpr int kButtonsWithoutReply[] = {ctl::kBtnExit, ctl::kBtnReset, ctl::kBtnSecDev,
                                        ctl::kBtnAdditionalXml};

// A caption as a person types it: no access-key ampersand, runs of blanks and line ends as one
// blank, case ignored.
std::string NormaliseCaption(const std::string& caption) {
  std::string out;
  bool blank = false;
  for (char c : caption) {
    if (c == '&') continue;
    if (std::isspace(static_cast<unsigned char>(c))) {
      // A blank only marks that one space is owed, and the space is written before the next kept
      // character. So leading and trailing blanks vanish and a run counts once: " &EMV\n  Sale "
      // becomes "emv sale".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

int ResolveButton(const std::string& arg) {
  // Only digits, at most six of them, so std::stoi cannot overflow; such an argument is always
  // taken as an id and never matched as a caption.
  if (!arg.empty() && arg.size() <= 6 && arg.find_first_not_of("0123456789") == std::string::npos) {
    int id = std::stoi(arg);
    if (!ConsoleSnapshot::HasControl(id) || ConsoleSnapshot::Info(id).kind != ControlKind::Button)
      throw UsageError("BUTTON: the console has no button " + arg);
    return id;
  }
  const std::string wanted = NormaliseCaption(arg);
  // Both sides are normalised the same way, and the first button in Controls() order whose caption
  // matches wins.
  for (const ControlInfo& info : ConsoleSnapshot::Controls())
    if (info.kind == ControlKind::Button && NormaliseCaption(info.caption) == wanted) return info.id;
  throw UsageError("BUTTON: the console has no button \"" + arg + "\"");
}

}  // namespace

int RunSendCommand(const CliArgList& args) {
  CliArgs parsed = ParseCliArgs(args, {"--state", "--save-state"}, {"--no"}, 1);
  if (parsed.help) {
    std::cout << kSendHelp;
    return 0;
  }
  if (parsed.positionals.empty()) throw UsageError("missing BUTTON");
  // Resolved before the session is built, so a wrong BUTTON fails without starting the console.
  const int button = ResolveButton(parsed.positionals[0]);

  // The second argument is true unless --no is given, which the help text ties to answering Yes/No
  // questions Yes.
  CCliSession session(parsed.Option("--state"), !parsed.Flag("--no"));
  CCliOperator& op = session.Operator();
  op.SetEcho(&std::cout);
  session.StartFully();
  session.ApplyState();
  CConsole& console = session.Console();
  // Taken just before the press, so ReadPressOutcome looks only at what this press showed.
  const OperatorMark mark = MarkOf(op);
  console.PressButton(button);

  // The command's own reply: the last RStream shown, or over AT the pad's answer to the line.
  const bool atTransport = console.State().SelectedTransport() == ctl::kRadioAtInterface;
  const PressOutcome outcome = ReadPressOutcome(op, mark, atTransport, console.LastSendFailureCause());
  const std::string& reply = outcome.reply;
  if (!reply.empty()) {
    std::cout << kReplyTitle;
    // Written by size so the whole reply is printed as it is; a missing final line end is added.
    std::cout.write(reply.data(), static_cast<std::streamsize>(reply.size()));
    if (reply.back() != '\n') std::cout << '\n';
  }
  std::cout.flush();

  // Captured before Finish, from the console as the press left it.
  const std::string saved = session.StateFile().Capture(console.State());
  session.Finish();
  // The state holds the cloud password: the file is the user's alone.
  if (auto path = parsed.Option("--save-state")) ThrowIfFailed(WriteOutputFile(*path, saved, true));

  // These buttons succeed whatever the outcome holds; the state file has already been written by
  // this point.
  if (std::find(std::begin(kButtonsWithoutReply), std::end(kButtonsWithoutReply), button) !=
      std::end(kButtonsWithoutReply))
    return 0;
  // An empty reply is checked before the outcome's error, so that error is reported as the cause
  // of the missing reply.
  if (reply.empty()) throw OperationFailed(outcome.error.empty() ? kNoReply : kNoReply + (": " + outcome.error));
  if (!outcome.error.empty()) throw OperationFailed(outcome.error);
  if (outcome.cmdStatus == "Error")
    throw OperationFailed("the reply's CmdStatus is Error: " + outcome.textResponse);
  return 0;
}
