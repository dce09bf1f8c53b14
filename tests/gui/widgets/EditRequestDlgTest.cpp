/*
 * Tests CEditRequestDlg's round trip of a request's bytes. An untouched request, or one edited
 * back to what was shown, comes back byte for byte, whatever its line ends; a real edit comes back
 * with CRLF after every line but the last. A character beyond Latin-1 keeps the dialog open with a
 * warning naming its line. The keyboard cases run while exec is showing the dialog, through an
 * OnModal handler, so focus moves and default-button handling are those a person would meet.
 */
#include "QtTestApp.h"
#include "ui/EditRequestDlg.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

class EditRequestUnedited : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { TestApp(); }
};

// Text must return the exact input for each case: mixed line ends, a lone CR, a missing final line
// end, Latin-1 bytes and the empty string.
TEST_P(EditRequestUnedited, ReturnsTheSameBytes) {
  CEditRequestDlg dialog(nullptr, GetParam());
  EXPECT_EQ(dialog.Text(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, EditRequestUnedited,
    ::testing::Values(std::string("<TStream>\r\n\t<Admin>\r\n\t\t<TranCode>X</TranCode>\r\n"),
                      std::string("no final line end\r\n\tlast"),
                      std::string("mixed\nline\r\nends\r\rand a lone CR"),
                      std::string("Latin-1: caf\xe9 \xa3 \xff\r\n"), std::string("")));

TEST(EditRequest, ShowsTabsAndLinesInAFixedPitchFont) {
  TestApp();
  CEditRequestDlg dialog(nullptr, "<A>\r\n\t<B>1</B>\r\n");
  // The editor shows each CRLF as a plain line break and keeps tabs as they are.
  EXPECT_EQ(dialog.Editor()->toPlainText(), QStringLiteral("<A>\n\t<B>1</B>\n"));
  EXPECT_TRUE(QFontInfo(dialog.Editor()->font()).fixedPitch());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Request"));
}

TEST(EditRequest, AnEditComesBackWithCrLfAfterEveryLine) {
  TestApp();
  CEditRequestDlg dialog(nullptr, "<A>\r\n\t<B>1</B>\r\n</A>");
  dialog.show();
  QPlainTextEdit* editor = dialog.Editor();
  editor->moveCursor(QTextCursor::End);
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, "<C>");
  // After an edit every line break comes back as CRLF, and the new last line "<C>" gets none.
  EXPECT_EQ(dialog.Text(), "<A>\r\n\t<B>1</B>\r\n</A>\r\n<C>");
}

TEST(EditRequest, AnEditUndoneByHandKeepsTheOriginalBytes) {
  TestApp();
  // The request mixes a bare LF with a CRLF; typing X and deleting it leaves the same shown text,
  // so the original bytes come back rather than a CRLF-only rewrite.
  const std::string request = "<A>\n\t<B>1</B>\r\n";
  CEditRequestDlg dialog(nullptr, request);
  dialog.show();
  QPlainTextEdit* editor = dialog.Editor();
  editor->moveCursor(QTextCursor::End);
  QTest::keyClick(editor, Qt::Key_X);
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(dialog.Text(), request);
}

TEST(EditRequest, ACharacterBeyondLatin1KeepsTheDialogOpen) {
  TestApp();
  CEditRequestDlg dialog(nullptr, "<A>\r\n");
  dialog.show();
  dialog.Editor()->setPlainText(QStringLiteral("<A>\n<B>\u20ac</B>"));
  QString warning;
  // Queued before accept, because the warning box runs modally inside it and only the polling
  // timer can answer it.
  OnModal("QMessageBox", [&](QWidget* w) {
    warning = static_cast<QMessageBox*>(w)->text();
    static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
  });
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(warning.contains(QStringLiteral("line 2"))) << warning.toStdString();

  // é has the Latin-1 byte 0xE9, so this time accept succeeds and the line break becomes CRLF.
  dialog.Editor()->setPlainText(QStringLiteral("<A>\n<B>caf\u00e9</B>"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Text(), "<A>\r\n<B>caf\xe9</B>");
}

// The review by keyboard alone: the focus widget gets every key, as it would from a person.
struct KeyboardCase {
  const char* name;
  std::function<void()> keys;  // run while the dialog is open
  std::string expected;        // what the review returns
};

class EditRequestByKeyboard : public ::testing::TestWithParam<KeyboardCase> {
 protected:
  void SetUp() override { TestApp(); }
};

// Sends the key to whatever has focus; the ASSERT only returns from this helper, not from the
// test.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

TEST_P(EditRequestByKeyboard, SendsWhatTheKeysLeft) {
  const std::string request = "<?xml version=\"1.0\"?>\r\n<TStream>\r\n</TStream>\r\n";
  CEditRequestDlg dialog(nullptr, request);
  bool ran = false;
  // The handler runs inside exec's event loop; the window is activated first so a focus widget
  // exists for the keys.
  OnModal("CEditRequestDlg", [&](QWidget* w) {
    ran = true;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    GetParam().keys();
    // Rejecting a dialog the keys left open lets exec return, so the test fails on its checks
    // instead of hanging.
    if (dialog.isVisible()) dialog.reject();  // the keys did not send: a failure below
  });
  const int result = dialog.exec();
  ASSERT_TRUE(ran);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.Text(), GetParam().expected);
}

// Tab from OK reaches Cancel and then the editor; Shift+Tab goes back from the editor.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditRequestByKeyboard,
    ::testing::Values(KeyboardCase{"EnterSendsUnchanged", [] { Key(Qt::Key_Return); },
                                   "<?xml version=\"1.0\"?>\r\n<TStream>\r\n</TStream>\r\n"},
                      KeyboardCase{"CtrlEnterSendsFromTheEditor",
                                   [] {
                                     // Two Tabs from OK pass Cancel and land in the editor.
                                     Key(Qt::Key_Tab);
                                     Key(Qt::Key_Tab);
                                     ASSERT_TRUE(qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()));
                                     // The request ends with CRLF, so Ctrl+End puts the cursor on
                                     // an empty last line and "<X/>" is written there with no line
                                     // end after it.
                                     Key(Qt::Key_End, Qt::ControlModifier);
                                     QTest::keyClicks(QApplication::focusWidget(), "<X/>");
                                     // Ctrl+Return sends from inside the editor, where plain
                                     // Return would break the line.
                                     Key(Qt::Key_Return, Qt::ControlModifier);
                                   },
                                   "<?xml version=\"1.0\"?>\r\n<TStream>\r\n</TStream>\r\n<X/>"},
                      KeyboardCase{"TabLeavesTheEditorAndCtrlTabTypesATab",
                                   [] {
                                     Key(Qt::Key_Tab);
                                     Key(Qt::Key_Tab);
                                     QWidget* editor = QApplication::focusWidget();
                                     ASSERT_TRUE(qobject_cast<QPlainTextEdit*>(editor));
                                     // Ctrl+Tab types a tab at the cursor, here the start of the
                                     // text, which is why the expected request begins with "\t".
                                     Key(Qt::Key_Tab, Qt::ControlModifier);
                                     EXPECT_EQ(QApplication::focusWidget(), editor);
                                     // A plain Tab moves focus out of the editor, because the
                                     // editor's Tab changes focus.
                                     Key(Qt::Key_Tab);
                                     EXPECT_NE(QApplication::focusWidget(), editor);
                                     Key(Qt::Key_Backtab, Qt::ShiftModifier);
                                     EXPECT_EQ(QApplication::focusWidget(), editor);
                                     Key(Qt::Key_Backtab, Qt::ShiftModifier);  // back to Cancel, then OK
                                     Key(Qt::Key_Backtab, Qt::ShiftModifier);
                                     // Return on OK sends the text with the tab typed earlier.
                                     Key(Qt::Key_Return);
                                   },
                                   "\t<?xml version=\"1.0\"?>\r\n<TStream>\r\n</TStream>\r\n"}),
    [](const ::testing::TestParamInfo<KeyboardCase>& param) { return std::string(param.param.name); });

TEST(EditRequest, OkIsTheDefaultAndTheEditorNeitherWrapsNorTakesTab) {
  TestApp();
  CEditRequestDlg dialog(nullptr, "<A/>\r\n");
  // The dialog's first button box; its OK must be the default button, so Return sends.
  auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(dialog.Editor()->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(dialog.Editor()->tabChangesFocus());
}

}  // namespace
