#include "ui/FixedFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

QFont ChooseFixedPitchFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (QFontInfo(font).fixedPitch()) return font;

  font.setFamily(QStringLiteral("Monospace"));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  if (QFontInfo(font).fixedPitch()) return font;

  // The font configuration maps the generic names to a proportional font: take an installed
  // fixed-pitch family by name, a regular (non-symbol) one first.
  const QStringList families = QFontDatabase::families(QFontDatabase::Latin);
  for (const QString& family : families) {
    if (!QFontDatabase::isFixedPitch(family) || QFontDatabase::isPrivateFamily(family)) continue;
    font.setFamily(family);
    if (QFontInfo(font).fixedPitch()) return font;
  }
  return font;
}

}  // namespace

QFont FixedPitchFont() {
  static const QFont font = ChooseFixedPitchFont();
  return font;
}
