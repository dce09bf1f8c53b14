#include "ui/AmountEdit.h"

#include "ui/Latin1.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

AmountEdit::AmountEdit(QWidget* parent) : QLineEdit(parent) {
  setText(ToQt(m_entry.Text()));
  setAlignment(Qt::AlignRight);
  // Typing is the only way in: no paste, drop or context menu around the register rule.
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
}

void AmountEdit::SetAmountText(const QString& rawText) {
  m_entry.SetText(FromQt(rawText));
  setText(ToQt(m_entry.Text()));
  setCursorPosition(static_cast<int>(text().size()));
}

void AmountEdit::Apply(CAmountEntry::Outcome outcome) {
  if (outcome == CAmountEntry::Outcome::Beep) QApplication::beep();
  if (outcome != CAmountEntry::Outcome::Changed) return;
  setText(ToQt(m_entry.Text()));
  setCursorPosition(static_cast<int>(text().size()));
  emit amountEdited(text());
}

void AmountEdit::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
      key == Qt::Key_Escape) {
    event->ignore();  // the dialog's keys: focus change, default button, cancel
    return;
  }
  event->accept();
  const bool plainKey = (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == 0;
  if (!plainKey || isReadOnly()) return;  // Ctrl+V and friends are swallowed like any other key
  if (key == Qt::Key_Backspace) {
    Apply(m_entry.Press(CAmountEntry::Key::Backspace));
  } else if (key == Qt::Key_Delete) {
    Apply(m_entry.Press(CAmountEntry::Key::Delete));
  } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    Apply(m_entry.Press(CAmountEntry::Key::Digit, static_cast<char>('0' + (key - Qt::Key_0))));
  }
  // arrows, Home, End, the point and letters are swallowed: the caret stays at the end
}

void AmountEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  deselect();
  setCursorPosition(static_cast<int>(text().size()));
}

void AmountEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  setCursorPosition(static_cast<int>(text().size()));
}

void AmountEdit::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }
