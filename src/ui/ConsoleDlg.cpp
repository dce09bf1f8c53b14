/*
 * Builds the console window and keeps it in step with the console core. The constructor makes one
 * widget per control, places each in its group box, rearranges the boxes into as many columns as
 * the screen allows, then chains Tab through them in that layout. The window registers with the
 * operator and as a state observer, and the destructor undoes both. Calls into the core go through
 * Guarded, and m_busyDepth counts running flows so that Enter, Exit and the close box wait until
 * those flows return.
 */
#include "ui/ConsoleDlg.h"

#include "devices/SecureDevice.h"
#include "state/ControlIds.h"
#include "ui/AboutDlg.h"
#include "ui/HistoryDlg.h"
#include "ui/Latin1.h"
#include "ui/QtOperator.h"
#include "ui/ScreenFit.h"
#include "ui_ConsoleDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>

namespace {

constexpr const char* kAboutEntry = "&About Ostravelpin...";
constexpr const char* kHelpMenu = "&Help";
constexpr const char* kViewMenu = "&View";
constexpr const char* kHistoryEntry = "&History...";
constexpr const char* kHistoryShortcut = "Ctrl+H";
constexpr const char* kGeometryKey = "console/geometry";
constexpr const char* kInternalErrorPrefix = "Internal error: ";
constexpr const char* kWorkDirStatus = "Working directory: %1";
constexpr const char* kNoSecureDeviceHint =
    "No secure device selected: payment control requests carry <SecureDevice>Invalid</SecureDevice>";
constexpr const char* kSecureDevicePrefix = "Secure device: ";
constexpr const char* kOptionsGroup = "groupOptions";
// ArrangeGroups tries this many columns first and drops one at a time until the groups fit.
constexpr int kMaxGroupColumns = 4;
// The window manager's border, which is not known before the window is mapped.
constexpr int kWindowFrameAllowancePx = 16;

// The width the window adds around its groups: margins, the scroll area's frame and its
// vertical scroll bar.
int WindowChrome(const QDialog& window) {
  const QMargins margins = window.layout()->contentsMargins();
  // A window without the scroll area adds no frame width.
  const auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("scrollArea"));
  const int frame = scroll != nullptr ? 2 * scroll->frameWidth() : 0;
  // Both frame sides plus one scroll bar: margins of 9 and 9, a 1 pixel frame and a 15 pixel bar
  // give 9 + 9 + 2 + 15 = 35.
  return margins.left() + margins.right() + frame + window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Where each control goes, so a person finds it; a control missing here goes to the group of
// its kind (check boxes to Options, buttons to Admin, fields to Merchant and Terminal).
struct Group {
  const char* objectName;
  int columns;
  std::vector<int> ids;
};

const std::vector<Group>& Groups() {
  using namespace ctl;
  // Built on first call; if a control id were listed in two groups, BuildControls would put it in
  // the later one, since its map is filled group by group.
  static const std::vector<Group> kGroups = {
      {"groupMerchant",
       2,
       {kMerchantId, kTerminalId, kOperatorId, kLaneId, kUserName, kPassword, kDeviceId, kOperationMode,
        kCardType, kMaxTrans, kResponseTimeout, kTestCaseInfo}},
      {"groupAmounts",
       2,
       {kAmount, kTipAmount, kCashBack, kTaxAmount, kSurchargeWithLookup, kFsaWithLookup, kPaymentFee,
        kPaymentFeeDescription, kPurchaseLimitMax}},
      {"groupReferences",
       2,
       {kReferenceNo, kInvoiceNo, kAuthCode, kRecordNumber, kAcqRefData, kProcessData, kUserTrace, kLastFour,
        kLastCardId, kMerchantDefinedData, kRecurringData, kTextResponse, kSendingSeqNo, kReceivedSeqNo}},
      {"groupTransactions",
       2,
       {kBtnEmvSale, kBtnEmvReturn, kBtnEmvVoidSale, kBtnEmvVoidReturn, kBtnEmvVoiceAuth, kBtnEmvZeroAuth,
        kBtnEmvPreAuth, kBtnEmvBalance, kBtnEmvVoucher, kBtnSaleWithSplit, kBtnGiftEbtFsa,
        kBtnGetPrePaidStripe, kBtnGetPrePaidStripeHidden, kBtnMoreButtons, kBtnAdditionalXml}},
      {"groupByRecord",
       2,
       {kBtnSaleByRec, kBtnReturnByRec, kBtnPreAuthByRec, kBtnAdjustByRec, kBtnVoidSaleByRec,
        kBtnVoidReturnByRec, kBtnPreAuthCapByRec, kBtnSaleFromBatchByRec, kBtnIncremAuthByRec,
        kBtnPartReversalByRec, kBtnVoidByInvoiceNo}},
      {"groupAdmin",
       2,
       {kBtnPinPadReset, kBtnParamDownload, kBtnServerVersion, kBtnBatchSummary, kBtnBatchClose, kBtnTestMode,
        kBtnLoadParams, kBtnLoadApps, kBtnGetDevicesInfo, kBtnGetSignature, kBtnPrintReceipt, kBtnPrintTest,
        kBtnForwardAll, kBtnStats, kBtnDeclines, kBtnVantTestMode, kBtnRunScript, kBtnReset}},
      {"groupTransports",
       2,
       {kRadioPaymentControl, kRadioAtInterface, kRadioCloud, kRadioLocalIp, kRadioCloudSunny, kRadioListener,
        kIpHostName, kIpPort, kComPort}},
      {"groupConnection",
       2,
       {kPinPadIpAddress, kPinPadIpPort, kPinPadMacAddress, kShowMac, kBlueToothName, kPadRebootTime,
        kCtlsDelay}},
      {"groupPayAtTable", 2, {kBtnCheckout, kBtnCheckStatus, kBtnCancelCheckout}},
      {"groupSecureDevice", 2, {kDeviceTree, kDeviceList, kSecDevOverride, kBtnSecDev, kRarazo}},
      {"groupPrompts",
       2,
       {kPattId, kQues, kQuestionTimeout, kYesButton, kNoButton, kButtonData, kSuggestiveTip, kBtnGetYesNo,
        kBtnGetMultipleChoice, kBtnCollectCardData, kBtnGetCollectedCardData}},
      {"groupMessages", 1, {kDisplayMessages}},
      {kOptionsGroup, 4, {}},
  };
  return kGroups;
}

// Options lists no ids, so it gets every check box that no group names; any kind other than check
// box or button, trees and lists included, falls to Merchant.
const char* FallbackGroup(ControlKind kind) {
  switch (kind) {
    case ControlKind::CheckBox:
      return kOptionsGroup;
    case ControlKind::Button:
      return "groupAdmin";
    default:
      return "groupMerchant";
  }
}

// True for the kinds that get a caption label to their left; check boxes, radios and buttons carry
// their caption themselves, and trees and lists have none.
bool Labelled(ControlKind kind) {
  return kind != ControlKind::CheckBox && kind != ControlKind::Radio && kind != ControlKind::Button &&
         kind != ControlKind::Tree && kind != ControlKind::List;
}

}  // namespace

CConsoleDlg::CConsoleDlg(CQtOperator& op, OstravelpinConfig config, std::filesystem::path workDir,
                         QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::ConsoleDlg>()),
      m_operator(op),
      m_console(std::make_unique<CConsole>(op, std::move(config), std::move(workDir))) {
  m_ui->setupUi(this);
  // Kept so that each title suffix from the state replaces the previous one instead of adding to
  // it.
  m_baseTitle = windowTitle();
  setWindowIcon(QIcon(QStringLiteral(":/ostravelpin/ostravelpin.xpm")));
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  BuildMenu();
  // ArrangeGroups and ChainTabOrder read the grids that BuildControls filled, and ChainTabOrder
  // needs the Exit button it created.
  BuildControls();
  ArrangeGroups();
  ChainTabOrder();
  m_deviceHint = new QLabel(this);
  m_deviceHint->setObjectName(QStringLiteral("secureDeviceHint"));
  m_ui->statusBar->addWidget(m_deviceHint, 1);
  ShowWorkDirInStatusLine();
  // The destructor passes nullptr and an empty callback, so the operator stops calling this window
  // once it is gone.
  m_operator.SetConsoleWindow(this, [this](bool enabled) { SetControlsEnabled(enabled); });
  // The handle is kept for removal in the destructor; from here every state change reaches
  // OnStateChanged.
  m_observer = m_console->State().AddObserver([this](const StateChange& change) { OnStateChanged(change); });
  // Fills every widget from the state before the size is worked out and the window shows.
  ShowAll();

  // As wide as the groups want and no larger than the screen (the frame is fitted when the
  // window shows); a remembered geometry wins when there is one.
  const int chrome = WindowChrome(*this);
  // Groups wanting 1500 pixels plus 35 of chrome on a screen 1280 wide give a width of 1280; the
  // height is only clipped to the screen.
  const int wanted = m_ui->scrollContents->sizeHint().width() + chrome;
  if (const QScreen* screen = this->screen()) {
    const QRect available = screen->availableGeometry();
    resize(std::min(wanted, available.width()), std::min(height(), available.height()));
  }
  // An empty saved value leaves the computed size; FitToScreen runs last on whichever geometry
  // won.
  restoreGeometry(QSettings().value(QString::fromLatin1(kGeometryKey)).toByteArray());
  FitToScreen(this);
}

void CConsoleDlg::ArrangeGroups() {
  QGridLayout* grid = m_ui->groupsLayout;
  // The groups in the reading order the template gives them; Options stays across the bottom.
  std::vector<std::pair<std::pair<int, int>, QWidget*>> placed;
  QWidget* options = nullptr;
  // Collects each group box with its template cell; layout items without a widget are skipped.
  for (int i = 0; i < grid->count(); ++i) {
    QWidget* group = grid->itemAt(i)->widget();
    if (group == nullptr) continue;
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
    if (group->objectName() == QLatin1String(kOptionsGroup))
      options = group;
    else
      placed.push_back({{row, column}, group});
  }
  // The pairs compare row first, then column, so the sort gives reading order.
  std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // removeWidget only frees the cell; the group boxes stay children of the window.
  for (auto& [where, group] : placed) grid->removeWidget(group);
  if (options != nullptr) grid->removeWidget(options);

  const QScreen* screen = this->screen();
  // Without a screen the room is four columns of 400 pixels, less the chrome and the frame
  // allowance.
  const int room = (screen != nullptr ? screen->availableGeometry().width() : kMaxGroupColumns * 400) -
                   WindowChrome(*this) - kWindowFrameAllowancePx;
  // Tries 4, 3, 2, then 1 columns and keeps the first layout whose width fits; one column is kept
  // even when it is too wide.
  for (int columns = kMaxGroupColumns; columns >= 1; --columns) {
    for (int i = 0; i < static_cast<int>(placed.size()); ++i) {
      grid->removeWidget(placed[static_cast<std::size_t>(i)].second);
      // Index i goes to row i / columns, column i % columns: with 3 columns the fifth group (i =
      // 4) sits at row 1, column 1.
      grid->addWidget(placed[static_cast<std::size_t>(i)].second, i / columns, i % columns);
    }
    if (options != nullptr) {
      grid->removeWidget(options);
      // Options takes the row after the last filled one and spans every column: 11 groups in 3
      // columns fill rows 0 to 3, so Options goes to row (11 + 2) / 3 = 4.
      grid->addWidget(options, (static_cast<int>(placed.size()) + columns - 1) / columns, 0, 1, columns);
    }
    // Invalidated so that the following sizeHint measures this arrangement, not the previous one.
    grid->invalidate();
    if (columns == 1 || m_ui->scrollContents->sizeHint().width() <= room) break;
  }
}

void CConsoleDlg::ChainTabOrder() {
  // Lists a grid's widgets by their cell in reading order, whatever order they were added in.
  auto byPosition = [](QGridLayout* grid) {
    std::vector<std::pair<std::pair<int, int>, QWidget*>> items;
    for (int i = 0; i < grid->count(); ++i) {
      QWidget* widget = grid->itemAt(i)->widget();
      if (widget == nullptr) continue;
      int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
      grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
      items.push_back({{row, column}, widget});
    }
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return items;
  };
  std::vector<QWidget*> order;
  // Only group boxes are entered, each assumed to have a QGridLayout as in BuildControls. Only
  // widgets that accept Tab focus join the chain, which leaves out labels and the click-focus-only
  // static fields.
  for (auto& [where, group] : byPosition(m_ui->groupsLayout))
    if (auto* box = qobject_cast<QGroupBox*>(group))
      for (auto& [at, widget] : byPosition(static_cast<QGridLayout*>(box->layout())))
        if ((widget->focusPolicy() & Qt::TabFocus) != 0) order.push_back(widget);
  // Exit ends the chain, after the last group.
  if (QWidget* exitButton = Control(ctl::kBtnExit)) order.push_back(exitButton);
  // Links each neighbouring pair, so n widgets get n - 1 links; with fewer than two widgets
  // nothing is set.
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  // The console opens ready for the first field of the first group (the amount).
  auto first = std::find_if(order.begin(), order.end(), [](QWidget* w) { return w->isEnabled(); });
  // Disabled controls are skipped; if none is enabled, focus stays where Qt put it.
  if (first != order.end()) (*first)->setFocus(Qt::OtherFocusReason);
}

void CConsoleDlg::ShowSecureDeviceHint() {
  // Guards calls made before the constructor has created the label.
  if (m_deviceHint == nullptr) return;
  // kInvalidDevice selects the warning; any other value is shown after the prefix.
  const std::string value = SecureDeviceValue(m_console->State());
  const QString hint = value == kInvalidDevice ? QString::fromLatin1(kNoSecureDeviceHint)
                                               : QString::fromLatin1(kSecureDevicePrefix) + ToQt(value);
  // Set only on change, since this runs on every state change.
  if (m_deviceHint->text() != hint) m_deviceHint->setText(hint);
}

// Undoes the constructor's registrations while the console still exists: the observer first, so no
// change reaches a window being destroyed, then the wait window and the operator's link to this
// window.
CConsoleDlg::~CConsoleDlg() {
  m_console->State().RemoveObserver(m_observer);
  m_operator.CloseWaitWindow();
  m_operator.SetConsoleWindow(nullptr, {});
}

bool CConsoleDlg::Initialise() {
  bool started = false;
  // Start-up counts as a running flow, so Enter, Exit and the close box are held off until Startup
  // returns.
  ++m_busyDepth;
  // If Startup throws, the error is shown and started stays false.
  Guarded([this, &started] { started = m_console->Startup(); });
  --m_busyDepth;
  // Redraws everything afterwards, because start-up may have changed values and enabled states.
  ShowAll();
  SyncDeviceTree();
  return started;
}

void CConsoleDlg::BuildMenu() {
  auto* bar = new QMenuBar(this);
  // Set on the dialog's layout, because a QDialog has no menu bar slot of its own.
  layout()->setMenuBar(bar);
  QMenu* view = bar->addMenu(QString::fromLatin1(kViewMenu));
  QAction* history = view->addAction(QString::fromLatin1(kHistoryEntry));
  history->setObjectName(QStringLiteral("actionHistory"));
  history->setShortcut(QKeySequence(QString::fromLatin1(kHistoryShortcut)));
  connect(history, &QAction::triggered, this, [this] {
    // Each trigger opens a new modal history dialog on the console's working directory and state;
    // it is destroyed when exec returns.
    CHistoryDlg dialog(this, m_console->WorkDir(), m_console->State());
    dialog.exec();
  });
  QMenu* help = bar->addMenu(QString::fromLatin1(kHelpMenu));
  QAction* about = help->addAction(QString::fromLatin1(kAboutEntry));
  connect(about, &QAction::triggered, this, [this] {
    CAboutDlg dialog(this);
    dialog.exec();
  });
}

void CConsoleDlg::ShowWorkDirInStatusLine() {
  // Settings, logs and receipts go here; a window started from the menu works elsewhere
  // than the shell the operator may look in.
  auto* label = new QLabel(
      QString::fromLatin1(kWorkDirStatus).arg(QString::fromLocal8Bit(m_console->WorkDir().string())), this);
  label->setObjectName(QStringLiteral("statusWorkDir"));
  // Selectable so the path can be copied.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_ui->statusBar->addPermanentWidget(label);
}

void CConsoleDlg::BuildControls() {
  // Built from Groups(): each group's box and column count, and the group of each listed control
  // id.
  std::map<std::string, QGroupBox*> boxes;
  std::map<std::string, int> columns;
  std::map<int, std::string> home;
  for (const Group& group : Groups()) {
    boxes[group.objectName] = findChild<QGroupBox*>(QString::fromLatin1(group.objectName));
    columns[group.objectName] = group.columns;
    for (int id : group.ids) home[id] = group.objectName;
  }
  std::map<std::string, std::pair<int, int>> cursor;  // next row and column per group

  // Controls are placed in ConsoleSnapshot's order, each taking the next free cell of its group.
  for (const ControlInfo& info : ConsoleSnapshot::Controls()) {
    QWidget* widget = CreateControl(info);
    m_controls[info.id] = widget;
    widget->setProperty("controlId", info.id);
    // A control left unnamed, id 42 for instance, becomes "control42"; the device tree keeps the
    // name CreateControl gave it.
    if (widget->objectName().isEmpty()) widget->setObjectName(QStringLiteral("control%1").arg(info.id));
    // Exit belongs to no group: it sits at the right of the bottom row, pushed there by a stretch.
    if (info.id == ctl::kBtnExit) {
      m_ui->bottomLayout->addStretch();
      m_ui->bottomLayout->addWidget(widget);
    } else {
      auto where = home.find(info.id);
      const std::string group = where != home.end() ? where->second : FallbackGroup(info.kind);
      auto* grid = static_cast<QGridLayout*>(boxes.at(group)->layout());
      const int cols = columns.at(group);
      auto& [row, col] = cursor[group];
      // Labelled kinds, trees and lists each take a whole row, starting a fresh one if the
      // previous control left a row half filled.
      if (Labelled(info.kind) || info.kind == ControlKind::Tree || info.kind == ControlKind::List) {
        if (col != 0) ++row, col = 0;
        if (Labelled(info.kind)) {
          QString caption = ToQtLines(info.caption);
          auto* label = new QLabel(caption, boxes.at(group));
          label->setBuddy(widget);
          grid->addWidget(label, row, 0);
          // The field spans the columns after its label, at least one: in a 2 column group the
          // label is in column 0 and the field in column 1.
          grid->addWidget(widget, row, 1, 1, std::max(1, cols - 1));
        } else {
          // Trees and lists span every column.
          grid->addWidget(widget, row, 0, 1, cols);
        }
        ++row;
      } else {
        // Unlabelled kinds pack across the row: in a 2 column group three buttons go to (r, 0),
        // (r, 1) and (r + 1, 0).
        grid->addWidget(widget, row, col);
        if (++col == cols) ++row, col = 0;
      }
    }
    // Run Script stays visible: the script runner needs a way to start.
    widget->setVisible(!info.hidden || info.id == ctl::kBtnRunScript);
    // Bound after placement; Bind connects every kind except static fields, which only display.
    Bind(info, widget);
  }
  for (auto& [name, box] : boxes) {
    auto* grid = static_cast<QGridLayout*>(box->layout());
    // rowCount is one past the last used row, so this empty stretching row keeps each group's
    // controls packed to the top.
    grid->setRowStretch(grid->rowCount(), 1);
  }
}

QWidget* CConsoleDlg::Control(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

void CConsoleDlg::SetControlsEnabled(bool enabled) {
  // The scroll area holds every group, so disabling it blocks them all at once.
  m_ui->scrollArea->setEnabled(enabled);
  // Exit is re-enabled only if the state also allows it.
  if (QWidget* exitButton = Control(ctl::kBtnExit))
    exitButton->setEnabled(enabled && m_console->State().IsEnabled(ctl::kBtnExit));
  if (QMenuBar* bar = findChild<QMenuBar*>()) bar->setEnabled(enabled);
}

void CConsoleDlg::Guarded(const std::function<void()>& call) {
  // Catches only std::exception and its subclasses. The operator's wait window is closed before
  // the message is shown.
  try {
    call();
  } catch (const std::exception& error) {
    m_operator.CloseWaitWindow();
    m_operator.ShowMessage(std::string(kInternalErrorPrefix) + error.what());
  }
}

void CConsoleDlg::keyPressEvent(QKeyEvent* event) {
  // Only bare Enter or keypad Enter counts; with Ctrl, Shift or Alt held the key goes to QDialog.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      // The key is consumed even while a flow runs, so Enter during a flow does nothing and never
      // reaches QDialog's default-button handling.
      if (m_busyDepth == 0) Guarded([this] { m_console->OnDefaultButton(); });
      event->accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);  // Escape ends in reject()
}

void CConsoleDlg::reject() {
  // A button flow is running further down this thread's stack: ending the console now would
  // release what the flow is still using. The operator can close once the flow returned.
  if (m_busyDepth > 0) {
    QApplication::beep();
    return;
  }
  // m_exiting makes the save and OnExit happen once, even when reject is reached again.
  if (!m_exiting) {
    m_exiting = true;
    // Saved before OnExit, so an exception there cannot lose the geometry.
    QSettings().setValue(QString::fromLatin1(kGeometryKey), saveGeometry());
    Guarded([this] { m_console->OnExit(); });
  }
  // Ends exec() in Run, which then shuts the console down.
  QDialog::reject();
}
