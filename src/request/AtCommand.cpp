/*
 * Builds the AT line from the transaction code's TranCodes row. The row's form selects a fixed
 * word, a batch close with the date, a load-apps line with the device id, prepaid stripe fields,
 * or a payment word followed by positional fields taken from the console snapshot and the
 * arguments. GatherAtAnswers must run before ComposeAtCommand, because it stores the manual entry
 * answers in the console's values, which the composition then reads. Each composer holds
 * references, builds one line in its buffer and moves it out.
 */
#include "request/AtCommand.h"

#include <cstdio>
#include <string_view>

#include "request/ConsoleReading.h"
#include "request/ManualEntryStep.h"
#include "state/AmountText.h"
#include "state/ControlIds.h"
#include "state/TranCodes.h"

namespace {

constexpr const char* kUnsupportedMessage = "Tran Code Not Supported";
constexpr std::string_view kAbsent = "*";

// The device reads the date as month, day and two-digit year, the time as hours, minutes
// and seconds.
std::string DateText(const std::tm& now) {
  char text[32];
  // Month, day and two-digit year: 31 December 2025 gives "123125".
  std::snprintf(text, sizeof text, "%02d%02d%02d", now.tm_mon + 1, now.tm_mday, (now.tm_year + 1900) % 100);
  return text;
}

std::string TimeText(const std::tm& now) {
  char text[32];
  // strftime returns the number of characters written, so 09:05:07 gives "090507"; a zero return
  // would give an empty text.
  return std::string(text, std::strftime(text, sizeof text, "%H%M%S", &now));
}

// The pure composition: the line from the state, the arguments and the time alone.
class CAtComposer {
 public:
  // Only references are stored, so every argument must outlive the composer; ComposeAtCommand uses
  // it as a temporary.
  CAtComposer(const ConsoleSnapshot& state, const std::string& code, const TranRequestArgs& args, const std::tm& now)
      : m_state(state), m_code(code), m_args(args), m_now(now) {}

  std::string Compose() {
    const TranCodeRow* row = FindTranCode(m_code);
    // An unknown code is treated like a row without an AT form.
    switch (row ? row->at : AtForm::None) {
      case AtForm::Fixed:
        return std::string(row->atWord);
      case AtForm::BatchClose:
        return std::string(row->atWord) + DateText(m_now) + " * * *";
      case AtForm::LoadApps:
        return std::string(row->atWord) + Text(ctl::kDeviceId) + " 1";
      case AtForm::PrepaidStripe:
        return PrepaidStripe(row->atWord);
      case AtForm::Payment: {
        // The alternative word is used only when the row names FSA and the request is FSA, or
        // names EBT and the request has an EBT kind.
        bool alternative = (row->atAlt == AtAlt::Fsa && m_args.fsa.isFsa) ||
                           (row->atAlt == AtAlt::Ebt && m_args.ebtKind != EbtKind::None);
        return std::string(alternative ? row->atAltWord : row->atWord) + PaymentFields(row->atMarks);
      }
      case AtForm::None:
        break;
    }
    return kUnsupportedAtCommand;
  }

 private:
  const std::string& Text(int id) const { return m_state.Text(id); }
  std::string_view Amount(int id) const { return AmountOrZero(m_state, id); }
  bool Checked(int id) const { return m_state.IsChecked(id); }

  void Field(std::string_view value) {
    // Each field written here is followed by one blank, and an empty value is sent as "*".
    m_out += value.empty() ? kAbsent : value;
    m_out += ' ';
  }
  void TextField(int id) { Field(Text(id)); }

  // The EBT kinds win over any other card program, which wins over the card type word; an
  // unrecognised card type gives "99".
  std::string AccountType() const {
    if (m_args.ebtKind == EbtKind::FoodStamp) return "10";
    if (m_args.ebtKind == EbtKind::CashBenefit) return "11";
    if (m_args.cardProgram != CardProgramKind::None) return "6";
    std::string cardType = CardTypeWord(m_state);
    if (cardType == "CREDIT") return "3";
    if (cardType == "DEBIT") return "9";
    return "99";
  }

  // A flag field, then an amount that only counts when the flag is clear and the amount is
  // at least one cent.
  void PromptedAmountPair(bool prompt, bool blankLine, int amountId) {
    // The prompt flag wins over the blank line; e.g. no prompt, no blank line and a tip of "0.00"
    // give "0 * ".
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

  // A zero FSA amount is sent as absent, just like an empty one.
  void FsaField(const std::string& amount) { Field(amount == kZeroAmount ? std::string_view() : amount); }

  std::string PaymentFields(unsigned marks) {
    const ConsoleValues& values = m_state.Values();
    // The order of these calls is the positional layout of the line, so moving one shifts every
    // later field.
    Field(AccountType());
    // Inverted: "0" is sent when manual entry is prompted.
    Field(Checked(ctl::kPromptManualEntry) ? "0" : "1");
    Field(Checked(ctl::kOverride) ? "1" : "0");
    Field(Checked(ctl::kSuppressAmountAck) ? "D" : "0");
    if (marks & kAtLastFour) {
      TextField(ctl::kLastFour);
    } else {
      Field(kAbsent);
    }
    Field(kAbsent);
    // Codes with this mark always send a zero purchase amount; otherwise a zero amount is sent as
    // "*".
    if (marks & kAtZeroPurchase)
      Field(kZeroAmount);
    else
      Field(Amount(ctl::kAmount) == kZeroAmount ? std::string_view() : Amount(ctl::kAmount));
    TextField(ctl::kAuthCode);
    TextField(ctl::kReferenceNo);
    Field((marks & kAtRecord) ? std::string_view(Text(ctl::kRecordNumber)) : std::string_view());
    TextField(ctl::kOperatorId);
    Field(DateText(m_now));
    Field(TimeText(m_now));
    PromptedAmountPair(Checked(ctl::kPromptTip), Checked(ctl::kPrintBlankTipLine), ctl::kTipAmount);
    TextField(ctl::kInvoiceNo);
    // Cash back has no blank-line choice, so the second flag is always false.
    PromptedAmountPair(Checked(ctl::kPromptCashBack), false, ctl::kCashBack);
    TextField(ctl::kAcqRefData);
    TextField(ctl::kProcessData);
    // These are filled by GatherAtAnswers through the manual entry step.
    Field(values.atManualEntry.zip);
    Field(values.atManualEntry.cvv);
    Field(Checked(ctl::kAllowPartialAuth) ? "P" : kAbsent);
    Field(Checked(ctl::kCollectName) ? "1" : kAbsent);
    FsaField(m_args.fsa.prescription);
    FsaField(m_args.fsa.vision);
    FsaField(m_args.fsa.dental);
    FsaField(m_args.fsa.clinical);
    // The invoice number is sent a second time here when tax and customer code are sent.
    if (Checked(ctl::kSendTaxAndCustCode)) {
      Field(Amount(ctl::kTaxAmount));
      TextField(ctl::kInvoiceNo);
    } else {
      Field(kAbsent);
      Field(kAbsent);
    }
    // When cash back is prompted, "50.00" ends the line with no blank after it.
    if (Checked(ctl::kPromptCashBack))
      m_out += "50.00";
    else
      Field(kAbsent);
    return std::move(m_out);
  }

  std::string PrepaidStripe(std::string_view word) {
    m_out = word;
    Field(m_args.stripe.minLength);
    Field(m_args.stripe.maxLength);
    Field(m_args.stripe.preamble);
    // "0" is sent when the account is to be prompted for.
    Field(m_args.stripe.promptForAccount ? "0" : "1");
    return std::move(m_out);
  }

  const ConsoleSnapshot& m_state;
  const std::string& m_code;
  const TranRequestArgs& m_args;
  const std::tm& m_now;
  std::string m_out;
};

}  // namespace

void GatherAtAnswers(const ConsoleAccess& console, const std::string& tranCode) {
  const TranCodeRow* row = FindTranCode(tranCode);
  // An unsupported code only shows the message; the composition still yields kUnsupportedAtCommand
  // for it.
  if (!row || row->at == AtForm::None) {
    console.op.ShowMessage(kUnsupportedMessage);
    return;
  }
  // Only a code the pad has a command for asks for manual entry.
  if (!console.state.IsChecked(ctl::kPromptManualEntry) || !row->manualEntry) return;
  // The step works on a copy of the remembered values, which is then written back in a single
  // EditValues call.
  ManualEntryValues remembered = console.state.Values().atManualEntry;
  RunManualEntryStep(console.op, remembered);
  console.state.EditValues([&](ConsoleValues& v) { v.atManualEntry = remembered; });
}

std::string ComposeAtCommand(const ConsoleSnapshot& state, const std::string& tranCode, const TranRequestArgs& args,
                             const std::tm& now) {
  return CAtComposer(state, tranCode, args, now).Compose();
}

std::string GatherAndComposeAtCommand(const ConsoleAccess& console, const std::string& tranCode,
                                      const TranRequestArgs& args, const std::tm& now) {
  GatherAtAnswers(console, tranCode);
  return ComposeAtCommand(console.state, tranCode, args, now);
}

std::string GatherAndComposeAtCommand(const ConsoleAccess& console, const std::string& tranCode,
                                      const TranRequestArgs& args) {
  // The clock is read once, so the date and time fields come from the same instant.
  std::time_t seconds = std::time(nullptr);
  std::tm now{};
  localtime_r(&seconds, &now);
  return GatherAndComposeAtCommand(console, tranCode, args, now);
}
