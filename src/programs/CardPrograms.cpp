/*
 * Keeps every picker button in one table of id, TranCode and program, and turns a press into a
 * CardProgramChoice by finding the id, then setting the flags and copying the control values that
 * its program calls for. The same TranCode appears under several programs, so only the button id
 * tells them apart. An id that is not in the table leaves the choice default-constructed.
 */
#include "programs/CardPrograms.h"

namespace {

using P = CardProgram;

const std::vector<CardProgramButton> kButtons = {
    {1059, "EMVIssue", P::Gift},          {1004, "EMVSale", P::Gift},
    {1005, "EMVReturn", P::Gift},         {1060, "EMVVoidIssue", P::Gift},
    {1007, "EMVVoidSale", P::Gift},       {1032, "EMVVoidReturn", P::Gift},
    {1061, "EMVCashOut", P::Gift},        {1062, "EMVBalance", P::Gift},
    {1074, "SaleByRecordNo", P::Gift},    {1069, "VoidSaleByRecordNo", P::Gift},
    {1127, "ReturnByRecordNo", P::Gift},  {1070, "VoidReturnByRecordNo", P::Gift},
    {1006, "EMVSale", P::FoodStamp},      {1008, "EMVReturn", P::FoodStamp},
    {1066, "EMVBalance", P::FoodStamp},   {1065, "EMVVoucher", P::FoodStamp},
    {1009, "EMVSale", P::CashBenefit},    {1010, "EMVReturn", P::CashBenefit},
    {1068, "EMVBalance", P::CashBenefit}, {1011, "EMVSale", P::Fsa},
    {1012, "EMVVoidSale", P::FsaVoid},    {1063, "EMVIssue", P::Loyalty},
    {1206, "EMVAdd", P::Loyalty},         {1207, "EMVSubtract", P::Loyalty},
    {1067, "EMVBalance", P::Loyalty},     {1064, "EMVVoidIssue", P::Loyalty},
    {1208, "EMVVoidAdd", P::Loyalty},     {1209, "EMVVoidSubtract", P::Loyalty},
};

// Every loyalty request says which data layout the points travel in.
constexpr const char* kLoyaltyFormat = "1";

}  // namespace

const std::vector<CardProgramButton>& CardProgramButtons() { return kButtons; }

CardProgramChoice CardProgramChoiceFor(int buttonId, const CardProgramInputs& inputs) {
  CardProgramChoice choice;
  // Linear scan over the table; the ids are all distinct, so at most one row matches, and the
  // break at the end of the loop ends the search there.
  for (const CardProgramButton& b : kButtons) {
    if (b.id != buttonId) continue;
    choice.tranCode = b.tranCode;
    switch (b.program) {
      case P::Gift:
        choice.gift = true;
        break;
      case P::FoodStamp:
        // Food stamp sets both EBT flags while cash benefit sets only ebt, so foodStamp is what
        // separates the two EBT programs.
        choice.ebt = choice.foodStamp = true;
        break;
      case P::CashBenefit:
        choice.ebt = true;
        break;
      case P::Fsa:
        choice.fsa.isFsa = true;
        choice.fsa.prescription = inputs.prescription;
        choice.fsa.vision = inputs.vision;
        choice.fsa.clinical = inputs.clinical;
        choice.fsa.dental = inputs.dental;
        break;
      case P::FsaVoid:  // the flag alone: the amounts stay empty
        choice.fsa.isFsa = true;
        break;
      case P::Loyalty:
        choice.isLoyalty = true;
        choice.loyalty.price = inputs.price;
        choice.loyalty.points = inputs.points;
        choice.loyalty.units = inputs.units;
        choice.loyalty.promoId = inputs.promoId;
        // Every loyalty choice gets this same format whatever the inputs; price, points, units and
        // promo id are copied as text.
        choice.loyalty.format = kLoyaltyFormat;
        break;
    }
    break;
  }
  // E.g. 1012 gives "EMVVoidSale" with only fsa.isFsa set; an id such as 9999 gives the default
  // choice.
  return choice;
}
