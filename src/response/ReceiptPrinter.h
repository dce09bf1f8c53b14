#pragma once
// Prints a receipt file with the txt2pdf tool that ships with the console (ShippedReceiptPrintTool
// in state/InstallPaths.h finds it). The tool is started directly with an argument vector (never through a shell), so a receipt
// path with blanks or shell characters reaches it as one argument; the call waits until
// the tool exits.

#include <filesystem>

#include "state/Outcome.h"

// Success when the tool ran and exited with status 0. Otherwise the failure says why: the tool
// could not be started or waited for (code and systemError: the errno), it exited with another
// status (code: the status) or a signal ended it (code: 128 plus the signal).
Outcome RunReceiptPrintTool(const std::filesystem::path& tool, const std::filesystem::path& receiptFile);
