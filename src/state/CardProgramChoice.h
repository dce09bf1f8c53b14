#pragma once
// The card-program picker's result ("Pick Gift/EBT/FSA Card Tran Type").

#include <string>

#include "state/TranRequestArgs.h"

struct CardProgramChoice {
  std::string tranCode;  // empty when the picker was cancelled
  bool gift = false;
  bool ebt = false;
  bool foodStamp = false;
  FsaAmounts fsa;
  LoyaltyData loyalty;
  bool isLoyalty = false;
};
