/*
 * Turns each exchange into one JSON object and appends it as one line to the file opened by the
 * constructor. nlohmann::ordered_json keeps the keys in the order they are set: time, face,
 * request, reply, rule, then fault when there is one. Request, reply and rule texts are converted
 * from Latin-1 to UTF-8 first, because nlohmann's dump rejects strings that are not valid UTF-8.
 * The line is built without the lock; only the write and flush hold m_mutex, so lines from
 * concurrent callers never interleave.
 */
#include "sim/SimRecorder.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace {

// Each Latin-1 byte is its own code point. Bytes from 0x80 up become two bytes, e.g. 0xE9 gives
// 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
std::string Latin1ToUtf8(const std::string& text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8.push_back(c);
    } else {
      utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return utf8;
}

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Milliseconds come from the same instant as the seconds, so the two parts agree. For example,
  // 1234 ms past the epoch gives 234.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // strftime fills 19 characters, and ".678Z" adds 5 more, well within the 40-byte buffer.
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
  return text;
}

}  // namespace

CSimRecorder::CSimRecorder(const std::string& path, bool append) : m_path(path) {
  m_file = std::fopen(path.c_str(), append ? "ab" : "wb");
  if (m_file == nullptr) throw std::runtime_error(path + ": cannot be written: " + std::strerror(errno));
}

CSimRecorder::~CSimRecorder() {
  if (m_file != nullptr) std::fclose(m_file);
}

void CSimRecorder::Record(SimFace face, const std::string& request, const std::string& reply, int ruleIndex,
                          const std::string& ruleName, SimFault withheldBy) {
  nlohmann::ordered_json line;
  line["time"] = UtcNow();
  line["face"] = SimFaceName(face);
  line["request"] = Latin1ToUtf8(request);
  if (withheldBy == SimFault::None) {
    line["reply"] = Latin1ToUtf8(reply);
  } else {
    line["reply"] = nullptr;
  }
  if (ruleIndex >= 0) {
    line["rule"] = {{"index", ruleIndex}, {"name", Latin1ToUtf8(ruleName)}};
  } else {
    line["rule"] = nullptr;
  }
  if (withheldBy != SimFault::None) line["fault"] = SimFaultName(withheldBy);
  const std::string text = line.dump() + "\n";
  // Flushing every line lets a reader of the file see each exchange as soon as it is recorded. A
  // failure is kept in m_lastError rather than thrown, and a later success does not clear it.
  std::lock_guard lock(m_mutex);
  if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size() || std::fflush(m_file) != 0) {
    m_lastError = m_path + ": " + std::strerror(errno);
  }
}

std::string CSimRecorder::LastError() const {
  std::lock_guard lock(m_mutex);
  return m_lastError;
}
