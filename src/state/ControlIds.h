/*
 * Gives each control of the console window a named int in namespace ctl, grouped by the kind
 * ConsoleState.cpp's table assigns it. The values must match that table's ids, because
 * ConsoleState looks controls up by number and throws std::logic_error for one it lacks. A
 * constant's group tells which accessors accept it: Text/SetText for fields and amounts,
 * IsChecked/SetChecked for boxes and radios, Items/Selection for the two combo lists.
 */
#pragma once
// Control identifiers of the console window (dialog template 102). Every part of the core
// names controls through these constants so that a typo is a compile error, not a silent
// lookup of a control the console does not have.

namespace ctl {

// Text fields
inline constexpr int kIpHostName = 1000;
inline constexpr int kIpPort = 1001;
// A plain Text control, so its content is taken exactly as typed, with no amount formatting.
inline constexpr int kComPort = 1010;
inline constexpr int kMerchantId = 1012;
inline constexpr int kTerminalId = 1018;
inline constexpr int kOperatorId = 1020;
inline constexpr int kLaneId = 1048;
inline constexpr int kPaymentFeeDescription = 1084;
inline constexpr int kAcqRefData = 1045;
inline constexpr int kProcessData = 1055;
inline constexpr int kReferenceNo = 1031;
inline constexpr int kInvoiceNo = 1039;
inline constexpr int kAuthCode = 1030;
inline constexpr int kRecordNumber = 1056;
inline constexpr int kUserTrace = 1040;
inline constexpr int kTestCaseInfo = 1037;
inline constexpr int kDisplayMessages = 1129;
// A Static in the table. ControlHoldsText includes Static, so SetText can write a reply into it.
inline constexpr int kTextResponse = 1174;
// A MultiLine field that starts disabled.
inline constexpr int kSuggestiveTip = 1170;
inline constexpr int kMerchantDefinedData = 1091;
inline constexpr int kPattId = 1113;
inline constexpr int kQues = 1119;
inline constexpr int kQuestionTimeout = 1120;
inline constexpr int kYesButton = 1193;
inline constexpr int kNoButton = 1194;
inline constexpr int kButtonData = 1196;
inline constexpr int kLastFour = 1057;
inline constexpr int kDeviceId = 1061;
inline constexpr int kUserName = 1077;
inline constexpr int kPassword = 1078;
inline constexpr int kPinPadIpAddress = 1086;
inline constexpr int kPinPadIpPort = 1087;
inline constexpr int kPinPadMacAddress = 1102;
inline constexpr int kSecDevOverride = 1126;
inline constexpr int kMaxTrans = 1130;
inline constexpr int kResponseTimeout = 1137;
inline constexpr int kPadRebootTime = 1118;
inline constexpr int kCtlsDelay = 1121;
inline constexpr int kRecurringData = 1041;
inline constexpr int kLastCardId = 1208;
inline constexpr int kBlueToothName = 1183;
// This and kReceivedSeqNo are Statics, written through SetText like text fields.
inline constexpr int kSendingSeqNo = 1008;
inline constexpr int kReceivedSeqNo = 1009;

// Amount fields
inline constexpr int kAmount = 1002;
// Starts disabled, as does kCashBack. Like every amount field, text given to SetText passes
// through FormatAmountEntry, and a refused text leaves the field unchanged.
inline constexpr int kTipAmount = 1015;
inline constexpr int kCashBack = 1023;
inline constexpr int kTaxAmount = 1027;
inline constexpr int kSurchargeWithLookup = 1029;
inline constexpr int kFsaWithLookup = 1035;
inline constexpr int kPaymentFee = 1034;
inline constexpr int kPurchaseLimitMax = 1131;

// Lists
inline constexpr int kOperationMode = 1185;
// An EditCombo over five card types. Typed text selects the item it equals, or -1.
inline constexpr int kCardType = 1214;
// Tree and List kinds hold no text, check state or items, so only IsEnabled and SetEnabled accept
// this id and kDeviceList.
inline constexpr int kDeviceTree = 1186;
inline constexpr int kDeviceList = 1173;

// Check boxes
inline constexpr int kPromptManualEntry = 1017;
inline constexpr int kPromptTip = 1014;
inline constexpr int kPromptCashBack = 1067;
inline constexpr int kAllowPartialAuth = 1021;
inline constexpr int kOverride = 1011;
inline constexpr int kPrintBlankTipLine = 1043;
inline constexpr int kCollectName = 1064;
inline constexpr int kUseTokens = 1065;
inline constexpr int kEncryptedCardResponse = 1059;
inline constexpr int kRequestCardholderIdV2 = 1081;
inline constexpr int kCustomAmountFormat = 1092;
inline constexpr int kAlternateBin1 = 1202;
inline constexpr int kTaxIfSurchargeable = 1204;
inline constexpr int kSuppressAmountAck = 1060;
inline constexpr int kReturnClearExpDate = 1104;
inline constexpr int kReturnClearCardBin = 1106;
inline constexpr int kSendTaxAndCustCode = 1125;
inline constexpr int kAllowVasResponse = 1134;
// Its caption in the table holds a line break.
inline constexpr int kSendFsaBins = 1180;
inline constexpr int kReturnCustomerDataWithPayment = 1105;
inline constexpr int kReturnCustomerDataWithoutPayment = 1136;
inline constexpr int kHotelFields = 1138;
inline constexpr int kReturnWhiteListedBin = 1139;
inline constexpr int kDisallowDraftLocator = 1140;
inline constexpr int kReturnCdCollectIfBinInList = 1141;
inline constexpr int kClearResponseFields = 1068;
inline constexpr int kForcePadReset = 1024;
inline constexpr int kForceOffline = 1028;
inline constexpr int kShowMac = 1112;
inline constexpr int kRarazo = 1216;

// Transport radios
inline constexpr int kRadioPaymentControl = 1062;
// Together with kRadioPaymentControl, these six ids form kTransportRadios in this order, and
// CheckRadio ticks one and clears the rest. The snapshot's selected transport starts at 1062.
inline constexpr int kRadioAtInterface = 1051;
// Config's cloudHost is documented for this radio, and cloudAltHost for kRadioCloudSunny.
inline constexpr int kRadioCloud = 1058;
inline constexpr int kRadioLocalIp = 1080;
inline constexpr int kRadioCloudSunny = 1071;
inline constexpr int kRadioListener = 1082;

// Buttons
inline constexpr int kBtnExit = 2;
inline constexpr int kBtnEmvSale = 1004;
inline constexpr int kBtnEmvReturn = 1005;
inline constexpr int kBtnEmvVoidSale = 1007;
inline constexpr int kBtnEmvVoidReturn = 1032;
inline constexpr int kBtnEmvVoiceAuth = 1036;
inline constexpr int kBtnEmvZeroAuth = 1063;
inline constexpr int kBtnEmvPreAuth = 1088;
inline constexpr int kBtnEmvBalance = 1093;
inline constexpr int kBtnEmvVoucher = 1016;
inline constexpr int kBtnSaleWithSplit = 1006;
inline constexpr int kBtnSaleByRec = 1074;
inline constexpr int kBtnReturnByRec = 1127;
inline constexpr int kBtnPreAuthByRec = 1133;
inline constexpr int kBtnAdjustByRec = 1066;
inline constexpr int kBtnVoidSaleByRec = 1069;
inline constexpr int kBtnVoidReturnByRec = 1070;
inline constexpr int kBtnPreAuthCapByRec = 1089;
inline constexpr int kBtnSaleFromBatchByRec = 1072;
// This and kBtnPartReversalByRec start disabled.
inline constexpr int kBtnIncremAuthByRec = 1079;
inline constexpr int kBtnPartReversalByRec = 1090;
inline constexpr int kBtnVoidByInvoiceNo = 1085;
inline constexpr int kBtnPinPadReset = 1013;
inline constexpr int kBtnParamDownload = 1033;
inline constexpr int kBtnServerVersion = 1038;
inline constexpr int kBtnBatchSummary = 1042;
inline constexpr int kBtnBatchClose = 1044;
inline constexpr int kBtnTestMode = 1075;
inline constexpr int kBtnLoadParams = 1076;
inline constexpr int kBtnLoadApps = 1083;
inline constexpr int kBtnGetDevicesInfo = 1052;
inline constexpr int kBtnGetSignature = 1047;
inline constexpr int kBtnPrintReceipt = 1098;
inline constexpr int kBtnPrintTest = 1189;
inline constexpr int kBtnForwardAll = 1132;
inline constexpr int kBtnStats = 1171;
inline constexpr int kBtnDeclines = 1135;
inline constexpr int kBtnGetYesNo = 1191;
inline constexpr int kBtnGetMultipleChoice = 1192;
inline constexpr int kBtnGetCollectedCardData = 1210;
inline constexpr int kBtnCheckout = 1110;
inline constexpr int kBtnCheckStatus = 1111;
inline constexpr int kBtnCancelCheckout = 1114;
inline constexpr int kBtnGetPrePaidStripe = 1128;
// Shares the caption "GetPrePaidStripe" with 1128, but the window creates it hidden.
inline constexpr int kBtnGetPrePaidStripeHidden = 1049;
inline constexpr int kBtnGiftEbtFsa = 1054;
inline constexpr int kBtnCollectCardData = 1207;
// Created hidden, like kBtnRunScript.
inline constexpr int kBtnVantTestMode = 1053;
inline constexpr int kBtnMoreButtons = 1209;
inline constexpr int kBtnRunScript = 1046;
inline constexpr int kBtnReset = 1050;
// Its caption holds a line break.
inline constexpr int kBtnSecDev = 1195;
inline constexpr int kBtnAdditionalXml = 1203;

}  // namespace ctl
