#include "request/AtCommand.h"

#include <cstdio>
#include <string_view>

#include "request/ConsoleReading.h"
#include "request/ManualEntryStep.h"
#include "state/AmountText.h"
#include "state/ControlIds.h"

namespace {

constexpr const char* kUnsupportedMessage = "Tran Code Not Supported";
constexpr std::string_view kAbsent = "*";

// Field marks of the payment commands.
enum Marks : unsigned { kNone = 0, kRecord = 1, kLastFour = 2, kZeroPurchase = 4 };

struct PaymentCommand {
  std::string_view code;
  std::string_view word;
  unsigned marks;
};

// The device reads the date as month, day and two-digit year, the time as hours, minutes
// and seconds.
std::string DateText(const std::tm& now) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%02d", now.tm_mon + 1, now.tm_mday, (now.tm_year + 1900) % 100);
  return text;
}

std::string TimeText(const std::tm& now) {
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%H%M%S", &now));
}

class CAtComposer {
 public:
  CAtComposer(const ConsoleAccess& console, const std::string& code, const TranRequestArgs& args, const std::tm& now)
      : m_console(console), m_state(console.state), m_code(code), m_args(args), m_now(now) {}

  std::string Compose() {
    AskManualEntry();
    if (m_code == "TestMode") return "AT&UT90";
    if (m_code == "EMVPadReset") return "AT&UE7 * * * * * *";
    if (m_code == "EMVKeyChange") return "AT&UI107 * * * * * *";
    if (m_code == "EMVParamDownload") return "AT&UI108 * * * * * *";
    if (m_code == "BatchSummary") return "AT&UI9 * * * * * *";
    if (m_code == "BatchClose") return "AT&UB3 * " + DateText(m_now) + " * * *";
    if (m_code == "ServerVersion") return "AT&UP96";
    if (m_code == "LoadParams") return "AT&UH";
    if (m_code == "LoadApps") return "AT&UH 1 " + Text(ctl::kDeviceId) + " 1";
    if (m_code == "TransactionCancel") return "AT&UK *";
    if (m_code == "GetPrePaidStripe") return PrepaidStripe();

    bool fsa = m_args.fsa.isFsa;
    const PaymentCommand kCommands[] = {
        {"EMVSale", fsa ? "AT&UM150 " : "AT&UM104 ", kNone},
        {"EMVPreAuth", "AT&UM132 ", kNone},
        {"EMVReturn", "AT&UM108 ", kNone},
        {"EMVVoidSale", fsa ? "AT&UM159 " : "AT&UM109 ", kNone},
        {"EMVVoidReturn", "AT&UM110 ", kNone},
        {"VoidSaleByRecordNo", "AT&UM146 ", kRecord},
        {"VoidReturnByRecordNo", "AT&UM147 ", kRecord},
        {"AdjustByRecordNo", "AT&UM148 ", kRecord},
        {"PreAuthCaptureByRecordNo", "AT&UM133 ", kRecord},
        {"SaleByRecordNo", "AT&UM155 ", kRecord | kLastFour},
        {"PreAuthByRecordNo", "AT&UM151 ", kRecord},
        {"ReturnByRecordNo", "AT&UM158 ", kRecord | kLastFour},
        {"SaleFromBatchByRecordNo", "AT&UM154 ", kRecord | kLastFour},
        {"EMVVoiceAuth", "AT&UM113 ", kNone},
        {"EMVZeroAuth", "AT&UM149 ", kNone},
        {"EMVIssue", "AT&UM120 ", kNone},
        {"EMVVoidIssue", "AT&UM139 ", kNone},
        {"EMVCashOut", "AT&UM112 ", kZeroPurchase},
        {"EMVBalance", m_args.ebtKind > 0 ? "AT&UM140 " : "AT&UM101 ", kZeroPurchase},
        {"EMVVoucher", "AT&UM141 ", kNone},
    };
    for (const PaymentCommand& command : kCommands)
      if (command.code == m_code) return std::string(command.word) + PaymentFields(command.marks);

    m_console.op.ShowMessage(kUnsupportedMessage);
    return kUnsupportedAtCommand;
  }

 private:
  const std::string& Text(int id) const { return m_state.Text(id); }
  std::string_view Amount(int id) const { return AmountOrZero(m_state, id); }
  bool Checked(int id) const { return m_state.IsChecked(id); }

  void Field(std::string_view value) {
    m_out += value.empty() ? kAbsent : value;
    m_out += ' ';
  }
  void TextField(int id) { Field(Text(id)); }

  void AskManualEntry() {
    if (!Checked(ctl::kPromptManualEntry)) return;
    if (!IsOneOf(m_code, {"EMVSale", "EMVPreAuth", "EMVZeroAuth", "SaleFromBatchByRecordNo", "SaleByRecordNo",
                          "PreAuthByRecordNo", "ReturnByRecordNo"}))
      return;
    ManualEntryValues remembered = m_state.Values().atManualEntry;
    RunManualEntryStep(m_console.op, remembered);
    m_console.state.EditValues([&](ConsoleValues& v) { v.atManualEntry = remembered; });
  }

  std::string AccountType() const {
    if (m_args.ebtKind == 1) return "10";
    if (m_args.ebtKind == 2) return "11";
    if (m_args.cardProgram == 1 || m_args.cardProgram == 2) return "6";
    std::string cardType = CardTypeWord(m_state);
    if (cardType == "CREDIT") return "3";
    if (cardType == "DEBIT") return "9";
    return "99";
  }

  // A flag field, then an amount that only counts when the flag is clear and the amount is
  // at least one cent.
  void PromptedAmountPair(bool prompt, bool blankLine, int amountId) {
    if (prompt) {
      Field("1");
      Field(kAbsent);
    } else if (blankLine) {
      Field("2");
      Field(kAbsent);
    } else if (AmountCents(Amount(amountId)) < 1) {
      Field("0");
      Field(kAbsent);
    } else {
      Field("0");
      Field(Amount(amountId));
    }
  }

  void FsaField(const std::string& amount) { Field(amount == kZeroAmount ? std::string_view() : amount); }

  std::string PaymentFields(unsigned marks) {
    const ConsoleValues& values = m_state.Values();
    Field(AccountType());
    Field(Checked(ctl::kPromptManualEntry) ? "0" : "1");
    Field(Checked(ctl::kOverride) ? "1" : "0");
    Field(Checked(ctl::kSuppressAmountAck) ? "D" : "0");
    if (marks & kLastFour) {
      TextField(ctl::kLastFour);
    } else {
      Field(kAbsent);
    }
    Field(kAbsent);
    if (marks & kZeroPurchase)
      Field(kZeroAmount);
    else
      Field(Amount(ctl::kAmount) == kZeroAmount ? std::string_view() : Amount(ctl::kAmount));
    TextField(ctl::kAuthCode);
    TextField(ctl::kReferenceNo);
    Field((marks & kRecord) ? std::string_view(Text(ctl::kRecordNumber)) : std::string_view());
    TextField(ctl::kOperatorId);
    Field(DateText(m_now));
    Field(TimeText(m_now));
    PromptedAmountPair(Checked(ctl::kPromptTip), Checked(ctl::kPrintBlankTipLine), ctl::kTipAmount);
    TextField(ctl::kInvoiceNo);
    PromptedAmountPair(Checked(ctl::kPromptCashBack), false, ctl::kCashBack);
    TextField(ctl::kAcqRefData);
    TextField(ctl::kProcessData);
    Field(values.atManualEntry.zip);
    Field(values.atManualEntry.cvv);
    Field(Checked(ctl::kAllowPartialAuth) ? "P" : kAbsent);
    Field(Checked(ctl::kCollectName) ? "1" : kAbsent);
    FsaField(m_args.fsa.prescription);
    FsaField(m_args.fsa.vision);
    FsaField(m_args.fsa.dental);
    FsaField(m_args.fsa.clinical);
    if (Checked(ctl::kSendTaxAndCustCode)) {
      Field(Amount(ctl::kTaxAmount));
      TextField(ctl::kInvoiceNo);
    } else {
      Field(kAbsent);
      Field(kAbsent);
    }
    if (Checked(ctl::kPromptCashBack))
      m_out += "50.00";
    else
      Field(kAbsent);
    return std::move(m_out);
  }

  std::string PrepaidStripe() {
    m_out = "AT&UE0 ";
    Field(m_args.stripe.minLength);
    Field(m_args.stripe.maxLength);
    Field(m_args.stripe.preamble);
    Field(m_args.stripe.promptForAccount ? "0" : "1");
    return std::move(m_out);
  }

  const ConsoleAccess& m_console;
  const ConsoleSnapshot& m_state;
  const std::string& m_code;
  const TranRequestArgs& m_args;
  const std::tm& m_now;
  std::string m_out;
};

}  // namespace

std::string ComposeAtCommand(const ConsoleAccess& console, const std::string& tranCode, const TranRequestArgs& args,
                             const std::tm& now) {
  return CAtComposer(console, tranCode, args, now).Compose();
}

std::string ComposeAtCommand(const ConsoleAccess& console, const std::string& tranCode,
                             const TranRequestArgs& args) {
  std::time_t seconds = std::time(nullptr);
  std::tm now{};
  localtime_r(&seconds, &now);
  return ComposeAtCommand(console, tranCode, args, now);
}
