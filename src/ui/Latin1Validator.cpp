/*
 * Rejects any input holding a character above U+00FF by looking for the first such character.
 */
#include "ui/Latin1Validator.h"

QValidator::State CLatin1Validator::validate(QString& input, int&) const {
  return FirstForeign(input) < 0 ? Acceptable : Invalid;
}

qsizetype CLatin1Validator::FirstForeign(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i].unicode() > 0xFF) return i;
  return -1;
}
