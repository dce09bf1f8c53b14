#include "request/ManualEntryStep.h"

namespace {
// The dialog's note "(X) = Illegible": the mark is not a value to send.
constexpr const char* kIllegibleCvv = "X";
}  // namespace

void RunManualEntryStep(COperator& op, ManualEntryValues& remembered) {
  if (std::optional<ManualEntryValues> confirmed = op.AskManualEntry(remembered)) remembered = *confirmed;
  if (remembered.cvv == kIllegibleCvv) remembered.cvv.clear();
}
