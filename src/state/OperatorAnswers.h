#pragma once
// The numbered answers of the console's small choice windows, as COperator returns them. Each
// keeps the number its window has always returned, so the command line's state file and the
// windows' buttons map to them one to one.

// "Checkout": which kind of checkout the dialog picked (a cancelled dialog is no answer at all).
enum class CheckoutKind : int { Sale = 1, PreAuth = 2 };

// "More BUTTONS!": the command picked, by its place in the window; None for OK or Cancel.
enum class MoreButton : int {
  None = 0,
  GetAnswer = 1,
  GetPhoneNumber,
  SetTerms,
  GetSuggestiveTip,
  TransactionCancel,
  GetId,
  DisplayTerms,
  ClientVersion,
  DeviceVersion,
  EmvKeyChange,
  GetVasData,
  GetSmartTapPublicKeyCertificate,
  SetSmartTapLongTermPrivateKey,
  GetCustomPrompt,
  GetLastName,
};

// The script runner's case prompt; None (the window closed without a choice) asks again.
enum class ScriptCaseAnswer : int { None = 0, DoTest = 1, SkipTest = 2, Stop = 3 };
