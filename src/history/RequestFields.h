#pragma once
// The console fields a logged request carries, for loading an earlier exchange back into the
// console: amounts, references, merchant and terminal data. Loading only sets field texts; it
// sends nothing and leaves the sequence number, the trace counter and the receipts alone.

#include <string>
#include <utility>
#include <vector>

class ConsoleState;

// (control identifier, value) for every such element the request holds, in a fixed order.
std::vector<std::pair<int, std::string>> ConsoleFieldsOfRequest(const std::string& request);

// Sets those fields in the console state; returns how many were set.
int LoadRequestIntoConsole(ConsoleState& state, const std::string& request);
