#include "ui/EditRequestDlg.h"

#include "ui/Latin1.h"
#include "ui_EditRequestDlg.h"

#include <QFontDatabase>
#include <QFontMetrics>

CEditRequestDlg::CEditRequestDlg(QWidget* parent, std::string request)
    : QDialog(parent), m_ui(std::make_unique<Ui::EditRequestDlg>()), m_original(std::move(request)) {
  m_ui->setupUi(this);
  setSizeGripEnabled(true);
  QPlainTextEdit* editor = m_ui->text1217;
  editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor->setTabStopDistance(QFontMetrics(editor->font()).horizontalAdvance(QLatin1Char(' ')) * 4);
  editor->setPlainText(ToQtLines(m_original));
  editor->document()->setModified(false);
}

CEditRequestDlg::~CEditRequestDlg() = default;

QPlainTextEdit* CEditRequestDlg::Editor() const { return m_ui->text1217; }

std::string CEditRequestDlg::Text() const {
  // The editor keeps paragraphs, not line ends: an untouched request goes back byte for byte
  // (a lone CR or a missing final line end included); an edited one gets CR LF throughout.
  if (!m_ui->text1217->document()->isModified()) return m_original;
  const std::string edited = FromQtLines(m_ui->text1217->toPlainText());
  return edited == FromQtLines(ToQtLines(m_original)) ? m_original : edited;
}
