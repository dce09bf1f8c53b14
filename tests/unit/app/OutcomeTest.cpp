// The failure value of the seams: what a Result and an Outcome hold, and that a failure handed
// up through layers arrives with its code, text and errno unchanged.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "state/Outcome.h"

namespace {

Result<int> Parsed(bool works) {
  if (works) return 42;
  return Failure{3006, "Socket Error Trying to Connect Error 3006", 111};
}

// A layer above that hands the failure up and adds nothing.
Outcome Above(bool works) {
  const Result<int> parsed = Parsed(works);
  if (!parsed) return parsed.failure();
  return {};
}

TEST(Outcome, ResultHoldsTheValueOrTheFailure) {
  const Result<int> value = Parsed(true);
  ASSERT_TRUE(value.ok());
  EXPECT_TRUE(static_cast<bool>(value));
  EXPECT_EQ(*value, 42);

  const Result<int> failed = Parsed(false);
  ASSERT_FALSE(failed.ok());
  EXPECT_FALSE(static_cast<bool>(failed));
  EXPECT_EQ(failed.failure().code, 3006);
  EXPECT_EQ(failed.failure().text, "Socket Error Trying to Connect Error 3006");
  EXPECT_EQ(failed.failure().systemError, 111);
}

TEST(Outcome, AFailureHandedUpArrivesUnchanged) {
  EXPECT_TRUE(Above(true));
  const Outcome failed = Above(false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.failure().code, 3006);
  EXPECT_EQ(failed.failure().text, "Socket Error Trying to Connect Error 3006");
  EXPECT_EQ(failed.failure().systemError, 111);
}

TEST(Outcome, DefaultIsSuccessAndAFailureWithoutTextIsStillAFailure) {
  EXPECT_TRUE(Outcome{});
  const Outcome bare = Failure{9999, {}};
  EXPECT_FALSE(bare);
  EXPECT_EQ(bare.failure().text, "");
  EXPECT_EQ(bare.failure().systemError, 0);
}

TEST(Outcome, ResultCarriesAValueThatCanOnlyMove) {
  Result<std::unique_ptr<std::string>> made = std::make_unique<std::string>("control");
  ASSERT_TRUE(made);
  std::unique_ptr<std::string> taken = std::move(*made);
  EXPECT_EQ(*taken, "control");
  EXPECT_EQ(made->get(), nullptr);

  // A value type that is a string is not mistaken for a failure text.
  const Result<std::string> text = std::string("Failed");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "Failed");
}

}  // namespace
