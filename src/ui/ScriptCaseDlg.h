#pragma once
// CScriptCaseDlg: the script runner's question before each case. Result() is 1 "Do The
// Test", 2 "Skip the Test", 3 "Stop the Script", 0 when the window was closed otherwise.
// It opens centred horizontally over the console with its bottom on the console's bottom,
// so the fields the case just filled stay readable above it.

#include <memory>

#include <QDialog>

namespace Ui {
class ScriptCaseDlg;
}

class CScriptCaseDlg : public QDialog {
  Q_OBJECT
 public:
  CScriptCaseDlg(QWidget* console, const QString& prompt);
  ~CScriptCaseDlg() override;
  int Result() const { return m_result; }

  // Where the window goes over the console's client area (screen coordinates).
  static QPoint PlaceOver(const QRect& consoleClient, const QSize& own);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::ScriptCaseDlg> m_ui;
  int m_result = 0;
};
