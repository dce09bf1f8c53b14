#include "response/Signature.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "response/BitmapCanvas.h"

namespace {

constexpr const char* kOpenTag = "<Signature>";
constexpr const char* kCloseTag = "</Signature>";
constexpr const char* kPenUpMarker = "#,#";
constexpr const char* kOutOfRange = "The signature holds a coordinate out of range: ";
constexpr int kMargin = 10;

// Drops every occurrence of what, found left to right in the text as given, in one pass: an
// erase per occurrence would move the rest of the text each time, quadratic for a reply that
// holds the tag a million times.
void RemoveAll(std::string& text, std::string_view what) {
  std::string kept;
  kept.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, from)) {
    kept.append(text, from, p - from);
    from = p + what.size();
  }
  if (from == 0) return;
  kept.append(text, from, std::string::npos);
  text = std::move(kept);
}

// Leading blanks, an optional sign, digits up to the first other character; 0 without
// digits. False when the value does not fit in 32 bits.
bool ParseCoordinate(const std::string& text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > 2147483648LL) return false;
  }
  const long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(signedValue);
  return true;
}

}  // namespace

DecodedSignature DecodeSignature(const std::string& signatureText) {
  std::string text = signatureText;
  RemoveAll(text, kOpenTag);
  RemoveAll(text, kCloseTag);

  DecodedSignature out;
  std::string token;
  for (char c : text) {
    if (c != ':') {
      token += c;
      continue;
    }
    if (token.compare(0, 3, kPenUpMarker) == 0) {
      out.points.push_back(kPenUp);
    } else {
      const std::size_t comma = token.find(',');
      SignaturePoint point{0, 0};
      const bool parsed = comma == std::string::npos
                              ? ParseCoordinate(token, point.y)
                              : ParseCoordinate(token.substr(0, comma), point.x) &&
                                    ParseCoordinate(token.substr(comma + 1), point.y);
      if (!parsed) {
        out.error = kOutOfRange + token;
        out.points.clear();
        return out;
      }
      out.points.push_back(point);
      if (point.x > out.maxX) out.maxX = point.x;
      if (point.y > out.maxY) out.maxY = point.y;
    }
    token.clear();
  }
  return out;
}

bool DrawSignature(const DecodedSignature& signature, const std::string& fileName, CBitmapCanvas& canvas,
                   std::string& error) {
  if (!signature.error.empty()) {
    error = signature.error;
    return false;
  }
  const long long width = static_cast<long long>(signature.maxX) + kMargin;
  const long long height = static_cast<long long>(signature.maxY) + kMargin;
  if (width > CBitmapCanvas::kMaxSide || height > CBitmapCanvas::kMaxSide) {
    error = CBitmapCanvas::SizeRefusal(width, height);
    return false;
  }
  // Rows are counted from the bottom: pad row y lands on canvas row H - y. A y so negative
  // that H - y leaves 32 bits is refused rather than wrapped.
  for (const SignaturePoint& point : signature.points) {
    if (height - static_cast<long long>(point.y) > std::numeric_limits<std::int32_t>::max()) {
      error = kOutOfRange + std::to_string(point.x) + "," + std::to_string(point.y);
      return false;
    }
  }
  if (!canvas.Create(static_cast<int>(width), static_cast<int>(height), fileName)) {
    error = canvas.LastError();
    return false;
  }
  const int h = canvas.Height();
  bool penUp = true;
  for (const SignaturePoint& point : signature.points) {
    if (point.x == -1 || point.y == -1) {
      penUp = true;
      continue;
    }
    const int row = h - point.y;
    if (penUp) {
      penUp = false;
      canvas.MoveTo(point.x, row);
    } else {
      canvas.LineTo(point.x, row, CBitmapCanvas::kBlack);
      canvas.MoveTo(point.x, row);
    }
  }
  return true;
}
