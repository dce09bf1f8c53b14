#pragma once
// Receipts made from replies and from the PIN pad: the receipt lines of an RStream, the
// 40-column layouts written to the receipt file, and the text of the "Receipt Info" window.
// Everything here is pure text work; the console queues the lines, prints and shows.

#include <cstddef>
#include <string>
#include <vector>

class CXmlDocument;

inline constexpr int kReceiptWidth = 40;

struct ReceiptTexts {
  std::string merchant;  // Line1, Line2, ... joined by CR LF
  std::string customer;  // CustLine1, CustLine2, ...
};

// Numbered lines from `first` on, up to the first number missing; leading dots are removed
// and a line left empty becomes one blank. A reply that does not parse gives two empty texts.
ReceiptTexts ExtractReceipts(const std::string& reply, int first);
// The same from a document already loaded (the response handler's own).
ReceiptTexts ExtractReceipts(CXmlDocument& document, int first);

// Exactly `width` characters: centred (an odd surplus puts the extra blank on the left), or
// cut at the right when the text is longer.
std::string CenterText(const std::string& text, int width);

// PIN-pad receipt text: runs of blank lines become one line holding a blank, other empty
// lines vanish, every line ends in CR LF, and text after the last line feed is dropped.
std::string NormalizeReceiptText(const std::string& text);

// The receipt file's base name for a Test Case Info text: the text itself, or "Receipt" when
// it is empty or holds a character a file name cannot carry. A long text is cut to
// kMaxReceiptNameBytes, so every file made from the name ("ALT<name>.txt.a", the note of an
// append in progress, and the PDF's temporary "<name>.pdf.part" the longest) fits the file
// system's 255-byte names.
inline constexpr std::size_t kMaxReceiptNameBytes = 255 - 9;
std::string ReceiptNameFor(const std::string& testCaseInfo);

// What one receipt produces: the receipt-file lines in order (a line may itself hold CR LF
// separators), the window text, and whether the file is printed and the window text kept
// as the last receipt.
struct ReceiptOutput {
  std::vector<std::string> fileLines;
  std::string windowText;
  bool print = false;
  bool storeAsLast = false;
};

// The receipt of a reply: layout A (customer and merchant copy, with their languages) when
// the customer text is not empty, else layout B (two copies of the merchant text).
ReceiptOutput ComposeReplyReceipt(const std::string& testCaseInfo, const ReceiptTexts& texts,
                                  const std::string& customerLanguage, const std::string& merchantLanguage);

// The PIN pad's end-of-day answer ("\r\nEOD ...") carries no receipt.
bool IsEndOfDayResponse(const std::string& receiptResponse);
// The receipt of a PIN-pad receipt response (not an end-of-day answer).
ReceiptOutput ComposeAtReceipt(const std::string& testCaseInfo, const std::string& receiptResponse);
