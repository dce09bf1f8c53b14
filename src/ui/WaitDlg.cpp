#include "ui/WaitDlg.h"

#include "ui_WaitDlg.h"

#include <QKeyEvent>
#include <QLayout>

CWaitDlg::CWaitDlg(QWidget* parent, std::function<void()> onCancel)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint),
      m_ui(std::make_unique<Ui::WaitDlg>()),
      m_onCancel(std::move(onCancel)) {
  m_ui->setupUi(this);
  setModal(false);
  m_ui->label1005->setAlignment(Qt::AlignCenter);
  m_ui->labelPleaseWait->setAlignment(Qt::AlignCenter);
  // The window follows its text: a longer wait text widens it instead of wrapping under
  // "Please Wait . . .".
  m_ui->label1005->setWordWrap(false);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  m_ui->button1133->setVisible(false);
  m_ui->button1133->setEnabled(false);
  connect(m_ui->button1133, &QPushButton::clicked, this, [this] {
    m_ui->button1133->setEnabled(false);
    if (m_onCancel) m_onCancel();
  });
}

CWaitDlg::~CWaitDlg() = default;

void CWaitDlg::SetText(const QString& text) { m_ui->label1005->setText(text); }

void CWaitDlg::SetCancelVisible(bool visible) {
  // Once a payment control call has shown it, Cancel stays in view, greyed between calls.
  if (visible) m_ui->button1133->setVisible(true);
  m_ui->button1133->setEnabled(visible);
}

void CWaitDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
