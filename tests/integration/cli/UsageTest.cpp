// Usage: every command's --help, and bad command lines answered with exit 2 and one message.

#include <gtest/gtest.h>

#include "CliRunner.h"
#include "state/BuildInfo.h"

namespace {

TEST_F(CliTest, EveryCommandHasHelp) {
  // rfind(..., 0) == 0 is a prefix test: each command's help must start with its own usage line
  // and exit 0.
  for (const char* command : {"compose", "at", "reply", "send", "script", "simulate"}) {
    CliResult r = Run({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out.rfind(std::string("usage: ostravelpin-cli ") + command, 0), 0u) << r.out;
  }
  CliResult r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("simulate"), std::string::npos);
}

TEST_F(CliTest, VersionIsTheProjectVersion) {
  CliResult r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  // The version line must be exactly the name, kProjectVersion and a newline, with nothing on
  // stderr.
  EXPECT_EQ(r.out, std::string("ostravelpin-cli ") + kProjectVersion + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, BadCommandLinesNameTheOffendingArgument) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  // Each case must exit 2, name the argument in stderr and write nothing to stdout; e.g. 70000 is
  // beyond the largest port, 65535, and --https without a certificate names --cert.
  const Case cases[] = {
      {{}, "usage"},
      {{"frobnicate"}, "frobnicate"},
      {{"compose"}, "TRANCODE"},
      {{"compose", "--colour", "EMVSale"}, "--colour"},
      {{"compose", "--root", "Batch", "EMVSale"}, "--root"},
      {{"compose", "EMVSale", "extra"}, "extra"},
      {{"compose", "--state"}, "--state"},
      {{"at", "--now", "2026-02-30T00:00:00", "EMVSale"}, "--now"},
      {{"at", "--now", "yesterday", "EMVSale"}, "--now"},
      {{"send"}, "BUTTON"},
      {{"simulate"}, "--http"},
      {{"simulate", "--http", "70000"}, "--http"},
      {{"simulate", "--https", "0"}, "--cert"},
  };
  for (const Case& c : cases) {
    CliResult r = Run(c.args);
    // Only the first argument is printed on failure, to tell the cases apart.
    EXPECT_EQ(r.status, 2) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
