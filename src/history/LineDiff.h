#pragma once
// A line diff of two texts, for comparing two replies: the shortest edit by longest common
// subsequence, after the common head and tail are set aside.

#include <string>
#include <vector>

struct DiffLine {
  enum Kind { kSame, kRemoved, kAdded } kind;
  std::string text;  // without its line end (a CR before the LF is dropped too)
};

std::vector<DiffLine> DiffLines(const std::string& before, const std::string& after);

// "  same", "- removed", "+ added", one per line.
std::string FormatDiff(const std::vector<DiffLine>& diff);
