#pragma once
// Reading a whole file byte for byte, for the console's own files and the receipt printer.

#include <filesystem>
#include <optional>
#include <string>

#include "state/Outcome.h"

// The whole file, or nullopt with errno set when it cannot be opened or a read fails (a
// directory in its place reads as a failure, not as an empty file).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Replaces the file at path with content so that a crash, a full disk or a failed write at any
// moment leaves either the old file or the new one, never an empty or mixed one: the content
// goes to path + tempSuffix in the same folder, is flushed to disk and renamed over path, and
// the folder is flushed. A file left at the temporary name is replaced, never written
// through. mode: the new file's permissions whatever the umask; nullopt gives 0666 under the
// umask. When anything failed the old file stands, no temporary file is left, and the
// Failure's code and systemError are the errno and its text the system's words for it
// (strerror).
Outcome ReplaceFileContents(const std::filesystem::path& path, const std::string& content,
                            std::optional<unsigned> mode, const std::string& tempSuffix = ".tmp");
