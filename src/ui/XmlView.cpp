/*
 * Shows one request or reply text three ways, on stacked pages picked by a combo box: an indented
 * copy coloured by a per-line highlighter, the bytes as received, and an element tree rebuilt by a
 * streaming XML reader. SetText stores the bytes first and then fills all three pages and the
 * banner at once, so switching pages never re-reads anything. The banner's colour comes from a
 * kind string that is also kept as a widget property, which is how BannerKind reads it back. Copy
 * uses the stored bytes whatever page is on show, while ShownText returns the page on show,
 * flattening the tree to indented lines.
 */
#include "ui/XmlView.h"

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTreeWidgetItem>
#include <QXmlStreamReader>

#include "response/ReplyText.h"
#include "response/XmlDocument.h"
#include "ui/FixedFont.h"
#include "ui/Latin1.h"
#include "ui_XmlView.h"

namespace {

// Tab stops are four space widths apart in the fixed-pitch font, so tab-indented replies line up
// in columns.
constexpr int kTabStopCharacters = 4;
// Heads the extra tree row added when the reader stops on a real parse error.
constexpr const char* kTreeErrorPrefix = "Not well-formed: ";

// Markup in blue with bold names, text content plain, declarations and comments grey.
class CXmlHighlighter : public QSyntaxHighlighter {
 public:
  // m_name is copied from m_markup before it is made bold, so element names keep the markup colour
  // and only add the weight.
  explicit CXmlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    m_markup.setForeground(QColor(0x1a, 0x4f, 0xa0));
    m_name = m_markup;
    m_name.setFontWeight(QFont::Bold);
    m_other.setForeground(Qt::darkGray);
  }

 protected:
  // Qt calls this once per text block (one line of plain text), so a tag that spans lines is not
  // coloured. The name format is applied after the whole-tag format and wins: for "<Amount
  // x=\"1\">" the whole match is blue and "Amount" is blue and bold. "<?" and "<!" cannot match
  // the tag pattern, whose name must start with a letter or underscore, so declarations and
  // comments are only grey.
  void highlightBlock(const QString& text) override {
    static const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z_][\\w.:-]*)[^>]*>"));
    static const QRegularExpression other(QStringLiteral("<[?!][^>]*>"));
    for (auto it = tag.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), m_markup);
      setFormat(static_cast<int>(m.capturedStart(2)), static_cast<int>(m.capturedLength(2)), m_name);
    }
    for (auto it = other.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), m_other);
    }
  }

 private:
  QTextCharFormat m_markup;
  QTextCharFormat m_name;
  QTextCharFormat m_other;
};

// The banner's style key: the verdict's word in lower case, "none" for a text without one.
QString KindOf(ReplyOutcome outcome) {
  // "none" is returned directly, without asking OutcomeName for a word.
  if (outcome == ReplyOutcome::kNone) return QStringLiteral("none");
  return QString::fromLatin1(OutcomeName(outcome)).toLower();
}

// Any kind other than the three verdict words, "none" included, gets the grey default; the words
// must match what KindOf produces in lower case.
QString BannerStyle(const QString& kind) {
  if (kind == QLatin1String("approved")) return QStringLiteral("background:#d8f0d8; color:#14501e;");
  if (kind == QLatin1String("declined")) return QStringLiteral("background:#fbe7c6; color:#6b3d00;");
  if (kind == QLatin1String("error")) return QStringLiteral("background:#f7d4d4; color:#7a1010;");
  return QStringLiteral("background:#e6e6e6; color:#303030;");
}

}  // namespace

CXmlView::CXmlView(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::XmlView>()) {
  m_ui->setupUi(this);
  const QFont fixed = FixedPitchFont();
  // The tree gets the fixed-pitch font too, so its names and values line up like the text pages.
  for (QWidget* w : {static_cast<QWidget*>(m_ui->indentedText), static_cast<QWidget*>(m_ui->receivedText),
                     static_cast<QWidget*>(m_ui->elementTree)})
    w->setFont(fixed);
  const QFontMetricsF metrics(fixed);
  for (auto* edit : {m_ui->indentedText, m_ui->receivedText})
    edit->setTabStopDistance(metrics.horizontalAdvance(QLatin1Char(' ')) * kTabStopCharacters);
  QFont bannerFont = m_ui->banner->font();
  bannerFont.setBold(true);
  m_ui->banner->setFont(bannerFont);
  // The highlighter's parent is the document, so it is deleted with the document and needs no
  // member.
  new CXmlHighlighter(m_ui->indentedText->document());
  // The combo's index is used directly as the stack's page index, so the combo's items, the
  // stacked pages and Mode's values 0, 1, 2 must stay in the same order.
  connect(m_ui->viewMode, &QComboBox::currentIndexChanged, m_ui->pages, &QStackedWidget::setCurrentIndex);
  connect(m_ui->copyButton, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(ToQt(m_text)); });
  // The banner starts hidden; a caller that wants the verdict turns it on.
  SetBannerShown(false);
}

CXmlView::~CXmlView() = default;

void CXmlView::SetBannerShown(bool shown) { m_ui->banner->setVisible(shown); }

void CXmlView::SetText(const std::string& text) {
  // Stored first: FillTree reads m_text rather than its argument.
  m_text = text;
  m_ui->indentedText->setPlainText(ToQt(IndentXml(text)));
  m_ui->receivedText->setPlainText(ToQtLines(text));
  FillTree();
  // The banner is worked out even while hidden, so turning it on later shows the current verdict.
  // It reads the verdict's name, then ": " and the text response when there is one.
  const ReplyStatus status = ReadReplyStatus(text);
  QString banner = QString::fromLatin1(OutcomeName(status.outcome));
  if (!status.textResponse.empty()) banner += QStringLiteral(": ") + ToQt(status.textResponse);
  SetBannerText(banner, KindOf(status.outcome));
  // An empty CmdStatus clears the tooltip, so none is left over from an earlier text.
  m_ui->banner->setToolTip(status.cmdStatus.empty() ? QString()
                                                    : QStringLiteral("CmdStatus: ") + ToQt(status.cmdStatus));
}

void CXmlView::SetBannerText(const QString& text, const QString& kind) {
  m_ui->banner->setText(text);
  // Kept as a property so BannerKind returns exactly the kind last set, here or from SetText.
  m_ui->banner->setProperty("kind", kind);
  m_ui->banner->setStyleSheet(BannerStyle(kind));
}

void CXmlView::SetMode(Mode mode) { m_ui->viewMode->setCurrentIndex(mode); }

// The cast relies on the combo holding exactly the three items of Mode.
CXmlView::Mode CXmlView::CurrentMode() const { return static_cast<Mode>(m_ui->viewMode->currentIndex()); }

QString CXmlView::BannerText() const { return m_ui->banner->text(); }

QString CXmlView::BannerKind() const { return m_ui->banner->property("kind").toString(); }

QString CXmlView::ShownText() const {
  switch (CurrentMode()) {
    case kIndented:
      return m_ui->indentedText->toPlainText();
    case kReceived:
      return m_ui->receivedText->toPlainText();
    case kTree:
      break;
  }
  QString lines;
  // The iterator walks parents before their children, and depth is counted by climbing parents. An
  // element two levels down named "Amount" with text "1.00" becomes four spaces, then "Amount
  // 1.00".
  for (QTreeWidgetItemIterator it(m_ui->elementTree); *it; ++it) {
    int depth = 0;
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
    lines += QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
    if (!(*it)->text(1).isEmpty()) lines += QLatin1Char(' ') + (*it)->text(1);
    lines += QLatin1Char('\n');
  }
  return lines;
}

void CXmlView::FillTree() {
  QTreeWidget* tree = m_ui->elementTree;
  tree->clear();
  // The stored text is Latin-1 bytes; it is converted to UTF-8 before the reader sees it, so bytes
  // above 0x7F arrive as the matching characters.
  QXmlStreamReader reader(QByteArray::fromStdString(Latin1ToUtf8(m_text)));
  QTreeWidgetItem* current = nullptr;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      // current is the open element: a start element becomes its child, or a top-level item when
      // nothing is open.
      auto* item = current ? new QTreeWidgetItem(current) : new QTreeWidgetItem(tree);
      item->setText(0, reader.name().toString());
      current = item;
    } else if (reader.isEndElement()) {
      // Guarded so an end tag with nothing open leaves current null instead of dereferencing it;
      // parent() of a top-level item is also null.
      if (current) current = current->parent();
    } else if (reader.isCharacters() && !reader.isWhitespace() && current) {
      // Each character run of an element is trimmed and appended with no separator, so text split
      // by a comment is joined into one value.
      current->setText(1, current->text(1) + reader.text().toString().trimmed());
    }
  }
  // The console's error reply says why a reply did not parse; the tree says it too.
  if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
    new QTreeWidgetItem(tree, {QString::fromLatin1(kTreeErrorPrefix) + reader.errorString()});
  // Expanded fully and the name column widened, so every element and value is visible without
  // clicks.
  tree->expandAll();
  tree->resizeColumnToContents(0);
}
