/*
 * Fills the receipt window. The whole dialog and, explicitly, both rulers and the text take the
 * fixed-pitch font, so they line up column for column. The receipt's CR LF line ends become plain
 * line breaks in the text control.
 */
#include "ui/ReceiptDialog.h"

#include "ui/FixedFont.h"
#include "ui/Latin1.h"
#include "ui_ReceiptDialog.h"


CReceiptDialog::CReceiptDialog(QWidget* parent, const std::string& receipt)
    : QDialog(parent), m_ui(std::make_unique<Ui::ReceiptDialog>()) {
  m_ui->setupUi(this);
  const QFont fixed = FixedPitchFont();
  setFont(fixed);
  for (QWidget* w : {static_cast<QWidget*>(m_ui->rulerTop), static_cast<QWidget*>(m_ui->rulerBottom),
                     static_cast<QWidget*>(m_ui->text1041)})
    w->setFont(fixed);
  m_ui->text1041->setPlainText(ToQtLines(receipt));
}

CReceiptDialog::~CReceiptDialog() = default;

QString CReceiptDialog::ShownText() const { return m_ui->text1041->toPlainText(); }
