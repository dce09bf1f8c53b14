#pragma once
// A file opened for appending (created when missing, never truncated), closed on destruction.
// Writes go straight to the descriptor, so a failed Write means those bytes are not on disk.

#include <filesystem>
#include <string_view>

class CAppendFile {
 public:
  CAppendFile() = default;
  ~CAppendFile();
  CAppendFile(const CAppendFile&) = delete;
  CAppendFile& operator=(const CAppendFile&) = delete;

  // False (and errno set) when the file cannot be opened for appending.
  bool Open(const std::filesystem::path& path);
  bool IsOpen() const { return m_fd >= 0; }
  // Writes all of data; false on the first error.
  bool Write(std::string_view data);
  // Appends data whole or not at all: a note beside the file ("<file>.a") holds the size
  // before the append while it runs, so an append cut short (a kill, a full disk) is taken
  // back by the next AppendWhole on the file, before it adds its own.
  bool AppendWhole(std::string_view data);
  void Close();

 private:
  int m_fd = -1;
  std::filesystem::path m_path;
};
