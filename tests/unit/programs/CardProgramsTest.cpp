/*
 * Checks the card-program table, which maps a button id to a CardProgramChoice: a transaction
 * code, card-kind flags and preset FSA or loyalty values. CardProgramInputs carries typed values
 * into the choice, and CardProgramButtons lists the buttons the ids come from.
 */
#include "programs/CardPrograms.h"

#include <gtest/gtest.h>

#include <set>

TEST(CardPrograms, EachButtonSetsItsFlags) {
  struct Case {
    int id;
    const char* tranCode;
    bool gift, ebt, foodStamp, fsa, loyalty;
  } cases[] = {
      {1059, "EMVIssue", true, false, false, false, false},
      {1070, "VoidReturnByRecordNo", true, false, false, false, false},
      {1066, "EMVBalance", false, true, true, false, false},
      {1009, "EMVSale", false, true, false, false, false},
      {1011, "EMVSale", false, false, false, true, false},
      {1012, "EMVVoidSale", false, false, false, true, false},
      {1206, "EMVAdd", false, false, false, false, true},
      {4242, "", false, false, false, false, false},
  };
  // Each field check is tagged with the id, so a failing row shows which button broke. Id 4242 is
  // not a button, and its row expects an empty code with every flag false.
  for (const Case& c : cases) {
    CardProgramChoice choice = CardProgramChoiceFor(c.id);
    EXPECT_EQ(choice.tranCode, c.tranCode) << c.id;
    EXPECT_EQ(choice.gift, c.gift) << c.id;
    EXPECT_EQ(choice.ebt, c.ebt) << c.id;
    EXPECT_EQ(choice.foodStamp, c.foodStamp) << c.id;
    EXPECT_EQ(choice.fsa.isFsa, c.fsa) << c.id;
    EXPECT_EQ(choice.isLoyalty, c.loyalty) << c.id;
  }
}

// The FSA amounts come only with 1011 and not with its void 1012. The loyalty preset comes with
// 1206, and 1004 leaves the loyalty format empty.
TEST(CardPrograms, ValuesAreCopiedOnlyWhereTheButtonTakesThem) {
  CardProgramChoice sale = CardProgramChoiceFor(1011);
  EXPECT_EQ(sale.fsa.prescription, "1.00");
  EXPECT_EQ(sale.fsa.vision, "2.00");
  EXPECT_EQ(sale.fsa.dental, "3.00");
  EXPECT_EQ(sale.fsa.clinical, "4.00");
  CardProgramChoice fsaVoid = CardProgramChoiceFor(1012);
  EXPECT_EQ(fsaVoid.fsa.prescription, "");

  CardProgramInputs typed;
  typed.points = "250";
  // The typed points "250" reach the choice, while price, units, promo id and format come from the
  // button's own preset.
  CardProgramChoice add = CardProgramChoiceFor(1206, typed);
  EXPECT_EQ(add.loyalty.price, "10.00");
  EXPECT_EQ(add.loyalty.points, "250");
  EXPECT_EQ(add.loyalty.units, "1");
  EXPECT_EQ(add.loyalty.promoId, "5");
  EXPECT_EQ(add.loyalty.format, "1");
  EXPECT_EQ(CardProgramChoiceFor(1004).loyalty.format, "");
}

TEST(CardPrograms, TwentyEightDistinctButtons) {
  std::set<int> ids;
  for (const CardProgramButton& b : CardProgramButtons()) ids.insert(b.id);
  // A repeated id would shrink the set below the list's size, so this catches duplicates before
  // the count of 28 is checked.
  EXPECT_EQ(ids.size(), CardProgramButtons().size());
  EXPECT_EQ(ids.size(), 28u);
}
