// Field 8 of a Script.csv case: the option flags.

#include <gtest/gtest.h>

#include <string>

#include "script/ScriptRunner.h"

namespace {

TEST(ScriptOptionFlags, TheWholeLeadingNumberModulo128) {
  struct Case {
    std::string field;
    int flags;
  };
  const Case cases[] = {
      {"32", 32},
      {"127", 127},
      {"128", 0},
      {"700000", 96},  // not 112: the number is not cut at 65,535 first
      {"18446744073709551632", 16},  // 2^64 + 16: no overflow
      {std::string(40, '9'), 127},
      {"16abc", 16},
      {"007", 7},
      {"a16", 0},
      {"-1", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptOptionFlags(c.field), c.flags) << c.field;
}

}  // namespace
