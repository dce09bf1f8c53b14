/*
 * Maps each console button to the request it sends and adjusts dependent controls when a box or
 * radio is clicked. PressButton first looks the id up in kButtons, applies that entry's token
 * guard, and turns the entry into FlowParams through PlainFlow for RunButtonFlow. Ids not in the
 * table go to a switch, where a handler may ask the operator first or attach hooks (afterShown,
 * afterWait, afterOffer) before running the same flow. RootForTranCode reads both tables to tell
 * whether a tran code goes under the Admin or the Transaction root. OnControlClicked and
 * OnPinPadAddressEdited only change ConsoleState; nothing is sent.
 */
#include "app/Console.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "app/ControlIds.h"
#include "devices/SecureDevice.h"
#include "request/ConsoleReading.h"
#include "request/TStreamBuilder.h"
#include "script/ScriptRunner.h"
#include "transport/PaymentControl.h"

// What each console button sends, and the handlers of the controls that only adjust others.

namespace {

// These guards decide which fields must be filled before a button sends. Token needs "Use Tokens"
// ticked and a Record Number. TokenAndLastFour also needs LastFour.
enum class Guard { None, Token, TokenAndLastFour };

// One plain button. waitText, atCode and tranCode feed PlainFlow, and root is T or A. tokensOff
// and noToken are read only when guard is not None, and they are null in every entry without a
// guard.
struct ButtonEntry {
  int id;
  const char* waitText;
  const char* atCode;
  const char* tranCode;
  const char* root;
  bool customFormat;
  Guard guard;
  const char* tokensOff;  // shown when "Use Tokens" is not ticked
  const char* noToken;    // shown when "Record Number" is empty
};

// These are the two root names a request can have. RootForTranCode returns them by pointer, so
// callers get these same strings.
constexpr const char* T = "Transaction";
constexpr const char* A = "Admin";

// The plain buttons: everything they do is one run of the button flow.
const ButtonEntry kButtons[] = {
    {1004, "OnSaleButton", "EMVSale", "EMVSale", T, true, Guard::None, nullptr, nullptr},
    {1005, "OnReturnButton", "EMVReturn", "EMVReturn", T, true, Guard::None, nullptr, nullptr},
    {1007, "OnVoidsaleButton", "EMVVoidSale", "EMVVoidSale", T, true, Guard::None, nullptr, nullptr},
    {1032, "OnVoidreturnButton", "EMVVoidReturn", "EMVVoidReturn", T, true, Guard::None, nullptr, nullptr},
    {1036, "OnVoicauthButton", "EMVVoiceAuth", "EMVVoiceAuth", T, true, Guard::None, nullptr, nullptr},
    {1063, "OnZeroAuthButton", "EMVZeroAuth", "EMVZeroAuth", T, true, Guard::None, nullptr, nullptr},
    {1088, "OnPreAuthButton", "EMVPreAuth", "EMVPreAuth", T, true, Guard::None, nullptr, nullptr},
    {1093, "OnEMVBalanceButton", "EMVBalance", "EMVBalance", T, true, Guard::None, nullptr, nullptr},
    {1016, "OnEMVVoucher", "EMVVoucher", "EMVVoucher", T, true, Guard::None, nullptr, nullptr},
    {1074, "OnSaleByRecordNoButton", "SaleByRecordNo", "SaleByRecordNo", T, false, Guard::Token,
     "Tokens must be enabled (and supplied) for Sale By Rec.", "Token not supplied for Sale By Rec."},
    {1127, "OnReturnByRecordNoButton", "ReturnByRecordNo", "ReturnByRecordNo", T, false, Guard::Token,
     "Tokens must be enabled (and supplied) for Return By Rec.", "Token not supplied for Return By Rec."},
    {1133, "OnPreAuthByRecordNoButton", "PreAuthByRecordNo", "PreAuthByRecordNo", T, false, Guard::Token,
     "Tokens must be enabled (and supplied) for PreAuth By Rec.", "Token not supplied for PreAuth By Rec."},
    {1066, "OnAdjustByRecordNoButton", "AdjustByRecordNo", "AdjustByRecordNo", T, false, Guard::Token,
     "Tokens must be enabled (and supplied) for Adjust By Rec.", "Token not supplied for Adjust By Rec."},
    {1069, "OnVoidSaleByRecordNoButton", "VoidSaleByRecordNo", "VoidSaleByRecordNo", T, false, Guard::Token,
     "Tokens must be enabled (and supplied) for Void Sale.", "Token not supplied for Void Sale."},
    {1070, "OnVoidReturnByRecordNoButton", "VoidReturnByRecordNo", "VoidReturnByRecordNo", T, false, Guard::Token,
     "Tokens must be enabled (and supplied) for Void Return.", "Token not supplied for Void Return."},
    {1089, "PreAuthCaptureByRecordNoButton", "PreAuthCaptureByRecordNo", "PreAuthCaptureByRecordNo", T, false,
     Guard::Token, "Tokens must be enabled (and supplied) for PreAuthCap By Rec.",
     "Token not supplied for PreAuthCap By Rec."},
    {1072, "OnSaleFromBatchByRecordNoButton", "SaleFromBatchByRecordNo", "SaleFromBatchByRecordNo", T, false,
     Guard::TokenAndLastFour, "Tokens must be enabled (and supplied) for SaleFromBatch.",
     "Token not supplied for SaleFromBatch."},
    {1079, "IncrementalAuthByRecordNo", "IncrementalAuthByRecordNo", "IncrementalAuthByRecordNo", T, false,
     Guard::None, nullptr, nullptr},
    {1090, "PartialReversalByRecordNo", "PartialReversalByRecordNo", "PartialReversalByRecordNo", T, false,
     Guard::None, nullptr, nullptr},
    {1085, "OnVoidByInvoiceNo", "VoidByInvoiceNo", "VoidByInvoiceNo", T, false, Guard::None, nullptr, nullptr},
    {1013, "OnPadresetButton", "EMVPadReset", "EMVPadReset", T, false, Guard::None, nullptr, nullptr},
    {1033, "OnParamDownloadButton", "EMVParamDownload", "EMVParamDownload", A, false, Guard::None, nullptr, nullptr},
    {1038, "OnServerVersionButton", "ServerVersion", "ServerVersion", A, false, Guard::None, nullptr, nullptr},
    {1042, "OnBatchsummaryButton", "BatchSummary", "BatchSummary", A, false, Guard::None, nullptr, nullptr},
    {1075, "OnTestModeButton", "TestMode", "TestMode", A, false, Guard::None, nullptr, nullptr},
    {1076, "OnLoadParamsButton", "LoadParams", "LoadParams", A, false, Guard::None, nullptr, nullptr},
    {1083, "OnLoadAppsButton", "LoadApps", "LoadApps", A, false, Guard::None, nullptr, nullptr},
    {1098, "PrintReceipt", "PrintReceipt", "PrintReceipt", T, false, Guard::None, nullptr, nullptr},
    {1189, "PrintTest", "PrintReceipt", "PrintTest", T, false, Guard::None, nullptr, nullptr},
    {1132, "SAF_ForwardAll", "SAF_ForwardAll", "SAF_ForwardAll", A, false, Guard::None, nullptr, nullptr},
    {1171, "SAF_Statistics", "SAF_Statistics", "SAF_Statistics", A, false, Guard::None, nullptr, nullptr},
    {1135, "SAF_Declines", "SAF_Declines", "SAF_Declines", A, false, Guard::None, nullptr, nullptr},
    {1191, "GetYesNo", "GetYesNo", "GetYesNo", T, false, Guard::None, nullptr, nullptr},
    {1192, "GetMultipleChoice", "GetMultipleChoice", "GetMultipleChoice", T, false, Guard::None, nullptr, nullptr},
    {1210, "GetCollectedCardData", "GetCollectedCardData", "GetCollectedCardData", T, false, Guard::None, nullptr,
     nullptr},
};

// The fifteen commands of "More BUTTONS!", by the number the window returns.
struct MoreCommand {
  // These fields mean the same as in ButtonEntry. None of these commands has a guard or a custom
  // amount format.
  const char* waitText;
  const char* atCode;
  const char* tranCode;
  const char* root;
};
// OnMoreButtons reads this array at index choice - 1, so the order must match the window's
// numbering: choice 1 is GetAnswer and choice 15 is GetLastName.
const std::array<MoreCommand, 15> kMoreButtons = {{
    {"GetANswer", "GetAnswer", "GetAnswer", T},
    {"GetPhoneNumber", "GetPhoneNumber", "GetPhoneNumber", T},
    {"Set Terms", "SetTerms", "SetTerms", T},
    {"GetSuggestiveTip", "GetSuggestiveTip", "GetSuggestiveTip", T},
    {"TransactionCancel", "TransactionCancel", "TransactionCancel", T},
    {"GetID", "GetID", "GetID", T},
    {"Display Terms", "DisplayTerms", "DisplayTerms", T},
    {"ClientVersion", "ClientVersion", "ClientVersion", A},
    {"DeviceVersion", "DeviceVersion", "DeviceVersion", A},
    {"EMVKeyChange", "EMVKeyChange", "EMVKeyChange", A},
    {"GetVASData", "GetVASData", "GetVASData", T},
    {"GetSmartTapPublicKeyCertificate", "GetVASData", "GetSmartTapPublicKeyCertificate", T},
    {"SetSmartTapLongTermPrivateKey", "SetSmartTapLongTermPrivateKey", "SetSmartTapLongTermPrivateKey", T},
    {"GetCustomPrompt", "GetCustomPrompt", "GetCustomPrompt", T},
    {"GetLastName", "GetLastName", "GetLastName", T},
}};

constexpr const char* kLastFourMissing = "LastFour not supplied for SaleFromBatch.";
constexpr const char* kInvalidSelection = "Invalid Selection";
constexpr const char* kPinPadAddressQuestion =
    "IpAddress Should be Empty unless ComPort is set to '0'\r\nSet Com Port to Zero??";

}  // namespace

// The first entry whose tranCode matches decides, and kButtons is searched before kMoreButtons.
// Example: "TestMode" gives A from kButtons, while "CheckoutPreAuth" appears in neither table and
// falls through to T.
const char* CConsole::RootForTranCode(const std::string& tranCode) {
  for (const ButtonEntry& b : kButtons)
    if (tranCode == b.tranCode) return b.root;
  for (const MoreCommand& m : kMoreButtons)
    if (tranCode == m.tranCode) return m.root;
  // The administrative requests of the buttons that run flows of their own.
  if (tranCode == "BatchClose" || tranCode == "GetDevicesInfo") return A;
  return T;
}

// Fills only wait text, AT code, tran code, root and the custom-format step. Every other
// FlowParams field keeps its default, such as no hooks and checkout off, unless the caller sets it
// afterwards.
CConsole::FlowParams CConsole::PlainFlow(const char* waitText, const char* atCode, const char* tranCode,
                                         const char* root, bool customFormat) {
  FlowParams params;
  params.waitText = waitText;
  params.atCode = atCode;
  params.args.tranCode = tranCode;
  params.args.rootName = root;
  params.customFormatStep = customFormat;
  return params;
}

// The search is linear over kButtons, and the first entry with this id wins.
void CConsole::PressButton(int buttonId) {
  auto plain = std::find_if(std::begin(kButtons), std::end(kButtons),
                            [buttonId](const ButtonEntry& b) { return b.id == buttonId; });
  if (plain != std::end(kButtons)) {
    // The checks run in order, and only the first failing one is reported. Example: with "Use
    // Tokens" unticked, SaleFromBatch shows its tokensOff text even if Record Number and LastFour
    // are also empty.
    if (plain->guard != Guard::None) {
      if (!m_state.IsChecked(ctl::kUseTokens)) return m_operator.ShowMessage(plain->tokensOff);
      if (m_state.Text(ctl::kRecordNumber).empty()) return m_operator.ShowMessage(plain->noToken);
      if (plain->guard == Guard::TokenAndLastFour && m_state.Text(ctl::kLastFour).empty())
        return m_operator.ShowMessage(kLastFourMissing);
    }
    if (plain->id == ctl::kBtnPrintTest) {
      // PrintTest alone is checked further: a refusal text from PrintTestCountRefusal is shown and
      // nothing is sent.
      if (const std::optional<std::string> refusal = PrintTestCountRefusal(m_state)) return m_operator.ShowMessage(*refusal);
    }
    RunButtonFlow(PlainFlow(plain->waitText, plain->atCode, plain->tranCode, plain->root, plain->customFormat));
    return;
  }

  // These buttons need a dialog, a hook or a flow of their own. Any id found in neither kButtons
  // nor this switch throws logic_error.
  switch (buttonId) {
    case ctl::kBtnSaleWithSplit: return OnSaleWithSplit();
    case ctl::kBtnBatchClose: return RunBatchClose();
    case ctl::kBtnGetDevicesInfo: return OnGetDevicesInfo();
    case ctl::kBtnGetSignature: {
      FlowParams params = PlainFlow("GetSignature", "GetSignature", "GetSignature", T, false);
      params.afterShown = [this](const std::string& reply) { ShowSignature(reply); };
      return RunButtonFlow(params);
    }
    case ctl::kBtnCheckout: return OnCheckout();
    case ctl::kBtnCheckStatus: {
      FlowParams params = PlainFlow("OnCheckStatusButton", "CheckStatus", "CheckStatus", T, false);
      params.checkout = true;
      return RunButtonFlow(params);
    }
    case ctl::kBtnCancelCheckout: {
      FlowParams params = PlainFlow("OnCancelcheckoutButton", "CancelCheckout", "CancelCheckout", T, false);
      params.checkout = true;
      return RunButtonFlow(params);
    }
    case ctl::kBtnGetPrePaidStripe: {
      FlowParams params = PlainFlow("GetPrePaidStripe Button", "GetPrePaidStripe", "GetPrePaidStripe", T, false);
      // afterWait gets the request arguments to fill in before the request is built.
      params.afterWait = [this](TranRequestArgs& args) {
        // The request goes out however the dialog closes; Cancel leaves the options empty.
        if (std::optional<PrepaidStripeDialogValues> v = m_operator.AskPrepaidStripeOptions()) {
          args.stripe.preamble = v->preamble;
          args.stripe.minLength = v->minLength;
          args.stripe.maxLength = v->maxLength;
          args.stripe.promptForAccount = v->manual;
        }
      };
      return RunButtonFlow(params);
    }
    case ctl::kBtnGetPrePaidStripeHidden:
      // The hidden variant sends the same tran code but gives "NotSupported" as its AT code.
      return RunButtonFlow(PlainFlow("GetPrePaidStripe", "NotSupported", "GetPrePaidStripe", T, false));
    case ctl::kBtnGiftEbtFsa: return OnGiftEbtLoyaltyCard();
    case ctl::kBtnCollectCardData: return RunCollectCardData();
    case ctl::kBtnVantTestMode:
      if (!m_state.IsChecked(ctl::kRadioAtInterface)) m_operator.ShowMessage(kInvalidSelection);
      TryAtInterface("TestMode", TranRequestArgs{});
      return;
    case ctl::kBtnMoreButtons: return OnMoreButtons();
    case ctl::kBtnRunScript: return RunScript(*this, "Script.csv");
    case ctl::kBtnReset: return OnResetButton();
    case ctl::kBtnSecDev: return PickDeviceIdentifier(*this);
    case ctl::kBtnAdditionalXml:
      // The dialog starts from the current extra XML. Cancel (nullopt) keeps it unchanged.
      if (std::optional<std::string> xml = m_operator.AskAdditionalXml(m_state.Values().additionalXml))
        m_state.EditValues([&](ConsoleValues& v) { v.additionalXml = *xml; });
      return;
    case ctl::kBtnExit: return OnExit();
    default:
      throw std::logic_error("console button " + std::to_string(buttonId) + " has no handler");
  }
}

void CConsole::OnSaleWithSplit() {
  // The split values are cleared before the dialog opens, so a cancelled dialog leaves them empty
  // rather than holding the previous sale's values.
  m_state.EditValues([](ConsoleValues& v) {
    v.splitFee.clear();
    v.splitMerchantId.clear();
    v.splitIfSurchargeable = false;
    v.customAmountFormat.clear();
  });
  std::optional<SaleWithSplitValues> split = m_operator.AskSaleWithSplit();
  if (!split) return;
  m_state.EditValues([&](ConsoleValues& v) {
    v.splitFee = split->fee;
    v.splitMerchantId = split->merchantId;
    v.splitIfSurchargeable = split->surchargeable;
    v.customAmountFormat = split->format;
  });
  RunButtonFlow(PlainFlow("OnSaleWithSplitButton", "EMVSaleWithSplit", "EMVSaleWithSplit", T, false));
}

void CConsole::OnCheckout() {
  std::optional<int> kind = m_operator.AskCheckoutKind();
  // Only kind 1 (Checkout) or 2 (CheckoutPreAuth) sends anything. Cancel or any other number
  // returns quietly. The wait text becomes, for example, "Checkout Status".
  if (!kind || (*kind != 1 && *kind != 2)) return;
  std::string tranCode = *kind == 2 ? "CheckoutPreAuth" : "Checkout";
  std::string wait = tranCode + " Status";
  FlowParams params = PlainFlow(wait.c_str(), tranCode.c_str(), tranCode.c_str(), T, false);
  params.checkout = true;
  RunButtonFlow(params);
}

void CConsole::OnGetDevicesInfo() {
  FlowParams params = PlainFlow("OnGetDevicesButton", "GetDevicesInfo", "GetDevicesInfo", A, false);
  // afterOffer runs after the request is offered. The payment-control query and the devices window
  // are skipped for cloud, local IP and listener transports.
  params.afterOffer = [this]() {
    // The network transports have no payment control to ask.
    int transport = m_state.SelectedTransport();
    if (transport == ctl::kRadioCloud || transport == ctl::kRadioCloudSunny || transport == ctl::kRadioLocalIp ||
        transport == ctl::kRadioListener)
      return;
    m_operator.ShowDevicesInfo(QueryDevicesText());
  };
  RunButtonFlow(params);
}

void CConsole::OnGiftEbtLoyaltyCard() {
  CardProgramChoice choice = m_operator.PickCardProgram();
  // An empty tran code from the picker means nothing was chosen.
  if (choice.tranCode.empty()) return;

  FlowParams params;
  // The wait text drops the tran code's first three characters. A code of three characters or
  // fewer leaves an empty middle: "OnGiftEBTLoyaltyCard/ Button".
  params.waitText = "OnGiftEBTLoyaltyCard/" + (choice.tranCode.size() > 3 ? choice.tranCode.substr(3) : "") + " Button";
  params.atCode = choice.tranCode;
  params.args.tranCode = choice.tranCode;
  params.args.rootName = T;
  // ebtKind is 0 when not EBT, 1 when foodStamp is set, and 2 for other EBT.
  params.args.ebtKind = choice.ebt ? (choice.foodStamp ? 1 : 2) : 0;
  params.args.cardProgram = 0;
  if (choice.gift) params.args.cardProgram = 1;
  // isLoyalty is assigned after gift, so when both are set cardProgram ends as 2.
  if (choice.isLoyalty) params.args.cardProgram = 2;
  params.args.fsa = choice.fsa;
  params.args.loyalty = choice.loyalty;
  RunButtonFlow(params);
}

void CConsole::OnMoreButtons() {
  int choice = m_operator.PickMoreButton();
  // Any number outside 1..15 sends nothing.
  if (choice < 1 || choice > static_cast<int>(kMoreButtons.size())) return;
  const MoreCommand& command = kMoreButtons[static_cast<std::size_t>(choice - 1)];
  RunButtonFlow(PlainFlow(command.waitText, command.atCode, command.tranCode, command.root, false));
}

void CConsole::OnControlClicked(int controlId) {
  ConsoleState& s = m_state;
  switch (controlId) {
    // Prompt Tip and Print Blank Tip Line keep each other off by disabling one another. Ticking
    // either one zeroes and locks the tip amount. Unticking re-enables the controls but leaves the
    // tip amount at "0.00".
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
      // The cash back box is editable only while Prompt Cash Back is unticked, and ticking it
      // resets the amount to "0.00".
      s.SetEnabled(ctl::kCashBack, !s.IsChecked(ctl::kPromptCashBack));
      if (s.IsChecked(ctl::kPromptCashBack)) s.SetText(ctl::kCashBack, "0.00");
      return;
    case ctl::kReturnCustomerDataWithPayment:
      // The two customer-data boxes exclude each other: ticking one unticks the other, and
      // unticking one changes nothing.
      if (s.IsChecked(ctl::kReturnCustomerDataWithPayment)) s.SetChecked(ctl::kReturnCustomerDataWithoutPayment, false);
      return;
    case ctl::kReturnCustomerDataWithoutPayment:
      if (s.IsChecked(ctl::kReturnCustomerDataWithoutPayment)) s.SetChecked(ctl::kReturnCustomerDataWithPayment, false);
      return;
    case ctl::kShowMac:
      s.SetEnabled(ctl::kPinPadMacAddress, s.IsChecked(ctl::kShowMac));
      return;
    default:
      // A transport radio is checked and its handler runs. Any other control id falls through
      // without change.
      if (std::find(std::begin(kTransportRadios), std::end(kTransportRadios), controlId) != std::end(kTransportRadios)) {
        s.CheckRadio(controlId);
        RunRadioHandler(controlId);
      }
      return;  // other boxes are read when a request is composed
  }
}

void CConsole::OnPinPadAddressEdited(int /*controlId*/) {
  // Nothing is asked when the com port is already "0" or the pin pad address is empty. Otherwise,
  // Yes sets the com port to "0" and No clears the address, so after an edit both never stand
  // together.
  if (ComPortText(m_state) == "0" || m_state.Text(ctl::kPinPadIpAddress).empty()) return;
  if (m_operator.AskYesNo(kPinPadAddressQuestion))
    m_state.SetText(ctl::kComPort, "0");
  else
    m_state.SetText(ctl::kPinPadIpAddress, "");
}
