#pragma once
// Readings of the console that both request composers (the TStream builder and the AT command
// composer) make the same way.

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>

#include "state/ConsoleState.h"
#include "state/ControlIds.h"

inline constexpr std::string_view kZeroAmount = "0.00";

inline bool IsOneOf(std::string_view code, std::initializer_list<std::string_view> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Amount controls always show two decimals; a control never typed into reads as zero.
inline std::string_view AmountOrZero(const ConsoleSnapshot& state, int id) {
  const std::string& text = state.Text(id);
  return text.empty() ? kZeroAmount : std::string_view(text);
}

// The Com Port text without the blanks around it: the one field every request and the pin pad
// address rule read trimmed.
inline std::string ComPortText(const ConsoleSnapshot& state) {
  const std::string& text = state.Text(ctl::kComPort);
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The card type box upper-cased, for comparing with "CREDIT", "DEBIT", "FOODSTAMP" and "CASH".
inline std::string CardTypeWord(const ConsoleSnapshot& state) {
  std::string word = state.Text(ctl::kCardType);
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}
