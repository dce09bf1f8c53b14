#pragma once
// CPictureBox: shows one bitmap file stretched to the control's own size (the signature
// window). A file that cannot be read leaves the box blank.

#include <QPixmap>
#include <QString>
#include <QWidget>

class CPictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit CPictureBox(QWidget* parent = nullptr);
  // False when the file is not a readable picture.
  bool SetBitmap(const QString& fileName);
  const QString& FileName() const { return m_fileName; }
  const QPixmap& Bitmap() const { return m_bitmap; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_fileName;
  QPixmap m_bitmap;
};
