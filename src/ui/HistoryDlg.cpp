/*
 * Browses one day of the daily log. Reload reads that day into m_exchanges and a file-name or
 * error text, and Refilter rebuilds the list from it. Each row stores its exchange's index in
 * m_exchanges, so rows must be rebuilt after every reading. ShowSelected fills the request and
 * reply views from the current row. DiffSelected compares the replies of exactly two selected
 * rows, and LoadSelected hands one request to ConsoleState without sending it.
 */
#include "ui/HistoryDlg.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include <QPushButton>
#include <QSignalBlocker>
#include <QSyntaxHighlighter>
#include <QTreeWidget>

#include "state/ConsoleState.h"
#include "history/LineDiff.h"
#include "history/RequestFields.h"
#include "log/DailyLog.h"
#include "response/ReplyText.h"
#include "ui/FixedFont.h"
#include "ui/Latin1.h"
#include "ui/XmlView.h"
#include "ui_HistoryDlg.h"
#include "ui_ReplyDiffDlg.h"

namespace {

// The arguments are the rows shown, the exchanges read for the day, and m_dayText.
constexpr const char* kSummaryFormat = "%1 of %2 exchanges in %3";
constexpr const char* kUnreadableFormat = "Cannot read the log: %1";
constexpr const char* kLoadedFormat = "Loaded %1 fields of exchange %2 into the console; nothing was sent.";
constexpr const char* kNoReplyBanner = "No reply logged";
constexpr const char* kRequestBannerFormat = "%1 at %2, trace %3";
constexpr const char* kNothingSelectedBanner = "No exchange selected";
constexpr const char* kRequestTitle = "Request";
constexpr const char* kModifiedRequestTitle = "Request (as modified by the operator)";
constexpr const char* kDiffLegendFormat = "- exchange %1 at %2    + exchange %3 at %4";
// A row's position differs from its exchange's index once rows are filtered out: if only exchanges
// 0 and 3 match, rows 0 and 1 store 0 and 3.
constexpr int kIndexRole = Qt::UserRole;

// kTextResponse is the last column, and the loop that sizes columns to their contents stops before
// it.
enum Column { kNumber, kTime, kTrace, kTranCode, kTransport, kAmount, kStatus, kTextResponse };

// Removed lines red, added lines green.
class CDiffHighlighter : public QSyntaxHighlighter {
 public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

 protected:
  // Each block is one line of the diff text. Only its first character decides the colour, and a
  // line starting with neither sign keeps the default format.
  void highlightBlock(const QString& text) override {
    if (text.startsWith(QLatin1Char('-')))
      setFormat(0, static_cast<int>(text.size()), QColor(0xa0, 0x10, 0x10));
    if (text.startsWith(QLatin1Char('+')))
      setFormat(0, static_cast<int>(text.size()), QColor(0x10, 0x70, 0x20));
  }
};

// CR and LF each become a space, so a CR LF pair becomes two spaces and the row stays on a single
// line.
QString OneLine(const std::string& text) {
  QString shown = ToQt(text);
  shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return shown;
}

}  // namespace

CHistoryDlg::CHistoryDlg(QWidget* parent, std::filesystem::path baseDirectory, ConsoleState& state)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::HistoryDlg>()),
      m_baseDirectory(std::move(baseDirectory)),
      m_state(state) {
  m_ui->setupUi(this);
  m_ui->requestView->SetBannerShown(true);
  m_ui->replyView->SetBannerShown(true);
  m_ui->splitter->setStretchFactor(0, 1);  // a day's list needs fewer lines than the texts
  m_ui->splitter->setStretchFactor(1, 2);
  m_ui->sides->setStretchFactor(0, 1);
  m_ui->sides->setStretchFactor(1, 1);
  // A fixed-pitch font keeps the time, trace and amount columns aligned.
  m_ui->exchanges->setFont(FixedPitchFont());
  // The date is set before dateChanged is connected, so no Reload runs here; the explicit Reload
  // below fills the list once.
  m_ui->day->setDate(QDate::currentDate());
  connect(m_ui->day, &QDateEdit::dateChanged, this, [this] { Reload(); });
  connect(m_ui->refreshButton, &QPushButton::clicked, this, [this] { Reload(); });
  connect(m_ui->filter, &QLineEdit::textChanged, this, [this] { Refilter(); });
  connect(m_ui->statusFilter, &QComboBox::currentIndexChanged, this, [this] { Refilter(); });
  connect(m_ui->exchanges, &QTreeWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
  connect(m_ui->diffButton, &QPushButton::clicked, this, [this] { DiffSelected(); });
  connect(m_ui->loadButton, &QPushButton::clicked, this, [this] { LoadSelected(); });
  Reload();
  // Up and Down browse the exchanges at once; the day field would take them for its date.
  m_ui->exchanges->setFocus();
}

CHistoryDlg::~CHistoryDlg() = default;

// The dateChanged connection reloads the list when the date actually changes.
void CHistoryDlg::SetDay(const QDate& day) { m_ui->day->setDate(day); }

QTreeWidget* CHistoryDlg::List() const { return m_ui->exchanges; }

CXmlView* CHistoryDlg::RequestView() const { return m_ui->requestView; }

CXmlView* CHistoryDlg::ReplyView() const { return m_ui->replyView; }

QString CHistoryDlg::Summary() const { return m_ui->summary->text(); }

// row is a position in the current filtered list. The item's stored index selects the exchange,
// and at() checks that index against m_exchanges.
const HistoryExchange& CHistoryDlg::ExchangeOfRow(int row) const {
  return m_exchanges.at(
      static_cast<std::size_t>(m_ui->exchanges->topLevelItem(row)->data(0, kIndexRole).toInt()));
}

void CHistoryDlg::Reload() {
  const QDate day = m_ui->day->date();
  // Only year, month and day are filled, using the tm offsets: year Y becomes Y-1900, and month M
  // becomes M-1.
  std::tm date{};
  date.tm_year = day.year() - 1900;
  date.tm_mon = day.month() - 1;
  date.tm_mday = day.day();
  std::string error;
  m_exchanges = ReadDailyHistory(m_baseDirectory, date, error);
  // On an error, the summary shows the reason in place of the file name, and the list shows
  // whatever ReadDailyHistory returned.
  m_dayText = error.empty()
                  ? ToQt(CDailyLog::DailyFileName(date))
                  : QString::fromLatin1(kUnreadableFormat).arg(QString::fromLocal8Bit(error.c_str()));
  Refilter();
}

void CHistoryDlg::Refilter() {
  QTreeWidget* list = m_ui->exchanges;
  // The rows still point into the exchanges of the last reading until they are rebuilt: no
  // selection signal may reach ShowSelected in between.
  const QSignalBlocker blocker(list);
  list->clear();
  const std::string text = FromQt(m_ui->filter->text());
  // Combo entry 0 means any status. Any other entry is compared as text with the exchange's
  // OutcomeName.
  const QString status =
      m_ui->statusFilter->currentIndex() == 0 ? QString() : m_ui->statusFilter->currentText();
  int shown = 0;
  for (std::size_t i = 0; i < m_exchanges.size(); ++i) {
    const HistoryExchange& e = m_exchanges[i];
    const QString outcome = QString::fromLatin1(OutcomeName(e.status.outcome));
    if (!ExchangeMatches(e, text) || (!status.isEmpty() && outcome != status)) continue;
    auto* item = new QTreeWidgetItem(list);
    item->setData(0, kIndexRole, static_cast<int>(i));
    // The number is the 1-based position among the shown rows. The diff legend and the load
    // message use the same numbering (row + 1).
    item->setText(kNumber, QString::number(++shown));
    item->setText(kTime, ToQt(e.time));
    item->setText(kTrace, ToQt(e.trace));
    item->setText(kTranCode, ToQt(e.tranCode));
    item->setText(kTransport, ToQt(e.transport));
    item->setText(kAmount, ToQt(e.amount));
    item->setTextAlignment(kAmount, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(kStatus, outcome);
    item->setText(kTextResponse, OneLine(e.status.textResponse));
  }
  for (int c = 0; c < kTextResponse; ++c) list->resizeColumnToContents(c);
  m_ui->summary->setText(
      QString::fromLatin1(kSummaryFormat).arg(shown).arg(m_exchanges.size()).arg(m_dayText));
  // The first row becomes current, but the blocker suppresses the selection signal. ShowSelected
  // is therefore called directly below.
  if (shown > 0) list->setCurrentItem(list->topLevelItem(0));
  ShowSelected();
}

// The positions are sorted ascending, so DiffSelected always puts the upper row on the "-" side.
std::vector<int> CHistoryDlg::SelectedIndexes() const {
  std::vector<int> rows;
  for (QTreeWidgetItem* item : m_ui->exchanges->selectedItems())
    rows.push_back(m_ui->exchanges->indexOfTopLevelItem(item));
  std::sort(rows.begin(), rows.end());
  return rows;
}

void CHistoryDlg::ShowSelected() {
  const std::vector<int> rows = SelectedIndexes();
  m_ui->diffButton->setEnabled(rows.size() == 2);
  QTreeWidgetItem* current = m_ui->exchanges->currentItem();
  if (current == nullptr) {
    m_ui->loadButton->setEnabled(false);
    // An empty text would read as a failed exchange; there is no exchange at all.
    for (CXmlView* view : {m_ui->requestView, m_ui->replyView}) {
      view->SetText({});
      view->SetBannerText(QString::fromLatin1(kNothingSelectedBanner), QStringLiteral("none"));
    }
    return;
  }
  const HistoryExchange& e = ExchangeOfRow(m_ui->exchanges->indexOfTopLevelItem(current));
  // Loading needs exactly one selected row and an exchange with a trace.
  m_ui->loadButton->setEnabled(rows.size() == 1 && e.trace.size() > 0);
  // The title tells the operator when the request shown is the operator-modified one, which is the
  // case when modifiedRequest is non-empty.
  m_ui->requestBox->setTitle(
      QString::fromLatin1(e.modifiedRequest.empty() ? kRequestTitle : kModifiedRequestTitle));
  m_ui->requestView->SetText(e.SentRequest());
  m_ui->requestView->SetBannerText(
      QString::fromLatin1(kRequestBannerFormat).arg(ToQt(e.tranCode), ToQt(e.time), ToQt(e.trace)),
      QStringLiteral("none"));
  m_ui->replyView->SetText(e.reply);
  // Only an exchange without a logged reply gets the "No reply logged" banner.
  if (!e.replied) m_ui->replyView->SetBannerText(QString::fromLatin1(kNoReplyBanner), QStringLiteral("none"));
}

void CHistoryDlg::DiffSelected() {
  const std::vector<int> rows = SelectedIndexes();
  if (rows.size() != 2) return;
  const HistoryExchange& a = ExchangeOfRow(rows[0]);
  const HistoryExchange& b = ExchangeOfRow(rows[1]);
  QDialog dialog(this);
  Ui::ReplyDiffDlg ui;
  ui.setupUi(&dialog);
  ui.diffText->setFont(FixedPitchFont());
  // The highlighter is created with the document as its QObject parent, so it is destroyed with
  // the dialog's text edit.
  new CDiffHighlighter(ui.diffText->document());
  ui.legend->setText(QString::fromLatin1(kDiffLegendFormat)
                         .arg(rows[0] + 1)
                         .arg(ToQt(a.time))
                         .arg(rows[1] + 1)
                         .arg(ToQt(b.time)));
  // Both replies go through IndentXml before the line comparison, so the diff compares the lines
  // that IndentXml produces.
  ui.diffText->setPlainText(ToQt(FormatDiff(DiffLines(IndentXml(a.reply), IndentXml(b.reply)))));
  dialog.exec();
}

void CHistoryDlg::LoadSelected() {
  QTreeWidgetItem* current = m_ui->exchanges->currentItem();
  if (current == nullptr) return;
  const int row = m_ui->exchanges->indexOfTopLevelItem(current);
  // Only the console's fields change; the summary reports how many were loaded and from which row
  // number.
  const int count = LoadRequestIntoConsole(m_state, ExchangeOfRow(row).SentRequest());
  m_ui->summary->setText(QString::fromLatin1(kLoadedFormat).arg(count).arg(row + 1));
}
