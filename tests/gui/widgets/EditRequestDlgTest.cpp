#include "QtTestApp.h"
#include "ui/EditRequestDlg.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

class EditRequestUnedited : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { TestApp(); }
};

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
  EXPECT_EQ(dialog.Text(), "<A>\r\n\t<B>1</B>\r\n</A>\r\n<C>");
}

TEST(EditRequest, AnEditUndoneByHandKeepsTheOriginalBytes) {
  TestApp();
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
  OnModal("QMessageBox", [&](QWidget* w) {
    warning = static_cast<QMessageBox*>(w)->text();
    static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
  });
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(warning.contains(QStringLiteral("line 2"))) << warning.toStdString();

  dialog.Editor()->setPlainText(QStringLiteral("<A>\n<B>caf\u00e9</B>"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Text(), "<A>\r\n<B>caf\xe9</B>");
}

}  // namespace
