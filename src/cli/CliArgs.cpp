/*
 * Parses one command's argument list into value options, repeatable options, flags and
 * positionals, and checks port numbers. Each argument is matched in a fixed order: the help forms,
 * then value options, repeatable options and flags, then anything starting with '-', then
 * positionals up to the limit. Every rejection throws UsageError naming the argument.
 */
#include "cli/CliArgs.h"

#include "cli/CliText.h"

std::optional<std::string> CliArgs::Option(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> CliArgs::Repeated(const std::string& name) const {
  auto it = repeated.find(name);
  return it == repeated.end() ? std::vector<std::string>() : it->second;
}

CliArgs ParseCliArgs(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                     const std::set<std::string>& flagOptions, std::size_t maxPositionals,
                     const std::set<std::string>& repeatableOptions) {
  CliArgs parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help is tested first, so "--help" and "-h" set help even when they also appear in one of the
    // option sets.
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (valueOptions.count(arg)) {
      // The value is the next argument taken verbatim, even one starting with '-': ["--port",
      // "--x"] gives port "--x".
      if (i + 1 >= args.size()) throw UsageError("option " + arg + " needs a value");
      if (parsed.options.count(arg)) throw UsageError("option " + arg + " given twice");
      parsed.options[arg] = args[++i];
    } else if (repeatableOptions.count(arg)) {
      if (i + 1 >= args.size()) throw UsageError("option " + arg + " needs a value");
      parsed.repeated[arg].push_back(args[++i]);
    } else if (flagOptions.count(arg)) {
      parsed.flags.insert(arg);
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option " + arg);
    } else {
      if (parsed.positionals.size() >= maxPositionals) throw UsageError("unexpected argument " + arg);
      parsed.positionals.push_back(arg);
    }
  }
  return parsed;
}

int ParsePort(const std::string& option, const std::string& text) {
  // The 5-digit cap keeps stoi from overflowing before the range test; "65536" passes the length
  // test but fails the > 65535 test, and "00080" is accepted as 80.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) > 65535)
    throw UsageError("option " + option + ": not a port number: " + text);
  return std::stoi(text);
}
