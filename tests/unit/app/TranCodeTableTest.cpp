// The transaction-code table: every code a console button sends has its row, each code has
// one row, and each row's AT columns agree with its AT form.

#include "state/TranCodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "console/Console.h"

namespace {

// ButtonTranCodes gives the codes the console's buttons send. The empty check stops the loop from
// passing with nothing to check, and streaming the code names the one that has no row.
TEST(TranCodeTable, EveryCodeAButtonSendsHasARow) {
  const std::vector<std::string> codes = CConsole::ButtonTranCodes();
  ASSERT_FALSE(codes.empty());
  for (const std::string& code : codes) EXPECT_NE(FindTranCode(code), nullptr) << code;
}

TEST(TranCodeTable, EachCodeHasOneRowAndItsAtColumnsFitItsForm) {
  std::set<std::string_view> seen;
  // TranCodeRows yields a begin/end pointer range over the table. set::insert reports false in
  // .second when a code is already present, so any repeated code fails here.
  for (const TranCodeRow* row = TranCodeRows().begin; row != TranCodeRows().end; ++row) {
    SCOPED_TRACE(std::string(row->code));
    EXPECT_TRUE(seen.insert(row->code).second) << "second row";
    EXPECT_TRUE(std::string_view(row->root) == kTransactionRoot || std::string_view(row->root) == kAdminRoot);
    // A row has an AT word exactly when it has an AT form, and an alt word exactly when it has an
    // alt form.
    EXPECT_EQ(row->at == AtForm::None, row->atWord.empty());
    EXPECT_EQ(row->atAlt == AtAlt::None, row->atAltWord.empty());
    // Only payment rows may carry AT marks or an alt form.
    if (row->at != AtForm::Payment) {
      EXPECT_EQ(row->atMarks, kAtNoMarks);
      EXPECT_EQ(row->atAlt, AtAlt::None);
    }
  }
}

// A code with no row, here one letter off a listed code, falls back to the transaction root. Codes
// that have admin rows resolve to the admin root.
TEST(TranCodeTable, ACodeWithoutARowGoesUnderTransaction) {
  EXPECT_EQ(FindTranCode("EMVSael"), nullptr);
  EXPECT_STREQ(RootForTranCode("EMVSael"), kTransactionRoot);
  EXPECT_STREQ(RootForTranCode("BatchClose"), kAdminRoot);
  EXPECT_STREQ(RootForTranCode("GetDevicesInfo"), kAdminRoot);
  EXPECT_STREQ(RootForTranCode("EMVSale"), kTransactionRoot);
}

}  // namespace
