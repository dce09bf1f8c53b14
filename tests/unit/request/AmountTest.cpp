// The amount texts: the register-style entry and the cents rules of the request builder.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "request/AmountEntry.h"
#include "request/AmountText.h"

namespace {

using Outcome = CAmountEntry::Outcome;

// Each digit enters as the lowest cent and shifts the others left, so "1","2","3","4" show as
// 0.01, 0.12, 1.23 and 12.34. Cents() gives 1234 here.
TEST(AmountEntry, DigitsShiftInFromTheRightAndBackspaceDropsTheLast) {
  CAmountEntry entry;
  EXPECT_EQ(entry.Text(), "0.00");
  const char* shown[] = {"0.01", "0.12", "1.23", "12.34"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(entry.PressChar(static_cast<char>('1' + i)), Outcome::Changed);
    EXPECT_EQ(entry.Text(), shown[i]);
  }
  EXPECT_EQ(entry.Cents(), 1234);
  EXPECT_EQ(entry.Press(CAmountEntry::Key::Backspace), Outcome::Changed);
  EXPECT_EQ(entry.Text(), "1.23");
}

TEST(AmountEntry, DeleteActsAsBackspace) {
  CAmountEntry entry;
  entry.SetText("1234");
  ASSERT_EQ(entry.Text(), "12.34");
  EXPECT_EQ(entry.Press(CAmountEntry::Key::Delete), Outcome::Changed);
  EXPECT_EQ(entry.Text(), "1.23");
  // The ASCII DEL character typed as a char takes the same path as the Delete key.
  EXPECT_EQ(entry.PressChar(0x7F), Outcome::Changed);
  EXPECT_EQ(entry.Text(), "0.12");
}

// Backspace on 0.00 reports Unchanged, not Changed, so callers can tell a no-op. Dropping the only
// digit returns to 0.00.
TEST(AmountEntry, BackspaceOnZeroKeepsZero) {
  CAmountEntry entry;
  EXPECT_EQ(entry.PressChar('\b'), Outcome::Unchanged);
  EXPECT_EQ(entry.Text(), "0.00");
  entry.PressChar('5');
  entry.PressChar('\b');
  EXPECT_EQ(entry.Text(), "0.00");
}

// A period, a sign, a letter or a blank is Swallowed and leaves 12.34 as it was. So is a Digit key
// carrying a non-digit.
TEST(AmountEntry, OtherKeysAreSwallowed) {
  CAmountEntry entry;
  entry.SetText("1234");
  for (char c : std::string(".-aZ +")) EXPECT_EQ(entry.PressChar(c), Outcome::Swallowed) << c;
  EXPECT_EQ(entry.Press(CAmountEntry::Key::Other), Outcome::Swallowed);
  EXPECT_EQ(entry.Press(CAmountEntry::Key::Digit, 'x'), Outcome::Swallowed);
  EXPECT_EQ(entry.Text(), "12.34");
}

// Eight digits is the most the entry holds (123456.78). A ninth gives Beep and leaves the text
// alone, and backspace still works afterwards.
TEST(AmountEntry, NinthDigitBeepsAndKeepsTheText) {
  CAmountEntry entry;
  for (char c : std::string("12345678")) EXPECT_EQ(entry.PressChar(c), Outcome::Changed);
  EXPECT_EQ(entry.Text(), "123456.78");
  EXPECT_EQ(entry.PressChar('9'), Outcome::Beep);
  EXPECT_EQ(entry.Text(), "123456.78");
  EXPECT_EQ(entry.PressChar('\b'), Outcome::Changed);  // still editable after the beep
  EXPECT_EQ(entry.Text(), "12345.67");
}

TEST(AmountEntry, SetTextFollowsTheUpdateRule) {
  struct Case {
    const char* raw;
    const char* shown;
  };
  // SetText keeps only the digits and drops leading zeros. "1.2.3" becomes 123, shown as 1.23, and
  // "0000000001" becomes 1, shown as 0.01.
  const Case cases[] = {{"", "0.00"},       {"0", "0.00"},     {"7", "0.07"},         {"000012", "0.12"},
                        {"12.34", "12.34"}, {"1.2.3", "1.23"}, {"0000000001", "0.01"}};
  for (const Case& c : cases) {
    CAmountEntry entry;
    entry.SetText(c.raw);
    EXPECT_EQ(entry.Text(), c.shown) << c.raw;
  }
  CAmountEntry entry;
  entry.SetText("55");
  // Ten digits exceed the limit, so SetText beeps and the earlier 0.55 stays.
  EXPECT_EQ(entry.SetText("1234567890"), Outcome::Beep);
  EXPECT_EQ(entry.Text(), "0.55");
}

TEST(AmountText, CentsTextPadsToThreeDigits) {
  struct Case {
    long long cents;
    const char* text;
  };
  // Cents are padded to at least three digits before the point goes in, so 5 gives 0.05. The sign
  // goes in front, so -5 gives "-0.05".
  const Case cases[] = {{0, "0.00"},     {5, "0.05"},   {50, "0.50"},
                        {1234, "12.34"}, {-5, "-0.05"}, {-1234, "-12.34"}};
  for (const Case& c : cases) EXPECT_EQ(CentsText(c.cents), c.text) << c.cents;
}

TEST(AmountText, ParsedAmountsIgnoreBlanksAndSignsAndCutToTwoDecimals) {
  struct Case {
    const char* text;
    long long cents;
  };
  // Digits past the second decimal are cut, not rounded: "1.999" gives 199. A trailing C makes the
  // value negative like a leading minus does, so "2.00C" gives -200.
  const Case cases[] = {{"1.00", 100},   {"", 0},    {" +1.5", 150}, {"1.999", 199}, {"-2.00", -200},
                        {"2.00C", -200}, {".5", 50}, {"3", 300},     {"12.34", 1234}};
  for (const Case& c : cases) EXPECT_EQ(ParseAmountCents(c.text), c.cents) << c.text;
}

TEST(AmountText, CentsOfShownText) {
  EXPECT_EQ(AmountCents("0.00"), 0);
  EXPECT_EQ(AmountCents("123456.78"), 12345678);
  EXPECT_EQ(AmountCents(""), 0);
}

// Reply amounts either keep their exact value with two decimals or give nullopt. Refused: more
// than six whole digits ("1234567"), a third nonzero decimal, any sign, blank or comma, or no
// digits at all. Leading zeros are stripped first, so "000000123456" fits as 123456.00.
TEST(AmountText, ReplyAmountsKeepTheirValueOrAreRefused) {
  struct Case {
    const char* value;
    std::optional<std::string> shown;
  };
  const Case cases[] = {
      {"12.3", "12.30"},  {"7", "7.00"},         {"1.05", "1.05"},     {"0.5", "0.50"},
      {".5", "0.50"},     {"5.", "5.00"},        {"007.10", "7.10"},   {"123456.78", "123456.78"},
      {"000000123456", "123456.00"},             {"1234567", std::nullopt}, {"1.005", std::nullopt},
      {"-1.5", std::nullopt}, {"abc", std::nullopt}, {".", std::nullopt}, {"1.2.3", std::nullopt},
      {" 1.00", std::nullopt}, {"1,00", std::nullopt}, {"+1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplyAmountText(c.value), c.shown) << c.value;
}

}  // namespace
