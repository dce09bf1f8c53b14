/*
 * Tests CQtOperator against a bare console widget. Each test first queues an OnModal handler
 * naming the dialog it expects, then calls the operator method that opens that dialog modally; the
 * handler fills controls found by object name and presses a button, and the test checks what the
 * method returns. The wait window tests check the console's controls are blocked while it shows
 * and how its Cancel button changes, and the layout tests measure dialogs with
 * ExpectFitsTheScreen.
 */
#include "QtTestApp.h"
#include "devices/SecureDevice.h"
#include "ui/AmountEdit.h"
#include "ui/EditRequestDlg.h"
#include "ui/PictureBox.h"
#include "ui/QtOperator.h"
#include "ui/SignatureDialog.h"
#include "ui/SpinEdit.h"
#include "ui/WaitDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

class QtOperatorTest : public ::testing::Test {
 protected:
  // The console is shown before the operator is given it, and the callback enables or disables
  // only `controls`.
  void SetUp() override {
    TestApp();
    console.resize(800, 600);
    console.show();
    // Only the console's controls are blocked: the wait window is the console's child.
    op.SetConsoleWindow(&console, [this](bool enabled) { controls->setEnabled(enabled); });
  }

  // Clicks a standard button of the dialog's first button box.
  static void Press(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    dialog->findChild<QDialogButtonBox*>()->button(which)->click();
  }
  // Clears first, so typed text replaces a preset value instead of adding to it; the ASSERT ends
  // only this helper.
  static void Type(QWidget* dialog, const char* objectName, const char* text) {
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(objectName));
    ASSERT_NE(edit, nullptr) << objectName;
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  template <class T>
  static T* Child(QWidget* dialog, const char* objectName) {
    T* child = dialog->findChild<T*>(QString::fromLatin1(objectName));
    EXPECT_NE(child, nullptr) << objectName;
    return child;
  }

  // Members are built in declaration order: app, console, controls (owned by console), then op; op
  // is destroyed first.
  QApplication& app = TestApp();  // first: widgets need the application
  QWidget console;
  QWidget* controls = new QWidget(&console);
  CQtOperator op;
};

TEST_F(QtOperatorTest, WaitWindowCancelIsHiddenUntilShownAndPostsOnce) {
  // Opening the wait window blocks the console's controls and puts the button's name into the wait
  // text.
  op.ShowWaitWindow("OnSaleButton");
  CWaitDlg* wait = op.WaitWindow();
  ASSERT_NE(wait, nullptr);
  EXPECT_FALSE(controls->isEnabled());
  EXPECT_TRUE(wait->isVisible());
  EXPECT_NE(
      wait->findChild<QLabel*>(QStringLiteral("label1005"))->text().indexOf(QStringLiteral("OnSaleButton")),
      -1);
  auto* cancel = wait->findChild<QPushButton*>(QStringLiteral("button1133"));
  // Cancel stays hidden until a call shows it.
  EXPECT_FALSE(cancel->isVisible());

  op.SetWaitCancelVisible(true);
  ASSERT_TRUE(cancel->isVisible());
  EXPECT_FALSE(op.CancelPosted());
  // One click posts the cancel and greys the button, so a second click cannot post again.
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_TRUE(op.CancelPosted());
  EXPECT_FALSE(cancel->isEnabled());
  op.SetWaitCancelVisible(false);  // the call returned: Cancel stays in view, greyed
  EXPECT_TRUE(cancel->isVisible());
  EXPECT_FALSE(cancel->isEnabled());
  op.SetWaitCancelVisible(true);
  EXPECT_TRUE(cancel->isEnabled());

  // ResetCancel clears the posted flag without touching the button.
  op.ResetCancel();
  EXPECT_FALSE(op.CancelPosted());
  QTest::keyClick(wait, Qt::Key_Escape);  // Escape does not close the wait window
  EXPECT_TRUE(wait->isVisible());
  // After closing, WaitWindow returns null and the console's controls are enabled again.
  op.CloseWaitWindow();
  EXPECT_EQ(op.WaitWindow(), nullptr);
  EXPECT_TRUE(controls->isEnabled());
}

TEST_F(QtOperatorTest, EditRequestOkAndCancel) {
  // OK returns the request unchanged; Cancel returns no value.
  OnModal("CEditRequestDlg", [](QWidget* w) { Press(w, QDialogButtonBox::Ok); });
  EXPECT_EQ(op.EditRequest("<A>\r\n\t1\r\n"), std::optional<std::string>("<A>\r\n\t1\r\n"));
  OnModal("CEditRequestDlg", [](QWidget* w) { Press(w, QDialogButtonBox::Cancel); });
  EXPECT_EQ(op.EditRequest("<A>"), std::nullopt);
}

TEST_F(QtOperatorTest, MessageBoxesCarryTheTextSelectably) {
  QString shown;
  Qt::TextInteractionFlags flags;
  OnModal("QMessageBox", [&](QWidget* w) {
    auto* box = static_cast<QMessageBox*>(w);
    shown = box->text();
    flags = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->textInteractionFlags();
    box->button(QMessageBox::Ok)->click();
  });
  // The box shows CRLF as a plain line break, and its label text can be selected with the mouse.
  op.ShowMessage("<RStream>\r\n\t<AuthCode>A1</AuthCode>");
  EXPECT_EQ(shown, QStringLiteral("<RStream>\n\t<AuthCode>A1</AuthCode>"));
  EXPECT_TRUE(flags & Qt::TextSelectableByMouse);

  // AskYesNo is true only when Yes is clicked.
  OnModal("QMessageBox", [](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
  EXPECT_TRUE(op.AskYesNo("Sure?"));
  OnModal("QMessageBox", [](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::No)->click(); });
  EXPECT_FALSE(op.AskYesNo("Sure?"));
}

TEST_F(QtOperatorTest, ManualEntryIsPresetAndReturnsTheTypedValues) {
  // The first value is preset in edit1031 and edit1033 is hidden; the hidden third value "999"
  // still comes back unchanged beside the typed "77".
  OnModal("ManualEntryDlg", [](QWidget* w) {
    EXPECT_EQ(Child<QLineEdit>(w, "edit1031")->text(), QStringLiteral("12345"));
    EXPECT_FALSE(Child<QLineEdit>(w, "edit1033")->isVisible());
    Type(w, "edit1032", "77");
    Press(w, QDialogButtonBox::Ok);
  });
  auto values = op.AskManualEntry({"12345", "1", "999"});
  ASSERT_TRUE(values);
  EXPECT_EQ(*values, (ManualEntryValues{"12345", "77", "999"}));

  OnModal("ManualEntryDlg", [](QWidget* w) { Press(w, QDialogButtonBox::Cancel); });
  EXPECT_EQ(op.AskManualEntry({}), std::nullopt);
}

TEST_F(QtOperatorTest, AdditionalAmountsCaptionOkAndEscape) {
  OnModal("AdditionalAmountsDlg", [](QWidget* w) {
    EXPECT_EQ(Child<QLabel>(w, "label1175")->text(), QStringLiteral("Decrement Amount"));
    // Typed digits are formatted like register input: "500" gives "5.00", "25" gives "0.25", and
    // the untouched amount stays "0.00". Passing true gives the "Decrement Amount" caption.
    QTest::keyClicks(Child<AmountEdit>(w, "amount1176"), "500");
    QTest::keyClicks(Child<AmountEdit>(w, "amount1178"), "25");
    Press(w, QDialogButtonBox::Ok);
  });
  auto amounts = op.AskAdditionalAmounts(true);
  ASSERT_TRUE(amounts);
  EXPECT_EQ(amounts->original, "5.00");
  EXPECT_EQ(amounts->last, "0.00");
  EXPECT_EQ(amounts->change, "0.25");

  OnModal("AdditionalAmountsDlg", [](QWidget* w) {
    EXPECT_EQ(Child<QLabel>(w, "label1175")->text(), QStringLiteral("Increment Amount"));
    // Escape rejects the dialog, so no amounts are returned.
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_EQ(op.AskAdditionalAmounts(false), std::nullopt);
}

TEST_F(QtOperatorTest, SaleWithSplitLeavesAZeroFeeEmpty) {
  // The sample line is preset. The fee amount is left untouched, and its zero comes back as an
  // empty string, not "0.00".
  OnModal("SaleWithSplitDlg", [](QWidget* w) {
    EXPECT_EQ(Child<QLineEdit>(w, "edit1199")->text(),
              QStringLiteral("REGULAR AMOUNT: $#PAYMENT##N#SERVICE FEE: $#FEE1#"));
    Type(w, "edit1197", "M2");
    Type(w, "edit1200", "#PAYMENT#");
    Child<QCheckBox>(w, "check1205")->setChecked(true);
    Press(w, QDialogButtonBox::Ok);
  });
  auto split = op.AskSaleWithSplit();
  ASSERT_TRUE(split);
  EXPECT_EQ(split->merchantId, "M2");
  EXPECT_EQ(split->fee, "");
  EXPECT_EQ(split->format, "#PAYMENT#");
  EXPECT_TRUE(split->surchargeable);

  OnModal("SaleWithSplitDlg", [](QWidget* w) {
    // "150" in the fee field gives "1.50".
    QTest::keyClicks(Child<AmountEdit>(w, "amount1198"), "150");
    Press(w, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(op.AskSaleWithSplit()->fee, "1.50");
}

TEST_F(QtOperatorTest, SmallDialogsReturnWhatTheOperatorConfirmed) {
  OnModal("BinListDlg", [](QWidget* w) {
    EXPECT_EQ(Child<QLineEdit>(w, "edit1188")->text(), QStringLiteral("603431,99999"));
    Press(w, QDialogButtonBox::Cancel);
  });
  EXPECT_EQ(op.AskBinList("603431,99999"), std::nullopt);
  OnModal("BinListDlg", [](QWidget* w) {
    auto* edit = Child<QLineEdit>(w, "edit1188");
    edit->end(false);
    // Each character arrives as typed text on an unknown key; the euro sign is refused, so only
    // ",1" is appended to the preset list.
    for (QChar typed : QStringLiteral(",\u20ac1"))  // the euro sign is refused
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(typed), Qt::NoModifier);
    Press(w, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(op.AskBinList("531445,99999"), std::optional<std::string>("531445,99999,1"));

  OnModal("PrepaidStripeDlg", [](QWidget* w) {
    // The minimum length's arrows are bounded to 4..24, and its untouched value comes back as
    // "19".
    auto* minLength = Child<CSpinEdit>(w, "spin1117");
    EXPECT_EQ(minLength->minimum(), 4);
    EXPECT_EQ(minLength->maximum(), 24);
    Child<CSpinEdit>(w, "spin1118")->setValue(24);
    Type(w, "edit1116", "%B");
    Press(w, QDialogButtonBox::Ok);
  });
  auto stripe = op.AskPrepaidStripeOptions();
  ASSERT_TRUE(stripe);
  EXPECT_EQ(stripe->preamble, "%B");
  EXPECT_EQ(stripe->minLength, "19");
  EXPECT_EQ(stripe->maxLength, "24");
  EXPECT_FALSE(stripe->manual);

  // This button closes the dialog by itself with PreAuth; Cancel gives no value.
  OnModal("CheckoutKindDlg", [](QWidget* w) { Child<QPushButton>(w, "button1180")->click(); });
  EXPECT_EQ(op.AskCheckoutKind(), std::optional<CheckoutKind>(CheckoutKind::PreAuth));
  OnModal("CheckoutKindDlg", [](QWidget* w) { Press(w, QDialogButtonBox::Cancel); });
  EXPECT_EQ(op.AskCheckoutKind(), std::nullopt);

  OnModal("CustomAmountFormatDlg", [](QWidget* w) {
    Type(w, "edit1200", "PAY #PAYMENT#");
    Press(w, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(op.AskCustomAmountFormat(), std::optional<std::string>("PAY #PAYMENT#"));

  OnModal("HotelInfoDlg", [](QWidget* w) {
    Type(w, "edit1181", "F9");
    Type(w, "edit1185", "99.00");
    Press(w, QDialogButtonBox::Ok);
  });
  // AskHotelInfo returns a plain struct; fields left untouched come back empty.
  HotelInfo hotel = op.AskHotelInfo();
  EXPECT_EQ(hotel.folioNo, "F9");
  EXPECT_EQ(hotel.roomRate, "99.00");
  EXPECT_EQ(hotel.checkInDate, "");

  OnModal("SecDevListDlg", [](QWidget* w) {
    // Row 1 is the second identifier, "EMV_B".
    Child<QListWidget>(w, "list1001")->setCurrentRow(1);
    Press(w, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(op.PickDeviceIdentifier({"EMV_A", "EMV_B"}), std::optional<std::string>("EMV_B"));
}

TEST_F(QtOperatorTest, AdditionalXmlKeepsItsTextUnlessEdited) {
  const std::string current = "\t\t<X>1</X>\r\n";
  // OK without an edit returns the text byte for byte, tabs and CRLF included.
  OnModal("AdditionalXmlDlg", [](QWidget* w) { Press(w, QDialogButtonBox::Ok); });
  EXPECT_EQ(op.AskAdditionalXml(current), std::optional<std::string>(current));
  OnModal("AdditionalXmlDlg", [](QWidget* w) {
    auto* edit = Child<QPlainTextEdit>(w, "text1204");
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, "<Y/>");
    Press(w, QDialogButtonBox::Ok);
  });
  // After an edit the existing CRLF is kept and the typed "<Y/>" ends the text with no line end.
  EXPECT_EQ(op.AskAdditionalXml(current), std::optional<std::string>("\t\t<X>1</X>\r\n<Y/>"));
}

// One card program button with the transaction code and the five flags it must set.
struct ProgramCase {
  const char* button;
  const char* tranCode;
  bool gift, ebt, foodStamp, fsa, loyalty;
};

TEST_F(QtOperatorTest, CardProgramButtonsSetTheirCodeAndFlags) {
  const ProgramCase cases[] = {
      {"button1059", "EMVIssue", true, false, false, false, false},
      {"button1006", "EMVSale", false, true, true, false, false},
      {"button1068", "EMVBalance", false, true, false, false, false},
      {"button1012", "EMVVoidSale", false, false, false, true, false},
      {"button1209", "EMVVoidSubtract", false, false, false, false, true},
  };
  for (const ProgramCase& c : cases) {
    // Capturing c by reference is sound: the handler runs during PickCardProgram in the same
    // iteration.
    OnModal("CardProgramDlg", [&](QWidget* w) { Child<QPushButton>(w, c.button)->click(); });
    CardProgramChoice choice = op.PickCardProgram();
    SCOPED_TRACE(c.button);
    EXPECT_EQ(choice.tranCode, c.tranCode);
    EXPECT_EQ(choice.gift, c.gift);
    EXPECT_EQ(choice.ebt, c.ebt);
    EXPECT_EQ(choice.foodStamp, c.foodStamp);
    EXPECT_EQ(choice.fsa.isFsa, c.fsa);
    EXPECT_EQ(choice.isLoyalty, c.loyalty);
    // Each of these buttons leaves the FSA amounts empty.
    EXPECT_EQ(choice.fsa.prescription, "");  // only the FSA sale copies the amounts
  }
}

TEST_F(QtOperatorTest, CardProgramCopiesFsaAmountsAndLoyaltyData) {
  // The FSA button gives an EMVSale carrying the dialog's four amounts, 1.00 to 4.00.
  OnModal("CardProgramDlg", [](QWidget* w) { Child<QPushButton>(w, "button1011")->click(); });
  CardProgramChoice fsa = op.PickCardProgram();
  EXPECT_EQ(fsa.tranCode, "EMVSale");
  EXPECT_EQ(fsa.fsa.prescription, "1.00");
  EXPECT_EQ(fsa.fsa.vision, "2.00");
  EXPECT_EQ(fsa.fsa.dental, "3.00");
  EXPECT_EQ(fsa.fsa.clinical, "4.00");

  OnModal("CardProgramDlg", [](QWidget* w) {
    // button1010 is hidden; button1206 gives EMVAdd with the loyalty values.
    EXPECT_FALSE(Child<QPushButton>(w, "button1010")->isVisible());
    Child<QPushButton>(w, "button1206")->click();
  });
  CardProgramChoice loyalty = op.PickCardProgram();
  EXPECT_EQ(loyalty.tranCode, "EMVAdd");
  EXPECT_EQ(loyalty.loyalty.price, "10.00");
  EXPECT_EQ(loyalty.loyalty.points, "100");
  EXPECT_EQ(loyalty.loyalty.units, "1");
  EXPECT_EQ(loyalty.loyalty.promoId, "5");
  EXPECT_EQ(loyalty.loyalty.format, "1");

  // Cancel returns an empty transaction code rather than no value.
  OnModal("CardProgramDlg", [](QWidget* w) { Press(w, QDialogButtonBox::Cancel); });
  EXPECT_EQ(op.PickCardProgram().tranCode, "");
}

TEST_F(QtOperatorTest, MoreButtonsCloseWithTheirNumber) {
  // Each button closes the dialog with its own MoreButton; OK closes it with None.
  OnModal("MoreButtonsDlg", [](QWidget* w) { Child<QPushButton>(w, "button1145")->click(); });
  EXPECT_EQ(op.PickMoreButton(), MoreButton::TransactionCancel);
  OnModal("MoreButtonsDlg", [](QWidget* w) { Child<QPushButton>(w, "button1151")->click(); });
  EXPECT_EQ(op.PickMoreButton(), MoreButton::GetLastName);
  OnModal("MoreButtonsDlg", [](QWidget* w) { Press(w, QDialogButtonBox::Ok); });
  EXPECT_EQ(op.PickMoreButton(), MoreButton::None);
}

TEST_F(QtOperatorTest, ScriptCaseAnswersAndReceiptRulers) {
  // The prompt's CRLF is shown as a line break, and button1048 answers Stop.
  OnModal("CScriptCaseDlg", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Dialog"));
    EXPECT_EQ(Child<QLabel>(w, "label1047")->text(), QStringLiteral("Run Test case: T1\nfor: 1.00"));
    Child<QPushButton>(w, "button1048")->click();
  });
  EXPECT_EQ(op.AskScriptCase("Run Test case: T1\r\nfor: 1.00"), ScriptCaseAnswer::Stop);

  OnModal("CReceiptDialog", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Receipt Info"));
    // A 40-column ruler: "1" at column 1, then A, B, C and D at columns 10, 20, 30 and 40. Both
    // rulers must match it, and the receipt text must be in a fixed-pitch font.
    const QString ruler = QStringLiteral("1........A.........B.........C.........D");
    EXPECT_EQ(Child<QLabel>(w, "rulerTop")->text(), ruler);
    EXPECT_EQ(Child<QLabel>(w, "rulerBottom")->text(), ruler);
    EXPECT_EQ(Child<QPlainTextEdit>(w, "text1041")->toPlainText(), QStringLiteral("LINE 1\nLINE 2"));
    EXPECT_TRUE(QFontInfo(Child<QPlainTextEdit>(w, "text1041")->font()).fixedPitch());
    Press(w, QDialogButtonBox::Ok);
  });
  op.ShowReceipt("LINE 1\r\nLINE 2");
}

TEST_F(QtOperatorTest, SignatureAndDevicesInfoWindows) {
  QTemporaryDir dir;
  const QString bitmap = dir.filePath(QStringLiteral("dummy.bmp"));
  // A 30x10 white BMP in a temporary directory gives ShowSignature a real file; the handler checks
  // the picture's bitmap was loaded.
  QImage image(30, 10, QImage::Format_RGB32);
  image.fill(Qt::white);
  ASSERT_TRUE(image.save(bitmap, "BMP"));
  bool loaded = false;
  OnModal("CSignatureDialog", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Signature "));
    loaded = !static_cast<CSignatureDialog*>(w)->Picture()->Bitmap().isNull();
    Press(w, QDialogButtonBox::Ok);
  });
  op.ShowSignature(bitmap.toStdString());
  EXPECT_TRUE(loaded);

  OnModal("DevicesInfoDlg", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Get Devices Info Result"));
    EXPECT_EQ(Child<QPlainTextEdit>(w, "text1001")->toPlainText(), QStringLiteral("<A>1</A>\n<B>2</B>"));
    Press(w, QDialogButtonBox::Ok);
  });
  // The devices info text shows each CRLF as a plain line break.
  op.ShowDevicesInfo("<A>1</A>\r\n<B>2</B>");
}

TEST_F(QtOperatorTest, ALongReplyScrollsInsideABoxThatFitsTheScreen) {
  std::string reply;
  // 200 lines each ending in CRLF must show 200 line breaks, and the box's preferred height must
  // still fit the available screen height.
  for (int i = 0; i < 200; ++i)
    reply += "\t\t<Line" + std::to_string(i) + ">TEXT</Line" + std::to_string(i) + ">\r\n";
  int boxHeight = 0;
  QString shown;
  OnModal("QMessageBox", [&](QWidget* w) {
    auto* box = static_cast<QMessageBox*>(w);
    boxHeight = box->sizeHint().height();
    shown = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  op.ShowMessage(reply);
  EXPECT_EQ(shown.count(QLatin1Char('\n')), 200);
  EXPECT_LE(boxHeight, console.screen()->availableGeometry().height());
}

// Every dialog the operator opens fits a 1024x768 screen with all its controls.
TEST_F(QtOperatorTest, EveryDialogFitsA1024x768Screen) {
  // Each dialog is opened with input meant to stretch it, such as a 200-character request or a
  // 60-dash receipt.
  const std::vector<std::pair<const char*, std::function<void()>>> dialogs = {
      {"CEditRequestDlg", [&] { op.EditRequest(std::string(200, 'x') + "\r\n"); }},
      {"ManualEntryDlg", [&] { op.AskManualEntry({}); }},
      {"AdditionalAmountsDlg", [&] { op.AskAdditionalAmounts(true); }},
      {"HotelInfoDlg", [&] { op.AskHotelInfo(); }},
      {"BinListDlg", [&] { op.AskBinList("603431,99999"); }},
      {"CustomAmountFormatDlg", [&] { op.AskCustomAmountFormat(); }},
      {"SaleWithSplitDlg", [&] { op.AskSaleWithSplit(); }},
      {"CheckoutKindDlg", [&] { op.AskCheckoutKind(); }},
      {"PrepaidStripeDlg", [&] { op.AskPrepaidStripeOptions(); }},
      {"AdditionalXmlDlg", [&] { op.AskAdditionalXml(""); }},
      {"SecDevListDlg", [&] { op.PickDeviceIdentifier(DeviceIdentifiers()); }},
      {"CardProgramDlg", [&] { op.PickCardProgram(); }},
      {"MoreButtonsDlg", [&] { op.PickMoreButton(); }},
      {"CScriptCaseDlg", [&] { op.AskScriptCase("Run Test case: T1\r\nfor: 1.00"); }},
      {"CReceiptDialog", [&] { op.ShowReceipt(std::string(60, '-')); }},
      {"DevicesInfoDlg", [&] { op.ShowDevicesInfo("<A>1</A>"); }},
  };
  for (const auto& [name, open] : dialogs) {
    bool shown = false;
    OnModal(name, [&shown](QWidget* w) {
      shown = true;
      ExpectFitsTheScreen(w);
      // Closing with Rejected lets open() return before the next dialog is queued.
      static_cast<QDialog*>(w)->done(QDialog::Rejected);
    });
    open();
    // Fails when the dialog never opened, as well as when it did not fit.
    EXPECT_TRUE(shown) << name;
  }
}

// The samples show from their first character and whole.
TEST_F(QtOperatorTest, FormatSamplesShowWhole) {
  // In both dialogs the sample line must show from its first character and be wide enough for its
  // whole text.
  for (const char* name : {"CustomAmountFormatDlg", "SaleWithSplitDlg"}) {
    OnModal(name, [](QWidget* w) {
      auto* sample = Child<QLineEdit>(w, "edit1199");
      EXPECT_EQ(sample->cursorPosition(), 0) << sample->text().toStdString();
      EXPECT_GE(sample->width(), sample->fontMetrics().horizontalAdvance(sample->text()));
      static_cast<QDialog*>(w)->done(QDialog::Rejected);
    });
    if (std::string(name) == "CustomAmountFormatDlg")
      op.AskCustomAmountFormat();
    else
      op.AskSaleWithSplit();
  }
}

// OK without a line picked leaves the override field alone, even when the list made its
// first line current on getting the focus.
TEST_F(QtOperatorTest, SecDevOkWithoutASelectedLineReturnsNothing) {
  OnModal("SecDevListDlg", [](QWidget* w) {
    auto* list = Child<QListWidget>(w, "list1001");
    list->setFocus();
    // Tab moves focus out of the list without selecting a line, so OK must return no identifier.
    QTest::keyClick(list, Qt::Key_Tab);  // through the list as a keyboard user would
    Press(w, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(op.PickDeviceIdentifier({"EMV_A", "EMV_B"}), std::nullopt);
  OnModal("SecDevListDlg", [](QWidget* w) {
    auto* list = Child<QListWidget>(w, "list1001");
    list->setFocus();
    // The Down arrow selects the line it moves to, so OK returns an identifier.
    QTest::keyClick(list, Qt::Key_Down);  // the arrow selects as it moves
    Press(w, QDialogButtonBox::Ok);
  });
  EXPECT_TRUE(op.PickDeviceIdentifier({"EMV_A", "EMV_B"}).has_value());
}

// The lengths are edits with arrows: the range stops the arrows, any typed text comes back.
TEST_F(QtOperatorTest, PrepaidStripeLengthsAreFreeTextWithBoundedArrows) {
  OnModal("PrepaidStripeDlg", [](QWidget* w) {
    auto* minLength = Child<CSpinEdit>(w, "spin1117");
    auto* maxLength = Child<CSpinEdit>(w, "spin1118");
    // The minimum starts at 19; ten Up presses on the maximum stop at 24.
    EXPECT_EQ(minLength->text(), QStringLiteral("19"));
    for (int i = 0; i < 10; ++i) QTest::keyClick(maxLength, Qt::Key_Up);
    EXPECT_EQ(maxLength->text(), QStringLiteral("24"));
    // A cleared minimum comes back as an empty string, not a number.
    minLength->findChild<QLineEdit*>()->clear();
    Press(w, QDialogButtonBox::Ok);
  });
  auto stripe = op.AskPrepaidStripeOptions();
  ASSERT_TRUE(stripe);
  EXPECT_EQ(stripe->minLength, "");
  EXPECT_EQ(stripe->maxLength, "24");

  OnModal("PrepaidStripeDlg", [](QWidget* w) {
    auto* minLength = Child<CSpinEdit>(w, "spin1117");
    for (auto [spin, text] :
         {std::pair{minLength, "99"}, std::pair{Child<CSpinEdit>(w, "spin1118"), "abc"}}) {
      spin->findChild<QLineEdit*>()->clear();
      QTest::keyClicks(spin->findChild<QLineEdit*>(), text);
    }
    Press(w, QDialogButtonBox::Ok);
  });
  stripe = op.AskPrepaidStripeOptions();
  ASSERT_TRUE(stripe);
  EXPECT_EQ(stripe->minLength, "99");
  EXPECT_EQ(stripe->maxLength, "abc");
}

// A longer wait text widens the window instead of hiding under "Please Wait . . .".
TEST_F(QtOperatorTest, WaitWindowShowsItsWholeText) {
  // The second call gives a longer text; processEvents lets the fixed-size layout resize the
  // window before it is measured.
  op.ShowWaitWindow("x");
  op.ShowWaitWindow("Collect Card Data Button and a few more words for the operator");
  CWaitDlg* wait = op.WaitWindow();
  QApplication::processEvents();
  auto* label = wait->findChild<QLabel*>(QStringLiteral("label1005"));
  auto* pleaseWait = wait->findChild<QLabel*>(QStringLiteral("labelPleaseWait"));
  EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
  // The wait text must fit its label and not overlap the "Please Wait" label, and the window must
  // still fit the screen.
  EXPECT_FALSE(label->geometry().intersects(pleaseWait->geometry()));
  ExpectFitsTheScreen(wait);
  op.CloseWaitWindow();
}

}  // namespace
