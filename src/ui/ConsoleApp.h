#pragma once
// CConsoleApp: creates the console window in the working directory, runs it until it closes
// and shuts the console down. The process ends when Run returns.

class CConsoleApp {
 public:
  // The process exit code: 0 after a normal exit, 2 when ostravelpin.conf cannot be used.
  int Run(int argc, char** argv);
};
