#include "log/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The log holds the authorisation header of each request and the receipts hold transaction
// data: a new file is the user's alone.
constexpr mode_t kNewFileMode = 0600;

}  // namespace

CAppendFile::~CAppendFile() { Close(); }

bool CAppendFile::Open(const std::filesystem::path& path) {
  Close();
  m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kNewFileMode);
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

void CAppendFile::Close() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}
