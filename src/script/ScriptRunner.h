#pragma once
// The Script.csv runner: fills the console from each case line, asks the operator whether to
// run it, and presses the matching transaction button, so every case runs the ordinary
// button flow with its review, sending, reply handling and logging.

#include <string>

class CConsole;

// Runs the script file (relative to the console's working directory) once, start to end.
void RunScript(CConsole& console, const std::string& fileName);

// The three answers of the case prompt.
enum ScriptCaseAnswer { kScriptDoTest = 1, kScriptSkipTest = 2, kScriptStop = 3 };
