/*
 * Builds TStream request XML for the simulator tests. TStream writes a fixed envelope with
 * merchant M1, then the tran code, each element in the given order and the sequence number, with
 * every line ending in CRLF. Payment puts a Purchase element ahead of the others.
 */
#pragma once
// TStream requests for the engine tests, laid out as the console writes them.

#include <string>
#include <utility>
#include <vector>

inline std::string TStream(const std::string& tranCode,
                           const std::vector<std::pair<std::string, std::string>>& elements,
                           const std::string& sequence = "0010010010") {
  std::string xml =
      "<?xml version=\"1.0\"?>\r\n<TStream>\r\n\t<Transaction>\r\n\t\t<MerchantID>M1</MerchantID>\r\n";
  xml += "\t\t<TranCode>" + tranCode + "</TranCode>\r\n";
  for (const auto& [name, value] : elements) xml += "\t\t<" + name + ">" + value + "</" + name + ">\r\n";
  xml += "\t\t<SequenceNo>" + sequence + "</SequenceNo>\r\n\t</Transaction>\r\n</TStream>\r\n";
  return xml;
}

inline std::string Payment(const std::string& tranCode, const std::string& purchase,
                           std::vector<std::pair<std::string, std::string>> more = {}) {
  // Inserted at the front so Purchase comes before any caller-supplied elements.
  more.insert(more.begin(), {"Purchase", purchase});
  return TStream(tranCode, more);
}
