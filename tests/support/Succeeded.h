#pragma once
// Checks an Outcome or a Result in a test: a failure prints its code, text and errno.

#include <gtest/gtest.h>

#include "state/Outcome.h"

template <typename Checked>
::testing::AssertionResult Succeeded(const Checked& checked) {
  if (checked) return ::testing::AssertionSuccess();
  const Failure& failure = checked.failure();
  return ::testing::AssertionFailure()
         << "failed with code " << failure.code << " (errno " << failure.systemError << "): " << failure.text;
}
