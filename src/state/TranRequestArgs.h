#pragma once
// The by-value arguments of BuildTStream. Most buttons pass the defaults: empty extra XML,
// no card program, no EBT kind and three default records.

#include <string>

struct FsaAmounts {
  FsaAmounts() = default;
  FsaAmounts(const FsaAmounts&) = default;
  FsaAmounts& operator=(const FsaAmounts&) = default;
  virtual ~FsaAmounts() = default;
  std::string prescription;
  std::string vision;
  std::string clinical;
  std::string dental;
  bool isFsa = false;
};

struct PrepaidStripeOptions {
  PrepaidStripeOptions() = default;
  PrepaidStripeOptions(const PrepaidStripeOptions&) = default;
  PrepaidStripeOptions& operator=(const PrepaidStripeOptions&) = default;
  virtual ~PrepaidStripeOptions() = default;
  std::string preamble;
  std::string minLength;
  std::string maxLength;
  bool promptForAccount = false;
};

struct LoyaltyData {
  LoyaltyData() = default;
  LoyaltyData(const LoyaltyData&) = default;
  LoyaltyData& operator=(const LoyaltyData&) = default;
  virtual ~LoyaltyData() = default;
  std::string price;
  std::string points;
  std::string units;
  std::string promoId;
  std::string format;
};

// The card program a request is sent for (the TranType it names).
enum class CardProgramKind : int { None = 0, Prepaid = 1, Loyalty = 2 };
// The EBT benefit a request is sent for.
enum class EbtKind : int { None = 0, FoodStamp = 1, CashBenefit = 2 };

struct TranRequestArgs {
  std::string tranCode;
  std::string rootName = "Transaction";
  std::string extraXml;
  CardProgramKind cardProgram = CardProgramKind::None;
  EbtKind ebtKind = EbtKind::None;
  FsaAmounts fsa;
  PrepaidStripeOptions stripe;
  LoyaltyData loyalty;
};
