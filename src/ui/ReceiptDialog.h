#pragma once
// CReceiptDialog: the modal "Receipt Info" window. The receipt sits between two 40-column
// rulers in a fixed-pitch font, so the operator can check every line's width.

#include <memory>
#include <string>

#include <QDialog>

namespace Ui {
class ReceiptDialog;
}

class CReceiptDialog : public QDialog {
  Q_OBJECT
 public:
  CReceiptDialog(QWidget* parent, const std::string& receipt);
  ~CReceiptDialog() override;
  QString ShownText() const;

 private:
  std::unique_ptr<Ui::ReceiptDialog> m_ui;
};
