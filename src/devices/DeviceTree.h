#pragma once
// CDeviceTree: the processor / maker / device tree of the secure device group, without any
// widget. Node 0 is the root "Processor"; under it the processors in their fixed order, under
// each the makers in their fixed order, under each maker one leaf per device, in the order the
// payment control listed them. Only leaves carry a SecureDeviceEntry. Selecting a node keeps
// the console's selected device (ConsoleValues::selectedDevice) in step and applies the
// processor rules; a window mirrors Nodes() and Selected() and forwards the clicks.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/SecureDeviceEntry.h"

class COperator;
class ConsoleState;

class CDeviceTree {
 public:
  static constexpr int kNoNode = -1;
  static constexpr int kRoot = 0;

  struct Node {
    std::string text;
    int parent = kNoNode;
    std::vector<int> children;
    std::optional<SecureDeviceEntry> entry;  // leaves only
  };

  CDeviceTree();
  virtual ~CDeviceTree() = default;

  // Replaces every node with the root and the entries' paths; entries whose processor or
  // maker is not in the fixed lists get no leaf. Nothing is selected afterwards.
  void Fill(const std::vector<SecureDeviceEntry>& entries);

  const std::vector<Node>& Nodes() const { return m_nodes; }
  const Node& At(int node) const { return m_nodes.at(static_cast<std::size_t>(node)); }
  int Selected() const { return m_selected; }
  // The first leaf showing that device id, or kNoNode.
  int FindLeaf(const std::string& secureDeviceId) const;
  // The child of parent with that text, or kNoNode.
  int FindChild(int parent, const std::string& text) const;

  // A click in the tree (kNoNode: the selection went away). A leaf becomes the selected
  // device and the processor rules follow; the root, a processor or a maker node clears the
  // selection and the selected device and changes nothing else, so that the next request
  // names no device ("Invalid").
  void Select(int node, ConsoleState& state, COperator& op);

  // Called after every Fill and every selection change, so a window can mirror the tree.
  void SetObserver(std::function<void()> observer) { m_observer = std::move(observer); }

 private:
  void Notify() const {
    if (m_observer) m_observer();
  }
  int AddNode(int parent, std::string text, std::optional<SecureDeviceEntry> entry = std::nullopt);
  std::vector<Node> m_nodes;
  int m_selected = kNoNode;
  std::function<void()> m_observer;
};

// The devices of the payment control's device list: SecureDeviceID1, Description1, ... up to
// the first missing or empty id. The maker is the description up to its first blank, the
// processor the first of the fixed processors named in it; devices naming none are dropped.
std::vector<SecureDeviceEntry> ReadDeviceList(const std::string& listText);

// Start-up: fills the console's tree from the device list and selects the leaf of the saved
// device id, when there is one (which applies the processor rules).
void BuildDeviceTree(CDeviceTree& tree, ConsoleState& state, COperator& op, const std::string& listText,
                     const std::string& savedId);

// Enables the buttons and fields that the selected device's processor supports.
void ApplyProcessorRules(ConsoleState& state, COperator& op);
