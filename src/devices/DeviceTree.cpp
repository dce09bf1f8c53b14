/*
 * Builds the processor, maker and device tree from the payment control's tagged device list, and
 * turns the selected device's processor into enabled console controls. ReadDeviceList parses
 * numbered tags into entries. Fill lays these out in the fixed processor and maker order.
 * BuildDeviceTree reselects a saved device. Select stores the chosen entry in ConsoleValues, and
 * ApplyProcessorRules then reads it back from there. Nodes live in a flat vector whose index is
 * the node id, with parent and child ids, so ids are only meaningful until the next Fill.
 */
#include "devices/DeviceTree.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "devices/SecureDevice.h"
#include "response/XmlDocument.h"
#include "state/ConsoleState.h"
#include "state/ControlIds.h"
#include "state/Operator.h"

namespace {

constexpr const char* kRootText = "Processor";
constexpr const char* kUnknownProcessorMessage = "Cannot Determine Processor";

// Devices whose receipts the "PrintRcpt IWL250" button prints.
constexpr const char* kReceiptPrinterModels[] = {"IWL258", "MOVE5000"};

// The buttons and fields that depend on the processor: all off, then the processor's row on.
constexpr int kProcessorControls[] = {ctl::kBtnAdjustByRec,
                                      ctl::kBtnEmvPreAuth,
                                      ctl::kBtnPreAuthCapByRec,
                                      ctl::kBtnSaleByRec,
                                      ctl::kBtnReturnByRec,
                                      ctl::kBtnPreAuthByRec,
                                      ctl::kBtnVoidSaleByRec,
                                      ctl::kBtnVoidReturnByRec,
                                      ctl::kEncryptedCardResponse,
                                      ctl::kBtnTestMode,
                                      ctl::kBtnLoadParams,
                                      ctl::kBtnLoadApps,
                                      ctl::kBtnGiftEbtFsa,
                                      ctl::kBtnGetPrePaidStripe,
                                      ctl::kBtnSaleFromBatchByRec,
                                      ctl::kLastFour,
                                      ctl::kDeviceId,
                                      ctl::kUserName,
                                      ctl::kPassword,
                                      ctl::kPinPadIpAddress,
                                      ctl::kPinPadIpPort,
                                      ctl::kPinPadMacAddress,
                                      ctl::kBtnIncremAuthByRec,
                                      ctl::kBtnPartReversalByRec};

// Keys are lower case because they are matched against the lowercased processor name. A key with
// an empty row, such as worldpay, still counts as known: it shows no message and leaves every
// processor control off. The rows are built once, on first call.
const std::map<std::string, std::vector<int>>& ProcessorRows() {
  static const std::vector<int> kGlobalRow = {1088, 1089, 1066, 1074, 1127, 1069,
                                              1070, 1059, 1086, 1087, 1079, 1090};
  static const std::vector<int> kMonetaryRow = {1066, 1088, 1089, 1074, 1127, 1069, 1070,
                                                1133, 1059, 1086, 1087, 1079, 1090};
  static const std::map<std::string, std::vector<int>> kRows = {
      {"global", kGlobalRow},
      {"tsys", kGlobalRow},
      {"heartland", kGlobalRow},
      {"monetary", kMonetaryRow},
      {"vorlake", kMonetaryRow},
      {"mercury", kMonetaryRow},
      {"evo", kMonetaryRow},
      {"fdms", {1088, 1089, 1074, 1127, 1069, 1070, 1133, 1059, 1086, 1087, 1079, 1090}},
      {"vantiv", {1066, 1088, 1089, 1074, 1127, 1069, 1070, 1059, 1086, 1087, 1079, 1090}},
      {"paymentech", {1074, 1127, 1069, 1070, 1088, 1133, 1089, 1059, 1086, 1087}},
      {"elavon", {1066, 1074, 1127, 1069, 1070, 1059}},
      {"bluepay", {1066, 1069, 1070}},
      {"worldpay", {}},
  };
  return kRows;
}

std::string LowerCased(std::string text) {
  // Each char is cast to unsigned char first, because passing a negative char to std::tolower is
  // undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// The root is created here, so kRoot is a valid node as soon as the tree exists.
CDeviceTree::CDeviceTree() { AddNode(kNoNode, kRootText); }

// The parent must already exist. Ids follow insertion order, so the new node's id is its index in
// m_nodes.
int CDeviceTree::AddNode(int parent, std::string text, std::optional<SecureDeviceEntry> entry) {
  int id = static_cast<int>(m_nodes.size());
  m_nodes.push_back(Node{std::move(text), parent, {}, std::move(entry)});
  if (parent != kNoNode) m_nodes[static_cast<std::size_t>(parent)].children.push_back(id);
  return id;
}

int CDeviceTree::FindChild(int parent, const std::string& text) const {
  // At uses vector::at, so an invalid parent id throws std::out_of_range.
  for (int child : At(parent).children)
    if (At(child).text == text) return child;
  return kNoNode;
}

int CDeviceTree::FindLeaf(const std::string& secureDeviceId) const {
  for (std::size_t i = 0; i < m_nodes.size(); ++i)
    if (m_nodes[i].entry && m_nodes[i].text == secureDeviceId) return static_cast<int>(i);
  return kNoNode;
}

void CDeviceTree::Fill(const std::vector<SecureDeviceEntry>& entries) {
  // The selection is reset along with the nodes, because old ids would now point at different
  // nodes.
  m_nodes.clear();
  m_selected = kNoNode;
  AddNode(kNoNode, kRootText);
  // The outer loops over the fixed lists set processor-then-maker order whatever the entry order.
  // Within one maker, leaves keep entry order. Processor and maker nodes appear only when an entry
  // needs them, so processors with no devices get no node.
  for (const std::string& processor : ProcessorNames()) {
    for (const std::string& maker : MakerNames()) {
      for (const SecureDeviceEntry& entry : entries) {
        if (entry.processor != processor || entry.maker != maker) continue;
        int processorNode = FindChild(kRoot, processor);
        if (processorNode == kNoNode) processorNode = AddNode(kRoot, processor);
        int makerNode = FindChild(processorNode, maker);
        if (makerNode == kNoNode) makerNode = AddNode(processorNode, maker);
        AddNode(makerNode, entry.secureDeviceId, entry);
      }
    }
  }
  Notify();
}

void CDeviceTree::Select(int node, ConsoleState& state, COperator& op) {
  // This returns before ApplyProcessorRules, so the controls keep their previous enabled states.
  if (node != kNoNode && !At(node).entry) {
    m_selected = kNoNode;
    state.EditValues([](ConsoleValues& v) { v.selectedDevice.reset(); });
    Notify();
    return;
  }
  m_selected = node;
  // kNoNode stores no device and still applies the rules. With an empty processor no row is found,
  // so the unknown-processor message is shown.
  std::optional<SecureDeviceEntry> entry = node == kNoNode ? std::nullopt : At(node).entry;
  state.EditValues([&](ConsoleValues& v) { v.selectedDevice = entry; });
  Notify();
  ApplyProcessorRules(state, op);
}

std::vector<SecureDeviceEntry> ReadDeviceList(const std::string& listText) {
  std::vector<SecureDeviceEntry> entries;
  // Tags are numbered from 1, and the first empty id ends the list, so any later numbers after a
  // gap are ignored.
  for (int i = 1;; ++i) {
    std::string id = ExtractTagText(listText, "SecureDeviceID" + std::to_string(i));
    if (id.empty()) break;
    std::string description = ExtractTagText(listText, "Description" + std::to_string(i));
    const std::vector<std::string>& processors = ProcessorNames();
    // The first processor in ProcessorNames order that appears as a case-sensitive substring wins.
    // Example: "Ingenico Vorlake Lane" gives processor Vorlake and maker Ingenico. A description
    // with no blank makes the whole text the maker.
    auto processor = std::find_if(processors.begin(), processors.end(), [&](const std::string& name) {
      return description.find(name) != std::string::npos;
    });
    if (processor == processors.end()) continue;
    entries.push_back(SecureDeviceEntry{*processor, description.substr(0, description.find(' ')), id});
  }
  return entries;
}

void BuildDeviceTree(CDeviceTree& tree, ConsoleState& state, COperator& op, const std::string& listText,
                     const std::string& savedId) {
  tree.Fill(ReadDeviceList(listText));
  // An empty saved id skips the lookup entirely.
  int saved = savedId.empty() ? CDeviceTree::kNoNode : tree.FindLeaf(savedId);
  if (saved != CDeviceTree::kNoNode)
    tree.Select(saved, state, op);
  else  // the new tree has nothing selected, so no earlier device may linger in the requests
    state.EditValues([](ConsoleValues& v) { v.selectedDevice.reset(); });
}

void ApplyProcessorRules(ConsoleState& state, COperator& op) {
  const std::optional<SecureDeviceEntry>& device = state.Values().selectedDevice;
  std::string deviceId = device ? device->secureDeviceId : std::string();
  std::string processor = device ? LowerCased(device->processor) : std::string();

  bool printsReceipts =
      std::any_of(std::begin(kReceiptPrinterModels), std::end(kReceiptPrinterModels),
                  [&](const char* model) { return deviceId.find(model) != std::string::npos; });
  // The print button is set before the processor lookup, so it is set even when the processor is
  // unknown.
  state.SetEnabled(ctl::kBtnPrintReceipt, printsReceipts);
  // Everything is switched off first, so changing device never leaves the previous processor's
  // controls on.
  for (int id : kProcessorControls) state.SetEnabled(id, false);

  auto row = ProcessorRows().find(processor);
  if (row == ProcessorRows().end()) {
    op.ShowMessage(kUnknownProcessorMessage);
    return;
  }
  for (int id : row->second) state.SetEnabled(id, true);
}
