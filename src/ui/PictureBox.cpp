/*
 * A widget that fills itself with the window colour and stretches its loaded bitmap over its whole
 * area, without keeping the aspect ratio.
 */
#include "ui/PictureBox.h"

#include <QPainter>

CPictureBox::CPictureBox(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool CPictureBox::SetBitmap(const QString& fileName) {
  m_fileName = fileName;
  const bool loaded = m_bitmap.load(fileName);
  // A failed load clears any earlier picture, so the box paints blank.
  if (!loaded) m_bitmap = QPixmap();
  update();
  return loaded;
}

void CPictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (!m_bitmap.isNull()) painter.drawPixmap(rect(), m_bitmap);
}
