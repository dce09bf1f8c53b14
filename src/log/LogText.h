#pragma once
// The byte rules of the log and receipt files: the entry stamp, the removal of the
// administrative transaction type, and the text-mode line ends the files are written with.

#include <ctime>
#include <string>
#include <string_view>

// "[HH:MM:SS]" of a local time, always ten characters.
std::string FormatLogStamp(const std::tm& localTime);

// Removes the first "TranType=Administrative" together with the one character after it
// (24 characters, or up to the end of the text). Other occurrences stay.
void RemoveAdministrativeTranType(std::string& entry);

// Appends text to out with every LF written as CR LF; a CR already in the text is kept, so
// CR LF becomes CR CR LF, exactly as a text-mode file stores it.
void AppendTextMode(std::string& out, std::string_view text);
