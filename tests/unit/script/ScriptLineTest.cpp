// One Script.csv line read as a case, against lines no one would write by hand.

#include <gtest/gtest.h>

#include <string>

#include "console/ScriptRunner.h"
#include "support/ChildProcess.h"

namespace {

// Only the first ten fields are split off: a 16 MB line of commas needs a small multiple of
// its bytes (splitting it whole took over 1 GB).
TEST(ScriptLine, AHugeLineOfCommasIsReadWithinASmallMultipleOfItsBytes) {
  if (!kAddressSpaceLimitWorks) GTEST_SKIP() << "a sanitizer reserves the address space a limit would bound";
  const std::string line = "Run,12.00,EMVSale" + std::string(16u << 20, ',') + "tail";
  const ChildExit child = RunInChild([&] {
    if (!LimitAddressSpace(128u << 20)) return 2;
    const auto fields = ScriptCaseFields(line);
    return fields && fields->size() == 10 && (*fields)[1] == "12.00" && (*fields)[2] == "EMVSale" &&
                   (*fields)[9].empty()
               ? 0
               : 3;
  });
  EXPECT_TRUE(child.Succeeded()) << "exit " << child.code << ", signal " << child.signal;
}

}  // namespace
