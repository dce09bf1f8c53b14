#pragma once
// CAboutDlg: the console's About box, opened from "&About Ostravelpin...".

#include <memory>

#include <QDialog>

namespace Ui {
class AboutDlg;
}

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent);
  ~CAboutDlg() override;

 private:
  std::unique_ptr<Ui::AboutDlg> m_ui;
};
