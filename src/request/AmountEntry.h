#pragma once
// CAmountEntry: the register-style amount entry, without a widget. Digits shift in from the
// right, Backspace (and Delete, which acts as Backspace) drops the last digit, every other key
// is swallowed, and the shown text always has two decimals. A digit that would make the text
// longer than nine characters is refused with a beep, which the caller sounds. The caret is
// always after the last character, so keys only ever act at the end.

#include <string>

class CAmountEntry {
 public:
  enum class Key { Digit, Backspace, Delete, Other };
  enum class Outcome {
    Changed,    // the shown text is new
    Unchanged,  // handled, same text (Backspace on 0.00)
    Beep,       // refused: the text would be too long; sound the default beep
    Swallowed,  // not an entry key; nothing happens
  };

  CAmountEntry() = default;

  // digit is '0'..'9' for Key::Digit and ignored otherwise.
  Outcome Press(Key key, char digit = '0');
  // A key by its character: '0'..'9', '\b' for Backspace, 0x7F for Delete, anything else swallowed.
  Outcome PressChar(char c);
  // A new raw text for the control (set by a caller, or the edit's text after a paste): the
  // same update rule as typing.
  Outcome SetText(const std::string& rawText);

  const std::string& Text() const { return m_shown; }
  long long Cents() const;

 private:
  std::string m_shown = "0.00";
};
