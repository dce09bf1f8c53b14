/*
 * Builds the signature window and loads the given bitmap into its picture box. An unreadable file
 * leaves the box blank, and the dialog still opens.
 */
#include "ui/SignatureDialog.h"

#include "ui/PictureBox.h"
#include "ui_SignatureDialog.h"

CSignatureDialog::CSignatureDialog(QWidget* parent, const QString& bitmapPath)
    : QDialog(parent), m_ui(std::make_unique<Ui::SignatureDialog>()) {
  m_ui->setupUi(this);
  m_ui->picture1064->SetBitmap(bitmapPath);
}

CSignatureDialog::~CSignatureDialog() = default;

CPictureBox* CSignatureDialog::Picture() const { return m_ui->picture1064; }
