/*
 * Drives the real console window in a fresh temporary directory for each test. Tests click buttons
 * and type into controls found by control id. They answer modal dialogs through handlers keyed by
 * class name, via OnModal and ModalDriver, and then compare ConsoleState with the widgets. The
 * fixture builds the window and shows it, then requires Initialise to succeed. Teardown shuts the
 * console down before destroying the window and removes the directory last. The final test skips
 * the fixture to start a window whose payment control file does not exist.
 */
#include "QtTestApp.h"
#include "devices/DeviceTree.h"
#include "log/DailyLog.h"
#include "response/XmlDocument.h"
#include "state/BuildInfo.h"
#include "state/Config.h"
#include "state/ControlIds.h"
#include "ui/AmountEdit.h"
#include "ui/ConsoleDlg.h"
#include "ui/PictureBox.h"
#include "ui/HistoryDlg.h"
#include "ui/QtOperator.h"
#include "ui/ReplyDlg.h"
#include "ui/SignatureDialog.h"
#include "ui/WaitDlg.h"
#include "ui/XmlView.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

// The real console window in a temporary working directory, started against the simulator
// plugin next to the test programs.
class ConsoleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name holds the process id and the test name, so parallel runs and separate
    // tests never share settings or logs. remove_all clears anything left by an earlier run with
    // the same name.
    m_dir = std::filesystem::temp_directory_path() /
            ("ostravelpin-gui-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    m_window = std::make_unique<CConsoleDlg>(m_op, DefaultConfig(OSTRAVELPIN_BIN_DIR), m_dir);
    m_window->show();
    ASSERT_TRUE(m_window->Initialise());
  }
  void TearDown() override {
    // The console is shut down while the window still exists. The null check covers a SetUp that
    // failed before the window was built.
    if (m_window) m_window->Console().Shutdown();
    m_window.reset();
    std::filesystem::remove_all(m_dir);
  }

  template <class T = QWidget>
  T* Control(int id) {
    // A missing control, or one of the wrong type, records a failure but still returns null.
    // Callers that dereference the result rely on the controls test to catch this.
    auto* widget = qobject_cast<T*>(m_window->Control(id));
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
  }
  // Only line edits and labels carry text here. Any other control adds a failure and yields an
  // empty string.
  QString Text(int id) {
    QWidget* w = m_window->Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    ADD_FAILURE() << "control " << id << " shows no text";
    return {};
  }
  // The dialog must hold a QDialogButtonBox that contains the requested standard button.
  static void Press(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    dialog->findChild<QDialogButtonBox*>()->button(which)->click();
  }
  // Handlers that accept the review, close receipts and signatures, and keep the replies shown.
  ModalDriver::Handlers AcceptAll(std::vector<std::string>& replies) {
    // The handlers capture replies by reference, so the vector must outlive the driver. Message
    // boxes and reply windows both append their text, so a test sees whichever one the console
    // showed.
    return {{"CEditRequestDlg", [](QWidget* w) { Press(w, QDialogButtonBox::Ok); }},
            {"CReceiptDialog", [](QWidget* w) { Press(w, QDialogButtonBox::Ok); }},
            {"QMessageBox", [&replies](QWidget* w) {
               auto* box = static_cast<QMessageBox*>(w);
               replies.push_back(box->text().toStdString());
               box->button(QMessageBox::Ok)->click();
             }},
            {"CReplyDlg", [&replies](QWidget* w) {
               replies.push_back(static_cast<CReplyDlg*>(w)->View()->Text());
               Press(w, QDialogButtonBox::Ok);
             }}};
  }

  QApplication& m_app = TestApp();  // first: widgets need the application
  CQtOperator m_op;
  std::filesystem::path m_dir;
  std::unique_ptr<CConsoleDlg> m_window;
};

// Every control listed in ConsoleSnapshot::Controls must exist with a matching controlId property.
// Button captions are compared after CR LF becomes LF.
TEST_F(ConsoleWindowTest, EveryControlIsThereWithItsIdentifierAndCaption) {
  for (const ControlInfo& info : ConsoleSnapshot::Controls()) {
    SCOPED_TRACE(info.id);
    QWidget* widget = m_window->Control(info.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->property("controlId").toInt(), info.id);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      QString caption =
          QString::fromLatin1(info.caption).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      EXPECT_EQ(button->text(), caption);
    }
  }
  EXPECT_FALSE(Control(ctl::kBtnGetPrePaidStripeHidden)->isVisibleTo(m_window.get()));
  EXPECT_FALSE(Control(ctl::kBtnVantTestMode)->isVisibleTo(m_window.get()));
  EXPECT_TRUE(Control(ctl::kBtnRunScript)->isVisibleTo(m_window.get()));
  EXPECT_EQ(Control<QLineEdit>(ctl::kPassword)->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(QFontInfo(Control(ctl::kAmount)->font()).fixedPitch());
  EXPECT_EQ(m_window->DeviceTreeWidget()->objectName(), QStringLiteral("Tree1"));
  EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Ostravelpin - VC6"));
  EXPECT_FALSE(m_window->windowIcon().isNull());
  // The window must stay within 1366x768.
  EXPECT_LE(m_window->width(), 1366);
  EXPECT_LE(m_window->height(), 768);
}

TEST_F(ConsoleWindowTest, StateAndWidgetsFollowEachOther) {
  ConsoleState& state = m_window->Console().State();
  state.SetText(ctl::kAuthCode, "AB12");
  EXPECT_EQ(Text(ctl::kAuthCode), QStringLiteral("AB12"));
  state.SetText(ctl::kTextResponse, "APPROVED");
  EXPECT_EQ(Text(ctl::kTextResponse), QStringLiteral("APPROVED"));

  auto* merchant = Control<QLineEdit>(ctl::kMerchantId);
  merchant->clear();
  QTest::keyClicks(merchant, "M100");
  EXPECT_EQ(state.Text(ctl::kMerchantId), "M100");
  for (QChar typed : QStringLiteral("\u20ac\u00e9"))  // the euro sign is no Latin-1
    QTest::sendKeyEvent(QTest::Click, merchant, Qt::Key_unknown, QString(typed), Qt::NoModifier);
  // "M100" plus the é typed as text is stored as the single byte 0xE9, and the euro sign is
  // dropped.
  EXPECT_EQ(state.Text(ctl::kMerchantId), "M100\xe9");

  auto* tokens = Control<QCheckBox>(ctl::kUseTokens);
  const bool before = state.IsChecked(ctl::kUseTokens);
  // Clicking at x=5 hits the check indicator at the box's left rather than its caption.
  QTest::mouseClick(tokens, Qt::LeftButton, Qt::NoModifier, QPoint(5, tokens->height() / 2));
  EXPECT_EQ(state.IsChecked(ctl::kUseTokens), !before);

  state.SetEnabled(ctl::kBtnEmvReturn, false);
  EXPECT_FALSE(Control(ctl::kBtnEmvReturn)->isEnabled());
}

TEST_F(ConsoleWindowTest, EmvSaleShowsTheReplyValuesInTheirFields) {
  auto* amount = Control<AmountEdit>(ctl::kAmount);
  amount->setFocus();
  // Digits fill from the cents, so typing 1234 shows 12.34, and the state keeps the formatted
  // text.
  QTest::keyClicks(amount, "1234");
  EXPECT_EQ(amount->text(), QStringLiteral("12.34"));
  EXPECT_EQ(m_window->Console().State().Text(ctl::kAmount), "12.34");

  std::vector<std::string> replies;
  ModalDriver::Handlers handlers = AcceptAll(replies);
  int rows = -1;
  QString banner;
  // Records the History list's row count and reply banner, then rejects so the shortcut press
  // returns.
  handlers["CHistoryDlg"] = [&](QWidget* w) {
    auto* history = static_cast<CHistoryDlg*>(w);
    rows = history->List()->topLevelItemCount();
    banner = history->ReplyView()->BannerText();
    history->reject();
  };
  ModalDriver driver(handlers);
  Control<QPushButton>(ctl::kBtnEmvSale)->click();

  // Exactly one reply window or message box must appear during the sale.
  ASSERT_EQ(replies.size(), 1u);
  const std::string reply = replies[0];
  EXPECT_EQ(ExtractTagText(reply, "CmdStatus"), "Approved");
  // The review dialog must be the first modal seen.
  EXPECT_EQ(driver.Seen().front(), "CEditRequestDlg");
  const std::string authCode = ExtractTagText(reply, "AuthCode");
  ASSERT_FALSE(authCode.empty());
  EXPECT_EQ(Text(ctl::kAuthCode).toStdString(), authCode);
  EXPECT_EQ(Text(ctl::kReceivedSeqNo).toStdString(), ExtractTagText(reply, "SequenceNo"));
  // After the sale the wait window is gone and the sale button is enabled again.
  EXPECT_EQ(m_op.WaitWindow(), nullptr);
  EXPECT_TRUE(Control(ctl::kBtnEmvSale)->isEnabled());

  // The press is in today's history, with its verdict.
  CDailyLog::Instance().Flush(10000);
  // A window shortcut reaches only the active window; the closed dialogs left none active.
  m_window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
  // Ctrl+H opens History. One row is expected, the sale just made, and its banner must begin with
  // its Approved verdict.
  QTest::keySequence(m_window.get(), QKeySequence(QStringLiteral("Ctrl+H")));
  EXPECT_EQ(rows, 1);
  EXPECT_TRUE(banner.startsWith(QStringLiteral("Approved"))) << banner.toStdString();
}

// Cancel in the review dialog must leave the auth code empty and open no wait window.
TEST_F(ConsoleWindowTest, CancelInTheReviewSendsNothing) {
  bool reviewed = false;
  ModalDriver driver({{"CEditRequestDlg", [&](QWidget* w) {
                         reviewed = true;
                         Press(w, QDialogButtonBox::Cancel);
                       }}});
  Control<QPushButton>(ctl::kBtnEmvSale)->click();
  EXPECT_TRUE(reviewed);
  EXPECT_EQ(Text(ctl::kAuthCode), QString());
  EXPECT_EQ(m_op.WaitWindow(), nullptr);
}

TEST_F(ConsoleWindowTest, WaitWindowCancelEndsTheSlowSale) {
  QTest::keyClicks(Control<AmountEdit>(ctl::kAmount), "105");  // the engine's slow amount
  std::vector<std::string> replies;
  bool cancelPressed = false;
  // The second callback looks for the wait window each time it runs. It clicks that window's
  // Cancel button only once the button is visible and enabled, and cancelPressed keeps it to a
  // single click.
  ModalDriver driver(AcceptAll(replies), [&] {
    CWaitDlg* wait = m_op.WaitWindow();
    if (wait == nullptr || cancelPressed) return;
    auto* cancel = wait->findChild<QPushButton*>(QStringLiteral("button1133"));
    if (cancel != nullptr && cancel->isVisible() && cancel->isEnabled()) {
      cancelPressed = true;
      cancel->click();
    }
  });
  Control<QPushButton>(ctl::kBtnEmvSale)->click();
  EXPECT_TRUE(cancelPressed);
  ASSERT_EQ(replies.size(), 1u);
  // The cancelled sale still yields one reply, and its TextResponse also reaches the console's
  // field.
  EXPECT_EQ(ExtractTagText(replies[0], "TextResponse"), "Transaction Cancelled by POS");
  EXPECT_EQ(Text(ctl::kTextResponse), QStringLiteral("Transaction Cancelled by POS"));
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, const char* text) {
  // The search is exact and covers the whole tree, and only the first match is returned. Null
  // means no item has that text.
  const auto found = tree->findItems(QString::fromLatin1(text), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

// The first device leaf enables AdjustByRec but leaves both pre-auth buttons off. The second leaf
// enables the pre-auth buttons, becomes the selected device and names itself in the secure-device
// hint.
TEST_F(ConsoleWindowTest, ChoosingADeviceLeafEnablesItsProcessorsRow) {
  QTreeWidget* tree = m_window->DeviceTreeWidget();
  ASSERT_NE(FindItem(tree, "Processor"), nullptr);
  QTreeWidgetItem* elavon = FindItem(tree, "EMV_L5300_ELAVON");
  QTreeWidgetItem* vorlake = FindItem(tree, "EMV_LANE3000_VORLAKE_E2E");
  ASSERT_NE(elavon, nullptr);
  ASSERT_NE(vorlake, nullptr);

  tree->setCurrentItem(elavon);
  EXPECT_TRUE(Control(ctl::kBtnAdjustByRec)->isEnabled());
  EXPECT_FALSE(Control(ctl::kBtnEmvPreAuth)->isEnabled());
  EXPECT_FALSE(Control(ctl::kBtnPreAuthByRec)->isEnabled());

  tree->setCurrentItem(vorlake);
  EXPECT_TRUE(Control(ctl::kBtnEmvPreAuth)->isEnabled());
  EXPECT_TRUE(Control(ctl::kBtnPreAuthByRec)->isEnabled());
  ASSERT_TRUE(m_window->Console().State().Values().selectedDevice);
  EXPECT_EQ(m_window->Console().State().Values().selectedDevice->secureDeviceId, "EMV_LANE3000_VORLAKE_E2E");
  EXPECT_EQ(m_window->SecureDeviceHint()->text(), QStringLiteral("Secure device: EMV_LANE3000_VORLAKE_E2E"));

  // A maker node names no device: the highlight goes, the buttons stay as they were.
  tree->setCurrentItem(vorlake->parent());
  // Choosing the maker node leaves no current item and no selected device. The buttons keep the
  // state set by the last leaf.
  EXPECT_EQ(tree->currentItem(), nullptr);
  EXPECT_FALSE(m_window->Console().State().Values().selectedDevice);
  EXPECT_TRUE(Control(ctl::kBtnEmvPreAuth)->isEnabled());
  // Without a device every payment control request names "Invalid": the status line says so.
  EXPECT_TRUE(
      m_window->SecureDeviceHint()->text().contains(QStringLiteral("<SecureDevice>Invalid</SecureDevice>")));
  EXPECT_TRUE(m_window->SecureDeviceHint()->isVisible());
}

// The group box a control sits in, and that group's place in reading order (row, column).
std::pair<int, int> GroupPlace(QWidget* control) {
  QWidget* group = control->parentWidget();
  while (group != nullptr && qobject_cast<QGroupBox*>(group) == nullptr) group = group->parentWidget();
  if (group == nullptr) return {1000, 0};  // outside the groups: Exit, after them all
  // The group's parent must have a QGridLayout, because the cast is unchecked.
  auto* grid = static_cast<QGridLayout*>(group->parentWidget()->layout());
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(grid->indexOf(group), &row, &column, &rowSpan, &columnSpan);
  // Pairs compare row first and column second, so (1,0) < (1,2) < (2,0) follows reading order.
  return {row, column};
}

// On a 1024x768 screen the window fits, needs no sideways scrolling, and Tab walks the
// controls group by group as laid out, with the scroll area following the focus.
TEST_F(ConsoleWindowTest, FitsTheScreenAndTabFollowsTheLayout) {
  ExpectFitsTheScreen(m_window.get());
  auto* scroll = m_window->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
  ASSERT_NE(scroll, nullptr);
  // The content must be no wider than the viewport, so no sideways scrolling is needed.
  EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());

  m_window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
  ASSERT_EQ(QApplication::focusWidget(), Control(ctl::kAmount));
  std::vector<int> visited;
  std::pair<int, int> lastGroup = GroupPlace(Control(ctl::kAmount));
  // Tabbing stops when focus comes back to Amount, after one full cycle. The limit of 300 presses
  // stops the loop if the cycle never closes.
  for (int press = 0; press < 300; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    const int id = focus->property("controlId").toInt();
    if (id == ctl::kAmount) break;
    SCOPED_TRACE(id);
    visited.push_back(id);
    const std::pair<int, int> group = GroupPlace(focus);
    // The group's place must never decrease along the Tab order. Tabbing within one group keeps
    // the same place.
    EXPECT_GE(group, lastGroup) << "Tab went back to an earlier group";
    lastGroup = group;
    if (scroll->isAncestorOf(focus)) {
      // The focused control's rectangle is mapped into viewport coordinates. It must overlap the
      // visible area, which proves that the scroll area followed the focus.
      const QRect shown(focus->mapTo(scroll->viewport(), QPoint(0, 0)), focus->size());
      EXPECT_TRUE(scroll->viewport()->rect().intersects(shown)) << "the focus is scrolled out of view";
    }
  }
  // Gives an id's position in the visit order. An id that was never visited yields visited.size().
  auto at = [&](int id) { return std::find(visited.begin(), visited.end(), id) - visited.begin(); };
  EXPECT_EQ(at(ctl::kPurchaseLimitMax), at(ctl::kPaymentFeeDescription) + 1);
  EXPECT_EQ(at(ctl::kBtnEmvSale), at(ctl::kPurchaseLimitMax) + 1);
  EXPECT_LE(at(ctl::kBtnEmvSale), 9);  // Amount, six more amounts, the fee text, then EMV Sale
  EXPECT_EQ(visited.back(), ctl::kBtnExit);
}

// A long reply text keeps the window steady: the field keeps its height, nothing below it
// moves, and the whole text is in the field (selectable) and in its tooltip.
TEST_F(ConsoleWindowTest, ALongTextResponseKeepsTheLayoutSteady) {
  QWidget* response = Control(ctl::kTextResponse);
  QWidget* below = Control(ctl::kBtnCheckout);
  // Pending layout events are run first, so the height and position measured are the settled ones.
  QApplication::processEvents();
  const int height = response->height();
  const QPoint belowAt = below->mapTo(m_window.get(), QPoint(0, 0));
  std::string text;
  // Each of the 20 copies is 38 characters, giving 760 in all, far wider than the field.
  for (int i = 0; i < 20; ++i) text += "DECLINED BY THE HOST, CALL THE ISSUER ";
  m_window->Console().State().SetText(ctl::kTextResponse, text);
  m_window->Console().State().SetText(ctl::kRecordNumber, "SIM2B1BB9F400000001TOKEN0123456789ABCDEF");
  QApplication::processEvents();
  EXPECT_EQ(response->height(), height);
  EXPECT_EQ(below->mapTo(m_window.get(), QPoint(0, 0)), belowAt);
  EXPECT_EQ(Text(ctl::kTextResponse).toStdString(), text);
  EXPECT_EQ(response->toolTip().toStdString(), text);
  // A token the console wrote shows from its first character.
  EXPECT_EQ(Control<QLineEdit>(ctl::kRecordNumber)->cursorPosition(), 0);
  EXPECT_EQ(Control<QLineEdit>(ctl::kTextResponse)->cursorPosition(), 0);
}

// The pin pad port runs the address check on every edit, as the address does; Ctls Delay
// takes digits only.
TEST_F(ConsoleWindowTest, PinPadPortChecksOnEveryEditAndCtlsDelayTakesDigits) {
  ConsoleState& state = m_window->Console().State();
  // With a COM port set and an address given, editing the port triggers the address question.
  state.SetText(ctl::kComPort, "1");
  state.SetText(ctl::kPinPadIpAddress, "10.0.0.5");
  std::string asked;
  OnModal("QMessageBox", [&asked](QWidget* w) {
    auto* box = static_cast<QMessageBox*>(w);
    asked = box->text().toStdString();
    box->button(QMessageBox::No)->click();
  });
  // Answering No still leaves the address empty, and the port keeps the typed 8.
  QTest::keyClick(Control(ctl::kPinPadIpPort), Qt::Key_8);
  EXPECT_NE(asked.find("IpAddress Should be Empty"), std::string::npos) << asked;
  EXPECT_EQ(state.Text(ctl::kPinPadIpAddress), "");
  EXPECT_EQ(state.Text(ctl::kPinPadIpPort), "8");

  // Letters, the space and the minus are refused, so "1a2 -3" leaves "123".
  QTest::keyClicks(Control(ctl::kCtlsDelay), "1a2 -3");
  EXPECT_EQ(state.Text(ctl::kCtlsDelay), "123");
}

TEST_F(ConsoleWindowTest, EnterSavesAndEscapeEndsTheConsole) {
  // The settings file is deleted before each key press, so its existence afterwards proves that
  // the press saved it.
  std::filesystem::remove(m_dir / "settings.dat");
  QTest::keyClick(Control(ctl::kAmount), Qt::Key_Return);  // Enter in a field reaches the window
  EXPECT_TRUE(std::filesystem::exists(m_dir / "settings.dat"));
  EXPECT_TRUE(m_window->isVisible());

  std::filesystem::remove(m_dir / "settings.dat");
  // Escape saves too, and then hides the window with a Rejected result.
  QTest::keyClick(m_window.get(), Qt::Key_Escape);
  EXPECT_TRUE(std::filesystem::exists(m_dir / "settings.dat"));
  EXPECT_FALSE(m_window->isVisible());
  EXPECT_EQ(m_window->result(), QDialog::Rejected);
}

TEST_F(ConsoleWindowTest, RunScriptAsksEachCaseCentredOnTheConsolesBottom) {
  {
    // Binary mode keeps the CR LF line end as written. The one case carries 7 as its amount.
    std::ofstream script(m_dir / "Script.csv", std::ios::binary);
    script << "Run,7,0.00,0.00,1,Skip,Sale,0,,First case\r\n";
  }
  QRect dialogFrame;
  QString prompt;
  ModalDriver driver(
      {{"CScriptCaseDlg", [&](QWidget* w) {
          dialogFrame = w->frameGeometry();
          prompt = w->findChild<QLabel*>(QStringLiteral("label1047"))->text();
          // The handler records the frame and prompt before stopping, so the run ends after this
          // one case.
          w->findChild<QPushButton*>(QStringLiteral("button1048"))->click();  // Stop the Script
        }}});
  Control<QPushButton>(ctl::kBtnRunScript)->click();

  ASSERT_FALSE(dialogFrame.isNull());
  EXPECT_TRUE(prompt.startsWith(QStringLiteral("Run Test case: First case\nfor: 7.00")));
  const QRect client(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
  // The dialog's frame bottom must equal the window client's bottom. The centre may differ by 1
  // pixel, from halving an odd width difference.
  EXPECT_EQ(dialogFrame.bottom(), client.bottom());
  EXPECT_LE(std::abs(dialogFrame.center().x() - client.center().x()), 1);
  EXPECT_EQ(Text(ctl::kAmount), QStringLiteral("7.00"));  // the case filled the console first
}

TEST_F(ConsoleWindowTest, TheWindowComesBackWhereItWasLeft) {
  m_window->resize(900, 600);
  // Escape closes and saves the settings, and the size is among them. The window is then shut down
  // and destroyed before a new one reads the same directory.
  QTest::keyClick(m_window.get(), Qt::Key_Escape);
  m_window->Console().Shutdown();
  m_window.reset();

  CConsoleDlg again(m_op, DefaultConfig(OSTRAVELPIN_BIN_DIR), m_dir);
  EXPECT_EQ(again.size(), QSize(900, 600));
}

TEST_F(ConsoleWindowTest, TheStatusLineShowsTheWorkingDirectory) {
  QLabel* status = m_window->findChild<QLabel*>(QStringLiteral("statusWorkDir"));
  ASSERT_NE(status, nullptr);
  // The status line shows the exact working directory path given to the window.
  EXPECT_EQ(status->text(), QStringLiteral("Working directory: ") + QString::fromStdString(m_dir.string()));
}

TEST_F(ConsoleWindowTest, TheMenuOpensTheAboutBox) {
  QAction* about = nullptr;
  for (QAction* action : m_window->findChildren<QAction*>())
    if (action->text() == QStringLiteral("&About Ostravelpin...")) about = action;
  ASSERT_NE(about, nullptr);
  bool shown = false;
  ModalDriver driver({{"CAboutDlg", [&](QWidget* w) {
                         shown = true;
                         ExpectFitsTheScreen(w);  // "About Ostravelpin" shows whole
                         // The About box shows the project version that --version prints.
                         QLabel* version = w->findChild<QLabel*>(QStringLiteral("labelVersion"));
                         ASSERT_NE(version, nullptr);
                         // The version label must be the project name, a space and
                         // kProjectVersion.
                         EXPECT_EQ(version->text(), QStringLiteral("Ostravelpin ") + QLatin1String(kProjectVersion));
                         Press(w, QDialogButtonBox::Ok);
                       }}});
  about->trigger();
  EXPECT_TRUE(shown);
}

TEST_F(ConsoleWindowTest, GetSignatureShowsTheDrawnBitmap) {
  std::vector<std::string> replies;
  ModalDriver::Handlers handlers = AcceptAll(replies);
  QSize picture;
  handlers["CSignatureDialog"] = [&](QWidget* w) {
    // Reads the signature picture's size while the dialog is open, before Ok closes it.
    picture = static_cast<CSignatureDialog*>(w)->Picture()->Bitmap().size();
    Press(w, QDialogButtonBox::Ok);
  };
  ModalDriver driver(handlers);
  Control<QPushButton>(ctl::kBtnGetSignature)->click();
  EXPECT_FALSE(picture.isEmpty());
  // The signature dialog must be among the modals the driver saw.
  EXPECT_NE(std::find(driver.Seen().begin(), driver.Seen().end(), "CSignatureDialog"), driver.Seen().end());
}

TEST(ConsoleWindowStartup, WithoutThePaymentControlTheWindowStillRuns) {
  TestApp();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ostravelpin-gui-nocontrol-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  OstravelpinConfig config = DefaultConfig(OSTRAVELPIN_BIN_DIR);
  // The payment control path points to a file that does not exist, so Initialise must fail while
  // the window keeps running.
  config.paymentControl = (dir / "missing-plugin.so").string();
  CQtOperator op;
  std::vector<std::string> messages;
  {
    CConsoleDlg window(op, config, dir);
    window.show();
    // Each message box is recorded and then dismissed with Ok.
    ModalDriver driver({{"QMessageBox", [&](QWidget* w) {
                           messages.push_back(static_cast<QMessageBox*>(w)->text().toStdString());
                           static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
                         }}});
    EXPECT_FALSE(window.Initialise());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ostravelpin"));
    QTreeWidget* tree = window.DeviceTreeWidget();
    // The tree may be empty or hold only the root, with no devices under it.
    ASSERT_LE(tree->topLevelItemCount(), 1);  // at most the root, with no device under it
    if (tree->topLevelItemCount() == 1) {
      EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
    }
    // The sale button stays enabled even without a payment control.
    EXPECT_TRUE(window.Control(ctl::kBtnEmvSale)->isEnabled());
    window.Console().Shutdown();
  }
  // The directory is removed after the window's scope ends, so the window is destroyed first.
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(messages.empty());
  // The first message must report that creating the control failed.
  EXPECT_NE(messages.front().find("Failed to Create zelEMVX.ocx"), std::string::npos) << messages.front();
}

}  // namespace
