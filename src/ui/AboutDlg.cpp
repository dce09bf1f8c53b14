/*
 * Builds the About box from its form, showing the build's project version after the program name
 * and the window icon drawn at 32 by 32 pixels.
 */
#include "ui/AboutDlg.h"

#include "state/BuildInfo.h"
#include "ui_AboutDlg.h"

#include <QIcon>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::AboutDlg>()) {
  m_ui->setupUi(this);
  m_ui->labelVersion->setText(QStringLiteral("Ostravelpin %1").arg(QString::fromLatin1(kProjectVersion)));
  m_ui->labelIcon->setPixmap(QIcon(QStringLiteral(":/ostravelpin/ostravelpin.xpm")).pixmap(32, 32));
}

CAboutDlg::~CAboutDlg() = default;
