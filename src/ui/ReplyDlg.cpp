#include "ui/ReplyDlg.h"

#include <QPushButton>

#include "ui/XmlView.h"
#include "ui_ReplyDlg.h"

CReplyDlg::CReplyDlg(QWidget* parent, const std::string& reply)
    : QDialog(parent), m_ui(std::make_unique<Ui::ReplyDlg>()) {
  m_ui->setupUi(this);
  m_ui->view->SetBannerShown(true);
  m_ui->view->SetText(reply);
  // Enter closes the window as it closed the message box, wherever the focus is.
  QPushButton* ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
  ok->setDefault(true);
  ok->setFocus();
}

CReplyDlg::~CReplyDlg() = default;

CXmlView* CReplyDlg::View() const { return m_ui->view; }
