#pragma once
// Checks an Outcome or a Result in a test: a failure prints its code, text and errno.

#include <gtest/gtest.h>

#include <utility>

#include "state/Outcome.h"

template <typename Checked>
::testing::AssertionResult Succeeded(const Checked& checked) {
  if (checked) return ::testing::AssertionSuccess();
  const Failure& failure = checked.failure();
  return ::testing::AssertionFailure()
         << "failed with code " << failure.code << " (errno " << failure.systemError << "): " << failure.text;
}

// The value of a Result; a failure is a test failure that prints it, and gives T{}.
template <typename T>
T ValueOf(Result<T> result) {
  if (result) return std::move(*result);
  ADD_FAILURE() << "failed with code " << result.failure().code << ": " << result.failure().text;
  return T{};
}
