/*
 * Checks the Collect Card Data flow three ways: the request text the console builds from the form
 * fields, a press of its button against the simulator plugin, and a press when the plugin cannot
 * be loaded. Each test first fills or clears the console state. It then reads either the composed
 * text or the messages the scripted operator recorded.
 */
#include <gtest/gtest.h>

#include "FlowFixture.h"

TEST_F(FlowTest, CollectCardDataComposesItsOwnRequest) {
  CConsole& console = Start();
  ConsoleState& s = console.State();
  s.SetText(ctl::kIpHostName, "");
  s.SetText(ctl::kIpPort, "9000");
  s.SetText(ctl::kMerchantId, "");
  s.SetText(ctl::kTerminalId, "T1");
  s.SetSelection(ctl::kCardType, 2);  // Debit
  s.SetText(ctl::kAmount, "1234");
  s.SetText(ctl::kComPort, "  4 ");
  s.SetChecked(ctl::kPromptManualEntry, true);
  s.EditValues([](ConsoleValues& v) {
    v.additionalXml = "<Extra>1</Extra>";
    v.displayHandle = "0000ABCD";
  });
  // The expected text traces each field's shaping. The empty host name leaves no element, while
  // the empty merchant ID stays as an empty one. The amount 1234 becomes 12.34 and the com port "
  // 4 " is trimmed to 4. Manual-entry prompting becomes an AcctNo of Prompt, and the additional
  // XML goes just before the closing tag.
  const std::string expected =
      "<?xml version=\"1.0\"?>\r\n"
      "<TStream>\r\n"
      "\t\t<IpPort>9000</IpPort>\r\n"
      "\t\t<MerchantID></MerchantID>\r\n"
      "\t\t<TerminalID>T1</TerminalID>\r\n"
      "\t\t<CardType>Debit</CardType>\r\n"
      "\t\t\t<PlaceHolderAmount>12.34</PlaceHolderAmount>\r\n"
      "\t\t<ComPort>4</ComPort>\r\n"
      "\t\t<SecureDevice>Invalid</SecureDevice>\r\n"
      "\t\t<DisplayTextHandle>0000ABCD</DisplayTextHandle>\r\n"
      "\t\t<Account>\r\n"
      "\t\t\t<AcctNo>Prompt</AcctNo>\r\n"
      "\t\t</Account>\r\n"
      "\t\t<Extra>1</Extra>\r\n"
      "</TStream>\r\n";
  EXPECT_EQ(console.ComposeCollectCardDataRequest(), expected);

  // "Demand Option" names no card type.
  s.SetSelection(ctl::kCardType, 0);
  EXPECT_EQ(console.ComposeCollectCardDataRequest().find("<CardType>"), std::string::npos);
}

TEST_F(FlowTest, CollectCardDataGoesToTheControlAndShowsItsReply) {
  CConsole& console = Start();
  // Removes the number start-up wrote, so the file's absence afterwards shows this press wrote
  // none.
  std::filesystem::remove(m_dir / "testseqNo.dat");
  console.PressButton(ctl::kBtnCollectCardData);
  ASSERT_EQ(op.reviewed.size(), 1u);
  EXPECT_EQ(op.waitTexts, std::vector<std::string>{"Collect Card Data Button"});
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_NE(op.messages[0].find("<RStream>"), std::string::npos) << op.messages[0];
  EXPECT_FALSE(SequenceFileExists());  // no sequence number on this path
  // The wait dialog's cancel control is shown for the exchange and hidden after it, in that order.
  EXPECT_EQ(op.waitCancelVisibility, (std::vector<bool>{true, false}));
}

TEST(CollectCardDataWithoutControl, ReportsTheAutomationFailureAsItsReply) {
  ScriptedOperator op;
  op.acceptEditsUnchanged = true;
  TestConsoleDir temp;
  const std::filesystem::path& dir = temp.path;
  OstravelpinConfig config = DefaultConfig(OSTRAVELPIN_BIN_DIR);
  // A library path that does not exist, so start-up fails and the press must report the failure
  // itself.
  config.paymentControl = (dir / "missing-plugin.so").string();
  {
    // The inner scope destroys the console before temp, so the directory outlives the console.
    CConsole console(op, config, dir);
    EXPECT_FALSE(console.Startup());
    EXPECT_EQ(console.State().Values().titleSuffix, "");
    // Start-up messages are dropped so that the one message checked below comes from the press.
    op.messages.clear();
    console.PressButton(ctl::kBtnCollectCardData);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].rfind("Attempted to Call 'CollectCardData' - ", 0), 0u) << op.messages[0];
    console.Shutdown();
  }
}
