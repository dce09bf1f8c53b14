/*
 * Converts between amount text and cents. FormatAmountEntry re-lays the entry's digits with the
 * point before the last two, and ReplyAmountText checks and pads a reply's amount. AmountCents and
 * ParseAmountCents read cents from at most 17 digits, and CentsText writes cents back as text.
 */
#include "request/AmountText.h"

#include <cstdint>

namespace {

// Enough digits for any amount a person types; further digits are ignored rather than
// overflowing the sum.
constexpr std::size_t kMaxCentsDigits = 17;

// Skips every non-digit and stops after 17 digits, which keeps the value inside the range of long
// long.
long long DigitsValue(std::string_view digits) {
  long long value = 0;
  std::size_t used = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') continue;
    if (used == kMaxCentsDigits) break;
    value = value * 10 + (c - '0');
    ++used;
  }
  return value;
}

}  // namespace

std::optional<std::string> FormatAmountEntry(std::string_view rawText) {
  std::string_view trimmed = rawText;
  while (!trimmed.empty() && trimmed.front() == '0') trimmed.remove_prefix(1);
  // Only leading zeros are left out of the length, and the point counts: "12345678.9" is ten
  // characters and refused, while "000123456.78" trims to nine and passes.
  if (trimmed.size() > kAmountMaxChars) return std::nullopt;

  std::string digits;
  for (char c : rawText)
    if (c != '.') digits += c;
  // Leading zeros are dropped after the point is removed, so "0.05" gives digits "5" and, through
  // the one-digit case, "0.05" again.
  std::size_t firstNonZero = digits.find_first_not_of('0');
  digits = firstNonZero == std::string::npos ? std::string() : digits.substr(firstNonZero);

  switch (digits.size()) {
    case 0:
      return std::string("0.00");
    case 1:
      return "0.0" + digits;
    case 2:
      return "0." + digits;
    default:
      return digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
  }
}

std::optional<std::string> ReplyAmountText(std::string_view value) {
  const std::size_t point = value.find('.');
  std::string_view units = value.substr(0, point);
  const std::string_view decimals = point == std::string_view::npos ? std::string_view() : value.substr(point + 1);
  const auto allDigits = [](std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Both sides must be plain digits and at least one digit must exist, so ".5" passes (as "0.50")
  // but "." and "-1" do not.
  if (!allDigits(units) || !allDigits(decimals) || decimals.size() > 2 || units.size() + decimals.size() == 0)
    return std::nullopt;
  while (units.size() > 1 && units.front() == '0') units.remove_prefix(1);
  std::string text = units.empty() ? std::string("0") : std::string(units);
  text += '.';
  text += decimals;
  text.append(2 - decimals.size(), '0');
  // Nine characters leave six digits before the point: "1234567" becomes "1234567.00" and is
  // refused.
  if (text.size() > kAmountMaxChars) return std::nullopt;
  return text;
}

long long AmountCents(std::string_view shownText) {
  long long cents = 0;
  std::size_t used = 0;
  for (char c : shownText) {
    if (c == '.') continue;
    // Unlike DigitsValue, this stops at the first other character, so "1.2x3" reads as 12.
    if (c < '0' || c > '9' || used == kMaxCentsDigits) break;
    cents = cents * 10 + (c - '0');
    ++used;
  }
  return cents;
}

std::string CentsText(long long cents) {
  bool negative = cents < 0;
  // Through the unsigned magnitude so that the most negative value does not overflow.
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  digits.insert(digits.size() - 2, 1, '.');
  return negative ? "-" + digits : digits;
}

long long ParseAmountCents(std::string_view text) {
  std::string cleaned;
  bool negative = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '+') continue;
    if (c == '-' || c == 'C') {
      negative = true;
      continue;
    }
    cleaned += c;
  }
  if (cleaned.empty()) cleaned = ".00";
  std::size_t point = cleaned.find('.');
  std::string whole = point == std::string::npos ? cleaned : cleaned.substr(0, point);
  std::string decimals = point == std::string::npos ? std::string() : cleaned.substr(point + 1);
  // Decimals are padded or cut to two: " 1.5C" gives 150, negated to -150, and "12.345" gives
  // 1234.
  decimals.resize(2, '0');
  long long cents = DigitsValue(whole + decimals);
  return negative ? -cents : cents;
}
