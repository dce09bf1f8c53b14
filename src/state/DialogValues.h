#pragma once
// Values that the console's small input dialogs hand back to their callers. A dialog that
// was cancelled is an empty std::optional at the operator seam.

#include <string>

struct ManualEntryValues {
  std::string zip;
  std::string street;
  std::string cvv;
  bool operator==(const ManualEntryValues&) const = default;
};

// "Additional Amounts": the formatted texts; all empty after Escape.
struct AdditionalAmounts {
  std::string original;
  std::string last;
  std::string change;
};

// "Hotel Info": one text per lodging element, empty when not typed.
struct HotelInfo {
  std::string advancedDepositType;
  std::string checkInDate;
  std::string checkOutDate;
  std::string duration;
  std::string extraCharge;
  std::string extraChargeType;
  std::string folioNo;
  std::string noShow;
  std::string preferredCustomer;
  std::string prestigiousPropertyLimit;
  std::string roomRate;
};

// "Set PrePaid Stripe Options" as its controls return it.
struct PrepaidStripeDialogValues {
  std::string preamble;
  std::string minLength;
  std::string maxLength;
  bool manual = false;
};

// "Sale With Split Dialog": the fee is empty when it was left at 0.00.
struct SaleWithSplitValues {
  std::string merchantId;
  std::string fee;
  std::string format;
  bool surchargeable = false;
};
