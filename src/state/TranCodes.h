#pragma once
// The transaction codes the console knows, one row per code: the root element its request
// goes under, the body the TStream builder writes, the AT command that stands for it on the
// AT-command transport, whether the manual-entry step applies and whether the request carries
// the custom amount format. The builder, the AT composer, the button flows, the script runner
// and the command line all read this table; nothing else lists codes.
//
// A code without a row (a typo, or one typed into Edit Request) still composes: it goes under
// "Transaction" with the default body, and on the AT transport it is "Tran Code Not Supported".

#include <string_view>

inline constexpr const char* kTransactionRoot = "Transaction";
inline constexpr const char* kAdminRoot = "Admin";

// The body the TStream builder writes after the common head.
enum class TranBody {
  Default,         // TranCode, SecureDevice, ComPort, SequenceNo
  Administrative,  // the default body after <TranType>Administrative</TranType>
  Sale,
  Void,
  Adjust,
  Capture,
  SaleByRecord,
  ReturnByRecord,
  VoidByRecord,
  VoidByInvoice,
  CashOut,
  Voucher,
  PrintReceipt,
  PrintTest,
  PayAtTable,
  PrepaidStripe,
  PhoneOrId,
  CollectedCardData,
  SetTerms,
  DisplayTerms,
  SuggestiveTip,
  YesNo,
  MultipleChoice,
  CustomPrompt,
  LastName,
  LongTermKey,
};

// How the AT composer writes the code's command line.
enum class AtForm {
  None,           // no AT command: "Tran Code Not Supported"
  Fixed,          // the line is atWord as it stands
  Payment,        // atWord, then the positional payment fields (see AtMark)
  BatchClose,     // atWord, then today's date among absent fields
  LoadApps,       // atWord around the Device ID
  PrepaidStripe,  // atWord, then the stripe options
};

// Which payment fields a payment command fills beyond the common ones.
enum AtMark : unsigned { kAtNoMarks = 0, kAtRecord = 1, kAtLastFour = 2, kAtZeroPurchase = 4 };

// When a payment command uses its other word (atAltWord) instead of atWord.
enum class AtAlt { None, Fsa, Ebt };

struct TranCodeRow {
  std::string_view code;
  const char* root;
  TranBody body;
  AtForm at;
  std::string_view atWord;
  unsigned atMarks;
  AtAlt atAlt;
  std::string_view atAltWord;
  bool manualEntry;   // the manual-entry dialog comes first when Prompt Manual Entry is ticked
  bool customFormat;  // the custom amount format goes out with the request (else it is cleared)
};

// The row of a code; nullptr for a code without one.
const TranCodeRow* FindTranCode(std::string_view code);

// The root element a code's request goes under: its row's, else "Transaction".
const char* RootForTranCode(std::string_view code);

// Every row, in the table's order (for tests and documentation).
struct TranCodeTable {
  const TranCodeRow* begin;
  const TranCodeRow* end;
};
TranCodeTable TranCodeRows();
