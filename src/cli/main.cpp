// ostravelpin-cli: the console without a window, for test plans run by scripts and CI.

#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "state/BuildInfo.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "cli/Commands.h"

namespace {

constexpr const char* kProgram = "ostravelpin-cli";
// Exit code 2 here matches the code main returns for a UsageError.
constexpr const char* kUsage =
    "usage: ostravelpin-cli COMMAND [OPTIONS]\n"
    "       ostravelpin-cli --version\n"
    "Commands (each has --help):\n"
    "  compose   print the request document for a transaction code\n"
    "  at        print the AT command line for a transaction code\n"
    "  reply     hand a reply to the console and report what it did, as JSON\n"
    "  send      press one console button against the configured transport\n"
    "  script    run the cases of a Script.csv and report them\n"
    "  simulate  run the simulated payment engine's listeners and AT pad\n"
    "  history   list one day's exchanges from the daily log, or show one\n"
    "Options for every command:\n"
    "  --config FILE  read this ostravelpin.conf instead of looking for one\n"
    "  --verbose      say on stderr which ostravelpin.conf was used\n"
    "Exit codes: 0 success, 1 the operation ran and failed, 2 bad usage or bad input;\n"
    "script also 3 (no failure but an error) and 130 / 143 (ended by SIGINT / SIGTERM).\n";

// Maps a command word to the function that runs it with the remaining arguments.
struct Command {
  const char* name;
  int (*run)(const CliArgList&);
};
constexpr Command kCommands[] = {
    {"compose", RunComposeCommand}, {"at", RunAtCommand},         {"reply", RunReplyCommand},
    {"send", RunSendCommand},       {"script", RunScriptCommand}, {"simulate", RunSimulateCommand},
    {"history", RunHistoryCommand},
};

// Takes --config FILE and --verbose out of a command's arguments, wherever they stand.
std::vector<std::string> TakeConfigChoice(std::vector<std::string> args) {
  // Only --verbose and --config FILE are removed, from any position; everything else keeps its
  // order for the command.
  CliConfigChoice choice;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--verbose") {
      choice.verbose = true;
    } else if (args[i] == "--config") {
      // A trailing --config with nothing after it is refused.
      if (i + 1 >= args.size()) throw UsageError("option --config needs a value");
      // --verbose may repeat, but --config may appear only once.
      if (choice.file) throw UsageError("option --config given twice");
      choice.file = args[++i];
    } else {
      rest.push_back(args[i]);
    }
  }
  // The choice is stored before the command runs.
  SetCliConfigChoice(std::move(choice));
  return rest;
}

}  // namespace

int main(int argc, char** argv) {
  // No command word: the usage goes to stderr with exit code 2, unlike an explicit help request.
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string word = argv[1];
  if (word == "--help" || word == "-h" || word == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (word == "--version") {
    std::cout << kProgram << ' ' << kProjectVersion << '\n';
    return 0;
  }
  // Commands are matched by exact word only.
  for (const Command& command : kCommands) {
    if (word != command.name) continue;
    try {
      // TakeConfigChoice runs inside the try, so its UsageError also exits with 2.
      return command.run(TakeConfigChoice(CliArgList(argv + 2, argv + argc)));
    } catch (const UsageError& e) {
      // UsageError is caught before the general handler, so bad usage exits with 2 and not 1.
      std::cerr << kProgram << ' ' << command.name << ": " << e.what() << '\n';
      return 2;
    } catch (const std::exception& e) {
      // Any other std::exception means the command ran and failed.
      std::cerr << kProgram << ' ' << command.name << ": " << e.what() << '\n';
      return 1;
    }
  }
  // An unrecognised first word is bad usage.
  std::cerr << kProgram << ": unknown command " << word << " (try --help)\n";
  return 2;
}
