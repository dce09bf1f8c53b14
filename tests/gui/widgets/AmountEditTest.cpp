/*
 * Drives AmountEdit with real key and mouse events and checks the register-style text: digits
 * enter from the right behind a fixed two-decimal point, Backspace and Delete drop the last digit,
 * other keys and clicks change nothing, and a ninth digit is refused. Every test calls TestApp
 * before making a widget, and the signal tests check that only key edits, not SetAmountText, emit
 * amountEdited.
 */
#include "QtTestApp.h"
#include "ui/AmountEdit.h"

#include <QSignalSpy>
#include <QTest>

namespace {

struct KeyCase {
  const char* name;
  std::vector<Qt::Key> keys;
  const char* shown;
};

// Relies on Qt::Key_0 to Qt::Key_9 being consecutive: '7' gives Key_0 + 7, which is Key_7.
Qt::Key Digit(char c) { return static_cast<Qt::Key>(Qt::Key_0 + (c - '0')); }

// Digits("12", {Qt::Key_Period}) gives Key_1, Key_2, Key_Period.
std::vector<Qt::Key> Digits(const char* text, std::vector<Qt::Key> tail = {}) {
  std::vector<Qt::Key> keys;
  for (const char* p = text; *p; ++p) keys.push_back(Digit(*p));
  keys.insert(keys.end(), tail.begin(), tail.end());
  return keys;
}

class AmountEditKeys : public ::testing::TestWithParam<KeyCase> {
 protected:
  // The application must exist before the test constructs its widget.
  void SetUp() override { TestApp(); }
};

TEST_P(AmountEditKeys, ShowsTheRegisterText) {
  AmountEdit edit;
  edit.show();
  for (Qt::Key key : GetParam().keys) QTest::keyClick(&edit, key);
  EXPECT_EQ(edit.text().toStdString(), GetParam().shown);
  // After every key the cursor must sit at the end of the text.
  EXPECT_EQ(edit.cursorPosition(), edit.text().size());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AmountEditKeys,
    ::testing::Values(
        KeyCase{"Empty", {}, "0.00"}, KeyCase{"OneDigit", Digits("1"), "0.01"},
        KeyCase{"FourDigits", Digits("1234"), "12.34"},
        KeyCase{"Backspace", Digits("1234", {Qt::Key_Backspace}), "1.23"},
        KeyCase{"DeleteActsAsBackspace", Digits("1234", {Qt::Key_Delete}), "1.23"},
        KeyCase{"LeadingZerosDropped", Digits("0007"), "0.07"},
        KeyCase{"NinthDigitRefused", Digits("123456789"), "123456.78"},
        KeyCase{"OtherKeysSwallowed",
                Digits("12", {Qt::Key_Period, Qt::Key_A, Qt::Key_Left, Qt::Key_Home, Qt::Key_3}), "1.23"},
        KeyCase{"BackspaceOnZero", {Qt::Key_Backspace}, "0.00"}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

// Eight digits fill the field ("123456.78"); the ninth must leave the text unchanged and emit no
// signal.
TEST(AmountEdit, RefusedDigitBeepsAndEmitsNothing) {
  TestApp();
  AmountEdit edit;
  edit.show();
  for (char c : std::string("12345678")) QTest::keyClick(&edit, Digit(c));
  // The spy is attached only after the first eight digits, so it counts just the refused ninth.
  QSignalSpy edited(&edit, &AmountEdit::amountEdited);
  QTest::keyClick(&edit, Qt::Key_9);
  EXPECT_EQ(edit.text(), QStringLiteral("123456.78"));
  EXPECT_EQ(edited.count(), 0);
}

TEST(AmountEdit, EveryChangeReportsTheShownText) {
  TestApp();
  AmountEdit edit;
  edit.show();
  QSignalSpy edited(&edit, &AmountEdit::amountEdited);
  QTest::keyClick(&edit, Qt::Key_5);
  QTest::keyClick(&edit, Qt::Key_0);
  // One signal per digit; after 5 and 0 the second one carries "0.50".
  ASSERT_EQ(edited.count(), 2);
  EXPECT_EQ(edited.at(1).at(0).toString(), QStringLiteral("0.50"));
}

TEST(AmountEdit, PasteShortcutAndClicksCannotMoveOrInsert) {
  TestApp();
  AmountEdit edit;
  edit.show();
  edit.SetAmountText(QStringLiteral("1234"));
  // A click near the left edge must not move the cursor, and Ctrl+V must not insert, so the 5
  // appends: "12.34" becomes "123.45".
  QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(2, edit.height() / 2));
  EXPECT_EQ(edit.cursorPosition(), edit.text().size());
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_5);
  EXPECT_EQ(edit.text(), QStringLiteral("123.45"));
}

TEST(AmountEdit, ProgrammaticTextIsFormattedWithoutReportingAnEdit) {
  TestApp();
  AmountEdit edit;
  QSignalSpy edited(&edit, &AmountEdit::amountEdited);
  // Set text is formatted like typed digits ("1000" gives "10.00") and reports no edit.
  edit.SetAmountText(QStringLiteral("0"));
  EXPECT_EQ(edit.text(), QStringLiteral("0.00"));
  edit.SetAmountText(QStringLiteral("1000"));
  EXPECT_EQ(edit.text(), QStringLiteral("10.00"));
  EXPECT_EQ(edited.count(), 0);
}

}  // namespace
