#pragma once
// Prints a receipt file with the txt2pdf tool that ships with the console (ShippedReceiptPrintTool
// in app/InstallPaths.h finds it). The tool is started directly with an argument vector (never through a shell), so a receipt
// path with blanks or shell characters reaches it as one argument; the call waits until
// the tool exits.

#include <filesystem>
#include <string>

// True when the tool ran and exited with status 0. Otherwise false, with a description in
// error (the tool could not be started, or how it ended).
bool RunReceiptPrintTool(const std::filesystem::path& tool, const std::filesystem::path& receiptFile,
                         std::string& error);
