#pragma once
// AmountEdit: the register-style amount entry of every amount field. Digits shift in from the
// right ("1", "2", "3", "4" shows 12.34), Backspace and Delete take the last digit away, every
// other key is swallowed and the caret stays at the end. A text longer than nine characters
// is refused with the default beep and the previous text stays. The rules are the core's
// CAmountEntry, so the window and the console state can never disagree.

#include <QLineEdit>

#include "request/AmountEntry.h"

class AmountEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit AmountEdit(QWidget* parent = nullptr);

  // Shows a raw text formatted as the entry would (a refused text keeps the shown one);
  // programmatic, so amountEdited is not emitted.
  void SetAmountText(const QString& rawText);

 signals:
  // The operator changed the amount; the formatted text.
  void amountEdited(const QString& shownText);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;  // composed text is no digit key

 private:
  void Apply(CAmountEntry::Outcome outcome);

  CAmountEntry m_entry;
};
