#pragma once
// The card-program picker ("Pick Gift/EBT/FSA Card Tran Type") without its window: which
// transaction each of its 28 buttons sends, with which card-program flags, and the values its
// FSA and loyalty controls start with. The window and the command line both answer the
// picker through CardProgramChoiceFor, so the two can never disagree.

#include <string>
#include <vector>

#include "state/CardProgramChoice.h"

enum class CardProgram { Gift, FoodStamp, CashBenefit, Fsa, FsaVoid, Loyalty };

struct CardProgramButton {
  int id;  // control identifier in the picker
  const char* tranCode;
  CardProgram program;
};

// The picker's buttons in the order of its groups (Gift, EBT Foodstamp, EBT Cash Benefit, FSA,
// Loyalty).
const std::vector<CardProgramButton>& CardProgramButtons();

// What the picker's FSA and loyalty controls hold when a button is pressed.
struct CardProgramInputs {
  std::string prescription = "1.00";  // 1079
  std::string vision = "2.00";        // 1080
  std::string dental = "3.00";        // 1081
  std::string clinical = "4.00";      // 1024
  std::string price = "10.00";        // 1082
  std::string points = "100";         // 1083
  std::string units = "1";            // 1084
  std::string promoId = "5";          // 1025
};

// The picker's result for a press of buttonId; an empty TranCode for an id it does not have.
CardProgramChoice CardProgramChoiceFor(int buttonId, const CardProgramInputs& inputs = {});
