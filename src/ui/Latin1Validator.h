#pragma once
// CLatin1Validator: refuses characters the console cannot hold. Its texts are Latin-1 on
// their way to requests and files; a character beyond it would silently become '?'.

#include <QValidator>

class CLatin1Validator : public QValidator {
  Q_OBJECT
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;

  // The first character of text outside Latin-1, or -1.
  static qsizetype FirstForeign(const QString& text);
};
