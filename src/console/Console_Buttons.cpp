/*
 * Turns each console button press into a button flow or a dialog, and applies the rules that tie
 * check boxes to other controls. PressButton looks the id up in kButtons first: a matching row
 * passes its guards, gets its Extra hooks as FlowParams callbacks and goes to RunButtonFlow. Ids
 * with no row go to the switch in RunPressedButton, which runs the batch close, checkout,
 * card-program, "More BUTTONS!", script and dialog handlers. After every press TellLogLoss
 * reports, once per console, that the daily log lost an entry. OnControlClicked and
 * OnPinPadAddressEdited change only the state and send nothing.
 */
#include "console/Console.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "console/ScriptRunner.h"
#include "devices/SecureDevice.h"
#include "log/DailyLog.h"
#include "programs/CardPrograms.h"
#include "request/ConsoleReading.h"
#include "request/TStreamBuilder.h"
#include "state/ControlIds.h"
#include "state/TranCodes.h"
#include "transport/PaymentControl.h"

// What each console button sends, and the handlers of the controls that only adjust others.

namespace {

// The checks that stop a press before its flow starts.
enum class Guard {
  None,
  Token,             // "Use Tokens" ticked and a Record Number typed
  TokenAndLastFour,  // the same and the last four digits typed
  LineCount,         // a print test's line count the pad can print
};

// What a button's flow does beyond review, send and show.
enum class Extra {
  None,
  Signature,      // the signature window shows the reply's bitmap
  Checkout,       // sent through SendCheckoutRequest
  StripeOptions,  // "Set PrePaid Stripe Options" once the wait window shows
  DevicesInfo,    // the payment control's device list once the AT interface declined
  SplitFirst,     // "Sale With Split Dialog" before anything else; Cancel ends the press
};

// One console button: the wait text, the code offered to the AT interface first, the code
// its request sends, whether the custom amount format step runs, and the guards that stop
// it before the flow starts. The root element and the body come from the code's row.
struct ButtonEntry {
  // The control id that PressButton receives; the first row with a matching id is the one used.
  int id;
  const char* waitText;
  // Offered to TryAtInterface before any request is composed. It may differ from tranCode:
  // PrintTest offers "PrintReceipt", and the hidden GetPrePaidStripe row offers "NotSupported",
  // which TryAtInterface answers with true without touching the pad.
  const char* atCode;
  const char* tranCode;
  // Becomes FlowParams.customFormatStep; in the table it is true only for the EMV rows.
  bool customFormat;
  Guard guard;
  // Read only by rows with a Token or TokenAndLastFour guard; the other rows leave both texts
  // null.
  const char* tokensOff;  // shown when "Use Tokens" is not ticked
  const char* noToken;    // shown when "Record Number" is empty
  Extra extra;
};

// Searched from the top by RunPressedButton, so an id listed here never reaches the switch below
// the table.
const ButtonEntry kButtons[] = {
    {1004, "OnSaleButton", "EMVSale", "EMVSale", true, Guard::None, nullptr, nullptr, Extra::None},
    {1005, "OnReturnButton", "EMVReturn", "EMVReturn", true, Guard::None, nullptr, nullptr, Extra::None},
    {1007, "OnVoidsaleButton", "EMVVoidSale", "EMVVoidSale", true, Guard::None, nullptr, nullptr,
     Extra::None},
    {1032, "OnVoidreturnButton", "EMVVoidReturn", "EMVVoidReturn", true, Guard::None, nullptr, nullptr,
     Extra::None},
    {1036, "OnVoicauthButton", "EMVVoiceAuth", "EMVVoiceAuth", true, Guard::None, nullptr, nullptr,
     Extra::None},
    {1063, "OnZeroAuthButton", "EMVZeroAuth", "EMVZeroAuth", true, Guard::None, nullptr, nullptr,
     Extra::None},
    {1088, "OnPreAuthButton", "EMVPreAuth", "EMVPreAuth", true, Guard::None, nullptr, nullptr, Extra::None},
    {1093, "OnEMVBalanceButton", "EMVBalance", "EMVBalance", true, Guard::None, nullptr, nullptr,
     Extra::None},
    {1016, "OnEMVVoucher", "EMVVoucher", "EMVVoucher", true, Guard::None, nullptr, nullptr, Extra::None},
    {1074, "OnSaleByRecordNoButton", "SaleByRecordNo", "SaleByRecordNo", false, Guard::Token,
     "Tokens must be enabled (and supplied) for Sale By Rec.", "Token not supplied for Sale By Rec.",
     Extra::None},
    {1127, "OnReturnByRecordNoButton", "ReturnByRecordNo", "ReturnByRecordNo", false, Guard::Token,
     "Tokens must be enabled (and supplied) for Return By Rec.", "Token not supplied for Return By Rec.",
     Extra::None},
    {1133, "OnPreAuthByRecordNoButton", "PreAuthByRecordNo", "PreAuthByRecordNo", false, Guard::Token,
     "Tokens must be enabled (and supplied) for PreAuth By Rec.", "Token not supplied for PreAuth By Rec.",
     Extra::None},
    {1066, "OnAdjustByRecordNoButton", "AdjustByRecordNo", "AdjustByRecordNo", false, Guard::Token,
     "Tokens must be enabled (and supplied) for Adjust By Rec.", "Token not supplied for Adjust By Rec.",
     Extra::None},
    {1069, "OnVoidSaleByRecordNoButton", "VoidSaleByRecordNo", "VoidSaleByRecordNo", false, Guard::Token,
     "Tokens must be enabled (and supplied) for Void Sale.", "Token not supplied for Void Sale.",
     Extra::None},
    {1070, "OnVoidReturnByRecordNoButton", "VoidReturnByRecordNo", "VoidReturnByRecordNo", false,
     Guard::Token, "Tokens must be enabled (and supplied) for Void Return.",
     "Token not supplied for Void Return.", Extra::None},
    {1089, "PreAuthCaptureByRecordNoButton", "PreAuthCaptureByRecordNo", "PreAuthCaptureByRecordNo", false,
     Guard::Token, "Tokens must be enabled (and supplied) for PreAuthCap By Rec.",
     "Token not supplied for PreAuthCap By Rec.", Extra::None},
    {1072, "OnSaleFromBatchByRecordNoButton", "SaleFromBatchByRecordNo", "SaleFromBatchByRecordNo", false,
     Guard::TokenAndLastFour, "Tokens must be enabled (and supplied) for SaleFromBatch.",
     "Token not supplied for SaleFromBatch.", Extra::None},
    {1079, "IncrementalAuthByRecordNo", "IncrementalAuthByRecordNo", "IncrementalAuthByRecordNo", false,
     Guard::None, nullptr, nullptr, Extra::None},
    {1090, "PartialReversalByRecordNo", "PartialReversalByRecordNo", "PartialReversalByRecordNo", false,
     Guard::None, nullptr, nullptr, Extra::None},
    {1085, "OnVoidByInvoiceNo", "VoidByInvoiceNo", "VoidByInvoiceNo", false, Guard::None, nullptr, nullptr,
     Extra::None},
    {1013, "OnPadresetButton", "EMVPadReset", "EMVPadReset", false, Guard::None, nullptr, nullptr,
     Extra::None},
    {1033, "OnParamDownloadButton", "EMVParamDownload", "EMVParamDownload", false, Guard::None, nullptr,
     nullptr, Extra::None},
    {1038, "OnServerVersionButton", "ServerVersion", "ServerVersion", false, Guard::None, nullptr, nullptr,
     Extra::None},
    {1042, "OnBatchsummaryButton", "BatchSummary", "BatchSummary", false, Guard::None, nullptr, nullptr,
     Extra::None},
    {1075, "OnTestModeButton", "TestMode", "TestMode", false, Guard::None, nullptr, nullptr, Extra::None},
    {1076, "OnLoadParamsButton", "LoadParams", "LoadParams", false, Guard::None, nullptr, nullptr,
     Extra::None},
    {1083, "OnLoadAppsButton", "LoadApps", "LoadApps", false, Guard::None, nullptr, nullptr, Extra::None},
    {1098, "PrintReceipt", "PrintReceipt", "PrintReceipt", false, Guard::None, nullptr, nullptr, Extra::None},
    {1189, "PrintTest", "PrintReceipt", "PrintTest", false, Guard::LineCount, nullptr, nullptr, Extra::None},
    {1132, "SAF_ForwardAll", "SAF_ForwardAll", "SAF_ForwardAll", false, Guard::None, nullptr, nullptr,
     Extra::None},
    {1171, "SAF_Statistics", "SAF_Statistics", "SAF_Statistics", false, Guard::None, nullptr, nullptr,
     Extra::None},
    {1135, "SAF_Declines", "SAF_Declines", "SAF_Declines", false, Guard::None, nullptr, nullptr, Extra::None},
    {1191, "GetYesNo", "GetYesNo", "GetYesNo", false, Guard::None, nullptr, nullptr, Extra::None},
    {1192, "GetMultipleChoice", "GetMultipleChoice", "GetMultipleChoice", false, Guard::None, nullptr,
     nullptr, Extra::None},
    {1210, "GetCollectedCardData", "GetCollectedCardData", "GetCollectedCardData", false, Guard::None,
     nullptr, nullptr, Extra::None},
    {ctl::kBtnGetSignature, "GetSignature", "GetSignature", "GetSignature", false, Guard::None, nullptr,
     nullptr, Extra::Signature},
    {ctl::kBtnCheckStatus, "OnCheckStatusButton", "CheckStatus", "CheckStatus", false, Guard::None, nullptr,
     nullptr, Extra::Checkout},
    {ctl::kBtnCancelCheckout, "OnCancelcheckoutButton", "CancelCheckout", "CancelCheckout", false,
     Guard::None, nullptr, nullptr, Extra::Checkout},
    {ctl::kBtnGetPrePaidStripe, "GetPrePaidStripe Button", "GetPrePaidStripe", "GetPrePaidStripe", false,
     Guard::None, nullptr, nullptr, Extra::StripeOptions},
    {ctl::kBtnGetPrePaidStripeHidden, "GetPrePaidStripe", "NotSupported", "GetPrePaidStripe", false,
     Guard::None, nullptr, nullptr, Extra::None},
    {ctl::kBtnGetDevicesInfo, "OnGetDevicesButton", "GetDevicesInfo", "GetDevicesInfo", false, Guard::None,
     nullptr, nullptr, Extra::DevicesInfo},
    {ctl::kBtnSaleWithSplit, "OnSaleWithSplitButton", "EMVSaleWithSplit", "EMVSaleWithSplit", false,
     Guard::None, nullptr, nullptr, Extra::SplitFirst},
};

// The fifteen commands of "More BUTTONS!", by the number the window returns.
struct MoreCommand {
  const char* waitText;
  const char* atCode;
  const char* tranCode;
};
// Row n answers choice n of the "More BUTTONS!" picker. The GetSmartTapPublicKeyCertificate row
// offers "GetVASData" to the AT interface but sends its own code over the other transports.
const std::array<MoreCommand, 15> kMoreButtons = {{
    {"GetANswer", "GetAnswer", "GetAnswer"},
    {"GetPhoneNumber", "GetPhoneNumber", "GetPhoneNumber"},
    {"Set Terms", "SetTerms", "SetTerms"},
    {"GetSuggestiveTip", "GetSuggestiveTip", "GetSuggestiveTip"},
    {"TransactionCancel", "TransactionCancel", "TransactionCancel"},
    {"GetID", "GetID", "GetID"},
    {"Display Terms", "DisplayTerms", "DisplayTerms"},
    {"ClientVersion", "ClientVersion", "ClientVersion"},
    {"DeviceVersion", "DeviceVersion", "DeviceVersion"},
    {"EMVKeyChange", "EMVKeyChange", "EMVKeyChange"},
    {"GetVASData", "GetVASData", "GetVASData"},
    {"GetSmartTapPublicKeyCertificate", "GetVASData", "GetSmartTapPublicKeyCertificate"},
    {"SetSmartTapLongTermPrivateKey", "SetSmartTapLongTermPrivateKey", "SetSmartTapLongTermPrivateKey"},
    {"GetCustomPrompt", "GetCustomPrompt", "GetCustomPrompt"},
    {"GetLastName", "GetLastName", "GetLastName"},
}};

// The two kinds of "Checkout" by the number the kind dialog returns (1 Sale, 2 PreAuth).
constexpr const char* kCheckoutCodes[] = {"Checkout", "CheckoutPreAuth"};

// The name of the current daily log file follows this text.
constexpr const char* kLogNotSaved = "Log Not Saved Completely: ";
constexpr const char* kLastFourMissing = "LastFour not supplied for SaleFromBatch.";
constexpr const char* kInvalidSelection = "Invalid Selection";
// Yes sets the Com Port to "0"; No empties the PinPad IP address instead.
constexpr const char* kPinPadAddressQuestion =
    "IpAddress Should be Empty unless ComPort is set to '0'\r\nSet Com Port to Zero??";

}  // namespace

// Builds the FlowParams a table row needs. The root element comes from the transaction code and
// not the AT code, so PrintTest gets PrintTest's root.
CConsole::FlowParams CConsole::PlainFlow(const char* waitText, const char* atCode, const char* tranCode,
                                         bool customFormat) {
  FlowParams params;
  params.waitText = waitText;
  params.atCode = atCode;
  params.args.tranCode = tranCode;
  params.args.rootName = RootForTranCode(tranCode);
  params.customFormatStep = customFormat;
  return params;
}

// The order is: button rows, "More BUTTONS!" rows, checkout kinds, card programs, then the batch
// close pair. A code can appear more than once, for example "GetPrePaidStripe" from two rows and
// "BatchSummary" from row 1042 and the batch close.
std::vector<std::string> CConsole::ButtonTranCodes() {
  std::vector<std::string> codes;
  for (const ButtonEntry& b : kButtons) codes.emplace_back(b.tranCode);
  for (const MoreCommand& m : kMoreButtons) codes.emplace_back(m.tranCode);
  for (const char* code : kCheckoutCodes) codes.emplace_back(code);
  for (const CardProgramButton& b : CardProgramButtons()) codes.emplace_back(b.tranCode);
  codes.emplace_back(kBatchSummaryCode);
  codes.emplace_back(kBatchCloseCode);
  return codes;
}

void CConsole::PressButton(int buttonId) {
  // An id with no row and no case throws from here, so TellLogLoss does not run for it.
  RunPressedButton(buttonId);
  TellLogLoss();
}

// The log writer works on its own thread and cannot ask anyone: the console tells the first
// loss it learns of at the end of a press, once per run (a receipt cut short, a log folder
// that went away, a full disk).
void CConsole::TellLogLoss() {
  // The writer's drop count is compared with its value when this console started. Equal counts
  // mean this console lost nothing. Once the loss is told, the flag stays set, so later losses in
  // the run go unreported.
  if (m_logLossTold || CDailyLog::Instance().DroppedCount() == m_logDroppedBefore) return;
  m_logLossTold = true;
  // The file name comes from the current local time, so it names today's daily file even if the
  // entry was lost earlier.
  const std::string file = CDailyLog::DailyFileName(CDailyLog::SystemLocalTime());
  Log("%s%s", kLogNotSaved, file.c_str());
  m_operator.ShowMessage(kLogNotSaved + file);
}

void CConsole::RunPressedButton(int buttonId) {
  auto plain = std::find_if(std::begin(kButtons), std::end(kButtons),
                            [buttonId](const ButtonEntry& b) { return b.id == buttonId; });
  if (plain != std::end(kButtons)) {
    // The line-count guard shows PrintTestCountRefusal's text and ends the press. A row without a
    // guard skips both branches.
    if (plain->guard == Guard::LineCount) {
      if (const std::optional<std::string> refusal = PrintTestCountRefusal(m_state))
        return m_operator.ShowMessage(*refusal);
    } else if (plain->guard != Guard::None) {
      // The token checks run in order: box ticked, Record Number typed, then Last Four for
      // SaleFromBatch. The first check that fails shows its row's text and ends the press.
      if (!m_state.IsChecked(ctl::kUseTokens)) return m_operator.ShowMessage(plain->tokensOff);
      if (m_state.Text(ctl::kRecordNumber).empty()) return m_operator.ShowMessage(plain->noToken);
      if (plain->guard == Guard::TokenAndLastFour && m_state.Text(ctl::kLastFour).empty())
        return m_operator.ShowMessage(kLastFourMissing);
    }
    // The split dialog runs before any flow parameters are built. Cancel ends the press with no
    // request, and the split values have already been cleared by AskSaleWithSplit.
    if (plain->extra == Extra::SplitFirst && !AskSaleWithSplit()) return;
    FlowParams params = PlainFlow(plain->waitText, plain->atCode, plain->tranCode, plain->customFormat);
    switch (plain->extra) {
      case Extra::Signature:
        params.afterShown = [this](const std::string& reply) { ShowSignature(reply); };
        break;
      case Extra::Checkout:
        params.checkout = true;
        break;
      case Extra::StripeOptions:
        // args is the flow's own TranRequestArgs, taken by reference, so the dialog's values reach
        // the composed request.
        params.afterWait = [this](TranRequestArgs& args) {
          // The request goes out however the dialog closes; Cancel leaves the options empty.
          if (std::optional<PrepaidStripeDialogValues> v = m_operator.AskPrepaidStripeOptions()) {
            args.stripe.preamble = v->preamble;
            args.stripe.minLength = v->minLength;
            args.stripe.maxLength = v->maxLength;
            args.stripe.promptForAccount = v->manual;
          }
        };
        break;
      case Extra::DevicesInfo:
        // An empty Outcome lets the flow go on to its usual GetDevicesInfo request. A failed
        // device query returns the failure, which ends the flow before the request is sent.
        params.afterOffer = [this]() -> Outcome {
          // The network transports have no payment control to ask.
          int transport = m_state.SelectedTransport();
          if (transport == ctl::kRadioCloud || transport == ctl::kRadioCloudSunny ||
              transport == ctl::kRadioLocalIp || transport == ctl::kRadioListener)
            return {};
          const Result<std::string> devices = QueryDevicesText();
          if (!devices) return devices.failure();
          m_operator.ShowDevicesInfo(*devices);
          return {};
        };
        break;
      case Extra::None:
      // SplitFirst's values are already in the state, where the request composer reads them.
      case Extra::SplitFirst:
        break;
    }
    RunButtonFlow(params);
    return;
  }

  // Buttons whose flows need their own dialogs or several requests.
  switch (buttonId) {
    case ctl::kBtnBatchClose:
      return RunBatchClose();
    case ctl::kBtnCheckout:
      return OnCheckout();
    case ctl::kBtnGiftEbtFsa:
      return OnGiftEbtLoyaltyCard();
    case ctl::kBtnCollectCardData:
      return RunCollectCardData();
    case ctl::kBtnVantTestMode:
      // TryAtInterface still runs either way. It clears the response fields if asked, then decides
      // by the secure device rather than by this radio, so with no AT device it returns at that
      // check.
      if (!m_state.IsChecked(ctl::kRadioAtInterface)) m_operator.ShowMessage(kInvalidSelection);
      TryAtInterface("TestMode", TranRequestArgs{});
      return;
    case ctl::kBtnMoreButtons:
      return OnMoreButtons();
    case ctl::kBtnRunScript:
      return RunScript(*this, "Script.csv");
    case ctl::kBtnReset:
      return OnResetButton();
    case ctl::kBtnSecDev:
      return PickDeviceIdentifier(m_state, m_operator);
    case ctl::kBtnAdditionalXml:
      // The dialog opens with the current extra XML; Cancel keeps it unchanged, and OK replaces it
      // even with an empty text.
      if (std::optional<std::string> xml = m_operator.AskAdditionalXml(m_state.Values().additionalXml))
        m_state.EditValues([&](ConsoleValues& v) { v.additionalXml = *xml; });
      return;
    case ctl::kBtnExit:
      return OnExit();
    default:
      // Reached by a control id that has neither a table row nor a case here.
      throw std::logic_error("console button " + std::to_string(buttonId) + " has no handler");
  }
}

bool CConsole::AskSaleWithSplit() {
  // The four values are emptied first, so a cancelled dialog leaves none of the previous sale's
  // split settings behind.
  m_state.EditValues([](ConsoleValues& v) {
    v.splitFee.clear();
    v.splitMerchantId.clear();
    v.splitIfSurchargeable = false;
    v.customAmountFormat.clear();
  });
  std::optional<SaleWithSplitValues> split = m_operator.AskSaleWithSplit();
  if (!split) return false;
  m_state.EditValues([&](ConsoleValues& v) {
    v.splitFee = split->fee;
    v.splitMerchantId = split->merchantId;
    v.splitIfSurchargeable = split->surchargeable;
    v.customAmountFormat = split->format;
  });
  return true;
}

void CConsole::OnCheckout() {
  std::optional<CheckoutKind> kind = m_operator.AskCheckoutKind();
  // A cancelled dialog, or any kind other than Sale or PreAuth, ends the press with no request.
  if (!kind || (*kind != CheckoutKind::Sale && *kind != CheckoutKind::PreAuth)) return;
  // Per the table comment, the kind's number minus one indexes kCheckoutCodes. For example,
  // PreAuth (2) picks index 1, "CheckoutPreAuth", and the wait text becomes "CheckoutPreAuth
  // Status". The flow goes through SendCheckoutRequest.
  const char* tranCode = kCheckoutCodes[static_cast<int>(*kind) - 1];
  std::string wait = std::string(tranCode) + " Status";
  FlowParams params = PlainFlow(wait.c_str(), tranCode, tranCode, false);
  params.checkout = true;
  RunButtonFlow(params);
}

void CConsole::OnGiftEbtLoyaltyCard() {
  CardProgramChoice choice = m_operator.PickCardProgram();
  // An empty code means no program was picked, and no request is made.
  if (choice.tranCode.empty()) return;

  FlowParams params;
  // The first three characters of the code are dropped. A code "ABCDef" gives
  // "OnGiftEBTLoyaltyCard/Def Button", and a code of three characters or fewer gives
  // "OnGiftEBTLoyaltyCard/ Button".
  params.waitText =
      "OnGiftEBTLoyaltyCard/" + (choice.tranCode.size() > 3 ? choice.tranCode.substr(3) : "") + " Button";
  params.atCode = choice.tranCode;
  params.args.tranCode = choice.tranCode;
  params.args.rootName = RootForTranCode(choice.tranCode);
  // The food-stamp flag counts only when the choice is EBT; a non-EBT choice always gets
  // EbtKind::None.
  params.args.ebtKind =
      choice.ebt ? (choice.foodStamp ? EbtKind::FoodStamp : EbtKind::CashBenefit) : EbtKind::None;
  params.args.cardProgram = CardProgramKind::None;
  if (choice.gift) params.args.cardProgram = CardProgramKind::Prepaid;
  // Loyalty is set after Prepaid, so a choice that has both gift and isLoyalty set ends up as
  // Loyalty.
  if (choice.isLoyalty) params.args.cardProgram = CardProgramKind::Loyalty;
  params.args.fsa = choice.fsa;
  params.args.loyalty = choice.loyalty;
  RunButtonFlow(params);
}

void CConsole::OnMoreButtons() {
  int choice = static_cast<int>(m_operator.PickMoreButton());
  // Only 1 to 15 pick a command (choice 1 is index 0). Any other number, such as 0, returns
  // without a request.
  if (choice < 1 || choice > static_cast<int>(kMoreButtons.size())) return;
  const MoreCommand& command = kMoreButtons[static_cast<std::size_t>(choice - 1)];
  RunButtonFlow(PlainFlow(command.waitText, command.atCode, command.tranCode, false));
}

void CConsole::OnControlClicked(int controlId) {
  ConsoleState& s = m_state;
  switch (controlId) {
    // Prompt Tip and Print Blank Tip Line exclude each other. Ticking either one zeroes and locks
    // the tip amount and locks the other box. Unticking only re-enables controls: it restores
    // neither the amount nor the other box's tick.
    case ctl::kPromptTip:
      if (s.IsChecked(ctl::kPromptTip)) {
        s.SetEnabled(ctl::kTipAmount, false);
        s.SetText(ctl::kTipAmount, "0.00");
        s.SetChecked(ctl::kPrintBlankTipLine, false);
        s.SetEnabled(ctl::kPrintBlankTipLine, false);
        s.SetEnabled(ctl::kSuggestiveTip, true);
      } else {
        s.SetEnabled(ctl::kTipAmount, true);
        s.SetEnabled(ctl::kPrintBlankTipLine, true);
        s.SetEnabled(ctl::kSuggestiveTip, false);
      }
      return;
    case ctl::kPrintBlankTipLine:
      if (s.IsChecked(ctl::kPrintBlankTipLine)) {
        s.SetEnabled(ctl::kTipAmount, false);
        s.SetText(ctl::kTipAmount, "0.00");
        s.SetChecked(ctl::kPromptTip, false);
        s.SetEnabled(ctl::kPromptTip, false);
      } else {
        s.SetEnabled(ctl::kTipAmount, true);
        s.SetEnabled(ctl::kPromptTip, true);
      }
      return;
    case ctl::kPromptCashBack:
      // Cash Back stays editable only while the prompt is off, and it is zeroed only when the
      // prompt gets ticked.
      s.SetEnabled(ctl::kCashBack, !s.IsChecked(ctl::kPromptCashBack));
      if (s.IsChecked(ctl::kPromptCashBack)) s.SetText(ctl::kCashBack, "0.00");
      return;
    // The two Return Customer Data boxes exclude each other. Unticking one leaves the other as it
    // was.
    case ctl::kReturnCustomerDataWithPayment:
      if (s.IsChecked(ctl::kReturnCustomerDataWithPayment))
        s.SetChecked(ctl::kReturnCustomerDataWithoutPayment, false);
      return;
    case ctl::kReturnCustomerDataWithoutPayment:
      if (s.IsChecked(ctl::kReturnCustomerDataWithoutPayment))
        s.SetChecked(ctl::kReturnCustomerDataWithPayment, false);
      return;
    case ctl::kShowMac:
      s.SetEnabled(ctl::kPinPadMacAddress, s.IsChecked(ctl::kShowMac));
      return;
    default:
      // A transport radio is checked in the state first, so its handler sees the new selection.
      if (std::find(std::begin(kTransportRadios), std::end(kTransportRadios), controlId) !=
          std::end(kTransportRadios)) {
        s.CheckRadio(controlId);
        RunRadioHandler(controlId);
      }
      return;  // other boxes are read when a request is composed
  }
}

void CConsole::OnPinPadAddressEdited(int /*controlId*/) {
  if (ComPortText(m_state) == "0" || m_state.Text(ctl::kPinPadIpAddress).empty()) return;
  if (m_operator.AskYesNo(kPinPadAddressQuestion))
    m_state.SetText(ctl::kComPort, "0");
  else
    m_state.SetText(ctl::kPinPadIpAddress, "");
}
