#include "log/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The log holds the authorisation header of each request and the receipts hold transaction
// data: a new file is the user's alone.
constexpr mode_t kNewFileMode = 0600;
// Two characters: "ALT<name>.txt.a" is no longer than "<name>.pdf.part", so the longest
// receipt name the console keeps still gives a note name the file system takes.
constexpr const char* kAppendNoteSuffix = ".a";

// The size the note beside the file recorded, when the note is whole (it ends with a line end).
std::optional<off_t> NotedSize(const std::filesystem::path& note) {
  const int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[32] = {};
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got < 2 || text[got - 1] != '\n') return std::nullopt;
  char* end = nullptr;
  const long long size = std::strtoll(text, &end, 10);
  if (end != text + got - 1 || size < 0) return std::nullopt;
  return static_cast<off_t>(size);
}

bool WriteNote(const std::filesystem::path& note, off_t size) {
  const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return false;
  const std::string text = std::to_string(static_cast<long long>(size)) + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

}  // namespace

CAppendFile::~CAppendFile() { Close(); }

bool CAppendFile::Open(const std::filesystem::path& path) {
  Close();
  m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kNewFileMode);
  m_path = path;
  return m_fd >= 0;
}

bool CAppendFile::Write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(m_fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool CAppendFile::AppendWhole(std::string_view data) {
  std::filesystem::path note = m_path;
  note += kAppendNoteSuffix;
  struct stat now {};
  if (::fstat(m_fd, &now) != 0) return false;
  if (const std::optional<off_t> before = NotedSize(note); before && *before < now.st_size) {
    if (::ftruncate(m_fd, *before) != 0) return false;
    now.st_size = *before;
  }
  if (!WriteNote(note, now.st_size) || !Write(data)) return false;  // the note stays: taken back next time
  ::unlink(note.c_str());
  return true;
}

void CAppendFile::Close() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}
