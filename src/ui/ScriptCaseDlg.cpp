/*
 * Builds the question shown before each case. Each of the three buttons records its answer and
 * accepts the dialog, and on show the window moves down onto the console's bottom edge.
 */
#include "ui/ScriptCaseDlg.h"

#include "ui_ScriptCaseDlg.h"

CScriptCaseDlg::CScriptCaseDlg(QWidget* console, const QString& prompt)
    : QDialog(console), m_ui(std::make_unique<Ui::ScriptCaseDlg>()) {
  m_ui->setupUi(this);
  m_ui->label1047->setText(prompt);
  const auto choose = [this](ScriptCaseAnswer result) {
    m_result = result;
    accept();
  };
  connect(m_ui->button1, &QPushButton::clicked, this, [choose] { choose(ScriptCaseAnswer::DoTest); });
  connect(m_ui->button2, &QPushButton::clicked, this, [choose] { choose(ScriptCaseAnswer::SkipTest); });
  connect(m_ui->button1048, &QPushButton::clicked, this, [choose] { choose(ScriptCaseAnswer::Stop); });
}

CScriptCaseDlg::~CScriptCaseDlg() = default;

// Example: client left 100, width 1000, bottom 749, and a 400×200 window give (400, 550), so the
// window's last row is 749.
QPoint CScriptCaseDlg::PlaceOver(const QRect& consoleClient, const QSize& own) {
  return {consoleClient.left() + (consoleClient.width() - own.width()) / 2,
          consoleClient.bottom() + 1 - own.height()};
}

void CScriptCaseDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QWidget* console = parentWidget()) {
    // The console's client area in screen coordinates: its origin mapped to global coordinates, at
    // its own size, with the frame excluded.
    const QRect client(console->mapToGlobal(QPoint(0, 0)), console->size());
    move(PlaceOver(client, frameGeometry().size()));
  }
}
