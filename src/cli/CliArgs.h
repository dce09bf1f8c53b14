#pragma once
// The command line of one command: "--name value" options, "--flag" switches and positional
// arguments. Anything else is a UsageError naming the argument.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct CliArgs {
  std::map<std::string, std::string> options;
  std::map<std::string, std::vector<std::string>> repeated;  // the repeatable options, in order
  std::set<std::string> flags;
  std::vector<std::string> positionals;
  bool help = false;

  std::optional<std::string> Option(const std::string& name) const;
  bool Flag(const std::string& name) const { return flags.count(name) != 0; }
  // Every value of a repeatable option, in the order given; empty when it was not given.
  std::vector<std::string> Repeated(const std::string& name) const;
};

// valueOptions take the next argument as their value; "--help" and "-h" set help.
// repeatableOptions take a value too and may be given any number of times.
CliArgs ParseCliArgs(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                     const std::set<std::string>& flagOptions, std::size_t maxPositionals,
                     const std::set<std::string>& repeatableOptions = {});

// A TCP port number 0-65535; throws UsageError naming the option.
int ParsePort(const std::string& option, const std::string& text);
