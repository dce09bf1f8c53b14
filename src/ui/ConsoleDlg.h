#pragma once
// CConsoleDlg: the console window. It draws every control of the console with its caption
// and its control identifier (the widget's "controlId" property), mirrors ConsoleState both
// ways (a value the core writes shows at once; an edit goes into the state as it is typed)
// and forwards every click to CConsole, which holds all the behaviour. Enter saves the
// settings; Exit, Escape and the close box end the console (not while a button flow runs).

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QDialog>

#include "console/Console.h"

namespace Ui {
class ConsoleDlg;
}
class CQtOperator;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CConsoleDlg : public QDialog {
  Q_OBJECT
 public:
  CConsoleDlg(CQtOperator& op, OstravelpinConfig config, std::filesystem::path workDir,
              QWidget* parent = nullptr);
  ~CConsoleDlg() override;

  // The start-up sequence (CConsole::Startup) and the device tree it built; false on the
  // failure exit, after which the window still runs without the payment control.
  bool Initialise();

  CConsole& Console() { return *m_console; }
  // The widget of a control identifier, or nullptr.
  QWidget* Control(int id) const;
  QTreeWidget* DeviceTreeWidget() const { return m_tree; }
  // The status line's secure device hint.
  QLabel* SecureDeviceHint() const { return m_deviceHint; }
  // Rebuilds the tree widget when the core's device tree changed, and mirrors its selection.
  void SyncDeviceTree();
  // Blocks the console's controls while the wait window shows (the wait window stays usable).
  void SetControlsEnabled(bool enabled);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  void ShowWorkDirInStatusLine();
  void BuildControls();
  // Lays the groups out in reading order in as many columns as the screen has room for.
  void ArrangeGroups();
  // Tab follows the layout: group by group as laid out, and within a group in reading order.
  void ChainTabOrder();
  // The status line's hint about the <SecureDevice> the next request names.
  void ShowSecureDeviceHint();
  void BuildMenu();
  QWidget* CreateControl(const ControlInfo& info);
  void Bind(const ControlInfo& info, QWidget* widget);
  void OnStateChanged(const StateChange& change);
  void ShowControlState(int id);
  void ShowAll();
  void OnTreeSelection();
  // Runs a call into the core; a programming error surfacing as an exception is shown to
  // the operator instead of ending the process with the settings unsaved.
  void Guarded(const std::function<void()>& call);

  std::unique_ptr<Ui::ConsoleDlg> m_ui;
  CQtOperator& m_operator;
  std::unique_ptr<CConsole> m_console;
  std::map<int, QWidget*> m_controls;
  QTreeWidget* m_tree = nullptr;
  QLabel* m_deviceHint = nullptr;
  std::vector<std::pair<std::string, int>> m_treeShape;  // text and parent of each mirrored node
  QString m_baseTitle;
  int m_observer = 0;
  int m_busyDepth = 0;
  bool m_updatingWidgets = false;
  bool m_exiting = false;
};
