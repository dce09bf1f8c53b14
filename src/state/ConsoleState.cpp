/*
 * Models the console window's controls in memory, driven by one fixed table, kControls. The table
 * answers the static lookups (Info, HasControl) and seeds the per-instance map that the
 * ConsoleSnapshot constructor fills, with one Control per table row. Every read or write first
 * checks the control's kind through Info and RequireKind, then reaches its values through Get.
 * Each ConsoleState setter changes the entry and calls Notify only when a value really changed, so
 * observers never hear a no-op. Snapshot() slices off the ConsoleState part, so a copy carries the
 * controls, transport and values but no observers.
 */
#include "state/ConsoleState.h"

#include <algorithm>
#include <stdexcept>

#include "state/AmountText.h"

namespace {

using K = ControlKind;

// Every control of template 102 with its kind, caption, enabled flag at creation and
// whether the window creates it hidden.
const std::vector<ControlInfo> kControls = {
    // text fields
    {1012, K::Text, "Merchant ID", true, false},
    {1018, K::Text, "Terminal ID", true, false},
    {1020, K::Text, "Operator ID", true, false},
    {1048, K::Text, "Lane ID", true, false},
    {1000, K::Text, "IP/HostName", true, false},
    {1001, K::Text, "IpPort", true, false},
    {1010, K::Text, "Com Port", true, false},
    {1002, K::Amount, "Amount", true, false},
    {1015, K::Amount, "TIP Amount", false, false},
    {1023, K::Amount, "Cash Back", false, false},
    {1027, K::Amount, "Tax Amount", true, false},
    {1029, K::Amount, "SurchargeWithLookup", true, false},
    {1035, K::Amount, "FSAWithLookup", true, false},
    {1034, K::Amount, "Payment Fee", true, false},
    {1084, K::Text, "Payment Fee Description", true, false},
    {1045, K::Text, "AcqRefData", true, false},
    {1055, K::Text, "ProcessData/Voucher", true, false},
    {1031, K::Text, "Reference No", true, false},
    {1039, K::Text, "Invoice No/Cust Code", true, false},
    {1030, K::Text, "AuthCode", true, false},
    {1056, K::Text, "Record Number", true, false},
    {1040, K::Text, "UserTrace", true, false},
    {1037, K::MultiLine, "Test Case Info", true, false},
    {1129, K::MultiLine, "Display Messages", true, false},
    {1174, K::Static, "Text Response", true, false},
    {1170, K::MultiLine, "Suggestive Tip", false, false},
    {1091, K::Text, "Merchant Defined Data", true, false},
    {1113, K::Text, "Patt Id", true, false},
    {1119, K::Text, "Ques", true, false},
    {1120, K::Text, "QuestionTimeout", true, false},
    {1193, K::Text, "Yes Button", true, false},
    {1194, K::Text, "No Button", true, false},
    {1196, K::Text, "Button Data - Comma Separated", true, false},
    {1057, K::Text, "Last Four", true, false},
    {1061, K::Text, "Device ID", true, false},
    {1077, K::Text, "User Name", true, false},
    {1078, K::Text, "Password", true, false},
    {1086, K::Text, "PinPadIPAddress", true, false},
    {1087, K::Text, "PinPadIPPort", true, false},
    {1102, K::Text, "PinPad MAC Address", true, false},
    {1126, K::Text, "Sec-Dev override", true, false},
    {1130, K::Text, "Max Trans", true, false},
    {1131, K::Amount, "Purchase Limit Max", true, false},
    {1137, K::Text, "Response Timeout", true, false},
    {1118, K::Text, "Pad Reboot Time HHMM", true, false},
    {1121, K::Text, "Ctls Delay", true, false},
    {1041, K::MultiLine, "Recurring Data", true, false},
    {1208, K::Text, "Last Card Id", true, false},
    {1183, K::Text, "BlueTooth Name", true, false},
    {1185, K::Combo, "Operation Mode", true, false},
    {1214, K::EditCombo, "Card Type", true, false},
    {1186, K::Tree, "Tree1", true, false},
    {1173, K::List, "Device List", true, false},
    {1008, K::Static, "Sending POS Seq No.", true, false},
    {1009, K::Static, "Received POS Seq No.", true, false},
    // check boxes
    {1017, K::CheckBox, "Prompt for Manual Entry", true, false},
    {1014, K::CheckBox, "Prompt for TIP on Sale", true, false},
    {1067, K::CheckBox, "Prompt for CASH BACK", true, false},
    {1021, K::CheckBox, "Allow Partial Auth", true, false},
    {1011, K::CheckBox, "Override", true, false},
    {1043, K::CheckBox, "Print Blank TIP Line", true, false},
    {1064, K::CheckBox, "Collect Name", true, false},
    {1065, K::CheckBox, "Use Tokens", true, false},
    {1059, K::CheckBox, "Encrypted Card Response", true, false},
    {1081, K::CheckBox, "Request CardholderID V2", true, false},
    {1092, K::CheckBox, "Custom Amount Format", true, false},
    {1202, K::CheckBox, "AlternateBin1", true, false},
    {1204, K::CheckBox, "Tax If Surchargeable", true, false},
    {1060, K::CheckBox, "Suppress Amount Acknowledge", true, false},
    {1104, K::CheckBox, "Return Clear Expiration Date", true, false},
    {1106, K::CheckBox, "Return Clear Card Bin", true, false},
    {1125, K::CheckBox, "Send Tax Amount and CustCode", true, false},
    {1134, K::CheckBox, "Allow VAS Response", true, false},
    {1180, K::CheckBox, "Send FSA Bins 400300 549999\r\n9.00/1.00/2.00/3.00/1.00", true, false},
    {1105, K::CheckBox, "Return CustomerData w Payment", true, false},
    {1136, K::CheckBox, "Return CustomerData w/o Payment", true, false},
    {1138, K::CheckBox, "Hotel Fields", true, false},
    {1139, K::CheckBox, "Return White Listed Bin", true, false},
    {1140, K::CheckBox, "Disallow Draft Locator", true, false},
    {1141, K::CheckBox, "Return CD Collect Resp if BIN in List", true, false},
    {1068, K::CheckBox, "Clear Response Fields on New Tran", true, false},
    {1024, K::CheckBox, "Force Pad Reset B4 Cmd", true, false},
    {1028, K::CheckBox, "Force Offline", true, false},
    {1112, K::CheckBox, "<-Show", true, false},
    {1216, K::CheckBox, "raraZO", true, false},
    // transport radios
    {1062, K::Radio, "zelZODIV", true, false},
    {1051, K::Radio, "IPVant AT Interface ", true, false},
    {1058, K::Radio, "Vant Cloud *", true, false},
    {1080, K::Radio, "Vant Local IP *", true, false},
    {1071, K::Radio, "Vant Cloud Sunny", true, false},
    {1082, K::Radio, "Android/IOS Listener", true, false},
    // buttons
    {2, K::Button, "E&xit", true, false},
    {1004, K::Button, "EMV Sale", true, false},
    {1005, K::Button, "EMV Return", true, false},
    {1007, K::Button, "EMV Void Sale", true, false},
    {1032, K::Button, "EMV Void Return", true, false},
    {1036, K::Button, "EMV Voice Auth", true, false},
    {1063, K::Button, "EMV Zero Auth", true, false},
    {1088, K::Button, "EMV Pre Auth", true, false},
    {1093, K::Button, "EMV Balance", true, false},
    {1016, K::Button, "EMV Voucher Button", true, false},
    {1006, K::Button, "EMVSaleWithSplit", true, false},
    {1074, K::Button, "SaleByRec", true, false},
    {1127, K::Button, "ReturnByRec", true, false},
    {1133, K::Button, "PreAuthByRec", true, false},
    {1066, K::Button, "AdjustByRec", true, false},
    {1069, K::Button, "VoidSaleByRec", true, false},
    {1070, K::Button, "VoidReturnByRec", true, false},
    {1089, K::Button, "PreAuthCapByRec", true, false},
    {1072, K::Button, "SaleFromBatchByRec", true, false},
    {1079, K::Button, "IncremAuthByRec", false, false},
    {1090, K::Button, "PartReversalByRec", false, false},
    {1085, K::Button, "VoidByInvoiceNo", true, false},
    {1013, K::Button, "PIN Pad Reset", true, false},
    {1033, K::Button, "EMV ParamDownload", true, false},
    {1038, K::Button, "Server Version", true, false},
    {1042, K::Button, "BatchSummary", true, false},
    {1044, K::Button, "BatchClose", true, false},
    {1075, K::Button, "TestMode", true, false},
    {1076, K::Button, "LoadParams", true, false},
    {1083, K::Button, "LoadApps", true, false},
    {1052, K::Button, "GetDevicesInfo", true, false},
    {1047, K::Button, "Get Signature", true, false},
    {1098, K::Button, "PrintRcpt IWL250", true, false},
    {1189, K::Button, "Print Test", true, false},
    {1132, K::Button, "Forward All", true, false},
    {1171, K::Button, "Stats", true, false},
    {1135, K::Button, "Declines", true, false},
    {1191, K::Button, "GetYesNo", true, false},
    {1192, K::Button, "GetMultipleChoice", true, false},
    {1210, K::Button, "Get Collected Card Data", true, false},
    {1110, K::Button, "Checkout", true, false},
    {1111, K::Button, "Check Status", true, false},
    {1114, K::Button, "Cancel Checkout", true, false},
    {1128, K::Button, "GetPrePaidStripe", true, false},
    {1049, K::Button, "GetPrePaidStripe", true, true},
    {1054, K::Button, "GIFT/EBT/FSA CARDS", true, false},
    {1207, K::Button, "Collect Card Data", true, false},
    {1053, K::Button, "Vant Test Mode", true, true},
    {1209, K::Button, "More Buttons!", true, false},
    {1046, K::Button, "Run Script", true, true},
    {1050, K::Button, "Reset", true, false},
    {1195, K::Button, "Sec-\r\nDev", true, false},
    {1203, K::Button, "Additional XML", true, false},
};

// The constructor hands these items to Operation Mode (1185, Combo) and Card Type (1214,
// EditCombo). They are the only two combo-kind rows in the table, so every other control keeps an
// empty item list.
const std::vector<std::string> kOperationModes = {"CERT", "PROD", "QA", "TEST"};
const std::vector<std::string> kCardTypes = {"Demand Option", "Credit", "Debit", "Foodstamp", "Cash"};

// Common failure for an id missing from the table. [[noreturn]] lets Info and Get leave that path
// without returning a reference.
[[noreturn]] void Unknown(int id) {
  throw std::logic_error("the console has no control " + std::to_string(id));
}

// Throws unless the control's kind is one of kinds; use only fills the message. Example:
// IsChecked(1012) gives "control 1012 (Merchant ID) cannot be used as a check box".
void RequireKind(const ControlInfo& info, std::initializer_list<ControlKind> kinds, const char* use) {
  if (std::find(kinds.begin(), kinds.end(), info.kind) == kinds.end())
    throw std::logic_error("control " + std::to_string(info.id) + " (" + info.caption + ") cannot be used as " + use);
}

}  // namespace

// Text() accepts exactly these kinds. SetText narrows further and refuses Combo, whose text is
// only its selection.
bool ControlHoldsText(ControlKind kind) {
  return kind == K::Text || kind == K::MultiLine || kind == K::Amount || kind == K::Static || kind == K::Combo ||
         kind == K::EditCombo;
}

// Static, so every ConsoleSnapshot and ConsoleState sees the same control set.
const std::vector<ControlInfo>& ConsoleSnapshot::Controls() { return kControls; }

// Linear search of the table that returns the first row with this id and throws std::logic_error
// when there is none.
const ControlInfo& ConsoleSnapshot::Info(int id) {
  auto it = std::find_if(kControls.begin(), kControls.end(), [id](const ControlInfo& c) { return c.id == id; });
  if (it == kControls.end()) Unknown(id);
  return *it;
}

// Same search as Info, but it reports absence instead of throwing, so a caller can test an id
// before using the throwing accessors.
bool ConsoleSnapshot::HasControl(int id) {
  return std::any_of(kControls.begin(), kControls.end(), [id](const ControlInfo& c) { return c.id == id; });
}

// Each row becomes a Control with empty text, unticked, selection -1 and enabled taken from
// startsEnabled. TIP Amount, Cash Back, Suggestive Tip, IncremAuthByRec and PartReversalByRec
// start disabled. The hidden flag is not copied into the Control.
ConsoleSnapshot::ConsoleSnapshot() {
  for (const ControlInfo& info : kControls) {
    Control c;
    c.enabled = info.startsEnabled;
    if (info.id == 1185) c.items = kOperationModes;
    if (info.id == 1214) c.items = kCardTypes;
    m_controls.emplace(info.id, std::move(c));
  }
}

// Both Get overloads throw for an id that has no entry. IsEnabled and SetEnabled call Get without
// Info, so this is their only check.
const ConsoleSnapshot::Control& ConsoleSnapshot::Get(int id) const {
  auto it = m_controls.find(id);
  if (it == m_controls.end()) Unknown(id);
  return it->second;
}

ConsoleSnapshot::Control& ConsoleSnapshot::Get(int id) {
  auto it = m_controls.find(id);
  if (it == m_controls.end()) Unknown(id);
  return it->second;
}

// A kind outside ControlHoldsText reaches RequireKind with {Text}, which always throws for it and
// yields the "cannot be used as a text" message.
const std::string& ConsoleSnapshot::Text(int id) const {
  const ControlInfo& info = Info(id);
  if (!ControlHoldsText(info.kind)) RequireKind(info, {K::Text}, "a text");
  const Control& c = Get(id);
  // A drop-down returns its selected item instead of its stored text. kEmpty is static so that the
  // returned reference stays valid when the selection is -1.
  if (info.kind == K::Combo) {
    static const std::string kEmpty;
    return c.selection >= 0 ? c.items[static_cast<std::size_t>(c.selection)] : kEmpty;
  }
  return c.text;
}

// Radios pass too, so the transport group is read like check boxes.
bool ConsoleSnapshot::IsChecked(int id) const {
  RequireKind(Info(id), {K::CheckBox, K::Radio}, "a check box");
  return Get(id).checked;
}

// No kind check, so buttons, trees and lists can all be asked.
bool ConsoleSnapshot::IsEnabled(int id) const { return Get(id).enabled; }

const std::vector<std::string>& ConsoleSnapshot::Items(int id) const {
  RequireKind(Info(id), {K::Combo, K::EditCombo}, "a list");
  return Get(id).items;
}

int ConsoleSnapshot::Selection(int id) const {
  RequireKind(Info(id), {K::Combo, K::EditCombo}, "a list");
  return Get(id).selection;
}

ConsoleState::ConsoleState() = default;

// Combo passes ControlHoldsText but is routed to RequireKind here, which throws because a
// drop-down's text can only change through SetSelection.
void ConsoleState::SetText(int id, std::string text) {
  const ControlInfo& info = Info(id);
  if (!ControlHoldsText(info.kind) || info.kind == K::Combo) RequireKind(info, {K::Text}, "a text");
  Control& c = Get(id);
  // FormatAmountEntry decides what an amount field shows. When it refuses the text, the call
  // returns without a change or a notification.
  if (info.kind == K::Amount) {
    std::optional<std::string> shown = FormatAmountEntry(text);
    if (!shown) return;  // the amount entry refuses it and keeps what it shows
    text = std::move(*shown);
  }
  // A combo box's selection follows the typed text. Example: "Debit" selects index 2 of the card
  // types, and "debit" selects -1. This happens before the equality test, and the change is
  // reported only as a Text change.
  if (info.kind == K::EditCombo) {
    const auto item = std::find(c.items.begin(), c.items.end(), text);
    c.selection = item == c.items.end() ? -1 : static_cast<int>(item - c.items.begin());
  }
  // The comparison runs after formatting, so writing an amount that formats to what is already
  // shown notifies nobody.
  if (c.text == text) return;
  c.text = std::move(text);
  Notify({ChangeKind::Text, id});
}

// Radios are accepted so that CheckRadio can drive the transport group through this method.
void ConsoleState::SetChecked(int id, bool checked) {
  RequireKind(Info(id), {K::CheckBox, K::Radio}, "a check box");
  Control& c = Get(id);
  if (c.checked == checked) return;
  c.checked = checked;
  Notify({ChangeKind::Checked, id});
}

// Any kind, buttons included, can be enabled or disabled, and a notification goes out only when
// the flag flips.
void ConsoleState::SetEnabled(int id, bool enabled) {
  Control& c = Get(id);
  if (c.enabled == enabled) return;
  c.enabled = enabled;
  Notify({ChangeKind::Enabled, id});
}

// Index -1 clears the selection; anything outside -1 to size-1 throws. Example: Card Type has five
// items, so it accepts -1 to 4. A drop-down keeps its stored text because Text() reads the
// selection instead.
void ConsoleState::SetSelection(int id, int index) {
  const ControlInfo& info = Info(id);
  RequireKind(info, {K::Combo, K::EditCombo}, "a list");
  Control& c = Get(id);
  if (index < -1 || index >= static_cast<int>(c.items.size()))
    throw std::logic_error("list " + std::to_string(id) + " has no entry " + std::to_string(index));
  // A combo box shows the picked item as its text.
  std::string text = info.kind == K::EditCombo && index >= 0 ? c.items[static_cast<std::size_t>(index)] : c.text;
  if (info.kind == K::EditCombo && index < 0) text.clear();
  if (c.selection == index && c.text == text) return;
  c.selection = index;
  c.text = std::move(text);
  Notify({ChangeKind::Selection, id});
}

// All six radios go through SetChecked, so every radio whose state flips sends its own Checked
// notification. Moving from 1062 to 1058 sends two. m_selectedTransport is left alone; that is
// SetSelectedTransport's job.
void ConsoleState::CheckRadio(int id) {
  RequireKind(Info(id), {K::Radio}, "a transport radio");
  for (int radio : kTransportRadios) SetChecked(radio, radio == id);
}

// The id is not checked against the radios. The change is reported with id 0, and only when the id
// differs.
void ConsoleState::SetSelectedTransport(int id) {
  if (m_selectedTransport == id) return;
  m_selectedTransport = id;
  Notify({ChangeKind::Transport, 0});
}

// Handles start at 1 and only grow, so a removed handle is never handed out again.
int ConsoleState::AddObserver(Observer observer) {
  int handle = m_nextObserver++;
  m_observers.emplace(handle, std::move(observer));
  return handle;
}

// Erasing an unknown or already removed handle does nothing.
void ConsoleState::RemoveObserver(int handle) { m_observers.erase(handle); }

// std::map orders by handle, so observers run in the order they were added.
void ConsoleState::Notify(const StateChange& change) {
  for (auto& [handle, observer] : m_observers) observer(change);
}
