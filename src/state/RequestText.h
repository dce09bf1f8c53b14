#pragma once
// The line shape of every request document: tabs, the opening tag, the value exactly as
// typed (no escaping), the closing tag, CR LF. Anything composing a TStream uses it.

#include <string>
#include <string_view>

inline constexpr std::string_view kRequestLineEnd = "\r\n";

inline void AppendElement(std::string& to, std::string_view tabs, std::string_view name,
                          std::string_view value) {
  to += tabs;
  to += '<';
  to += name;
  to += '>';
  to += value;
  to += "</";
  to += name;
  to += '>';
  to += kRequestLineEnd;
}
