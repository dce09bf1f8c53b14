#pragma once
// The Script.csv runner: fills the console from each case line, asks the operator whether to
// run it, and presses the matching transaction button, so every case runs the ordinary
// button flow with its review, sending, reply handling and logging.

#include <optional>
#include <string>
#include <vector>

class CConsole;

// Runs the script file (relative to the console's working directory) once, start to end.
void RunScript(CConsole& console, const std::string& fileName);

// One line of Script.csv split at commas (no quoting, blanks kept, a CR before the line end
// dropped) into exactly ten fields, padded when fewer, anything after the tenth field's comma
// dropped, so field n is [n - 1].
std::vector<std::string> SplitScriptLine(std::string line);

// One line of Script.csv as a case, split as SplitScriptLine does. Nullopt for a
// line that is no case: field 2 empty or holding "Amount" (the header), or field 1 not "Run".
std::optional<std::vector<std::string>> ScriptCaseFields(std::string line);
inline constexpr std::size_t kScriptFieldCount = 10;

// Field 8 as option flags: its leading decimal number modulo 128 (0 without digits), whose
// bits 1, 2, 4, ... 64 tick the option boxes.
int ScriptOptionFlags(const std::string& field);

// True for a field-7 TranType that names one of the runner's buttons (exact, case-sensitive).
bool IsScriptTranType(const std::string& tranType);
