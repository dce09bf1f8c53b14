/*
 * Implements the free-text spin edit. The value and the arrows read the current text as a whole
 * number, and the range applies only when the arrows or the Up and Down keys step.
 */
#include "ui/SpinEdit.h"

#include "ui/Latin1Validator.h"

#include <QLineEdit>

#include <algorithm>

CSpinEdit::CSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(true);
}

int CSpinEdit::value() const {
  bool number = false;
  const int read = text().trimmed().toInt(&number);
  // There is no clamp here: a typed 500 with maximum 99 reads back as 500.
  return number ? read : m_minimum;
}

void CSpinEdit::setValue(int value) { lineEdit()->setText(QString::number(value)); }

void CSpinEdit::stepBy(int steps) {
  bool number = false;
  const int read = text().trimmed().toInt(&number);
  // From a text that is no number, the arrows start at the end of the range they point to.
  const int next = number ? read + steps : (steps > 0 ? m_minimum : m_maximum);
  // Example: with range 0 to 99 and text 99, one step up gives 100, which is clamped back to 99.
  setValue(std::clamp(next, m_minimum, m_maximum));
  // The text is selected so the next keystroke replaces the stepped value.
  lineEdit()->selectAll();
}

QValidator::State CSpinEdit::validate(QString& input, int& /*pos*/) const {
  return CLatin1Validator::FirstForeign(input) < 0 ? QValidator::Acceptable : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled CSpinEdit::stepEnabled() const {
  bool number = false;
  const int read = text().trimmed().toInt(&number);
  // Both arrows stay enabled for non-numeric text, so stepBy can jump to either end of the range.
  if (!number) return StepUpEnabled | StepDownEnabled;
  StepEnabled enabled = StepNone;
  if (read < m_maximum) enabled |= StepUpEnabled;
  if (read > m_minimum) enabled |= StepDownEnabled;
  return enabled;
}
