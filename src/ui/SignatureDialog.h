#pragma once
// CSignatureDialog: the modal "Signature " window showing the saved signature bitmap
// stretched over its picture box.

#include <memory>

#include <QDialog>

namespace Ui {
class SignatureDialog;
}
class CPictureBox;

class CSignatureDialog : public QDialog {
  Q_OBJECT
 public:
  CSignatureDialog(QWidget* parent, const QString& bitmapPath);
  ~CSignatureDialog() override;
  CPictureBox* Picture() const;

 private:
  std::unique_ptr<Ui::SignatureDialog> m_ui;
};
