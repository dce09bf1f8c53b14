#pragma once
// CSpinEdit: a single-line edit with spin arrows. The range limits what the arrows (and the
// Up and Down keys) step to; the text itself is free, so any text, an empty one included, is
// what the caller reads back. Text beyond Latin-1 is refused as in every other field.

#include <QAbstractSpinBox>

class CSpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
  Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
  Q_PROPERTY(int value READ value WRITE setValue)
 public:
  explicit CSpinEdit(QWidget* parent = nullptr);

  int minimum() const { return m_minimum; }
  int maximum() const { return m_maximum; }
  void setMinimum(int minimum) { m_minimum = minimum; }
  void setMaximum(int maximum) { m_maximum = maximum; }
  // The text read as a whole number; the minimum when the text is no number.
  int value() const;
  void setValue(int value);

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  int m_minimum = 0;
  int m_maximum = 99;
};
