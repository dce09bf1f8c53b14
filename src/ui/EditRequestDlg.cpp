#include "ui/EditRequestDlg.h"

#include "ui/FixedFont.h"
#include "ui/Latin1.h"
#include "ui/Latin1Validator.h"
#include "ui_EditRequestDlg.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

CEditRequestDlg::CEditRequestDlg(QWidget* parent, std::string request)
    : QDialog(parent), m_ui(std::make_unique<Ui::EditRequestDlg>()), m_original(std::move(request)) {
  m_ui->setupUi(this);
  setSizeGripEnabled(true);
  QPlainTextEdit* editor = m_ui->text1217;
  editor->setFont(FixedPitchFont());
  editor->setTabStopDistance(QFontMetrics(editor->font()).horizontalAdvance(QLatin1Char(' ')) * 4);
  editor->setPlainText(ToQtLines(m_original));
  // Tab moves between the editor and the buttons; Ctrl+Tab and Ctrl+Enter are handled below.
  editor->setTabChangesFocus(true);
  editor->installEventFilter(this);
  m_shown = editor->toPlainText();  // as the editor holds it (a lone CR became a line break)

  // Reviewing is mostly reading: Enter sends the request as it stands.
  QPushButton* ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
  ok->setDefault(true);
  ok->setFocus(Qt::OtherFocusReason);
}

CEditRequestDlg::~CEditRequestDlg() = default;

namespace {

constexpr const char* kForeignCharacter =
    "The request holds a character that cannot be sent (only Latin-1 text can): '%1' in line %2.";

}  // namespace

bool CEditRequestDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_ui->text1217 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool control = (key->modifiers() & Qt::ControlModifier) != 0;
    if (control && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      accept();
      return true;
    }
    if (control && key->key() == Qt::Key_Tab) {
      m_ui->text1217->insertPlainText(QStringLiteral("\t"));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CEditRequestDlg::accept() {
  const QString text = m_ui->text1217->toPlainText();
  const qsizetype at = CLatin1Validator::FirstForeign(text);
  if (at >= 0) {
    const qsizetype line = text.left(at).count(QLatin1Char('\n')) + 1;
    QMessageBox::warning(this, windowTitle(), QString::fromLatin1(kForeignCharacter).arg(text[at]).arg(line));
    return;
  }
  QDialog::accept();
}

QPlainTextEdit* CEditRequestDlg::Editor() const { return m_ui->text1217; }

std::string CEditRequestDlg::Text() const {
  // The editor keeps paragraphs, not line ends: an untouched request goes back byte for byte
  // (a lone CR or a missing final line end included); an edited one gets CR LF throughout.
  const QString now = m_ui->text1217->toPlainText();
  return now == m_shown ? m_original : FromQtLines(now);
}
