/*
 * Compares two texts line by line. Both are split into lines, the common head and tail are set
 * aside, and a longest-common-subsequence table over the remaining middle guides a walk that emits
 * same, removed and added lines. FormatDiff then writes one prefixed line for each.
 */
#include "history/LineDiff.h"

#include <algorithm>
#include <cstdint>

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // A trailing LF adds no empty last line: "a\n" gives ["a"], and an empty text gives no lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<DiffLine> DiffLines(const std::string& before, const std::string& after) {
  const std::vector<std::string> a = SplitLines(before);
  const std::vector<std::string> b = SplitLines(after);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  // The tail count is limited to lines outside the head, so the two never overlap: for ["x"]
  // against ["x"], head is 1 and tail is 0.
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;

  const std::size_t n = a.size() - head - tail;
  const std::size_t m = b.size() - head - tail;
  // lcs[i][j]: common lines of a[head+i..] and b[head+j..]
  std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
  auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return lcs[i * (m + 1) + j]; };
  // Filled from the bottom right, because each cell reads cells at i + 1 or j + 1.
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));

  std::vector<DiffLine> diff;
  for (std::size_t i = 0; i < head; ++i) diff.push_back({DiffLine::kSame, a[i]});
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[head + i] == b[head + j]) {
      diff.push_back({DiffLine::kSame, a[head + i]});
      ++i;
      ++j;
    } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
      diff.push_back({DiffLine::kRemoved, a[head + i]});
      ++i;
    } else {
      diff.push_back({DiffLine::kAdded, b[head + j]});
      ++j;
    }
  }
  // The tail is taken from a; its lines equal b's tail.
  for (std::size_t k = a.size() - tail; k < a.size(); ++k) diff.push_back({DiffLine::kSame, a[k]});
  return diff;
}

std::string FormatDiff(const std::vector<DiffLine>& diff) {
  std::string out;
  for (const DiffLine& line : diff) {
    out += line.kind == DiffLine::kSame ? "  " : line.kind == DiffLine::kRemoved ? "- " : "+ ";
    out += line.text;
    out += '\n';
  }
  return out;
}
