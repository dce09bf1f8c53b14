// compose and at: the request document and the AT command line for a transaction code.

#include <ctime>
#include <iostream>

#include "cli/CliArgs.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "cli/Commands.h"
#include "request/AtCommand.h"
#include "request/TStreamBuilder.h"
#include "state/TranCodes.h"

namespace {

constexpr const char* kComposeHelp =
    "usage: ostravelpin-cli compose [--state FILE] [--root Transaction|Admin] TRANCODE\n"
    "Prints the request document the console builds for TRANCODE from the state, byte for byte.\n"
    "The root defaults to Admin for the administrative codes and Transaction otherwise.\n";
constexpr const char* kAtHelp =
    "usage: ostravelpin-cli at [--state FILE] [--now YYYY-MM-DDTHH:MM:SS] TRANCODE\n"
    "Prints the AT command line the console composes for TRANCODE from the state, byte for byte\n"
    "(no line end). --now fixes the local date and time the command carries.\n";

// The codes the console's own buttons send under the "Admin" root.
std::tm ParseNow(const std::string& text) {
  // strptime alone would accept a one-digit month or hour; the length of 19 rejects such forms,
  // and *end rejects any trailing text.
  std::tm now{};
  const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &now);
  if (end == nullptr || *end != '\0' || text.size() != 19)
    throw UsageError("option --now: expected YYYY-MM-DDTHH:MM:SS, got " + text);
  // mktime normalises a copy with tm_isdst -1 so it decides daylight saving itself; an impossible
  // date rolls over, as 2023-02-30 becomes March 2, and the changed day or month reveals it.
  std::tm check = now;
  check.tm_isdst = -1;
  std::tm normalised = check;
  if (std::mktime(&normalised) == -1 || normalised.tm_mday != now.tm_mday || normalised.tm_mon != now.tm_mon)
    throw UsageError("option --now: no such date: " + text);
  // Only the weekday and day of the year come from the normalised copy; the hour and minutes stay
  // as typed even where mktime would move them.
  now.tm_wday = normalised.tm_wday;
  now.tm_yday = normalised.tm_yday;
  return now;
}

std::string TranCodeArgument(const CliArgs& parsed) {
  if (parsed.positionals.empty()) throw UsageError("missing TRANCODE");
  return parsed.positionals[0];
}

}  // namespace

int RunComposeCommand(const CliArgList& args) {
  CliArgs parsed = ParseCliArgs(args, {"--state", "--root"}, {}, 1);
  if (parsed.help) {
    std::cout << kComposeHelp;
    return 0;
  }
  const std::string tranCode = TranCodeArgument(parsed);
  // The code decides the root unless --root names one of the two roots explicitly; any other value
  // is bad usage.
  std::string root = RootForTranCode(tranCode);
  if (auto given = parsed.Option("--root")) {
    if (*given != kTransactionRoot && *given != kAdminRoot)
      throw UsageError("option --root: expected Transaction or Admin, got " + *given);
    root = *given;
  }
  // The session and its state file are read only after the arguments are checked, so bad usage
  // fails before any file is opened.
  CCliSession session(parsed.Option("--state"), true);
  // What the console tells the operator goes to stderr; stdout holds only the bytes.
  session.Operator().SetEcho(&std::cerr);
  // No payment control and no daily log are needed here. ApplyState comes after the start-up so
  // the state file's values override the loaded settings.
  session.StartWithoutControl(false);
  session.ApplyState();
  TranRequestArgs requestArgs = session.StateFile().RequestArgs();
  requestArgs.tranCode = tranCode;
  requestArgs.rootName = root;
  // A PrintTest the console would refuse for its count ends as bad usage before any document is
  // built.
  if (tranCode == "PrintTest") {
    if (const std::optional<std::string> refusal = PrintTestCountRefusal(session.Console().State()))
      throw UsageError(*refusal);
  }
  std::string document = GatherAndBuildTStream(session.Console().Access(), requestArgs);
  // write sends the Latin-1 bytes without conversion, so stdout matches the console's document
  // byte for byte.
  std::cout.write(document.data(), static_cast<std::streamsize>(document.size()));
  std::cout.flush();
  return 0;
}

int RunAtCommand(const CliArgList& args) {
  CliArgs parsed = ParseCliArgs(args, {"--state", "--now"}, {}, 1);
  if (parsed.help) {
    std::cout << kAtHelp;
    return 0;
  }
  const std::string tranCode = TranCodeArgument(parsed);
  std::optional<std::tm> now;
  // --now is checked before the session starts; without it the overload that takes no time is
  // called.
  if (auto given = parsed.Option("--now")) now = ParseNow(*given);
  CCliSession session(parsed.Option("--state"), true);
  // What the console tells the operator goes to stderr; stdout holds only the bytes.
  session.Operator().SetEcho(&std::cerr);
  session.StartWithoutControl(false);
  session.ApplyState();
  TranRequestArgs requestArgs = session.StateFile().RequestArgs();
  requestArgs.tranCode = tranCode;
  std::string line = now ? GatherAndComposeAtCommand(session.Console().Access(), tranCode, requestArgs, *now)
                         : GatherAndComposeAtCommand(session.Console().Access(), tranCode, requestArgs);
  std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
  std::cout.flush();
  return 0;
}
