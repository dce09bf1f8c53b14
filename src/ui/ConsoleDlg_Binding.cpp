// The console window's widgets and their two-way binding to ConsoleState.
#include "ui/ConsoleDlg.h"

#include "devices/DeviceTree.h"
#include "state/ControlIds.h"
#include "ui/AmountEdit.h"
#include "ui/FixedFont.h"
#include "ui/Latin1.h"
#include "ui/Latin1Validator.h"
#include "ui/QtOperator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

namespace {

// Fixed heights in pixels: 150 for the message display, 56 for other multi-line fields and 60 for
// the device list; the tree only has a minimum height.
constexpr int kMultiLineHeightPx = 56;
constexpr int kDisplayMessagesHeightPx = 150;
constexpr int kTreeHeightPx = 180;
constexpr int kListHeightPx = 60;
constexpr const char* kTreeObjectName = "Tree1";

// Both combo kinds: the items once (they never change after start-up).
void ShowItems(QComboBox& combo, const std::vector<std::string>& items) {
  // Compares only the count: a combo already holding three items is left alone when it is given
  // three, so this relies on the items never changing.
  if (combo.count() == static_cast<int>(items.size())) return;
  combo.clear();
  for (const std::string& item : items) combo.addItem(ToQt(item));
}

}  // namespace

QWidget* CConsoleDlg::CreateControl(const ControlInfo& info) {
  const QString caption = ToQtLines(info.caption);
  switch (info.kind) {
    case ControlKind::Text: {
      auto* edit = new QLineEdit(this);
      // The delay field takes digits only, and the empty text is allowed; every other text field
      // gets the Latin-1 validator.
      if (info.id == ctl::kCtlsDelay)
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
      else
        edit->setValidator(new CLatin1Validator(edit));
      if (info.id == ctl::kPassword) edit->setEchoMode(QLineEdit::Password);
      return edit;
    }
    case ControlKind::Amount: {
      auto* edit = new AmountEdit(this);
      edit->setFont(FixedPitchFont());
      return edit;
    }
    case ControlKind::MultiLine: {
      auto* edit = new QPlainTextEdit(this);
      // Tab moves focus instead of inserting a tab character, so these fields stay in the
      // ChainTabOrder chain.
      edit->setTabChangesFocus(true);
      edit->setFixedHeight(info.id == ctl::kDisplayMessages ? kDisplayMessagesHeightPx : kMultiLineHeightPx);
      return edit;
    }
    case ControlKind::Static: {
      // One line that keeps its height whatever the reply writes: a long text scrolls inside
      // the field, stays selectable, and shows whole in the tooltip.
      auto* field = new QLineEdit(this);
      field->setReadOnly(true);
      // Click focus only: Tab skips the field, but a click still lets the operator select its
      // text.
      field->setFocusPolicy(Qt::ClickFocus);
      return field;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(caption, this);
    case ControlKind::Combo:
      return new QComboBox(this);
    case ControlKind::EditCombo: {
      auto* combo = new QComboBox(this);
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);  // a typed text is the value, not a new item
      combo->setValidator(new CLatin1Validator(combo));
      return combo;
    }
    case ControlKind::Radio:
      return new QRadioButton(caption, this);
    case ControlKind::Tree: {
      auto* tree = new QTreeWidget(this);
      tree->setObjectName(QString::fromLatin1(kTreeObjectName));
      tree->setHeaderHidden(true);
      tree->setMinimumHeight(kTreeHeightPx);
      // The window keeps this single tree for SyncDeviceTree and DeviceTreeWidget; a second tree
      // control would replace it.
      m_tree = tree;
      return tree;
    }
    case ControlKind::List: {
      auto* list = new QListWidget(this);
      list->setFixedHeight(kListHeightPx);
      return list;
    }
    case ControlKind::Button: {
      auto* button = new QPushButton(caption, this);
      button->setAutoDefault(false);  // Enter saves the settings, it never runs a transaction
      return button;
    }
  }
  // Fallback for a kind the switch does not name: an empty widget, which Bind and ShowControlState
  // leave alone.
  return new QWidget(this);
}

void CConsoleDlg::Bind(const ControlInfo& info, QWidget* widget) {
  const int id = info.id;
  ConsoleState& state = m_console->State();
  switch (info.kind) {
    case ControlKind::Text: {
      auto* edit = static_cast<QLineEdit*>(widget);
      // textEdited fires only for operator edits, not for setText, so values the core writes are
      // not echoed back into the state.
      connect(edit, &QLineEdit::textEdited, this, [this, id, &state](const QString& text) {
        if (m_updatingWidgets) return;
        Guarded([&] {
          state.SetText(id, FromQt(text));
          // After the state holds the new text, the console is also told about pin pad address and
          // port edits.
          if (id == ctl::kPinPadIpAddress || id == ctl::kPinPadIpPort) m_console->OnPinPadAddressEdited(id);
        });
      });
      break;
    }
    case ControlKind::Amount:
      connect(static_cast<AmountEdit*>(widget), &AmountEdit::amountEdited, this,
              [this, id, &state](const QString& text) {
                // AmountEdit emits only for typed changes, and it passes its formatted text.
                if (!m_updatingWidgets) Guarded([&] { state.SetText(id, FromQt(text)); });
              });
      break;
    case ControlKind::MultiLine: {
      auto* edit = static_cast<QPlainTextEdit*>(widget);
      // textChanged also fires on setPlainText, so the m_updatingWidgets check is what stops a
      // value the core wrote from being written back.
      connect(edit, &QPlainTextEdit::textChanged, this, [this, id, edit, &state] {
        if (!m_updatingWidgets) Guarded([&] { state.SetText(id, FromQtLines(edit->toPlainText())); });
      });
      break;
    }
    case ControlKind::CheckBox:
      // The state is set before the console's click handler runs, so the handler reads the new
      // value.
      connect(static_cast<QCheckBox*>(widget), &QCheckBox::clicked, this, [this, id, &state](bool checked) {
        if (m_updatingWidgets) return;
        Guarded([&] {
          state.SetChecked(id, checked);
          m_console->OnControlClicked(id);
        });
      });
      break;
    case ControlKind::Radio:
      connect(static_cast<QRadioButton*>(widget), &QRadioButton::clicked, this, [this, id, &state] {
        if (m_updatingWidgets) return;
        Guarded([&] {
          state.CheckRadio(id);
          m_console->OnControlClicked(id);
        });
        // Runs even after an exception, redrawing every control from the state so that a radio the
        // handler did not accept shows its old choice again.
        ShowAll();  // a radio's handler may have refused the change
      });
      break;
    case ControlKind::Combo:
      // activated fires only when the operator picks an item, not when setCurrentIndex changes the
      // selection.
      connect(static_cast<QComboBox*>(widget), &QComboBox::activated, this, [this, id, &state](int index) {
        if (!m_updatingWidgets) Guarded([&] { state.SetSelection(id, index); });
      });
      break;
    case ControlKind::EditCombo:
      // A picked item and a typed text both arrive as the edit text.
      connect(static_cast<QComboBox*>(widget), &QComboBox::editTextChanged, this,
              [this, id, &state](const QString& text) {
                if (!m_updatingWidgets) Guarded([&] { state.SetText(id, FromQt(text)); });
              });
      break;
    case ControlKind::Tree:
      // Selection changes made while m_updatingWidgets is set are ignored.
      connect(static_cast<QTreeWidget*>(widget), &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_updatingWidgets) OnTreeSelection();
      });
      break;
    case ControlKind::List:
      // A click in the small list applies the processor rules of the selected device again.
      connect(static_cast<QListWidget*>(widget), &QListWidget::itemClicked, this,
              [this, &state] { Guarded([&] { ApplyProcessorRules(state, m_operator); }); });
      break;
    case ControlKind::Button:
      connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this, [this, id] {
        // Exit skips the busy check; reject itself refuses while a flow runs.
        if (id == ctl::kBtnExit) {
          reject();
          return;
        }
        // A click that arrives while a flow is still running on this thread's stack is dropped.
        if (m_busyDepth > 0) return;
        ++m_busyDepth;
        Guarded([&] { m_console->PressButton(id); });
        --m_busyDepth;
        // Runs after every button, because a flow may have rebuilt the core's device tree.
        SyncDeviceTree();
      });
      break;
    case ControlKind::Static:
      break;
  }
}

void CConsoleDlg::ShowControlState(int id) {
  QWidget* widget = Control(id);
  if (widget == nullptr) return;
  const ConsoleState& state = m_console->State();
  const ControlInfo& info = ConsoleSnapshot::Info(id);
  // The flag is saved and restored instead of cleared, so a call nested in another update leaves
  // it set.
  const bool wasUpdating = m_updatingWidgets;
  m_updatingWidgets = true;
  switch (info.kind) {
    case ControlKind::Text: {
      auto* edit = static_cast<QLineEdit*>(widget);
      const QString text = ToQt(state.Text(id));
      // Written only when different, so redrawing the same value does not move the operator's
      // caret.
      if (edit->text() != text) {
        edit->setText(text);
        edit->setCursorPosition(0);  // a value the console wrote shows from its start
      }
      break;
    }
    case ControlKind::Amount: {
      auto* edit = static_cast<AmountEdit*>(widget);
      const QString text = ToQt(state.Text(id));
      // SetAmountText formats the state's raw text the same way typed entry does.
      if (edit->text() != text) edit->SetAmountText(text);
      break;
    }
    case ControlKind::MultiLine: {
      auto* edit = static_cast<QPlainTextEdit*>(widget);
      // Both sides go through FromQtLines before the comparison, so a text that converts to the
      // same value is not rewritten.
      if (FromQtLines(edit->toPlainText()) != FromQtLines(ToQtLines(state.Text(id))))
        edit->setPlainText(ToQtLines(state.Text(id)));
      break;
    }
    case ControlKind::Static: {
      auto* field = static_cast<QLineEdit*>(widget);
      const QString whole = ToQtLines(state.Text(id));
      QString line = whole;
      // Line breaks become spaces to keep the field on one line, so "A\nB" shows as "A B"; the
      // tooltip keeps the breaks.
      line.replace(QLatin1Char('\n'), QLatin1Char(' '));
      if (field->text() != line) {
        field->setText(line);
        field->setCursorPosition(0);
      }
      field->setToolTip(whole);
      break;
    }
    case ControlKind::CheckBox:
    case ControlKind::Radio:
      static_cast<QAbstractButton*>(widget)->setChecked(state.IsChecked(id));
      break;
    case ControlKind::Combo: {
      auto* combo = static_cast<QComboBox*>(widget);
      // Items are filled first, so the index being set already exists.
      ShowItems(*combo, state.Items(id));
      combo->setCurrentIndex(state.Selection(id));
      break;
    }
    case ControlKind::EditCombo: {
      auto* combo = static_cast<QComboBox*>(widget);
      ShowItems(*combo, state.Items(id));
      const QString text = ToQt(state.Text(id));
      // Index first, then text: setting the index replaces an editable combo's edit text, so the
      // state's text must be set after it.
      if (combo->currentText() != text) {
        combo->setCurrentIndex(state.Selection(id));
        combo->setEditText(text);
      }
      break;
    }
    case ControlKind::Tree:
    case ControlKind::List:
    case ControlKind::Button:
      break;
  }
  // Every kind, buttons and trees included, takes its enabled flag from the state.
  widget->setEnabled(state.IsEnabled(id));
  m_updatingWidgets = wasUpdating;
}

void CConsoleDlg::ShowAll() {
  // Pushes the whole state into every widget, then updates the title and the device hint.
  for (const ControlInfo& info : ConsoleSnapshot::Controls()) ShowControlState(info.id);
  setWindowTitle(m_baseTitle + ToQt(m_console->State().Values().titleSuffix));
  ShowSecureDeviceHint();
}

void CConsoleDlg::OnStateChanged(const StateChange& change) {
  ShowSecureDeviceHint();  // the transport, the picked device or "raraZO" may have changed
  switch (change.kind) {
    case ChangeKind::Text:
    case ChangeKind::Checked:
    case ChangeKind::Enabled:
    case ChangeKind::Selection:
      // Only the changed control is redrawn.
      ShowControlState(change.id);
      break;
    case ChangeKind::Values:
      setWindowTitle(m_baseTitle + ToQt(m_console->State().Values().titleSuffix));
      break;
    case ChangeKind::Transport:
      // A transport change needs nothing beyond the hint already refreshed above.
      break;
  }
}
