// The AT-command transport end to end against the simulator's pad on a pseudo-terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AtConsoleFixture.h"
#include "sim/SimEngine.h"
#include "sim/SimPad.h"

namespace {

// The exact console message when a command's answer carries no receipt; the end-of-day test
// compares against it whole.
constexpr const char* kNoReceiptMessage = "Receipt response from Vant:\r\n\r\nEOD \r\n";

// Runs the console against a simulated engine and the simulator's pad. The pad is started on the
// fixture's pad link after the base SetUp, and a failed start stops the test with the pad's last
// error.
class SimAtConsole : public AtConsoleFixture {
 protected:
  void SetUp() override {
    AtConsoleFixture::SetUp();
    ASSERT_TRUE(pad.Start(PadLink().string())) << pad.LastError();
  }

  // engine is declared before pad, so it is already constructed when pad{engine} is initialised.
  CSimEngine engine;
  CSimPad pad{engine};
};

TEST_F(SimAtConsole, ApprovedSaleFillsTheFiveFieldsAndPrintsTheReceipt) {
  State().SetChecked(ctl::kForcePadReset, true);
  EXPECT_TRUE(RunSale());
  for (int id : kReplyFields) EXPECT_NE(State().Text(id), "") << id;
  // An approval yields exactly one operator message, beginning with the status line shown. It also
  // yields one receipt without the end-of-day marker, kept as the last receipt.
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].rfind("\r\n200 AT&UM104 ", 0), 0u) << op.messages[0];
  ASSERT_EQ(op.receipts.size(), 1u);
  EXPECT_EQ(op.receipts[0].find("EOD"), std::string::npos) << op.receipts[0];
  EXPECT_EQ(State().Values().lastReceipt, op.receipts[0]);

  // The record number the pad gave back is what a by-record void presents next.
  const std::string record = State().Text(ctl::kRecordNumber);
  // Only the void's messages are checked below, so the sale's messages are cleared first.
  op.messages.clear();
  TranRequestArgs voidArgs;
  voidArgs.tranCode = "VoidSaleByRecordNo";
  EXPECT_TRUE(console.TryAtInterface("VoidSaleByRecordNo", voidArgs));
  ASSERT_FALSE(op.messages.empty());
  EXPECT_EQ(op.messages[0].rfind("\r\n200 AT&UM146 ", 0), 0u) << op.messages[0];
  // The record number must appear as a separate space-delimited field in the last reviewed text.
  EXPECT_NE(op.reviewed.back().find(" " + record + " "), std::string::npos) << op.reviewed.back();
}

TEST_F(SimAtConsole, DeclinedSaleLeavesTheFields) {
  State().SetText(ctl::kAmount, "12.01");  // the simulator declines cents .01
  FillReplyFields("old");
  EXPECT_TRUE(RunSale());
  // A decline leaves each reply field with the value it had before the sale.
  for (int id : kReplyFields) EXPECT_EQ(State().Text(id), "old") << id;
  ASSERT_FALSE(op.messages.empty());
  EXPECT_EQ(op.messages[0].rfind("\r\n201 ", 0), 0u) << op.messages[0];
}

TEST_F(SimAtConsole, CommandWithoutReceiptGetsTheEndOfDayAnswer) {
  EXPECT_TRUE(console.TryAtInterface("TestMode", TranRequestArgs{}));
  ASSERT_EQ(op.messages.size(), 2u);
  // The second message is the end-of-day answer, and no receipt is recorded.
  EXPECT_EQ(op.messages[1], kNoReceiptMessage);
  EXPECT_TRUE(op.receipts.empty());
}

TEST_F(SimAtConsole, SerialPadResetReachesThePad) {
  EXPECT_TRUE(console.SendSerialPadReset());
  EXPECT_TRUE(op.messages.empty());
}

}  // namespace
