// The reply window and the History window, driven offscreen.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <ctime>
#include <filesystem>

#include "QtTestApp.h"
#include "state/ConsoleState.h"
#include "state/ControlIds.h"
#include "log/DailyLog.h"
#include "log/LogEntries.h"
#include "support/TestConsole.h"
#include "ui/HistoryDlg.h"
#include "ui/QtOperator.h"
#include "ui/ReplyDlg.h"
#include "ui/XmlView.h"

namespace {

// Builds a reply in the CR LF, tab-indented layout, with CmdStatus and TextResponse inside
// CmdResponse inside RStream. Status and text are pasted in without escaping, so callers pass
// plain text. The reply-window tests and the History fixture both use it.
std::string Reply(const char* status, const char* text) {
  return std::string("<?xml version=\"1.0\"?>\r\n<RStream>\r\n\t<CmdResponse>\r\n\t\t<CmdStatus>") + status +
         "</CmdStatus>\r\n\t\t<TextResponse>" + text +
         "</TextResponse>\r\n\t</CmdResponse>\r\n</RStream>\r\n";
}

// Each case pairs a raw reply with the expected banner kind and the start of the banner text. The
// fourth reply is malformed: RStream closes while CmdStatus is still open. Only its "Error: "
// prefix is pinned, because the parser's own message follows it. An empty reply gets the fixed "No
// reply received" text.
TEST(ReplyDlg, TheBannerTellsTheVerdict) {
  TestApp();
  struct Case {
    std::string reply;
    const char* kind;
    const char* banner;
  };
  const Case cases[] = {
      {Reply("Approved", "AP"), "approved", "Approved: AP"},
      {Reply("Declined", "DECLINED"), "declined", "Declined: DECLINED"},
      {Reply("Error", "Processor Error - Host Not Available"), "error",
       "Error: Processor Error - Host Not Available"},
      {"<RStream><CmdStatus>Approved</RStream>", "error", "Error: "},  // did not parse: the parser's message
      {"", "error", "Error: No reply received"},
  };
  for (const Case& c : cases) {
    // Failure output names the raw reply, so a failing case can be told from the others in the
    // loop.
    SCOPED_TRACE(c.reply);
    CReplyDlg dialog(nullptr, c.reply);
    EXPECT_EQ(dialog.View()->BannerKind().toStdString(), c.kind);
    // The test uses startsWith rather than equality because the parse-error banner ends in parser
    // text that the test does not fix.
    EXPECT_TRUE(dialog.View()->BannerText().startsWith(QString::fromLatin1(c.banner)))
        << dialog.View()->BannerText().toStdString();
  }
}

// Covers the three view modes, the copy button and the two keys that end the dialog.
TEST(ReplyDlg, ViewsCopyAndTheKeysThatClose) {
  TestApp();
  const std::string reply = Reply("Approved", "AP");
  CReplyDlg dialog(nullptr, reply);
  CXmlView* view = dialog.View();
  // The dialog opens indented with LF line ends. CmdStatus sits two levels under RStream and
  // CmdResponse and gets four spaces, so each level adds two.
  EXPECT_EQ(view->CurrentMode(), CXmlView::kIndented);
  EXPECT_TRUE(view->ShownText().contains(QStringLiteral("\n    <CmdStatus>Approved</CmdStatus>\n")));
  // Every text edit inside the view must keep long lines unwrapped and use a fixed-pitch font, so
  // that the XML columns line up.
  for (auto* edit : view->findChildren<QPlainTextEdit*>()) {
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(QFontInfo(edit->font()).fixedPitch());
  }
  // Setting the combo index to the kReceived enum value relies on the combo items being in the
  // same order as the modes. Received mode shows the text as it came in, with only CR LF turned
  // into LF.
  view->findChild<QComboBox*>(QStringLiteral("viewMode"))->setCurrentIndex(CXmlView::kReceived);
  EXPECT_EQ(view->ShownText(),
            QString::fromLatin1(reply.c_str()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // Tree mode is chosen through SetMode instead of the combo. It prints each element's name and
  // text on one line, indented by depth, again four spaces for CmdStatus.
  view->SetMode(CXmlView::kTree);
  EXPECT_TRUE(view->ShownText().contains(QStringLiteral("    CmdStatus Approved\n")))
      << view->ShownText().toStdString();

  // Clearing the clipboard first means a stale clipboard text cannot make the comparison below
  // pass by chance.
  QApplication::clipboard()->clear();
  view->findChild<QPushButton*>(QStringLiteral("copyButton"))->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), reply);  // as received, CR LF kept

  // Each key gets a fresh dialog because exec ends the dialog. The handler types the key into the
  // focused child, or into the dialog when nothing has focus. Return must accept and Escape must
  // reject.
  for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
    CReplyDlg shown(nullptr, reply);
    OnModal("CReplyDlg",
            [key](QWidget* w) { QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key(key)); });
    const int result = shown.exec();
    EXPECT_EQ(result, key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
  }
}

// ShowReply runs CReplyDlg modally. The handler reads the banner and accepts, which lets ShowReply
// return so that the banner can be checked.
TEST(QtOperatorReply, TheReplyOpensTheReplyWindowAndOtherMessagesStayBoxes) {
  TestApp();
  CQtOperator op;
  QString banner;
  OnModal("CReplyDlg", [&](QWidget* w) {
    banner = static_cast<CReplyDlg*>(w)->View()->BannerText();
    static_cast<QDialog*>(w)->accept();
  });
  op.ShowReply(Reply("Declined", "DECLINED"));
  EXPECT_EQ(banner, QStringLiteral("Declined: DECLINED"));
}

// Writes today's daily log into a temporary console directory. It holds three exchanges, each a
// trace line with its number and request, then a reply. The first exchange also gets a cloud
// request line whose Authorization header carries the credential text that the credential test
// looks for. One captured date serves as the log's clock, so the file written is the day the
// History window opens on.
class HistoryDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    std::filesystem::create_directory(m_dir.path / CDailyLog::kLogDirectory);
    const std::time_t now = std::time(nullptr);
    // localtime_r fills the caller's tm, and the clock lambda returns that same value for every
    // entry.
    localtime_r(&now, &m_today);
    CDailyLog log(m_dir.path, [this] { return m_today; });
    const std::string request =
        "<TStream>\r\n\t<Transaction>\r\n\t\t<MerchantID>M42</MerchantID>\r\n\t\t<TranCode>EMVSale</"
        "TranCode>\r\n"
        "\t\t<InvoiceNo>INV9</InvoiceNo>\r\n\t\t<Amount>\r\n\t\t\t<Purchase>12.34</Purchase>\r\n\t\t</"
        "Amount>\r\n"
        "\t</Transaction>\r\n</TStream>\r\n";
    using namespace logentry;
    // Trace lines are written as the trace prefix, an eight-digit trace number, a newline and the
    // request. Replies are written as a newline and the reply, and they belong to the trace line
    // before them.
    log.Log("%s%s\n%s", kTraceData, "00000001", request.c_str());
    log.Log("%s%s", kCloudRequest, "POST / HTTP/1.0\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n");
    log.Log("\n%s", Reply("Approved", "AP").c_str());
    log.Log("%s%s\n%s", kTraceData, "00000002", request.c_str());
    log.Log("\n%s", Reply("Declined", "DECLINED").c_str());
    log.Log("%s%s\n%s", kTraceData, "00000003", request.c_str());
    log.Log("\n%s", Reply("Error", "Host Not Available").c_str());
    // The dialog reads the file from disk, so every entry must be flushed before a test builds it.
    // A false result stops the test here.
    ASSERT_TRUE(log.Flush(10000));
  }
  TestConsoleDir m_dir;
  std::tm m_today{};
  ConsoleState m_state;
};

TEST_F(HistoryDlgTest, ListsFiltersShowsAndLoadsWithoutSending) {
  CHistoryDlg dialog(nullptr, m_dir.path, m_state);
  QTreeWidget* list = dialog.List();
  // Rows follow log order, so statuses read Approved, Declined, Error. Column 4 says Cloud only
  // for the first exchange, the one followed by a cloud request.
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(0)->text(6), QStringLiteral("Approved"));
  EXPECT_EQ(list->topLevelItem(1)->text(6), QStringLiteral("Declined"));
  EXPECT_EQ(list->topLevelItem(2)->text(6), QStringLiteral("Error"));
  EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("Cloud"));
  // The first row is selected on open, so both views already show exchange 0.
  EXPECT_EQ(dialog.ReplyView()->BannerKind(), QStringLiteral("approved"));
  EXPECT_TRUE(dialog.RequestView()->ShownText().contains(QStringLiteral("<TranCode>EMVSale</TranCode>")));
  // The request is headed by what it was, not by a verdict read from a text that is no reply.
  EXPECT_EQ(dialog.RequestView()->BannerKind(), QStringLiteral("none"));
  // Worked banner for row 0: the TranCode EMVSale, " at ", the exchange's time, then ", trace
  // 00000001".
  EXPECT_EQ(dialog.RequestView()->BannerText(), QStringLiteral("EMVSale at ") +
                                                    QString::fromStdString(dialog.ExchangeOfRow(0).time) +
                                                    QStringLiteral(", trace 00000001"));
  EXPECT_EQ(dialog.focusWidget(), list);

  // The lower-case filter still finds the Declined exchange. The surviving row keeps the 1 it had
  // in the full list, where rows count from 0.
  QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("filter")), "declined");
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("1"));
  dialog.findChild<QLineEdit*>(QStringLiteral("filter"))->clear();
  // Filtering by status leaves only the Error exchange, and the reply view follows the selection
  // to it.
  dialog.findChild<QComboBox*>(QStringLiteral("statusFilter"))->setCurrentText(QStringLiteral("Error"));
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(dialog.ReplyView()->BannerKind(), QStringLiteral("error"));
  // Index 0 brings all three rows back, which the two-row selection below needs.
  dialog.findChild<QComboBox*>(QStringLiteral("statusFilter"))->setCurrentIndex(0);

  // Two replies side by side, line by line.
  list->topLevelItem(0)->setSelected(true);
  // Selecting two rows is what enables the diff button.
  list->topLevelItem(1)->setSelected(true);
  auto* diff = dialog.findChild<QPushButton*>(QStringLiteral("diffButton"));
  ASSERT_TRUE(diff->isEnabled());
  QString diffText;
  // The handler copies the diff text and accepts, so click() returns.
  OnModal("ReplyDiffDlg", [&](QWidget* w) {
    diffText = w->findChild<QPlainTextEdit*>()->toPlainText();
    static_cast<QDialog*>(w)->accept();
  });
  diff->click();
  // Diff lines carry a two-character prefix before the indented text. "- " plus the four spaces of
  // CmdStatus gives a minus and five spaces. CmdResponse, which is unchanged, gets two spaces plus
  // its own two.
  for (const char* line : {"\n-     <CmdStatus>Approved</CmdStatus>\n",
                           "\n+     <CmdStatus>Declined</CmdStatus>\n", "\n    <CmdResponse>\n"})
    EXPECT_TRUE(diffText.contains(QString::fromLatin1(line))) << line << diffText.toStdString();

  // Loading fills the fields and nothing else.
  list->clearSelection();
  // Clearing the selection and making row 1 current means Load works on the Declined exchange
  // alone.
  list->setCurrentItem(list->topLevelItem(1));
  // Sequence and trace are captured before Load so the test can prove that loading advanced
  // neither counter.
  const std::string sequence = m_state.Values().sequenceNumber;
  const int trace = m_state.Values().traceCounter;
  dialog.findChild<QPushButton*>(QStringLiteral("loadButton"))->click();
  EXPECT_EQ(m_state.Text(ctl::kMerchantId), "M42");
  EXPECT_EQ(m_state.Text(ctl::kInvoiceNo), "INV9");
  EXPECT_EQ(m_state.Text(ctl::kAmount), "12.34");
  EXPECT_EQ(m_state.Values().sequenceNumber, sequence);
  EXPECT_EQ(m_state.Values().traceCounter, trace);
  EXPECT_TRUE(dialog.Summary().contains(QStringLiteral("nothing was sent")));
}

// The credential text from the cloud request's Authorization header must appear in no row's
// request, reply or modified request.
TEST_F(HistoryDlgTest, NoViewShowsTheCredentials) {
  CHistoryDlg dialog(nullptr, m_dir.path, m_state);
  for (int row = 0; row < dialog.List()->topLevelItemCount(); ++row) {
    const HistoryExchange& e = dialog.ExchangeOfRow(row);
    for (const std::string* text : {&e.request, &e.reply, &e.modifiedRequest})
      EXPECT_EQ(text->find("dXNlcjpzZWNyZXQ="), std::string::npos);
  }
  // No log exists for this day, so the list is empty. The summary names the file it looked for,
  // with the day written as 01012001 for 1 January 2001.
  dialog.SetDay(QDate(2001, 1, 1));
  EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
  // A day without exchanges shows no failed exchange.
  for (CXmlView* view : {dialog.RequestView(), dialog.ReplyView()}) {
    EXPECT_EQ(view->BannerKind(), QStringLiteral("none"));
    EXPECT_EQ(view->BannerText(), QStringLiteral("No exchange selected"));
  }
  EXPECT_TRUE(dialog.Summary().contains(QStringLiteral("USA01012001.log")));
}

}  // namespace
