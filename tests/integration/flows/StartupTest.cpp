/*
 * Starts consoles in a fresh directory and checks what start-up leaves behind. With no saved
 * settings, that is the default field values, the transport, the log's opening entries and the
 * device tree. Another test saves a device and fields on exit and checks that the next start
 * restores them. A third covers the report when the log directory cannot be made.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "FlowFixture.h"
#include "devices/DeviceTree.h"

TEST_F(FlowTest, StartupWithoutSettingsOpensOnThePaymentControlDefaults) {
  CConsole& console = Start();
  const ConsoleState& s = console.State();
  EXPECT_TRUE(op.messages.empty());
  EXPECT_EQ(s.SelectedTransport(), ctl::kRadioPaymentControl);
  EXPECT_TRUE(s.IsChecked(ctl::kRadioPaymentControl));
  EXPECT_EQ(s.Text(ctl::kIpHostName), "127.0.0.1");
  EXPECT_EQ(s.Text(ctl::kIpPort), "9000");
  EXPECT_EQ(s.Text(ctl::kComPort), "1");
  EXPECT_EQ(s.Text(ctl::kReferenceNo), "1");
  EXPECT_EQ(s.Text(ctl::kAmount), "0.00");
  EXPECT_EQ(s.Text(ctl::kOperationMode), "CERT");
  EXPECT_EQ(s.Text(ctl::kCardType), "Demand Option");
  EXPECT_EQ(s.Text(ctl::kSendingSeqNo), "0010010010");
  EXPECT_EQ(s.Text(ctl::kReceivedSeqNo), "0010010010");
  EXPECT_EQ(s.Values().titleSuffix, " - VC6");
  // Start-up writes the initial sequence number to testseqNo.dat, the same value shown in both
  // sequence fields.
  EXPECT_EQ(SequenceFile(), "0010010010");
  // The start-up entry, then one naming the configuration file (here none).
  const std::string log = DailyLog();
  const std::string startup = "]Startup Ostravelpin Version 1.00\r\n----------\r\n";
  const std::size_t at = log.find(startup);
  ASSERT_NE(at, std::string::npos);
  // The next entry's text begins just after the following ']'. So the configuration line must be
  // the very first text of that entry.
  const std::size_t next = log.find(']', at + startup.size());
  ASSERT_NE(next, std::string::npos);
  EXPECT_EQ(log.substr(next + 1).rfind("Configuration: built-in defaults (no ostravelpin.conf found)\r\n", 0),
            0u);
  // The simulator's devices fill the tree under the root.
  EXPECT_GT(console.DeviceTree().Nodes().size(), 1u);
  // The root keeps its own text whatever devices the simulator adds beneath it.
  EXPECT_EQ(console.DeviceTree().At(CDeviceTree::kRoot).text, "Processor");
}

TEST_F(FlowTest, StartupSelectsTheSavedDeviceAndSavesItAgainOnExit) {
  {
    CConsole& first = Start();
    const CDeviceTree& tree = first.DeviceTree();
    // Takes the first node whose entry is set; the loop stops as soon as one is found.
    int leaf = CDeviceTree::kNoNode;
    for (std::size_t i = 0; i < tree.Nodes().size() && leaf == CDeviceTree::kNoNode; ++i)
      if (tree.Nodes()[i].entry) leaf = static_cast<int>(i);
    ASSERT_NE(leaf, CDeviceTree::kNoNode);
    first.DeviceTree().Select(leaf, first.State(), op);
    first.State().SetText(ctl::kMerchantId, "MID-7");
    // OnExit writes settings.dat, which is read below before the second console can overwrite it.
    first.OnExit();
    first.Shutdown();
  }
  std::string saved = ReadFile(m_dir / "settings.dat");
  // Drops the first console, already shut down, so the second starts alone.
  m_console.reset();
  CConsole& second = Start();
  ASSERT_TRUE(second.State().Values().selectedDevice.has_value());
  // The device ID is saved as a line of its own, hence the trailing newline in the search.
  EXPECT_NE(saved.find(second.State().Values().selectedDevice->secureDeviceId + "\n"), std::string::npos);
  EXPECT_EQ(second.State().Text(ctl::kMerchantId), "MID-7");
}

TEST_F(FlowTest, AnUncreatableLogDirectoryIsReportedAndStartupGoesOn) {
  // The log writer stops for good when it cannot open its file, for the whole process: run
  // this start-up in a child so later tests of the same process still log.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A plain file named VORLAKE_LOGS blocks creation of the log directory. The child exits 0 only
  // if start-up still succeeded and the operator saw exactly the one log message.
  EXPECT_EXIT(
      {
        std::ofstream(m_dir / "VORLAKE_LOGS") << "a file where the directory should be";
        CConsole console(op, m_config, m_dir);
        bool started = console.Startup();
        bool told =
            op.messages == std::vector<std::string>{"Unable to create Log Directory - logging disabled!"};
        std::filesystem::remove_all(m_dir);  // _Exit runs no destructor
        std::_Exit(started && told ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
