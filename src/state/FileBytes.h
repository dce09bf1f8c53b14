#pragma once
// Reading a whole file byte for byte, for the console's own files and the receipt printer.

#include <filesystem>
#include <optional>
#include <string>

// The whole file, or nullopt with errno set when it cannot be opened or a read fails (a
// directory in its place reads as a failure, not as an empty file).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);
