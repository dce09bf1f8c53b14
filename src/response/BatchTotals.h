#pragma once
// The batch totals that a "BatchSummary" reply carries, as the XML fragment the "BatchClose"
// request sends back: one line "\t\t<Name>value</Name>\r\n" per total with a non-empty value,
// always in the protocol's order. Totals are found by a plain tag search, so an element
// written with attributes contributes nothing. A total's "<" and ">" are written as "&lt;" and
// "&gt;", so child markup in a total stays text; "&" is copied as found.

#include <string>

std::string BuildBatchTotalsFragment(const std::string& reply);
