#pragma once
// CEditRequestDlg: the resizable "Edit Request" review of one request text, in a fixed-pitch
// font. Tabs and CR LF line ends are kept: OK without an edit returns exactly the bytes it was
// given, and an edited text comes back with CR LF after every line. By keyboard: OK has the
// focus and is the default, so Enter sends the request unchanged; Ctrl+Enter sends it from
// the editor; Tab and Shift+Tab move between the editor and the buttons; Ctrl+Tab types a tab.

#include <memory>
#include <optional>
#include <string>

#include <QDialog>

namespace Ui {
class EditRequestDlg;
}
class QPlainTextEdit;

class CEditRequestDlg : public QDialog {
  Q_OBJECT
 public:
  CEditRequestDlg(QWidget* parent, std::string request);
  ~CEditRequestDlg() override;

  // The reviewed text: the original bytes when nothing was edited.
  std::string Text() const;
  QPlainTextEdit* Editor() const;

 public slots:
  // OK: refused, with the reason shown, while the text holds a character beyond Latin-1.
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<Ui::EditRequestDlg> m_ui;
  std::string m_original;
  QString m_shown;
};
