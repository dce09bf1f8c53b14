#pragma once
// CHistoryDlg: the "History" window. It lists one day's exchanges read back from the daily
// log (today first), filtered by text and status, shows the selected exchange's request and
// reply side by side, compares two selected replies line by line, and loads a request's
// values into the console's fields without sending anything.

#include <filesystem>
#include <memory>
#include <vector>

#include <QDate>
#include <QDialog>

#include "history/DailyHistory.h"

namespace Ui {
class HistoryDlg;
}
class ConsoleState;
class QTreeWidget;
class CXmlView;

class CHistoryDlg : public QDialog {
  Q_OBJECT
 public:
  // baseDirectory holds VORLAKE_LOGS; state receives "Load into Console".
  CHistoryDlg(QWidget* parent, std::filesystem::path baseDirectory, ConsoleState& state);
  ~CHistoryDlg() override;

  void SetDay(const QDate& day);
  QTreeWidget* List() const;
  CXmlView* RequestView() const;
  CXmlView* ReplyView() const;
  QString Summary() const;
  // The listed exchange of a row of the list.
  const HistoryExchange& ExchangeOfRow(int row) const;

 private:
  void Reload();
  void Refilter();
  void ShowSelected();
  void DiffSelected();
  void LoadSelected();
  std::vector<int> SelectedIndexes() const;

  std::unique_ptr<Ui::HistoryDlg> m_ui;
  std::filesystem::path m_baseDirectory;
  ConsoleState& m_state;
  std::vector<HistoryExchange> m_exchanges;  // the whole day
  QString m_dayText;                         // the file's name, or why it could not be read
};
