#pragma once
// The console's small modal input dialogs. Each runs modally over its parent and returns
// what the operator confirmed; a cancelled dialog is an empty optional (the callers in the
// core decide what a cancel means). Texts cross as Latin-1.

#include <optional>
#include <string>
#include <vector>

#include "state/CardProgramChoice.h"
#include "state/DialogValues.h"

class QWidget;

std::optional<ManualEntryValues> RunManualEntryDlg(QWidget* parent, const ManualEntryValues& preset);
// Escape (the dialog has no Cancel) is nullopt.
std::optional<AdditionalAmounts> RunAdditionalAmountsDlg(QWidget* parent, bool decrement);
std::optional<int> RunCheckoutKindDlg(QWidget* parent);  // 1 Sale, 2 PreAuth
HotelInfo RunHotelInfoDlg(QWidget* parent);              // all empty unless OK
std::optional<std::string> RunBinListDlg(QWidget* parent, const std::string& preset);
std::optional<PrepaidStripeDialogValues> RunPrepaidStripeDlg(QWidget* parent);
std::optional<SaleWithSplitValues> RunSaleWithSplitDlg(QWidget* parent);
std::optional<std::string> RunCustomAmountFormatDlg(QWidget* parent);
std::optional<std::string> RunAdditionalXmlDlg(QWidget* parent, const std::string& current);
void RunDevicesInfoDlg(QWidget* parent, const std::string& text);
std::optional<std::string> RunSecDevListDlg(QWidget* parent, const std::vector<std::string>& identifiers);
CardProgramChoice RunCardProgramDlg(QWidget* parent);  // empty tranCode when cancelled
int RunMoreButtonsDlg(QWidget* parent);                // 1..15, 0 for OK or Cancel
