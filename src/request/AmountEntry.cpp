/*
 * Keeps the shown amount and sends every key through SetText, which reformats the candidate text
 * with FormatAmountEntry, so typing, deleting and pasting follow one rule.
 */
#include "request/AmountEntry.h"

#include "state/AmountText.h"

namespace {
constexpr char kBackspaceChar = '\b';
constexpr char kDeleteChar = 0x7F;
}  // namespace

CAmountEntry::Outcome CAmountEntry::SetText(const std::string& rawText) {
  if (rawText == m_shown) return Outcome::Unchanged;
  std::optional<std::string> formatted = FormatAmountEntry(rawText);
  if (!formatted) return Outcome::Beep;
  // E.g. Backspace on "0.00" tries "0.0", which formats back to "0.00", so the outcome is
  // Unchanged.
  if (*formatted == m_shown) return Outcome::Unchanged;
  m_shown = std::move(*formatted);
  return Outcome::Changed;
}

CAmountEntry::Outcome CAmountEntry::Press(Key key, char digit) {
  switch (key) {
    case Key::Digit:
      if (digit < '0' || digit > '9') return Outcome::Swallowed;
      // "1.23" plus '4' gives the candidate "1.234", which is reformatted to "12.34".
      return SetText(m_shown + digit);
    case Key::Backspace:
    case Key::Delete:
      // m_shown is always a formatted text of at least four characters, so size() - 1 cannot wrap.
      return SetText(m_shown.substr(0, m_shown.size() - 1));
    case Key::Other:
      break;
  }
  return Outcome::Swallowed;
}

CAmountEntry::Outcome CAmountEntry::PressChar(char c) {
  if (c >= '0' && c <= '9') return Press(Key::Digit, c);
  if (c == kBackspaceChar) return Press(Key::Backspace);
  if (c == kDeleteChar) return Press(Key::Delete);
  return Press(Key::Other);
}

long long CAmountEntry::Cents() const { return AmountCents(m_shown); }
