/*
 * Runs the console's modal input dialogs. Each one is built from its form on the stack, run with
 * exec(), and has its fields read back only when accepted. A cancelled dialog yields nullopt, a
 * default-constructed value, or 0. Every dialog first gets GuardLatin1, so typed fields accept
 * only Latin-1. FixedPitch, ShowSample and CloseWith hold the setup steps that several dialogs
 * share.
 */
#include "ui/InputDialogs.h"

#include "programs/CardPrograms.h"
#include "ui/AmountEdit.h"
#include "ui/FixedFont.h"
#include "ui/Latin1.h"
#include "ui/Latin1Validator.h"
#include "ui_AdditionalAmountsDlg.h"
#include "ui_AdditionalXmlDlg.h"
#include "ui_BinListDlg.h"
#include "ui_CardProgramDlg.h"
#include "ui_CheckoutKindDlg.h"
#include "ui_CustomAmountFormatDlg.h"
#include "ui_DevicesInfoDlg.h"
#include "ui_HotelInfoDlg.h"
#include "ui_ManualEntryDlg.h"
#include "ui_MoreButtonsDlg.h"
#include "ui_PrepaidStripeDlg.h"
#include "ui_SaleWithSplitDlg.h"
#include "ui_SecDevListDlg.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The dialog shows one of these two captions, chosen by the decrement argument.
constexpr const char* kIncrementCaption = "Increment Amount";
constexpr const char* kDecrementCaption = "Decrement Amount";
// These samples are shown in read-only fields. The tokens in them are the ones the matching
// explanation text describes.
constexpr const char* kSplitSample = "REGULAR AMOUNT: $#PAYMENT##N#SERVICE FEE: $#FEE1#";
// The explanations use CR LF line ends, which ToQtLines converts before they reach the label.
constexpr const char* kSplitExplanation =
    "Split Fee Formatting\r\n#PAYMENT# is the Total  Amount without Fee\r\n#FEE1# is the SplitFee1   #N# is "
    "a new line";
constexpr const char* kCustomSample = "AMOUNT TO PAY: $#PAYMENT##N#THANK YOU!";
constexpr const char* kCustomExplanation =
    "Custom Amount Formatting\r\n#PAYMENT# is the Total  Amount\r\n#N# is a new line.";
// A split fee whose text is exactly this value leaves SaleWithSplitValues::fee unset.
constexpr const char* kZeroAmount = "0.00";

void FixedPitch(std::initializer_list<QWidget*> widgets) {
  const QFont fixed = FixedPitchFont();
  for (QWidget* w : widgets) w->setFont(fixed);
}

// Every typed field of a dialog takes only what the console can carry (Latin-1).
void GuardLatin1(QDialog& dialog) {
  // findChildren searches the whole widget tree. Amount edits, and any edit that already has a
  // validator, keep what they have; every other edit gets a Latin-1 validator owned by that edit.
  for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
    if (qobject_cast<AmountEdit*>(edit) == nullptr && edit->validator() == nullptr)
      edit->setValidator(new CLatin1Validator(edit));
}

// A read-only sample shown from its first character and wide enough for the whole of it.
void ShowSample(QLineEdit* sample, const char* text) {
  // Moving the cursor to 0 makes the field show the start of the sample rather than its end.
  sample->setText(QString::fromLatin1(text));
  sample->setCursorPosition(0);
  sample->setToolTip(sample->text());
  const QMargins margins = sample->textMargins() + sample->contentsMargins();
  // The measured text width plus the margins leaves out the frame, so 12 pixels are added to keep
  // the whole sample visible.
  constexpr int kFramePx = 12;  // the edit's own frame and inner padding
  sample->setMinimumWidth(sample->fontMetrics().horizontalAdvance(sample->text()) + margins.left() +
                          margins.right() + kFramePx);
}

// Buttons that close their dialog with a number.
void CloseWith(QDialog& dialog, QPushButton* button, int& result, int value) {
  // result is captured by reference, so it must outlive the dialog; every caller passes locals of
  // the same function. For example, CloseWith(dialog, ui.button1180, kind, 2) sets kind to 2 and
  // accepts the dialog when that button is clicked.
  QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &result, value] {
    result = value;
    dialog.accept();
  });
}

}  // namespace

std::optional<ManualEntryValues> RunManualEntryDlg(QWidget* parent, const ManualEntryValues& preset) {
  QDialog dialog(parent);
  Ui::ManualEntryDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  // The card verification value and its note stay in the template but are not offered.
  ui.caption1033->hide();
  ui.edit1033->hide();
  ui.labelIllegible->hide();
  ui.edit1031->setText(ToQt(preset.zip));
  ui.edit1032->setText(ToQt(preset.street));
  // The preset value goes into the hidden field, so it is returned unchanged in the result.
  ui.edit1033->setText(ToQt(preset.cvv));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return ManualEntryValues{FromQt(ui.edit1031->text()), FromQt(ui.edit1032->text()),
                           FromQt(ui.edit1033->text())};
}

std::optional<AdditionalAmounts> RunAdditionalAmountsDlg(QWidget* parent, bool decrement) {
  QDialog dialog(parent);
  Ui::AdditionalAmountsDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  FixedPitch({ui.amount1176, ui.amount1177, ui.amount1178});
  // All three amounts start at zero, so an untouched field returns zero text rather than an empty
  // string.
  for (AmountEdit* edit : {ui.amount1176, ui.amount1177, ui.amount1178})
    edit->SetAmountText(QStringLiteral("0"));
  ui.label1175->setText(QString::fromLatin1(decrement ? kDecrementCaption : kIncrementCaption));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return AdditionalAmounts{FromQt(ui.amount1176->text()), FromQt(ui.amount1177->text()),
                           FromQt(ui.amount1178->text())};
}

std::optional<int> RunCheckoutKindDlg(QWidget* parent) {
  QDialog dialog(parent);
  Ui::CheckoutKindDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  int kind = 0;
  CloseWith(dialog, ui.button1179, kind, 1);
  CloseWith(dialog, ui.button1180, kind, 2);
  // An accepted dialog with kind still 0 was closed without either numbered button, which counts
  // as no choice.
  if (dialog.exec() != QDialog::Accepted || kind == 0) return std::nullopt;
  return kind;
}

HotelInfo RunHotelInfoDlg(QWidget* parent) {
  QDialog dialog(parent);
  Ui::HotelInfoDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  HotelInfo info;
  // Cancelling returns a HotelInfo with its default values rather than an empty optional.
  if (dialog.exec() != QDialog::Accepted) return info;
  info.advancedDepositType = FromQt(ui.edit1188->text());
  info.checkInDate = FromQt(ui.edit1183->text());
  info.checkOutDate = FromQt(ui.edit1184->text());
  info.duration = FromQt(ui.edit1182->text());
  info.extraCharge = FromQt(ui.edit1191->text());
  info.extraChargeType = FromQt(ui.edit1190->text());
  info.folioNo = FromQt(ui.edit1181->text());
  info.noShow = FromQt(ui.edit1187->text());
  info.preferredCustomer = FromQt(ui.edit1189->text());
  info.prestigiousPropertyLimit = FromQt(ui.edit1186->text());
  info.roomRate = FromQt(ui.edit1185->text());
  return info;
}

std::optional<std::string> RunBinListDlg(QWidget* parent, const std::string& preset) {
  QDialog dialog(parent);
  Ui::BinListDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  ui.edit1188->setText(ToQt(preset));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return FromQt(ui.edit1188->text());
}

std::optional<PrepaidStripeDialogValues> RunPrepaidStripeDlg(QWidget* parent) {
  QDialog dialog(parent);
  Ui::PrepaidStripeDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  PrepaidStripeDialogValues values;
  values.preamble = FromQt(ui.edit1116->text());
  // QSpinBox::text() gives the displayed text, including any prefix or suffix, so the lengths are
  // returned as strings.
  values.minLength = FromQt(ui.spin1117->text());
  values.maxLength = FromQt(ui.spin1118->text());
  values.manual = ui.check1182->isChecked();
  return values;
}

std::optional<SaleWithSplitValues> RunSaleWithSplitDlg(QWidget* parent) {
  QDialog dialog(parent);
  Ui::SaleWithSplitDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  FixedPitch({ui.amount1198});
  ui.amount1198->SetAmountText(QStringLiteral("0"));
  ShowSample(ui.edit1199, kSplitSample);
  ui.labelExplanation->setText(ToQtLines(kSplitExplanation));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  SaleWithSplitValues values;
  values.merchantId = FromQt(ui.edit1197->text());
  const std::string fee = FromQt(ui.amount1198->text());
  // For example, a fee of "0.00" leaves values.fee unset, while "1.50" sets it.
  if (fee != kZeroAmount) values.fee = fee;
  values.format = FromQt(ui.edit1200->text());
  values.surchargeable = ui.check1205->isChecked();
  return values;
}

std::optional<std::string> RunCustomAmountFormatDlg(QWidget* parent) {
  QDialog dialog(parent);
  Ui::CustomAmountFormatDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  ShowSample(ui.edit1199, kCustomSample);
  ui.labelExplanation->setText(ToQtLines(kCustomExplanation));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return FromQt(ui.edit1200->text());
}

std::optional<std::string> RunAdditionalXmlDlg(QWidget* parent, const std::string& current) {
  QDialog dialog(parent);
  Ui::AdditionalXmlDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  FixedPitch({ui.text1204});
  ui.text1204->setPlainText(ToQtLines(current));
  // The text is captured as the editor holds it after conversion, so a later comparison can detect
  // an edit.
  const QString shown = ui.text1204->toPlainText();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Untouched, the text goes back byte for byte; edited, with CR LF after every line.
  if (ui.text1204->toPlainText() == shown) return current;
  return FromQtLines(ui.text1204->toPlainText());
}

void RunDevicesInfoDlg(QWidget* parent, const std::string& text) {
  QDialog dialog(parent);
  Ui::DevicesInfoDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  FixedPitch({ui.text1001});
  ui.text1001->setPlainText(ToQtLines(text));
  dialog.exec();
}

std::optional<std::string> RunSecDevListDlg(QWidget* parent, const std::vector<std::string>& identifiers) {
  QDialog dialog(parent);
  Ui::SecDevListDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  for (const std::string& id : identifiers) ui.list1001->addItem(ToQt(id));
  // A double-click accepts the dialog; an item is normally selected by the first click of that
  // double-click.
  QObject::connect(ui.list1001, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  // The list makes its first line current when it gets the focus, without selecting it: only
  // a line the operator selected counts.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QList<QListWidgetItem*> selected = ui.list1001->selectedItems();
  // Accepting with no line selected gives the same result as cancelling.
  if (selected.isEmpty()) return std::nullopt;
  return FromQt(selected.first()->text());
}

CardProgramChoice RunCardProgramDlg(QWidget* parent) {
  QDialog dialog(parent);
  Ui::CardProgramDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  FixedPitch({ui.amount1079, ui.amount1080, ui.amount1081, ui.amount1024, ui.amount1082});
  // The fields start from a default-constructed CardProgramInputs, so these starting values come
  // from that type.
  const CardProgramInputs start;
  ui.amount1079->SetAmountText(ToQt(start.prescription));
  ui.amount1080->SetAmountText(ToQt(start.vision));
  ui.amount1081->SetAmountText(ToQt(start.dental));
  ui.amount1024->SetAmountText(ToQt(start.clinical));
  ui.amount1082->SetAmountText(ToQt(start.price));
  ui.edit1083->setText(ToQt(start.points));
  ui.edit1084->setText(ToQt(start.units));
  ui.edit1025->setText(ToQt(start.promoId));
  // The button is disabled as well as hidden, so it cannot be triggered even though the loop below
  // may connect it.
  ui.button1010->hide();
  ui.button1010->setEnabled(false);

  CardProgramChoice choice;
  // Each program's button is found by its object name, "button" followed by the entry's id; an
  // entry with no such button is skipped.
  for (const CardProgramButton& entry : CardProgramButtons()) {
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("button%1").arg(entry.id));
    if (button == nullptr) continue;
    // The lambda captures ui, choice and dialog by reference; they stay alive because exec()
    // returns before this function does. The fields are read when the button is clicked, so the
    // choice reflects the values at that moment.
    QObject::connect(button, &QPushButton::clicked, &dialog, [&, id = entry.id] {
      CardProgramInputs inputs;
      inputs.prescription = FromQt(ui.amount1079->text());
      inputs.vision = FromQt(ui.amount1080->text());
      inputs.dental = FromQt(ui.amount1081->text());
      inputs.clinical = FromQt(ui.amount1024->text());
      inputs.price = FromQt(ui.amount1082->text());
      inputs.points = FromQt(ui.edit1083->text());
      inputs.units = FromQt(ui.edit1084->text());
      inputs.promoId = FromQt(ui.edit1025->text());
      choice = CardProgramChoiceFor(id, inputs);
      dialog.accept();
    });
  }
  // Cancelling returns a default-constructed CardProgramChoice.
  if (dialog.exec() != QDialog::Accepted) return {};
  return choice;  // OK without a button leaves the TranCode empty: nothing is sent
}

int RunMoreButtonsDlg(QWidget* parent) {
  QDialog dialog(parent);
  Ui::MoreButtonsDlg ui;
  ui.setupUi(&dialog);
  GuardLatin1(dialog);
  // A button's place in this array gives its return value: button1115 returns 1 and button1151
  // returns 15.
  QPushButton* const buttons[] = {ui.button1115, ui.button1146, ui.button1148, ui.button1190, ui.button1145,
                                  ui.button1147, ui.button1149, ui.button1210, ui.button1211, ui.button1212,
                                  ui.button1213, ui.button1215, ui.button1216, ui.button1150, ui.button1151};
  int number = 0;
  for (int i = 0; i < static_cast<int>(std::size(buttons)); ++i) CloseWith(dialog, buttons[i], number, i + 1);
  // The exec() result is not checked. number stays 0 unless one of the listed buttons closed the
  // dialog.
  dialog.exec();
  return number;
}
