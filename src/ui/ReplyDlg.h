#pragma once
// CReplyDlg: the modal window that shows the reply at the end of a press. It means what the
// message box with the reply text meant (one OK; Enter and Escape close it) and adds the
// reply's verdict as a banner and a readable, switchable view of its text.

#include <memory>
#include <string>

#include <QDialog>

namespace Ui {
class ReplyDlg;
}
class CXmlView;

class CReplyDlg : public QDialog {
  Q_OBJECT
 public:
  CReplyDlg(QWidget* parent, const std::string& reply);
  ~CReplyDlg() override;
  CXmlView* View() const;

 private:
  std::unique_ptr<Ui::ReplyDlg> m_ui;
};
