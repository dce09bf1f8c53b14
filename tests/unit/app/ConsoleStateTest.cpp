/*
 * Tests ConsoleState, an in-memory model of the console's controls addressed by integer ids from
 * ctl. Each id has a kind, listed in the static Controls() table, and a setter or getter that does
 * not fit the id's kind, or an unknown id, throws std::logic_error. Setters notify every
 * registered observer once per real change; a setter that leaves the value as it was sends
 * nothing. A separate ConsoleValues block is changed through EditValues with a single Values
 * notice. Snapshot() copies the state, so later edits do not reach it.
 */
#include "state/ConsoleState.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "state/ControlIds.h"

// The tip, cash-back and by-record buttons start disabled, and Amount starts enabled. The card
// type starts with no text. Every checkbox in the control table starts unchecked.
TEST(ConsoleState, StartsWithTemplateValues) {
  ConsoleState state;
  for (int id : {ctl::kTipAmount, ctl::kCashBack, ctl::kSuggestiveTip, ctl::kBtnIncremAuthByRec,
                 ctl::kBtnPartReversalByRec})
    EXPECT_FALSE(state.IsEnabled(id)) << id;
  EXPECT_TRUE(state.IsEnabled(ctl::kAmount));
  EXPECT_EQ(state.Items(ctl::kOperationMode), (std::vector<std::string>{"CERT", "PROD", "QA", "TEST"}));
  EXPECT_EQ(state.Items(ctl::kCardType),
            (std::vector<std::string>{"Demand Option", "Credit", "Debit", "Foodstamp", "Cash"}));
  EXPECT_EQ(state.Text(ctl::kCardType), "");
  EXPECT_EQ(state.Values().sequenceNumber, "0010010010");
  EXPECT_EQ(state.Values().receiptName, "Receipt");
  EXPECT_EQ(state.Values().traceCounter, 0);
  for (const ControlInfo& info : ConsoleState::Controls())
    if (info.kind == ControlKind::CheckBox) {
      EXPECT_FALSE(state.IsChecked(info.id)) << info.id;
    }
}

TEST(ConsoleState, IdentifiersAreUnique) {
  std::set<int> seen;
  for (const ControlInfo& info : ConsoleState::Controls()) {
    EXPECT_TRUE(seen.insert(info.id).second) << info.id;
  }
}

TEST(ConsoleState, UnknownIdentifierOrWrongKindIsAProgrammingError) {
  ConsoleState state;
  EXPECT_THROW(state.SetText(4242, "x"), std::logic_error);
  EXPECT_THROW((void)state.Text(4242), std::logic_error);
  EXPECT_THROW(state.SetChecked(ctl::kAmount, true), std::logic_error);
  EXPECT_THROW(state.SetText(ctl::kUseTokens, "x"), std::logic_error);
  // The card type list holds five items, indices 0 to 4, so index 5 is out of range.
  EXPECT_THROW(state.SetSelection(ctl::kCardType, 5), std::logic_error);
  EXPECT_THROW(state.CheckRadio(ctl::kUseTokens), std::logic_error);
}

// Digits with no point are read as cents: "1" shows "0.01" and "1234" shows "12.34". Leading zeros
// go ("0012.34" shows "12.34"), and an empty field shows "0.00". Each case is typed over the
// previous one in the same state.
TEST(ConsoleState, AmountFieldsShowRegisterFormatting) {
  ConsoleState state;
  struct Case { const char* typed; const char* shown; } cases[] = {
      {"", "0.00"}, {"0", "0.00"}, {"1", "0.01"}, {"12", "0.12"}, {"1234", "12.34"},
      {"12.00", "12.00"}, {"0012.34", "12.34"}, {"123456.78", "123456.78"}};
  for (const Case& c : cases) {
    state.SetText(ctl::kAmount, c.typed);
    EXPECT_EQ(state.Text(ctl::kAmount), c.shown) << c.typed;
  }
  state.SetText(ctl::kAmount, "1234567.89");  // ten characters: refused, the old text stays
  EXPECT_EQ(state.Text(ctl::kAmount), "123456.78");
}

// The card type accepts any typed text; typing an item's exact text also selects that item (Cash
// is index 4). The operation mode is a plain list, so setting free text on it throws.
TEST(ConsoleState, CardTypeIsAComboBoxOperationModeAList) {
  ConsoleState state;
  state.SetText(ctl::kCardType, "debit");  // typed: any text, no item selected
  EXPECT_EQ(state.Text(ctl::kCardType), "debit");
  EXPECT_EQ(state.Selection(ctl::kCardType), -1);
  state.SetText(ctl::kCardType, "Cash");  // typed as an item: that item is selected
  EXPECT_EQ(state.Selection(ctl::kCardType), 4);
  state.SetSelection(ctl::kCardType, 1);  // picked: the item's text is shown
  EXPECT_EQ(state.Text(ctl::kCardType), "Credit");
  state.SetSelection(ctl::kCardType, -1);
  EXPECT_EQ(state.Text(ctl::kCardType), "");
  EXPECT_THROW(state.SetText(ctl::kOperationMode, "LIVE"), std::logic_error);
}

// Transport and Values notices carry id 0, since they name no single control. CheckRadio reports
// as a Checked change for the radio itself. The card type keeps "Credit" from SetSelection(1) even
// though the observer had been removed by then.
TEST(ConsoleState, ObserversSeeEveryChangeOnce) {
  ConsoleState state;
  std::vector<std::pair<ChangeKind, int>> seen;
  int handle = state.AddObserver([&](const StateChange& c) { seen.emplace_back(c.kind, c.id); });
  state.SetText(ctl::kAuthCode, "A1");
  state.SetText(ctl::kAuthCode, "A1");  // unchanged: no notice
  state.SetChecked(ctl::kUseTokens, true);
  state.SetEnabled(ctl::kTipAmount, true);
  state.SetSelection(ctl::kCardType, 1);
  state.SetSelectedTransport(ctl::kRadioCloud);
  state.EditValues([](ConsoleValues& v) { v.traceCounter++; });
  state.CheckRadio(ctl::kRadioLocalIp);
  state.RemoveObserver(handle);
  state.SetText(ctl::kAuthCode, "A2");
  std::vector<std::pair<ChangeKind, int>> expected = {
      {ChangeKind::Text, ctl::kAuthCode}, {ChangeKind::Checked, ctl::kUseTokens},
      {ChangeKind::Enabled, ctl::kTipAmount}, {ChangeKind::Selection, ctl::kCardType},
      {ChangeKind::Transport, 0}, {ChangeKind::Values, 0}, {ChangeKind::Checked, ctl::kRadioLocalIp}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(state.Text(ctl::kCardType), "Credit");
}

TEST(ConsoleState, SnapshotIsIndependentOfLaterChanges) {
  ConsoleState state;
  state.SetText(ctl::kMerchantId, "MID");
  ConsoleSnapshot snap = state.Snapshot();
  state.SetText(ctl::kMerchantId, "OTHER");
  EXPECT_EQ(snap.Text(ctl::kMerchantId), "MID");
}
