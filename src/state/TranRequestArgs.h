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

struct TranRequestArgs {
  std::string tranCode;
  std::string rootName = "Transaction";
  std::string extraXml;
  int cardProgram = 0;  // 0 none, 1 prepaid (gift), 2 loyalty
  int ebtKind = 0;      // 0 none, 1 food stamp, 2 cash benefit
  FsaAmounts fsa;
  PrepaidStripeOptions stripe;
  LoyaltyData loyalty;
};
