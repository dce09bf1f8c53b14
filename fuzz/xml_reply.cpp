// Feeds arbitrary reply texts to the XML reader and the plain reply searches: nothing may
// crash, hang or read outside its buffers, whatever the bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "response/BatchTotals.h"
#include "response/Receipts.h"
#include "response/Signature.h"
#include "response/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);

  CXmlDocument document;
  std::string value;
  document.GetValue("SequenceNo", value);
  if (document.Load(reply)) {
    for (const char* name : {"SequenceNo", "Purchase", "TextResponse", "RStream", "Line1"}) document.GetValue(name, value);
    ExtractReceipts(document, 1);
    document.GetValue("TextResponse", value, true);
    document.GetValue("TextResponse", value);
  }
  static_cast<void>(document.LastError());

  static_cast<void>(ExtractTagText(reply, "Signature"));
  static_cast<void>(ExtractTagText(reply, ""));
  static_cast<void>(BuildBatchTotalsFragment(reply));
  static_cast<void>(DecodeSignature(ExtractTagText(reply, "Signature")));
  static_cast<void>(NormalizeReceiptText(reply));
  return 0;
}
