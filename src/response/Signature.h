#pragma once
// The pen track of a "GetSignature" reply: tokens ended by ':', each a point "x,y" or a
// pen-up marker starting "#,#", decoded into points and drawn black on white. The picture
// is the largest coordinates plus a 10-pixel margin; a track that would need a picture above
// CBitmapCanvas::kMaxSide, or a coordinate outside 32 bits, is refused with a message.

#include <cstdint>
#include <string>
#include <vector>

class CBitmapCanvas;

struct SignaturePoint {
  std::int32_t x;
  std::int32_t y;
  bool operator==(const SignaturePoint&) const = default;
};

inline constexpr SignaturePoint kPenUp{-1, -1};

struct DecodedSignature {
  std::vector<SignaturePoint> points;
  std::int32_t maxX = 0;
  std::int32_t maxY = 0;
  std::string error;  // not empty: the track is refused
};

// Decodes the element's text (any "<Signature>" and "</Signature>" inside are dropped).
// Text after the last ':' is ignored.
DecodedSignature DecodeSignature(const std::string& signatureText);

// Creates the canvas for the track (width maxX + 10, height maxY + 10) and draws its
// strokes, pad y growing downwards. False, with the reason in error, when refused.
bool DrawSignature(const DecodedSignature& signature, const std::string& fileName, CBitmapCanvas& canvas,
                   std::string& error);
