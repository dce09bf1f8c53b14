#pragma once
// CWaitDlg: the modeless "Please Wait . . ." window shown while a button flow runs. It has no
// caption; Enter and Escape do nothing; it sizes itself to its text. Its Cancel button is
// hidden until a payment control call shows it, and disabled (greyed, still in view) when the
// call returns; pressing it posts the cancel ("QX_CANCEL") through the callback and disables
// the button, so one press posts once.

#include <functional>
#include <memory>

#include <QDialog>

namespace Ui {
class WaitDlg;
}

class CWaitDlg : public QDialog {
  Q_OBJECT
 public:
  CWaitDlg(QWidget* parent, std::function<void()> onCancel);
  ~CWaitDlg() override;

  void SetText(const QString& text);
  // true: Cancel shown and enabled; false: disabled (and still hidden if never shown).
  void SetCancelVisible(bool visible);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override {}  // Escape and the window manager's close do nothing

 private:
  std::unique_ptr<Ui::WaitDlg> m_ui;
  std::function<void()> m_onCancel;
};
