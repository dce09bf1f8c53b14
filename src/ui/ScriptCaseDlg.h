#pragma once
// CScriptCaseDlg: the script runner's question before each case. Result() is "Do The Test",
// "Skip the Test" or "Stop the Script", ScriptCaseAnswer::None when the window was closed
// otherwise.
// It opens centred horizontally over the console with its bottom on the console's bottom,
// so the fields the case just filled stay readable above it.

#include <memory>

#include <QDialog>

#include "state/OperatorAnswers.h"

namespace Ui {
class ScriptCaseDlg;
}

class CScriptCaseDlg : public QDialog {
  Q_OBJECT
 public:
  CScriptCaseDlg(QWidget* console, const QString& prompt);
  ~CScriptCaseDlg() override;
  ScriptCaseAnswer Result() const { return m_result; }

  // Where the window goes over the console's client area (screen coordinates).
  static QPoint PlaceOver(const QRect& consoleClient, const QSize& own);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::ScriptCaseDlg> m_ui;
  ScriptCaseAnswer m_result = ScriptCaseAnswer::None;
};
