/*
 * Fills a ConsoleState and the dialog answers for one fully loaded EMV sale. LoadEverySaleOption
 * sets the payment transport, the ConsoleValues fields, every listed text control, two selections
 * and the listed check options. LoadedSaleArgs, LoadedManualEntry and LoadedHotelInfo supply what
 * the caller and the dialogs hand over for that same sale. Each call builds identical values, so
 * callers that start from the same state get identical inputs.
 */
#pragma once
// The fully loaded EMV sale: every console option that adds an element to a sale request is
// set, with the dialog answers that go with it. Shared by the golden request test and the
// request benchmark, so both measure and pin the same document.

#include "state/ConsoleState.h"
#include "state/ControlIds.h"
#include "state/DialogValues.h"
#include "state/TranRequestArgs.h"

inline void LoadEverySaleOption(ConsoleState& s) {
  s.SetSelectedTransport(ctl::kRadioPaymentControl);
  // Fields of ConsoleValues are set together through the EditValues callback, not by control ID.
  s.EditValues([](ConsoleValues& v) {
    v.selectedDevice = SecureDeviceEntry{"Vorlake", "Ingenico", "EMV_LANE3000_VORLAKE_E2E"};
    v.customAmountFormat = "AMOUNT TO PAY: $#PAYMENT##N#THANK YOU!";
    v.additionalXml = "<Extra>1</Extra>";
    v.displayHandle = "00A1B2C3";
    v.sequenceNumber = "0000000042";
  });
  s.SetChecked(ctl::kRarazo, true);
  // Text controls and their contents. Amounts are plain digit strings (1000, 150, 200). The user
  // trace carries '<', '&' and '>', and the COM port is padded with spaces, so a document built
  // from this state shows how such input reaches the request.
  const std::pair<int, const char*> texts[] = {
      {ctl::kIpHostName, "192.168.0.10"},
      {ctl::kIpPort, "9000"},
      {ctl::kComPort, "  7 "},
      {ctl::kMerchantId, "700000012345"},
      {ctl::kTerminalId, "T1"},
      {ctl::kOperatorId, "OP7"},
      {ctl::kLaneId, "L2"},
      {ctl::kUserTrace, "trace<&>"},
      {ctl::kReferenceNo, "REF9"},
      {ctl::kInvoiceNo, "INV42"},
      {ctl::kAuthCode, "AUTH1"},
      {ctl::kAcqRefData, "ACQ"},
      {ctl::kProcessData, "PROC"},
      {ctl::kRecordNumber, "REC1"},
      {ctl::kDeviceId, "DEV1"},
      {ctl::kPinPadIpAddress, "10.0.0.5"},
      {ctl::kPinPadIpPort, "12000"},
      {ctl::kPinPadMacAddress, "00:11:22"},
      {ctl::kQues, "Sign here?"},
      {ctl::kMaxTrans, "5"},
      {ctl::kPadRebootTime, "0300"},
      {ctl::kCtlsDelay, "2"},
      {ctl::kResponseTimeout, "60"},
      {ctl::kRecurringData, "Recurring"},
      {ctl::kMerchantDefinedData, "MDD"},
      {ctl::kBlueToothName, "PadBT"},
      {ctl::kLastCardId, "CARD7"},
      {ctl::kPaymentFeeDescription, "Convenience fee"},
      {ctl::kSuggestiveTip, "15,18,20"},
      {ctl::kAmount, "1000"},
      {ctl::kTipAmount, "150"},
      {ctl::kCashBack, "200"},
      {ctl::kTaxAmount, "100"},
      {ctl::kSurchargeWithLookup, "25"},
      {ctl::kFsaWithLookup, "300"},
      {ctl::kPaymentFee, "199"},
      {ctl::kPurchaseLimitMax, "5000"},
  };
  // Applied in table order, one SetText per entry.
  for (const auto& [id, text] : texts) s.SetText(id, text);
  s.SetSelection(ctl::kCardType, 1);       // Credit
  s.SetSelection(ctl::kOperationMode, 0);  // CERT
  // Only turns checks on. Options not listed keep whatever the state held before the call, so the
  // full scenario needs a state without other checks already set.
  for (int id : {ctl::kPromptManualEntry,
                 ctl::kPromptTip,
                 ctl::kPromptCashBack,
                 ctl::kAllowPartialAuth,
                 ctl::kOverride,
                 ctl::kCollectName,
                 ctl::kUseTokens,
                 ctl::kEncryptedCardResponse,
                 ctl::kSuppressAmountAck,
                 ctl::kReturnClearExpDate,
                 ctl::kReturnClearCardBin,
                 ctl::kSendTaxAndCustCode,
                 ctl::kAllowVasResponse,
                 ctl::kForceOffline,
                 ctl::kSendFsaBins,
                 ctl::kReturnCustomerDataWithPayment,
                 ctl::kReturnCustomerDataWithoutPayment,
                 ctl::kHotelFields,
                 ctl::kReturnWhiteListedBin,
                 ctl::kRequestCardholderIdV2,
                 ctl::kAlternateBin1,
                 ctl::kTaxIfSurchargeable,
                 ctl::kDisallowDraftLocator})
    s.SetChecked(id, true);
}

// Caller-side arguments for the sale. The extra XML is already indented with two tabs and ends in
// CRLF, like the other element lines. The card program is Loyalty with its data, and FSA is on
// with all four category amounts.
inline TranRequestArgs LoadedSaleArgs() {
  TranRequestArgs args;
  args.tranCode = "EMVSale";
  args.extraXml = "\t\t<ExtraFromCaller>x</ExtraFromCaller>\r\n";
  args.cardProgram = CardProgramKind::Loyalty;
  // Reset to a default LoyaltyData before filling, so only these five fields carry values.
  args.loyalty = LoyaltyData();
  args.loyalty.price = "1.00";
  args.loyalty.points = "10";
  args.loyalty.units = "1";
  args.loyalty.promoId = "PROMO";
  args.loyalty.format = "F";
  args.fsa.isFsa = true;
  args.fsa.prescription = "1.00";
  args.fsa.vision = "2.00";
  args.fsa.clinical = "3.00";
  args.fsa.dental = "4.00";
  return args;
}

// Answer for the manual entry dialog; the three strings follow the member order of
// ManualEntryValues.
inline ManualEntryValues LoadedManualEntry() { return {"30301", "123", "999"}; }

// Answer for the hotel dialog with every field filled. The check-out date is two days after
// check-in, matching duration 2.
inline HotelInfo LoadedHotelInfo() {
  HotelInfo hotel;
  hotel.advancedDepositType = "ADT";
  hotel.checkInDate = "20261201";
  hotel.checkOutDate = "20261203";
  hotel.duration = "2";
  hotel.extraCharge = "5.00";
  hotel.extraChargeType = "Bar";
  hotel.folioNo = "F1";
  hotel.noShow = "N";
  hotel.preferredCustomer = "Y";
  hotel.prestigiousPropertyLimit = "500";
  hotel.roomRate = "99.00";
  return hotel;
}
