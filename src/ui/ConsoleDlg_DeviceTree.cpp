// The secure device tree widget ("Tree1"): a mirror of the core's CDeviceTree.
#include "ui/ConsoleDlg.h"

#include "devices/DeviceTree.h"
#include "ui/Latin1.h"
#include "ui/QtOperator.h"

#include <QTreeWidget>

namespace {

// Each item stores its node's index in the model's node list under this role, so a widget item can
// be mapped back to a model node.
constexpr int kNodeRole = Qt::UserRole;

}  // namespace

// The widget is rebuilt only when the (text, parent) list differs from the one last built in
// m_treeShape; otherwise only the highlighted item is updated.
void CConsoleDlg::SyncDeviceTree() {
  if (m_tree == nullptr) return;
  const CDeviceTree& model = m_console->DeviceTree();
  std::vector<std::pair<std::string, int>> shape;
  shape.reserve(model.Nodes().size());
  for (const CDeviceTree::Node& node : model.Nodes()) shape.emplace_back(node.text, node.parent);

  // The flag is raised while the widget changes and then restored to its earlier value rather than
  // cleared, so a call made while it was already raised leaves it raised.
  const bool wasUpdating = m_updatingWidgets;
  m_updatingWidgets = true;
  if (shape != m_treeShape) {
    m_tree->clear();
    std::vector<QTreeWidgetItem*> items(shape.size(), nullptr);
    for (std::size_t i = 0; i < shape.size(); ++i) {
      const int parent = shape[i].second;
      // A node whose parent is kNoNode, negative, or not earlier in the list becomes a top-level
      // item, so a child attaches only to a parent listed before it. For
      // {("A",kNoNode),("B",0),("C",5)}, B goes under A and C becomes top-level.
      QTreeWidgetItem* item =
          parent == CDeviceTree::kNoNode || parent < 0 || static_cast<std::size_t>(parent) >= i
              ? new QTreeWidgetItem(m_tree)
              : new QTreeWidgetItem(items[static_cast<std::size_t>(parent)]);
      item->setText(0, ToQt(shape[i].first));
      item->setData(0, kNodeRole, static_cast<int>(i));
      items[i] = item;
    }
    m_tree->expandAll();
    m_treeShape = std::move(shape);
  }
  // Mirror the model's selection; a root, processor or maker click leaves nothing highlighted.
  QTreeWidgetItem* selected = nullptr;
  // The last item whose stored index equals model.Selected() is highlighted; if no index matches,
  // nothing is.
  for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it)
    if ((*it)->data(0, kNodeRole).toInt() == model.Selected()) selected = *it;
  m_tree->setCurrentItem(selected);
  if (selected == nullptr)
    m_tree->clearSelection();
  else
    m_tree->scrollToItem(selected);
  m_updatingWidgets = wasUpdating;
}

// SyncDeviceTree runs after Select, so the widget shows the model's selection rather than the
// clicked item.
void CConsoleDlg::OnTreeSelection() {
  QTreeWidgetItem* current = m_tree->currentItem();
  const int node = current == nullptr ? CDeviceTree::kNoNode : current->data(0, kNodeRole).toInt();
  Guarded([&] { m_console->DeviceTree().Select(node, m_console->State(), m_operator); });
  SyncDeviceTree();
}
