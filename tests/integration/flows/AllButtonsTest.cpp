// Every button of the console pressed once against the simulator plugin: the wait text, the
// TranCode and the root element of what it sends, and the extra step it runs.

#include <gtest/gtest.h>

#include "FlowFixture.h"

namespace {

std::string Tag(const std::string& text, const std::string& name) { return ExtractTagText(text, name); }

std::string Root(const std::string& request) {
  return request.find("\t<Admin>\r\n") != std::string::npos ? "Admin" : "Transaction";
}

}  // namespace

TEST_F(FlowTest, EveryPlainButtonSendsItsTranCodeUnderItsRoot) {
  struct Case {
    int button;
    const char* waitText;
    const char* tranCode;
    const char* root;
  } cases[] = {
      {1004, "OnSaleButton", "EMVSale", "Transaction"},
      {1005, "OnReturnButton", "EMVReturn", "Transaction"},
      {1007, "OnVoidsaleButton", "EMVVoidSale", "Transaction"},
      {1032, "OnVoidreturnButton", "EMVVoidReturn", "Transaction"},
      {1036, "OnVoicauthButton", "EMVVoiceAuth", "Transaction"},
      {1063, "OnZeroAuthButton", "EMVZeroAuth", "Transaction"},
      {1088, "OnPreAuthButton", "EMVPreAuth", "Transaction"},
      {1093, "OnEMVBalanceButton", "EMVBalance", "Transaction"},
      {1016, "OnEMVVoucher", "EMVVoucher", "Transaction"},
      {1074, "OnSaleByRecordNoButton", "SaleByRecordNo", "Transaction"},
      {1127, "OnReturnByRecordNoButton", "ReturnByRecordNo", "Transaction"},
      {1133, "OnPreAuthByRecordNoButton", "PreAuthByRecordNo", "Transaction"},
      {1066, "OnAdjustByRecordNoButton", "AdjustByRecordNo", "Transaction"},
      {1069, "OnVoidSaleByRecordNoButton", "VoidSaleByRecordNo", "Transaction"},
      {1070, "OnVoidReturnByRecordNoButton", "VoidReturnByRecordNo", "Transaction"},
      {1089, "PreAuthCaptureByRecordNoButton", "PreAuthCaptureByRecordNo", "Transaction"},
      {1072, "OnSaleFromBatchByRecordNoButton", "SaleFromBatchByRecordNo", "Transaction"},
      {1079, "IncrementalAuthByRecordNo", "IncrementalAuthByRecordNo", "Transaction"},
      {1090, "PartialReversalByRecordNo", "PartialReversalByRecordNo", "Transaction"},
      {1085, "OnVoidByInvoiceNo", "VoidByInvoiceNo", "Transaction"},
      {1013, "OnPadresetButton", "EMVPadReset", "Transaction"},
      {1033, "OnParamDownloadButton", "EMVParamDownload", "Admin"},
      {1038, "OnServerVersionButton", "ServerVersion", "Admin"},
      {1042, "OnBatchsummaryButton", "BatchSummary", "Admin"},
      {1075, "OnTestModeButton", "TestMode", "Admin"},
      {1076, "OnLoadParamsButton", "LoadParams", "Admin"},
      {1083, "OnLoadAppsButton", "LoadApps", "Admin"},
      {1098, "PrintReceipt", "PrintReceipt", "Transaction"},
      {1189, "PrintTest", "PrintReceipt", "Transaction"},  // its body names the print request
      {1132, "SAF_ForwardAll", "SAF_ForwardAll", "Admin"},
      {1171, "SAF_Statistics", "SAF_Statistics", "Admin"},
      {1135, "SAF_Declines", "SAF_Declines", "Admin"},
      {1191, "GetYesNo", "GetYesNo", "Transaction"},
      {1192, "GetMultipleChoice", "GetMultipleChoice", "Transaction"},
      {1210, "GetCollectedCardData", "GetCollectedCardData", "Transaction"},
      {1111, "OnCheckStatusButton", "CheckStatus", "Transaction"},
      {1114, "OnCancelcheckoutButton", "CancelCheckout", "Transaction"},
      {1049, "GetPrePaidStripe", "GetPrePaidStripe", "Transaction"},
      {1047, "GetSignature", "GetSignature", "Transaction"},
  };
  CConsole& console = Start();
  ConsoleState& s = console.State();
  s.SetChecked(ctl::kUseTokens, true);
  s.SetText(ctl::kLastFour, "1234");
  s.SetText(ctl::kAmount, "1000");
  console.PressButton(ctl::kBtnEmvSale);  // a token for the by-record family
  for (const Case& c : cases) {
    if (s.Text(ctl::kRecordNumber).empty()) s.SetText(ctl::kRecordNumber, "NO-TOKEN");
    op.additionalAmounts = {std::nullopt};  // the two by-record amount dialogs close with Escape
    std::size_t reviewed = op.reviewed.size();
    std::size_t messages = op.messages.size();
    console.PressButton(c.button);
    ASSERT_EQ(op.reviewed.size(), reviewed + 1) << c.button;
    EXPECT_EQ(op.waitTexts.back(), c.waitText) << c.button;
    EXPECT_EQ(Tag(op.reviewed.back(), "TranCode"), c.tranCode) << c.button;
    EXPECT_EQ(Root(op.reviewed.back()), c.root) << c.button;
    ASSERT_GT(op.messages.size(), messages) << c.button;
    EXPECT_NE(op.messages.back().find("<RStream>"), std::string::npos) << c.button << op.messages.back();
  }
  EXPECT_EQ(op.signatures.size(), 1u);  // Get Signature drew the reply's points
}

TEST_F(FlowTest, ButtonsWithTheirOwnDialogs) {
  CConsole& console = Start();
  ConsoleState& s = console.State();

  // Sale With Split: the dialog's values travel in the sale; Cancel sends nothing.
  op.splits = {std::nullopt, SaleWithSplitValues{"SPLIT-MID", "1.50", "FEE #FEE1#", true}};
  console.PressButton(ctl::kBtnSaleWithSplit);
  EXPECT_TRUE(op.reviewed.empty());
  console.PressButton(ctl::kBtnSaleWithSplit);
  ASSERT_EQ(op.reviewed.size(), 1u);
  EXPECT_EQ(Tag(op.reviewed[0], "TranCode"), "EMVSaleWithSplit");
  EXPECT_EQ(Tag(op.reviewed[0], "CustomAmountFormat"), "FEE #FEE1#");
  EXPECT_NE(op.reviewed[0].find("SPLIT-MID"), std::string::npos);

  // Checkout: the kind picks the code and the wait text.
  op.checkoutKinds = {std::nullopt, CheckoutKind::PreAuth};
  console.PressButton(ctl::kBtnCheckout);
  EXPECT_EQ(op.reviewed.size(), 1u);
  console.PressButton(ctl::kBtnCheckout);
  ASSERT_EQ(op.reviewed.size(), 2u);
  EXPECT_EQ(op.waitTexts.back(), "CheckoutPreAuth Status");
  EXPECT_EQ(Tag(op.reviewed[1], "TranCode"), "CheckoutPreAuth");

  // GetPrePaidStripe: the options go into the request, and Cancel still sends it.
  op.stripeOptions = {PrepaidStripeDialogValues{"%B", "12", "19", true}, std::nullopt};
  console.PressButton(ctl::kBtnGetPrePaidStripe);
  console.PressButton(ctl::kBtnGetPrePaidStripe);
  ASSERT_EQ(op.reviewed.size(), 4u);
  EXPECT_NE(op.reviewed[2].find("%B"), std::string::npos);
  EXPECT_EQ(Tag(op.reviewed[3], "TranCode"), "GetPrePaidStripe");

  // GetDevicesInfo on the payment control shows the control's device list first.
  console.PressButton(ctl::kBtnGetDevicesInfo);
  ASSERT_EQ(op.devicesInfos.size(), 1u);
  EXPECT_NE(op.devicesInfos[0].find("SecureDeviceID1"), std::string::npos);
  EXPECT_EQ(Tag(op.reviewed.back(), "TranCode"), "GetDevicesInfo");

  // Vant Test Mode away from the AT radio: the notice, then only the offer (nothing sent).
  std::size_t reviewed = op.reviewed.size();
  op.messages.clear();
  console.PressButton(ctl::kBtnVantTestMode);
  EXPECT_EQ(op.messages, std::vector<std::string>{"Invalid Selection"});
  EXPECT_EQ(op.reviewed.size(), reviewed);

  // Additional XML is kept and appended to later requests; Sec-Dev fills the override.
  op.additionalXmls = {std::string("<Extra>9</Extra>")};
  console.PressButton(ctl::kBtnAdditionalXml);
  EXPECT_EQ(s.Values().additionalXml, "<Extra>9</Extra>");
  op.deviceIdentifiers = {std::string("EMV_A35_VORLAKE_E2E")};
  console.PressButton(ctl::kBtnSecDev);
  EXPECT_EQ(s.Text(ctl::kSecDevOverride), "EMV_A35_VORLAKE_E2E");

  // Reset: No keeps the number, Yes puts "0010010010" back in both fields and the file.
  s.EditValues([](ConsoleValues& v) { v.sequenceNumber = "0010010990"; });
  op.yesNo = {false, true};
  console.PressButton(ctl::kBtnReset);
  EXPECT_EQ(s.Values().sequenceNumber, "0010010990");
  console.PressButton(ctl::kBtnReset);
  EXPECT_EQ(s.Values().sequenceNumber, "0010010010");
  EXPECT_EQ(s.Text(ctl::kSendingSeqNo), "0010010010");
  EXPECT_EQ(s.Text(ctl::kReceivedSeqNo), "0010010010");
  EXPECT_EQ(SequenceFile(), "0010010010");
}
