/*
 * Implements COperator with Qt windows. Each dialog runs modally over the window given to
 * SetConsoleWindow; before that call, or once that window is deleted, it runs unparented, because
 * the QPointer then yields null. Texts cross through the Latin-1 helpers. The wait window is the
 * only state kept between calls: ShowWaitWindow creates it and blocks the console's controls, its
 * Cancel raises a flag the core polls through CancelPosted, and CloseWaitWindow destroys it and
 * re-enables the controls.
 */
#include "ui/QtOperator.h"

#include "ui/EditRequestDlg.h"
#include "ui/InputDialogs.h"
#include "ui/Latin1.h"
#include "ui/ReceiptDialog.h"
#include "ui/ReplyDlg.h"
#include "ui/ScriptCaseDlg.h"
#include "ui/SignatureDialog.h"
#include "ui/WaitDlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr const char* kMessageCaption = "Ostravelpin";

// A text with at least this many line breaks scrolls, so 30 newlines (31 lines) scroll and 29 do
// not.
constexpr int kScrollAfterLines = 30;
constexpr double kScrollHeightShare = 0.6;  // of the screen's available height

// A reply runs to a hundred lines: in a plain box its buttons would fall off the screen, so
// a long text scrolls inside the box instead.
void ScrollLongText(QMessageBox& box) {
  // QMessageBox keeps its text in a child label with this object name. If that label is not found,
  // or the layout is not a grid, the box is left as Qt built it.
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (label == nullptr || grid == nullptr || label->text().count(QLatin1Char('\n')) < kScrollAfterLines)
    return;
  // The label's grid cell is read before the label is removed, so the scroll area can take exactly
  // the same cell.
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
  grid->removeWidget(label);
  auto* scroll = new QScrollArea(&box);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(label);
  const QScreen* screen = box.screen();
  // Without a screen, 768 pixels is assumed, which gives a scroll area 460 pixels high (768 × 0.6
  // = 460.8, truncated).
  const int available = screen != nullptr ? screen->availableGeometry().height() : 768;
  scroll->setFixedHeight(static_cast<int>(available * kScrollHeightShare));
  // Wide enough for the label's widest line plus the vertical scroll bar, so only vertical
  // scrolling appears.
  scroll->setMinimumWidth(label->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
  grid->addWidget(scroll, row, column, rowSpan, columnSpan);
}

// A box whose text the operator can select and copy (replies, error texts).
int RunMessageBox(QWidget* parent, const std::string& text, QMessageBox::Icon icon,
                  QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QString::fromLatin1(kMessageCaption), ToQtLines(text), buttons, parent);
  // PlainText shows a reply's markup character for character instead of letting Qt treat it as
  // rich text.
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  ScrollLongText(box);
  return box.exec();
}

}  // namespace

CQtOperator::CQtOperator() = default;

CQtOperator::~CQtOperator() = default;

void CQtOperator::SetConsoleWindow(QWidget* window, std::function<void(bool)> setControlsEnabled) {
  m_window = window;
  m_setControlsEnabled = std::move(setControlsEnabled);
}

void CQtOperator::ShowMessage(const std::string& text) {
  RunMessageBox(Parent(), text, QMessageBox::NoIcon, QMessageBox::Ok);
}

void CQtOperator::ShowReply(const std::string& reply) {
  CReplyDlg dialog(Parent(), reply);
  dialog.exec();
}

bool CQtOperator::AskYesNo(const std::string& text) {
  return RunMessageBox(Parent(), text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void CQtOperator::Beep() { QApplication::beep(); }

// m_tones plays each tone on its own worker thread, so this returns before the tone ends.
void CQtOperator::PlayTone(int frequencyHz, int durationMs) { m_tones.Play(frequencyHz, durationMs); }

void CQtOperator::PumpEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void CQtOperator::ShowWaitWindow(const std::string& text) {
  if (!m_wait) {
    // Made once per show and close. Its Cancel only raises m_cancelPosted, which stays set until
    // ResetCancel.
    m_wait = std::make_unique<CWaitDlg>(Parent(), [this] { m_cancelPosted = true; });
    // m_controlsBlocked keeps the disable from being sent twice and tells CloseWaitWindow that a
    // re-enable is owed. Without a callback, nothing is blocked.
    if (m_setControlsEnabled && !m_controlsBlocked) {
      m_setControlsEnabled(false);
      m_controlsBlocked = true;
    }
  }
  m_wait->SetText(ToQt(text));
  m_wait->show();
  m_wait->raise();
  PumpEvents();  // paint it now: the send that follows does not return to the event loop
}

void CQtOperator::SetWaitCancelVisible(bool visible) {
  if (m_wait) m_wait->SetCancelVisible(visible);
}

void CQtOperator::CloseWaitWindow() {
  m_wait.reset();
  if (m_controlsBlocked && m_setControlsEnabled) m_setControlsEnabled(true);
  m_controlsBlocked = false;
}

std::optional<std::string> CQtOperator::EditRequest(const std::string& request) {
  CEditRequestDlg dialog(Parent(), request);
  // Any close other than an accept, Escape included, counts as a cancel.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Text();
}

std::optional<ManualEntryValues> CQtOperator::AskManualEntry(const ManualEntryValues& preset) {
  return RunManualEntryDlg(Parent(), preset);
}

std::optional<AdditionalAmounts> CQtOperator::AskAdditionalAmounts(bool decrement) {
  return RunAdditionalAmountsDlg(Parent(), decrement);
}

HotelInfo CQtOperator::AskHotelInfo() { return RunHotelInfoDlg(Parent()); }

std::optional<std::string> CQtOperator::AskBinList(const std::string& preset) {
  return RunBinListDlg(Parent(), preset);
}

std::optional<std::string> CQtOperator::AskCustomAmountFormat() { return RunCustomAmountFormatDlg(Parent()); }

std::optional<SaleWithSplitValues> CQtOperator::AskSaleWithSplit() { return RunSaleWithSplitDlg(Parent()); }

std::optional<CheckoutKind> CQtOperator::AskCheckoutKind() {
  std::optional<int> kind = RunCheckoutKindDlg(Parent());
  if (!kind) return std::nullopt;
  // The dialog's number is cast directly, so CheckoutKind must number its values as the dialog
  // does, 1 and 2.
  return static_cast<CheckoutKind>(*kind);
}

std::optional<PrepaidStripeDialogValues> CQtOperator::AskPrepaidStripeOptions() {
  return RunPrepaidStripeDlg(Parent());
}

std::optional<std::string> CQtOperator::AskAdditionalXml(const std::string& current) {
  return RunAdditionalXmlDlg(Parent(), current);
}

std::optional<std::string> CQtOperator::PickDeviceIdentifier(const std::vector<std::string>& identifiers) {
  return RunSecDevListDlg(Parent(), identifiers);
}

CardProgramChoice CQtOperator::PickCardProgram() { return RunCardProgramDlg(Parent()); }

// This is also cast directly, so MoreButton must match the dialog's 1 to 15, with 0 for OK or
// Cancel.
MoreButton CQtOperator::PickMoreButton() { return static_cast<MoreButton>(RunMoreButtonsDlg(Parent())); }

ScriptCaseAnswer CQtOperator::AskScriptCase(const std::string& prompt) {
  CScriptCaseDlg dialog(Parent(), ToQtLines(prompt));
  dialog.exec();
  return dialog.Result();
}

void CQtOperator::ShowReceipt(const std::string& text) {
  CReceiptDialog dialog(Parent(), text);
  dialog.exec();
}

void CQtOperator::ShowSignature(const std::string& bitmapPath) {
  // The path is decoded as a local 8-bit file name rather than as Latin-1 console text.
  CSignatureDialog dialog(Parent(), QString::fromLocal8Bit(bitmapPath.c_str()));
  dialog.exec();
}

void CQtOperator::ShowDevicesInfo(const std::string& text) { RunDevicesInfoDlg(Parent(), text); }
