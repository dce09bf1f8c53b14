#pragma once
// The console holds 8-bit Latin-1 text; Qt holds UTF-16. These are the only crossings, and
// multi-line controls show CR LF line ends as plain line breaks.

#include <string>
#include <string_view>

#include <QString>

inline QString ToQt(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// CR LF (and a lone LF) as one line break for a multi-line Qt control.
inline QString ToQtLines(std::string_view text) {
  QString shown = ToQt(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

// A multi-line control's text back with the CR LF line ends the console writes.
inline std::string FromQtLines(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return FromQt(lines);
}
