#pragma once
// The model of the console window: texts, check states and enabled flags by control
// identifier, the transport radio, the values held outside controls and the process-wide
// values. Every change is reported to the observers, so a window mirroring the state shows a
// reply value as soon as it is written. Naming a control the console does not have, or using
// a control as a kind it is not (checking a text field), throws std::logic_error: it is a
// programming error, never a silent no-op.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/DialogValues.h"
#include "state/SecureDeviceEntry.h"

// Combo: a drop-down list, one of its items or none. EditCombo: a combo box, whose text is one
// of its items or whatever the operator typed.
enum class ControlKind { Text, MultiLine, Amount, Static, CheckBox, Combo, EditCombo, Radio, Tree, List, Button };

// Text fields, amounts, statics and both combo kinds: the controls whose Text() a caller can read.
bool ControlHoldsText(ControlKind kind);

struct ControlInfo {
  int id;
  ControlKind kind;
  const char* caption;
  bool startsEnabled;
  bool hidden;
};

// Values the console holds outside its controls, and the process-wide values.
struct ConsoleValues {
  std::string cloudHost;
  std::string splitFee;
  std::string splitMerchantId;
  std::string customAmountFormat;
  bool splitIfSurchargeable = false;
  std::string additionalXml;

  std::string sequenceNumber = "0010010010";
  std::int32_t traceCounter = 0;
  std::string receiptName = "Receipt";
  std::string lastReceipt;
  ManualEntryValues builderManualEntry;  // remembered by the request builder
  ManualEntryValues atManualEntry;       // remembered by the AT command composer

  std::string titleSuffix;                   // " - VC6" after a successful start-up
  std::string displayHandle = "00000000";    // token sent as DisplayTextHandle
  bool securityLibraryFailed = false;        // start-up step 5 outcome, read by LoadSettings
  // The entry of the device tree's selected node; empty when nothing is selected or the
  // selected node (root, processor, maker) carries no entry.
  std::optional<SecureDeviceEntry> selectedDevice;

  bool operator==(const ConsoleValues&) const = default;
};

// Read-only copy of the whole console, handed to the request builder.
class ConsoleSnapshot {
 public:
  static const std::vector<ControlInfo>& Controls();
  static const ControlInfo& Info(int id);  // throws std::logic_error for an unknown id
  static bool HasControl(int id);

  // Drop-down lists: the selected item, "" when none; combo boxes: the text shown.
  const std::string& Text(int id) const;
  bool IsChecked(int id) const;           // check boxes and radios
  bool IsEnabled(int id) const;
  int SelectedTransport() const { return m_selectedTransport; }
  const std::vector<std::string>& Items(int id) const;  // both combo kinds
  // Both combo kinds, -1 when none (a combo box's typed text selects the item it equals).
  int Selection(int id) const;
  const ConsoleValues& Values() const { return m_values; }

 protected:
  ConsoleSnapshot();
  struct Control {
    std::string text;
    bool checked = false;
    bool enabled = true;
    std::vector<std::string> items;
    int selection = -1;
  };
  const Control& Get(int id) const;
  Control& Get(int id);

  std::map<int, Control> m_controls;
  int m_selectedTransport = 1062;
  ConsoleValues m_values;
};

enum class ChangeKind { Text, Checked, Enabled, Selection, Transport, Values };

struct StateChange {
  ChangeKind kind;
  int id;  // the control, or 0 for Transport and Values
};

class ConsoleState : public ConsoleSnapshot {
 public:
  using Observer = std::function<void(const StateChange&)>;

  ConsoleState();  // every control at its template value: texts empty, boxes unticked

  ConsoleSnapshot Snapshot() const { return *this; }

  // Amount fields keep the register-style formatting: a text the amount entry would refuse
  // (more than nine characters) leaves the shown text unchanged. A combo box takes any text.
  void SetText(int id, std::string text);
  // Both combo kinds; a combo box then shows the item's text ("" for -1).
  void SetChecked(int id, bool checked);
  void SetEnabled(int id, bool enabled);
  void SetSelection(int id, int index);
  // Checks the radio and unchecks the others of the transport group (no handler runs).
  void CheckRadio(int id);
  void SetSelectedTransport(int id);

  template <class F>
  void EditValues(F&& edit) {
    ConsoleValues before = m_values;
    edit(m_values);
    if (!(before == m_values)) Notify({ChangeKind::Values, 0});
  }

  int AddObserver(Observer observer);
  void RemoveObserver(int handle);

 private:
  void Notify(const StateChange& change);
  std::map<int, Observer> m_observers;
  int m_nextObserver = 1;
};

// The transport radios in their group order.
inline constexpr int kTransportRadios[] = {1062, 1051, 1058, 1080, 1071, 1082};
