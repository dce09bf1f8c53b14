#include "request/AmountText.h"

std::optional<std::string> FormatAmountEntry(std::string_view rawText) {
  std::string_view trimmed = rawText;
  while (!trimmed.empty() && trimmed.front() == '0') trimmed.remove_prefix(1);
  if (trimmed.size() > kAmountMaxChars) return std::nullopt;

  std::string digits;
  for (char c : rawText)
    if (c != '.') digits += c;
  std::size_t firstNonZero = digits.find_first_not_of('0');
  digits = firstNonZero == std::string::npos ? std::string() : digits.substr(firstNonZero);

  switch (digits.size()) {
    case 0: return std::string("0.00");
    case 1: return "0.0" + digits;
    case 2: return "0." + digits;
    default: return digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
  }
}

long long AmountCents(std::string_view shownText) {
  long long cents = 0;
  for (char c : shownText) {
    if (c == '.') continue;
    if (c < '0' || c > '9') break;
    cents = cents * 10 + (c - '0');
  }
  return cents;
}
