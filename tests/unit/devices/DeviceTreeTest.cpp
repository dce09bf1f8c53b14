// The secure device tree built from the payment control's device list, its selection and the
// processor rules that follow it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/DeviceTree.h"
#include "devices/SecureDevice.h"
#include "state/ControlIds.h"
#include "support/TestConsole.h"

namespace {

// The list as the payment control reports it: numbered id and description elements.
std::string DeviceList(const std::vector<std::pair<int, std::pair<const char*, const char*>>>& devices) {
  // For {1, {"X", "Y"}} this gives
  // "<Devices><SecureDeviceID1>X</SecureDeviceID1><Description1>Y</Description1></Devices>". The
  // numbers are passed in explicitly so tests can leave gaps.
  std::string text = "<Devices>";
  for (const auto& [n, device] : devices) {
    text += "<SecureDeviceID" + std::to_string(n) + ">" + device.first + "</SecureDeviceID" +
            std::to_string(n) + ">";
    text +=
        "<Description" + std::to_string(n) + ">" + device.second + "</Description" + std::to_string(n) + ">";
  }
  return text + "</Devices>";
}

// The texts from the root down to a node.
std::vector<std::string> PathOf(const CDeviceTree& tree, int node) {
  std::vector<std::string> path;
  // Follows parent links until kNoNode and inserts each text at the front, so the path reads from
  // the root down.
  for (; node != CDeviceTree::kNoNode; node = tree.At(node).parent)
    path.insert(path.begin(), tree.At(node).text);
  return path;
}

// These are the controls the processor rules switch on and off. The tests compare sorted subsets
// of this list.
constexpr int kProcessorControls[] = {1066, 1088, 1089, 1074, 1127, 1133, 1069, 1070, 1059, 1075, 1083, 1076,
                                      1054, 1128, 1072, 1057, 1061, 1077, 1078, 1086, 1087, 1102, 1079, 1090};

// Sorting makes the result independent of the array's order, so expected lists are written in
// ascending id order.
std::vector<int> EnabledProcessorControls(const ConsoleState& state) {
  std::vector<int> enabled;
  for (int id : kProcessorControls)
    if (state.IsEnabled(id)) enabled.push_back(id);
  std::sort(enabled.begin(), enabled.end());
  return enabled;
}

class DeviceTreeTest : public ::testing::Test {
 protected:
  // Tree and Build act on the console owned by the TestConsole fixture, so the tree state and
  // operator messages that building produces can be checked through t.
  CDeviceTree& Tree() { return t.console.DeviceTree(); }
  void Build(const std::string& list, const std::string& saved = "") {
    // The saved id names the leaf to select after the fill. The default empty string selects
    // nothing by name.
    BuildDeviceTree(t.console.DeviceTree(), t.console.State(), t.console.Operator(), list, saved);
  }
  TestConsole t;
};

TEST_F(DeviceTreeTest, DevicesAreFiledUnderProcessorAndMakerInListOrder) {
  // A device is filed only when its description names both a known processor and a known maker.
  // The tree levels are root, processor, maker, then the device id.
  Build(DeviceList(
      {{1, {"EMV_A920_TSYS", "PAX A920 TSYS"}},
       {2, {"EMV_LANE3000_VORLAKE_E2E", "Ingenico Lane 3000 Vorlake E2E"}},
       {3, {"EMV_TWO", "Verifone Global and Vorlake"}},  // both named: the first in list order wins
       {4, {"EMV_LANE7000", "Ingenico Lane 7000 Vorlake"}},
       {5, {"EMV_EQ", "Equinox L5300 Vorlake"}}}));
  const CDeviceTree& tree = Tree();
  EXPECT_EQ(tree.At(CDeviceTree::kRoot).text, "Processor");
  EXPECT_EQ(PathOf(tree, tree.FindLeaf("EMV_LANE3000_VORLAKE_E2E")),
            (std::vector<std::string>{"Processor", "Vorlake", "Ingenico", "EMV_LANE3000_VORLAKE_E2E"}));
  EXPECT_EQ(PathOf(tree, tree.FindLeaf("EMV_A920_TSYS")),
            (std::vector<std::string>{"Processor", "TSYS", "PAX", "EMV_A920_TSYS"}));
  EXPECT_EQ(PathOf(tree, tree.FindLeaf("EMV_TWO")),
            (std::vector<std::string>{"Processor", "Vorlake", "Verifone", "EMV_TWO"}));

  // Processors and makers in the fixed order, devices in reading order.
  std::vector<std::string> processors;
  for (int child : tree.At(CDeviceTree::kRoot).children) processors.push_back(tree.At(child).text);
  // The first listed device sits under the processor that comes last here, so processors follow
  // the fixed order and not the order they first appear in the list.
  EXPECT_EQ(processors, (std::vector<std::string>{"Vorlake", "TSYS"}));
  int vorlake = tree.FindChild(CDeviceTree::kRoot, "Vorlake");
  std::vector<std::string> makers;
  for (int child : tree.At(vorlake).children) makers.push_back(tree.At(child).text);
  // Makers follow the MakerNames order, so the fifth device's maker still comes first.
  EXPECT_EQ(makers, (std::vector<std::string>{"Equinox", "Ingenico", "Verifone"}));
  int ingenico = tree.FindChild(vorlake, "Ingenico");
  // Two devices with the same maker and processor share one maker node and keep their list order
  // beneath it.
  ASSERT_EQ(tree.At(ingenico).children.size(), 2u);
  EXPECT_EQ(tree.At(tree.At(ingenico).children[0]).text, "EMV_LANE3000_VORLAKE_E2E");
  EXPECT_EQ(tree.At(tree.At(ingenico).children[1]).text, "EMV_LANE7000");

  // Only leaves carry an entry, a copy of the device record.
  EXPECT_FALSE(tree.At(CDeviceTree::kRoot).entry);
  EXPECT_FALSE(tree.At(vorlake).entry);
  // A leaf's entry holds processor, maker and id, and it is compared as a whole record.
  EXPECT_EQ(*tree.At(tree.FindLeaf("EMV_A920_TSYS")).entry,
            (SecureDeviceEntry{"TSYS", "PAX", "EMV_A920_TSYS"}));
}

TEST_F(DeviceTreeTest, UnknownProcessorOrMakerAndNumberingGapsLeaveDevicesOut) {
  // Reading stops at the first missing number, so device 5, after the gap at 4, is never read even
  // though its description is valid.
  Build(DeviceList({{1, {"EMV_NOPROC", "Ingenico Lane 3000 Acme"}},
                    {2, {"EMV_NOMAKER", "Castles S1F2 Vorlake"}},
                    {3, {"EMV_OK", "PAX A35 Heartland"}},
                    {5, {"EMV_AFTER_GAP", "PAX A35 Heartland"}}}));
  EXPECT_EQ(Tree().FindLeaf("EMV_NOPROC"), CDeviceTree::kNoNode);
  EXPECT_EQ(Tree().FindLeaf("EMV_NOMAKER"), CDeviceTree::kNoNode);
  EXPECT_NE(Tree().FindLeaf("EMV_OK"), CDeviceTree::kNoNode);
  EXPECT_EQ(Tree().FindLeaf("EMV_AFTER_GAP"), CDeviceTree::kNoNode);
  // A processor node appears only when one of its devices has a leaf.
  EXPECT_EQ(Tree().FindChild(CDeviceTree::kRoot, "Vorlake"), CDeviceTree::kNoNode);

  // ReadDeviceList can be tested without a tree. An entry naming no known processor or maker is
  // skipped and reading goes on. An empty id ends the list as a gap does, so E is never read.
  std::vector<SecureDeviceEntry> read = ReadDeviceList(DeviceList({{1, {"A", "PAX Vorlake"}},
                                                                   {2, {"B", "Nothing known"}},
                                                                   {3, {"C", "Ingenico EVO"}},
                                                                   {4, {"", "PAX Vorlake"}},
                                                                   {5, {"E", "PAX Vorlake"}}}));
  // The words in a description may come in either order: a processor may appear before or after
  // the maker.
  EXPECT_EQ(read, (std::vector<SecureDeviceEntry>{{"Vorlake", "PAX", "A"}, {"EVO", "Ingenico", "C"}}));
}

TEST_F(DeviceTreeTest, ListWithoutFirstDeviceGivesOnlyTheRoot) {
  // With no SecureDeviceID1 nothing is read, even though device 2 carries the saved id.
  Build("<Devices><SecureDeviceID2>X</SecureDeviceID2><Description2>PAX Vorlake</Description2></Devices>",
        "X");
  EXPECT_EQ(Tree().Nodes().size(), 1u);
  EXPECT_EQ(Tree().Selected(), CDeviceTree::kNoNode);
  // An empty build leaves no selection, so the value is "Invalid", and it raises no operator
  // message. Select(kNoNode) raises one, as shown further down.
  EXPECT_EQ(SecureDeviceValue(t.State()), "Invalid");
  EXPECT_TRUE(t.op.messages.empty());
}

TEST_F(DeviceTreeTest, SavedDeviceIsSelectedAndItsProcessorRowEnabled) {
  Build(DeviceList({{1, {"EMV_LANE3000_VORLAKE_E2E", "Ingenico Lane 3000 Vorlake E2E"}}}),
        "EMV_LANE3000_VORLAKE_E2E");
  EXPECT_EQ(Tree().Selected(), Tree().FindLeaf("EMV_LANE3000_VORLAKE_E2E"));
  // Selecting the saved leaf copies its entry into the console values.
  EXPECT_EQ(t.State().Values().selectedDevice,
            (SecureDeviceEntry{"Vorlake", "Ingenico", "EMV_LANE3000_VORLAKE_E2E"}));
  // The enabled set matches this processor's row in ProcessorRowsEnableTheirControls.
  EXPECT_EQ(EnabledProcessorControls(t.State()),
            (std::vector<int>{1059, 1066, 1069, 1070, 1074, 1079, 1086, 1087, 1088, 1089, 1090, 1127, 1133}));
  EXPECT_FALSE(t.State().IsEnabled(ctl::kBtnPrintReceipt));
  // The second argument is the indent in tabs: 2 gives two leading tabs and 0 gives none. The
  // element ends in CR LF.
  EXPECT_EQ(SecureDeviceElement(t.State(), 2),
            "\t\t<SecureDevice>EMV_LANE3000_VORLAKE_E2E</SecureDevice>\r\n");
  // Checking rarazo puts the "rarazo" prefix in front of the tree device's id in the value.
  t.State().SetChecked(ctl::kRarazo, true);
  EXPECT_EQ(SecureDeviceValue(t.State()), "rarazoEMV_LANE3000_VORLAKE_E2E");
}

TEST_F(DeviceTreeTest, SelectingANodeWithoutEntryClearsTheDeviceAndChangesNothingElse) {
  Build(DeviceList({{1, {"EMV_A", "PAX A35 Elavon"}}}), "EMV_A");
  std::vector<int> enabled = EnabledProcessorControls(t.State());
  // Each round first reselects the leaf, so every node is tried from a real selection. The root
  // and a processor node carry no entry, so selecting them clears the device.
  for (int node : {CDeviceTree::kRoot, Tree().FindChild(CDeviceTree::kRoot, "Elavon")}) {
    Tree().Select(Tree().FindLeaf("EMV_A"), t.State(), t.op);
    Tree().Select(node, t.State(), t.op);
    EXPECT_EQ(Tree().Selected(), CDeviceTree::kNoNode);
    EXPECT_FALSE(t.State().Values().selectedDevice);
    EXPECT_EQ(SecureDeviceValue(t.State()), "Invalid");
    // The enabled set is still what the saved selection left, so selecting an entry-less node does
    // not rerun the processor rules.
    EXPECT_EQ(EnabledProcessorControls(t.State()), enabled);
  }
  EXPECT_TRUE(t.op.messages.empty());

  // Losing the selection altogether applies the rules to no processor.
  Tree().Select(CDeviceTree::kNoNode, t.State(), t.op);
  // Unlike an entry-less node, kNoNode runs the rules with no processor. That disables every
  // processor control and adds the message once.
  EXPECT_TRUE(EnabledProcessorControls(t.State()).empty());
  EXPECT_EQ(t.op.messages, std::vector<std::string>{"Cannot Determine Processor"});
}

TEST_F(DeviceTreeTest, ProcessorRowsEnableTheirControls) {
  struct Case {
    const char* processor;
    std::vector<int> enabled;
  };
  const std::vector<int> global = {1059, 1066, 1069, 1070, 1074, 1079, 1086, 1087, 1088, 1089, 1090, 1127};
  const std::vector<int> monetary = {1059, 1066, 1069, 1070, 1074, 1079, 1086,
                                     1087, 1088, 1089, 1090, 1127, 1133};
  const Case cases[] = {
      {"Global", global},
      {"TSYS", global},
      {"Heartland", global},
      {"Monetary", monetary},
      {"Vorlake", monetary},
      {"Mercury", monetary},
      {"EVO", monetary},
      {"FDMS", {1059, 1069, 1070, 1074, 1079, 1086, 1087, 1088, 1089, 1090, 1127, 1133}},
      {"Vantiv", global},
      {"Paymentech", {1059, 1069, 1070, 1074, 1086, 1087, 1088, 1089, 1127, 1133}},
      {"Elavon", {1059, 1066, 1069, 1070, 1074, 1127}},
      {"BluePay", {1066, 1069, 1070}},
      {"WorldPay", {}},
  };
  for (const Case& c : cases) {
    // A fresh console per case keeps one processor's disables out of the next. All controls start
    // enabled, so the result shows exactly which ones the row keeps.
    TestConsole fresh;
    for (int id : kProcessorControls) fresh.State().SetEnabled(id, true);
    fresh.State().EditValues([&](ConsoleValues& v) {
      v.selectedDevice = SecureDeviceEntry{c.processor, "PAX", "D"};
    });
    // The rules read selectedDevice directly, so no tree is needed.
    ApplyProcessorRules(fresh.State(), fresh.op);
    EXPECT_EQ(EnabledProcessorControls(fresh.State()), c.enabled) << c.processor;
    EXPECT_TRUE(fresh.op.messages.empty()) << c.processor;
  }
}

TEST_F(DeviceTreeTest, UnknownProcessorDisablesEverythingWithAMessage) {
  for (int id : kProcessorControls) t.State().SetEnabled(id, true);
  // A processor name not in the rows is handled like no processor at all.
  t.State().EditValues([](ConsoleValues& v) { v.selectedDevice = SecureDeviceEntry{"Acme", "PAX", "D"}; });
  ApplyProcessorRules(t.State(), t.op);
  EXPECT_TRUE(EnabledProcessorControls(t.State()).empty());
  EXPECT_EQ(t.op.messages, std::vector<std::string>{"Cannot Determine Processor"});
}

TEST_F(DeviceTreeTest, ReceiptPrintingFollowsTheDeviceModel) {
  struct Case {
    const char* id;
    bool enabled;
  };
  // All three cases share processor and maker, so receipt printing here depends only on the device
  // id.
  for (const Case& c : {Case{"EMV_IWL258_X", true}, Case{"MOVE5000", true}, Case{"EMV_IWL250", false}}) {
    t.State().EditValues([&](ConsoleValues& v) {
      v.selectedDevice = SecureDeviceEntry{"Vorlake", "Ingenico", c.id};
    });
    ApplyProcessorRules(t.State(), t.op);
    EXPECT_EQ(t.State().IsEnabled(ctl::kBtnPrintReceipt), c.enabled) << c.id;
  }
}

TEST_F(DeviceTreeTest, RebuildingReplacesTheNodes) {
  Build(DeviceList({{1, {"EMV_A", "PAX Vorlake"}}}), "EMV_A");
  // The old saved id is absent from the new list, so the rebuild selects nothing.
  Build(DeviceList({{1, {"EMV_B", "PAX TSYS"}}}), "EMV_A");
  EXPECT_EQ(Tree().FindLeaf("EMV_A"), CDeviceTree::kNoNode);
  EXPECT_EQ(Tree().Selected(), CDeviceTree::kNoNode);
  EXPECT_EQ(SecureDeviceValue(t.State()), "Invalid");  // no device of the old tree lingers
}

}  // namespace

namespace {

TEST(DeviceTreeObserver, HearsEveryFillAndSelection) {
  TestConsole t;
  int calls = 0;
  // The observer takes no arguments. Counting its calls shows how many notifications a build and a
  // selection send.
  t.console.DeviceTree().SetObserver([&] { ++calls; });
  BuildDeviceTree(t.console.DeviceTree(), t.console.State(), t.console.Operator(),
                  "<SecureDeviceID1>D</SecureDeviceID1><Description1>PAX Vorlake</Description1>", "D");
  EXPECT_EQ(calls, 2);  // the fill, then the saved leaf's selection
  // Selecting a node without an entry still notifies.
  t.console.DeviceTree().Select(CDeviceTree::kRoot, t.State(), t.op);
  EXPECT_EQ(calls, 3);
}

}  // namespace
