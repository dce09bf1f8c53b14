/*
 * Turns a JSON state file into checked edits of a console state, dialog answers and request
 * arguments, and writes a console snapshot back out under the same keys. Parse first lets the
 * parser read the text; if the parser itself fails on a value, CKeyTracker re-reads the text to
 * find that value's key. It then checks each section through CStateReader, whose helpers throw
 * UsageError naming the dotted key. BuildActions turns the console sections into closures kept in
 * m_edits, so every check has passed before ApplyTo runs them. Capture carries this file's args
 * and dialogs through unchanged.
 */
#include "cli/StateFile.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "cli/CliText.h"
#include "response/XmlDocument.h"
#include "state/AmountText.h"

using Json = nlohmann::ordered_json;

namespace {

// The word that cancels most dialogs; only additional_amounts is cancelled with kEscape instead.
constexpr const char* kCancel = "cancel";
constexpr const char* kEscape = "escape";

// Walks the document with the dotted key of every value, so each complaint names its key.
class CStateReader {
 public:
  // The name prefixes every message, so a complaint points at the file as well as the key.
  explicit CStateReader(std::string name) : m_name(std::move(name)) {}

  // With name "state.json" and key "values.sequence" the message reads: state.json: key
  // "values.sequence": expected ten decimal digits. Being noreturn lets callers go straight on
  // after the check.
  [[noreturn]] void Fail(const std::string& key, const std::string& why) const {
    throw UsageError(m_name + ": key \"" + key + "\": " + why);
  }

  // Only refuses keys outside allowed, reporting the first one with its full path; it requires
  // none of them, and returns j unchanged.
  const Json& Object(const Json& j, const std::string& key,
                     std::initializer_list<const char*> allowed) const {
    if (!j.is_object()) Fail(key, "expected an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return it.key() == a; });
      if (!known) Fail(Join(key, it.key()), "unknown key");
    }
    return j;
  }
  std::string Text(const Json& j, const std::string& key) const {
    if (!j.is_string()) Fail(key, "expected a string");
    std::string latin1;
    // The parser yields UTF-8 while the console keeps Latin-1 text, so a character beyond U+00FF
    // is refused rather than altered.
    if (!JsonTextToLatin1(j.get<std::string>(), latin1)) Fail(key, "holds a character above U+00FF");
    return latin1;
  }
  bool Bool(const Json& j, const std::string& key) const {
    if (!j.is_boolean()) Fail(key, "expected true or false");
    return j.get<bool>();
  }
  long long Int(const Json& j, const std::string& key, long long low, long long high) const {
    if (!j.is_number_integer()) Fail(key, "expected an integer");
    // An unsigned value above the long long maximum is clamped instead of wrapping negative, so
    // 18446744073709551615 fails the range check below instead of passing as -1.
    long long value = j.is_number_unsigned()
                          ? static_cast<long long>(std::min<unsigned long long>(
                                j.get<unsigned long long>(), std::numeric_limits<long long>::max()))
                          : j.get<long long>();
    // Both bounds are inclusive.
    if (value < low || value > high)
      Fail(key, "expected an integer from " + std::to_string(low) + " to " + std::to_string(high));
    return value;
  }
  int ControlId(const std::string& text, const std::string& key) const {
    // The six-digit cap keeps std::stoi well inside int, and the digit-only test rejects signs and
    // the empty key before any conversion.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos ||
        !ConsoleSnapshot::HasControl(std::stoi(text)))
      Fail(key, "unknown control id " + text);
    return std::stoi(text);
  }
  int ControlId(const Json& j, const std::string& key) const {
    // Checked before Int so a float or string gets the control-id message rather than the generic
    // integer one.
    if (!j.is_number_integer()) Fail(key, "expected a control id");
    long long id = Int(j, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!ConsoleSnapshot::HasControl(static_cast<int>(id)))
      Fail(key, "unknown control id " + std::to_string(id));
    return static_cast<int>(id);
  }
  // Optional member: calls read with the value and its key when present.
  template <class F>
  void Member(const Json& obj, const std::string& parent, const char* name, F&& read) const {
    // When the key is absent read is never called, so the caller's default value stands.
    auto it = obj.find(name);
    if (it != obj.end()) read(*it, Join(parent, name));
  }
  static std::string Join(const std::string& parent, const std::string& name) {
    // Join("", "dialogs") gives "dialogs"; Join("dialogs", "hotel") gives "dialogs.hotel".
    return parent.empty() ? name : parent + "." + name;
  }

 private:
  std::string m_name;
};

// Only the exact word counts; any other string goes on to normal reading and fails that reader's
// type check.
bool IsCancel(const Json& j, const char* word) { return j.is_string() && j.get<std::string>() == word; }

// Shared by dialogs.manual_entry and the remembered entries; a member left out stays
// default-constructed.
ManualEntryValues ReadManualEntry(const CStateReader& r, const Json& j, const std::string& key) {
  r.Object(j, key, {"zip", "street", "cvv"});
  ManualEntryValues v;
  r.Member(j, key, "zip", [&](const Json& x, const std::string& k) { v.zip = r.Text(x, k); });
  r.Member(j, key, "street", [&](const Json& x, const std::string& k) { v.street = r.Text(x, k); });
  r.Member(j, key, "cvv", [&](const Json& x, const std::string& k) { v.cvv = r.Text(x, k); });
  return v;
}

// The hotel dialog's texts by the lodging element each one fills.
struct HotelKey {
  const char* name;
  // A pointer to member lets one loop write whichever HotelInfo string a key names.
  std::string HotelInfo::*member;
};
const HotelKey kHotelKeys[] = {
    {"AdvancedDepositType", &HotelInfo::advancedDepositType},
    {"CheckInDate", &HotelInfo::checkInDate},
    {"CheckOutDate", &HotelInfo::checkOutDate},
    {"Duration", &HotelInfo::duration},
    {"ExtraCharge", &HotelInfo::extraCharge},
    {"ExtraChargeType", &HotelInfo::extraChargeType},
    {"FolioNo", &HotelInfo::folioNo},
    {"NoShow", &HotelInfo::noShow},
    {"PreferredCustomer", &HotelInfo::preferredCustomer},
    {"PrestigiousPropertyLimit", &HotelInfo::prestigiousPropertyLimit},
    {"RoomRate", &HotelInfo::roomRate},
};

// Each dialog answer is optional; an absent key leaves its DialogAnswers member at the struct's
// default.
DialogAnswers ReadDialogs(const CStateReader& r, const Json& j) {
  const std::string key = "dialogs";
  r.Object(j, key,
           {"manual_entry", "additional_amounts", "hotel", "bin_list", "custom_amount_format",
            "sale_with_split", "checkout_kind", "prepaid_stripe", "picker", "more_buttons"});
  DialogAnswers a;
  r.Member(j, key, "manual_entry", [&](const Json& x, const std::string& k) {
    // "cancel" leaves manualEntry empty, the same as leaving the key out.
    if (!IsCancel(x, kCancel)) a.manualEntry = ReadManualEntry(r, x, k);
  });
  r.Member(j, key, "additional_amounts", [&](const Json& x, const std::string& k) {
    // This dialog is cancelled with "escape", not "cancel".
    if (IsCancel(x, kEscape)) return;
    r.Object(x, k, {"original", "last", "change"});
    AdditionalAmounts v;
    r.Member(x, k, "original", [&](const Json& y, const std::string& kk) { v.original = r.Text(y, kk); });
    r.Member(x, k, "last", [&](const Json& y, const std::string& kk) { v.last = r.Text(y, kk); });
    r.Member(x, k, "change", [&](const Json& y, const std::string& kk) { v.change = r.Text(y, kk); });
    a.additionalAmounts = v;
  });
  r.Member(j, key, "hotel", [&](const Json& x, const std::string& k) {
    // The hotel section checks its own keys against kHotelKeys instead of Object, and has no
    // cancel word; keys not given keep HotelInfo's defaults.
    if (!x.is_object()) r.Fail(k, "expected an object");
    for (auto it = x.begin(); it != x.end(); ++it) {
      const HotelKey* match = nullptr;
      for (const HotelKey& h : kHotelKeys)
        if (it.key() == h.name) match = &h;
      if (!match) r.Fail(k + "." + it.key(), "unknown key");
      // For {"RoomRate": "99.00"} the match is the RoomRate entry and a.hotel.roomRate becomes
      // "99.00".
      a.hotel.*(match->member) = r.Text(it.value(), k + "." + it.key());
    }
  });
  r.Member(j, key, "bin_list", [&](const Json& x, const std::string& k) {
    // "cancel" stores a present outer optional holding an empty inner one, which differs from
    // leaving bin_list out (outer empty).
    a.binList =
        IsCancel(x, kCancel) ? std::optional<std::string>() : std::optional<std::string>(r.Text(x, k));
  });
  r.Member(j, key, "custom_amount_format", [&](const Json& x, const std::string& k) {
    if (!IsCancel(x, kCancel)) a.customAmountFormat = r.Text(x, k);
  });
  r.Member(j, key, "sale_with_split", [&](const Json& x, const std::string& k) {
    if (IsCancel(x, kCancel)) return;
    r.Object(x, k, {"merchant_id", "fee", "format", "surchargeable"});
    SaleWithSplitValues v;
    r.Member(x, k, "merchant_id",
             [&](const Json& y, const std::string& kk) { v.merchantId = r.Text(y, kk); });
    r.Member(x, k, "fee", [&](const Json& y, const std::string& kk) { v.fee = r.Text(y, kk); });
    r.Member(x, k, "format", [&](const Json& y, const std::string& kk) { v.format = r.Text(y, kk); });
    r.Member(x, k, "surchargeable",
             [&](const Json& y, const std::string& kk) { v.surchargeable = r.Bool(y, kk); });
    // The dialog hands back an empty fee when it was left at zero.
    if (v.fee == "0.00") v.fee.clear();
    a.saleWithSplit = v;
  });
  r.Member(j, key, "checkout_kind", [&](const Json& x, const std::string& k) {
    // The range check keeps the cast to the two values 1 and 2.
    if (!IsCancel(x, kCancel)) a.checkoutKind = static_cast<CheckoutKind>(r.Int(x, k, 1, 2));
  });
  r.Member(j, key, "prepaid_stripe", [&](const Json& x, const std::string& k) {
    if (IsCancel(x, kCancel)) return;
    r.Object(x, k, {"preamble", "min", "max", "manual"});
    PrepaidStripeDialogValues v;
    r.Member(x, k, "preamble", [&](const Json& y, const std::string& kk) { v.preamble = r.Text(y, kk); });
    r.Member(x, k, "min", [&](const Json& y, const std::string& kk) { v.minLength = r.Text(y, kk); });
    r.Member(x, k, "max", [&](const Json& y, const std::string& kk) { v.maxLength = r.Text(y, kk); });
    r.Member(x, k, "manual", [&](const Json& y, const std::string& kk) { v.manual = r.Bool(y, kk); });
    a.prepaidStripe = v;
  });
  r.Member(j, key, "picker", [&](const Json& x, const std::string& k) {
    // The lower bound is 1 because 0 is the value that cancels the picker.
    if (!IsCancel(x, kCancel)) a.picker = static_cast<int>(r.Int(x, k, 1, std::numeric_limits<int>::max()));
  });
  r.Member(j, key, "more_buttons", [&](const Json& x, const std::string& k) {
    // Limited to 1..15 before the cast; the default None is what cancels.
    if (!IsCancel(x, kCancel)) a.moreButtons = static_cast<MoreButton>(r.Int(x, k, 1, 15));
  });
  return a;
}

// Request arguments have no cancel word; any member left out keeps TranRequestArgs' default.
TranRequestArgs ReadArgs(const CStateReader& r, const Json& j) {
  const std::string key = "args";
  r.Object(j, key, {"extra_xml", "card_program", "ebt_kind", "fsa", "stripe", "loyalty"});
  TranRequestArgs a;
  // Reads one optional text member of obj straight into out.
  auto text = [&](const Json& obj, const std::string& parent, const char* name, std::string& out) {
    r.Member(obj, parent, name, [&](const Json& x, const std::string& k) { out = r.Text(x, k); });
  };
  text(j, key, "extra_xml", a.extraXml);
  r.Member(j, key, "card_program", [&](const Json& x, const std::string& k) {
    // Only 0, 1 and 2 reach the cast.
    a.cardProgram = static_cast<CardProgramKind>(r.Int(x, k, 0, 2));
  });
  r.Member(j, key, "ebt_kind",
           [&](const Json& x, const std::string& k) { a.ebtKind = static_cast<EbtKind>(r.Int(x, k, 0, 2)); });
  r.Member(j, key, "fsa", [&](const Json& x, const std::string& k) {
    // Every fsa text is optional and may be empty.
    r.Object(x, k, {"prescription", "vision", "clinical", "dental", "flag"});
    text(x, k, "prescription", a.fsa.prescription);
    text(x, k, "vision", a.fsa.vision);
    text(x, k, "clinical", a.fsa.clinical);
    text(x, k, "dental", a.fsa.dental);
    r.Member(x, k, "flag", [&](const Json& y, const std::string& kk) { a.fsa.isFsa = r.Bool(y, kk); });
  });
  r.Member(j, key, "stripe", [&](const Json& x, const std::string& k) {
    r.Object(x, k, {"preamble", "min", "max", "prompt"});
    text(x, k, "preamble", a.stripe.preamble);
    text(x, k, "min", a.stripe.minLength);
    text(x, k, "max", a.stripe.maxLength);
    r.Member(x, k, "prompt",
             [&](const Json& y, const std::string& kk) { a.stripe.promptForAccount = r.Bool(y, kk); });
  });
  r.Member(j, key, "loyalty", [&](const Json& x, const std::string& k) {
    r.Object(x, k, {"price", "points", "units", "promo_id", "format"});
    text(x, k, "price", a.loyalty.price);
    text(x, k, "points", a.loyalty.points);
    text(x, k, "units", a.loyalty.units);
    text(x, k, "promo_id", a.loyalty.promoId);
    text(x, k, "format", a.loyalty.format);
  });
  return a;
}

// An amount control holds its shown form: digits, a point and two decimals, at most nine
// characters without leading zeros.
bool IsShownAmount(const std::string& text) {
  std::size_t point = text.find('.');
  if (point == std::string::npos || point == 0 || text.size() - point != 3) return false;
  if (text.find_first_not_of("0123456789.") != std::string::npos ||
      text.find('.', point + 1) != std::string::npos)
    return false;
  std::optional<std::string> shown = FormatAmountEntry(text);
  return shown && *shown == text;
}

bool IsHex8(const std::string& text) {
  return text.size() == 8 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

}  // namespace

namespace {
// The file's settings as edits of a console state, in the order the file lists them; every
// check runs here, so a bad file is refused before anything is applied.
std::vector<std::function<void(ConsoleState&)>> BuildActions(const CStateReader& r, const Json& doc) {
  // A default-constructed state used only for the combo boxes' item lists, so a combo text is
  // checked against the default items, not the console's current ones.
  static const ConsoleState kTemplate;
  std::vector<std::function<void(ConsoleState&)>> acts;
  r.Member(doc, "", "transport", [&](const Json& x, const std::string& k) {
    int id = r.ControlId(x, k);
    // Any known control id that is not in kTransportRadios is refused.
    if (std::find(std::begin(kTransportRadios), std::end(kTransportRadios), id) == std::end(kTransportRadios))
      r.Fail(k, "control " + std::to_string(id) + " is not a transport radio");
    // Ticks the radio and records it as the selected transport.
    acts.push_back([id](ConsoleState& s) {
      s.CheckRadio(id);
      s.SetSelectedTransport(id);
    });
  });
  // JSON object keys are strings, so each control id arrives as text and goes through the string
  // form of ControlId.
  r.Member(doc, "", "fields", [&](const Json& x, const std::string& k) {
    if (!x.is_object()) r.Fail(k, "expected an object");
    for (auto it = x.begin(); it != x.end(); ++it) {
      const std::string key = k + "." + it.key();
      int id = r.ControlId(it.key(), key);
      const ControlInfo& info = ConsoleSnapshot::Info(id);
      std::string text = r.Text(it.value(), key);
      // Which edit a field becomes depends on the kind of control its id names.
      switch (info.kind) {
        case ControlKind::Text:
        case ControlKind::MultiLine:
        case ControlKind::Static:
        case ControlKind::EditCombo:  // a combo box takes any text, as typed
          acts.push_back([id, text](ConsoleState& s) { s.SetText(id, text); });
          break;
        case ControlKind::Amount:
          // The amount is checked, but stored exactly as given.
          if (!IsShownAmount(text))
            r.Fail(key, "amount \"" + text + "\" is not in the shown form, as in \"12.34\"");
          acts.push_back([id, text](ConsoleState& s) { s.SetText(id, text); });
          break;
        case ControlKind::Combo: {
          const std::vector<std::string>& items = kTemplate.Items(id);
          auto found = std::find(items.begin(), items.end(), text);
          // An empty text is allowed and means no selection.
          if (found == items.end() && !text.empty())
            r.Fail(key, "\"" + text + "\" is not an item of the list");
          // With items {"A", "B"}, "B" gives index 1 and "" gives -1.
          int index = found == items.end() ? -1 : static_cast<int>(found - items.begin());
          acts.push_back([id, index](ConsoleState& s) { s.SetSelection(id, index); });
          break;
        }
        default:
          // Check boxes, radios and every other kind that holds no text end here.
          r.Fail(key, "control " + std::to_string(id) + " (" + info.caption + ") holds no text");
      }
    }
  });
  r.Member(doc, "", "checks", [&](const Json& x, const std::string& k) {
    if (!x.is_array()) r.Fail(k, "expected an array of control ids");
    std::set<int> ticked;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const std::string key = k + "[" + std::to_string(i) + "]";
      int id = r.ControlId(x[i], key);
      if (ConsoleSnapshot::Info(id).kind != ControlKind::CheckBox)
        r.Fail(key, "control " + std::to_string(id) + " (" + ConsoleSnapshot::Info(id).caption +
                        ") is not a check box");
      // A repeated id collapses into one entry.
      ticked.insert(id);
    }
    // Every check box is set, so one left out of the list is unticked; "checks": [] clears them
    // all.
    acts.push_back([ticked](ConsoleState& s) {
      for (const ControlInfo& info : ConsoleSnapshot::Controls())
        if (info.kind == ControlKind::CheckBox) s.SetChecked(info.id, ticked.count(info.id) != 0);
    });
  });
  // Shared by both passes so an id can be checked against both lists.
  std::set<int> enabled;
  // The loop reads "enabled" first whatever order the file uses, so every enabled id is known
  // before "disabled" is read.
  for (const char* name : {"enabled", "disabled"}) {
    const bool enable = std::string(name) == "enabled";
    r.Member(doc, "", name, [&](const Json& x, const std::string& k) {
      if (!x.is_array()) r.Fail(k, "expected an array of control ids");
      std::vector<int> ids;
      for (std::size_t i = 0; i < x.size(); ++i) {
        const std::string key = k + "[" + std::to_string(i) + "]";
        int id = r.ControlId(x[i], key);
        // The same id may repeat within one list; only an id in both lists fails.
        if (enable)
          enabled.insert(id);
        else if (enabled.count(id))
          r.Fail(key, "control " + std::to_string(id) + " is in both enabled and disabled");
        ids.push_back(id);
      }
      // The enabled edit is queued before the disabled one.
      acts.push_back([ids, enable](ConsoleState& s) {
        for (int id : ids) s.SetEnabled(id, enable);
      });
    });
  }
  r.Member(doc, "", "device", [&](const Json& x, const std::string& k) {
    r.Object(x, k, {"id", "processor", "maker"});
    SecureDeviceEntry entry;
    r.Member(x, k, "id", [&](const Json& y, const std::string& kk) { entry.secureDeviceId = r.Text(y, kk); });
    r.Member(x, k, "processor",
             [&](const Json& y, const std::string& kk) { entry.processor = r.Text(y, kk); });
    r.Member(x, k, "maker", [&](const Json& y, const std::string& kk) { entry.maker = r.Text(y, kk); });
    acts.push_back(
        [entry](ConsoleState& s) { s.EditValues([&](ConsoleValues& v) { v.selectedDevice = entry; }); });
  });
  r.Member(doc, "", "values", [&](const Json& x, const std::string& k) {
    r.Object(
        x, k,
        {"custom_amount_format", "additional_xml", "split_fee", "split_merchant_id", "split_if_surchargeable",
         "last_receipt", "sequence", "cloud_host", "receipt_name", "display_handle", "trace_counter"});
    // The value edits are gathered so they land in one EditValues call.
    std::vector<std::function<void(ConsoleValues&)>> edits;
    auto text = [&](const char* name, std::string ConsoleValues::*member,
                    const std::function<bool(const std::string&)>& ok, const char* form) {
      r.Member(x, k, name, [&](const Json& y, const std::string& kk) {
        std::string t = r.Text(y, kk);
        // An empty ok function means any text is accepted.
        if (ok && !ok(t)) r.Fail(kk, std::string("expected ") + form);
        edits.push_back([member, t](ConsoleValues& v) { v.*member = t; });
      });
    };
    text("custom_amount_format", &ConsoleValues::customAmountFormat, {}, "");
    text("additional_xml", &ConsoleValues::additionalXml, {}, "");
    text("split_fee", &ConsoleValues::splitFee, {}, "");
    text("split_merchant_id", &ConsoleValues::splitMerchantId, {}, "");
    text("last_receipt", &ConsoleValues::lastReceipt, {}, "");
    text(
        "sequence", &ConsoleValues::sequenceNumber,
        [](const std::string& t) {
          // Exactly ten ASCII digits, leading zeros included.
          return t.size() == 10 && t.find_first_not_of("0123456789") == std::string::npos;
        },
        "ten decimal digits");
    text("cloud_host", &ConsoleValues::cloudHost, {}, "");
    text("receipt_name", &ConsoleValues::receiptName, {}, "");
    // Exactly eight hex digits, either case.
    text("display_handle", &ConsoleValues::displayHandle, IsHex8, "eight hexadecimal digits");
    r.Member(x, k, "split_if_surchargeable", [&](const Json& y, const std::string& kk) {
      bool b = r.Bool(y, kk);
      edits.push_back([b](ConsoleValues& v) { v.splitIfSurchargeable = b; });
    });
    r.Member(x, k, "trace_counter", [&](const Json& y, const std::string& kk) {
      // The upper bound keeps the cast to std::int32_t exact.
      auto n = static_cast<std::int32_t>(r.Int(y, kk, 0, std::numeric_limits<std::int32_t>::max()));
      edits.push_back([n](ConsoleValues& v) { v.traceCounter = n; });
    });
    acts.push_back([edits](ConsoleState& s) {
      s.EditValues([&](ConsoleValues& v) {
        for (const auto& e : edits) e(v);
      });
    });
  });
  r.Member(doc, "", "remembered", [&](const Json& x, const std::string& k) {
    // Each remembered entry is read as a manual entry and replaces the stored one whole.
    r.Object(x, k, {"builder", "at"});
    r.Member(x, k, "builder", [&](const Json& y, const std::string& kk) {
      ManualEntryValues m = ReadManualEntry(r, y, kk);
      acts.push_back(
          [m](ConsoleState& s) { s.EditValues([&](ConsoleValues& v) { v.builderManualEntry = m; }); });
    });
    r.Member(x, k, "at", [&](const Json& y, const std::string& kk) {
      ManualEntryValues m = ReadManualEntry(r, y, kk);
      acts.push_back([m](ConsoleState& s) { s.EditValues([&](ConsoleValues& v) { v.atManualEntry = m; }); });
    });
  });
  // The edits follow the fixed order of the sections above, not the order of keys in the file.
  return acts;
}
// Follows the keys while a document is read, so a value the parser itself refuses (a number
// beyond any double, such as 1e999) is reported with its key like every other bad value.
class CKeyTracker : public nlohmann::json_sax<Json> {
 public:
  // Every scalar counts as one element when the enclosing level is an array.
  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(false); }
  // Remembers which key of the innermost object is about to be read.
  bool key(string_t& name) override {
    m_path.back().key = name;
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(true); }
  bool end_array() override { return Close(); }
  // Returning false stops at the first error, leaving m_path at the value that failed.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  // The key of the value being read when the parser stopped ("" at the top).
  std::string Key() const {
    // For {"checks": [5, 1e999]} the path is checks then index 1, so this gives "checks[1]".
    std::string key;
    for (const Level& level : m_path) {
      if (level.isArray)
        key += "[" + std::to_string(level.index) + "]";
      else
        key = CStateReader::Join(key, level.key);
    }
    return key;
  }

 private:
  struct Level {
    bool isArray = false;
    std::size_t index = 0;
    std::string key;
  };
  // The index advances only after an element ends, so while element i is being read the level
  // still shows i.
  bool Value() {
    if (!m_path.empty() && m_path.back().isArray) ++m_path.back().index;
    return true;
  }
  bool Open(bool isArray) {
    m_path.push_back({isArray, 0, {}});
    return true;
  }
  // Popping and then calling Value counts a finished object or array as one element of its parent.
  bool Close() {
    m_path.pop_back();
    return Value();
  }
  std::vector<Level> m_path;
};

}  // namespace

// Any failure throws UsageError, so a returned file has passed every check.
CStateFile CStateFile::Parse(const std::string& text, const std::string& name) {
  CStateFile file;
  try {
    // Reads with exceptions on, so this pass fails only by throwing.
    file.m_doc = Json::parse(text);
  } catch (const Json::parse_error& e) {
    // A syntax error already carries its position in the parser's message.
    throw UsageError(name + ": not a JSON document: " + e.what());
  } catch (const Json::exception& e) {
    // Other parser exceptions, such as a number too large for a double, are located by a second
    // SAX pass that follows the keys.
    CKeyTracker tracker;
    Json::sax_parse(text, &tracker);
    // Fail always throws, so control never leaves this handler.
    CStateReader(name).Fail(tracker.Key(), std::string("cannot be read: ") + e.what());
  }
  CStateReader r(name);
  // The top level is checked first, so an unknown section fails before any section is read.
  r.Object(file.m_doc, "",
           {"transport", "fields", "checks", "enabled", "disabled", "device", "values", "remembered", "args",
            "dialogs"});
  file.m_edits = BuildActions(r, file.m_doc);  // checks everything now, before the console starts
  // Dialogs and args are read after the console edits, so their errors surface only once the
  // console sections have passed.
  r.Member(file.m_doc, "", "dialogs",
           [&](const Json& x, const std::string&) { file.m_answers = ReadDialogs(r, x); });
  r.Member(file.m_doc, "", "args", [&](const Json& x, const std::string&) { file.m_args = ReadArgs(r, x); });
  return file;
}

// Runs the stored edits in their stored order; being const, the same file can be applied again.
void CStateFile::ApplyTo(ConsoleState& state) const {
  for (const auto& edit : m_edits) edit(state);
}

// The result is indented by two spaces and ends with a newline.
std::string CStateFile::Capture(const ConsoleSnapshot& state) const {
  Json out = Json::object();
  out["transport"] = state.SelectedTransport();
  Json fields = Json::object();
  Json checks = Json::array();
  Json enabled = Json::array();
  Json disabled = Json::array();
  // Every control lands in exactly one of enabled and disabled.
  for (const ControlInfo& info : ConsoleSnapshot::Controls()) {
    // Only controls that hold text get a field, written back from Latin-1 to UTF-8.
    if (ControlHoldsText(info.kind)) fields[std::to_string(info.id)] = Latin1ToUtf8(state.Text(info.id));
    if (info.kind == ControlKind::CheckBox && state.IsChecked(info.id)) checks.push_back(info.id);
    (state.IsEnabled(info.id) ? enabled : disabled).push_back(info.id);
  }
  out["fields"] = fields;
  out["checks"] = checks;
  out["enabled"] = enabled;
  out["disabled"] = disabled;
  const ConsoleValues& v = state.Values();
  // The device key is written only when a device is selected.
  if (v.selectedDevice)
    out["device"] = {{"id", Latin1ToUtf8(v.selectedDevice->secureDeviceId)},
                     {"processor", Latin1ToUtf8(v.selectedDevice->processor)},
                     {"maker", Latin1ToUtf8(v.selectedDevice->maker)}};
  out["values"] = {{"custom_amount_format", Latin1ToUtf8(v.customAmountFormat)},
                   {"additional_xml", Latin1ToUtf8(v.additionalXml)},
                   {"split_fee", Latin1ToUtf8(v.splitFee)},
                   {"split_merchant_id", Latin1ToUtf8(v.splitMerchantId)},
                   {"split_if_surchargeable", v.splitIfSurchargeable},
                   {"last_receipt", Latin1ToUtf8(v.lastReceipt)},
                   {"sequence", Latin1ToUtf8(v.sequenceNumber)},
                   {"cloud_host", Latin1ToUtf8(v.cloudHost)},
                   {"receipt_name", Latin1ToUtf8(v.receiptName)},
                   {"display_handle", Latin1ToUtf8(v.displayHandle)},
                   {"trace_counter", v.traceCounter}};
  // Builds the same zip, street and cvv keys that ReadManualEntry reads.
  auto manual = [](const ManualEntryValues& m) {
    return Json{
        {"zip", Latin1ToUtf8(m.zip)}, {"street", Latin1ToUtf8(m.street)}, {"cvv", Latin1ToUtf8(m.cvv)}};
  };
  out["remembered"] = {{"builder", manual(v.builderManualEntry)}, {"at", manual(v.atManualEntry)}};
  // Copied verbatim from the parsed document; a section the file lacked stays absent.
  for (const char* carried : {"args", "dialogs"})
    if (m_doc.contains(carried)) out[carried] = m_doc[carried];
  return out.dump(2) + "\n";
}
