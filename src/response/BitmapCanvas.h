#pragma once
// CBitmapCanvas: an 8-bit palette bitmap in memory with a pen, saved as a BMP file (1078
// bytes of headers and palette, then the rows bottom-up). Index 15 of the palette is white,
// index 0 black. Rows are addressed bottom-up: row 0 is the bottom row of the picture.
// A canvas wider or taller than kMaxSide pixels is refused before anything is allocated.

#include <cstdint>
#include <string>
#include <vector>

#include "state/Outcome.h"

class CBitmapCanvas {
 public:
  static constexpr int kMaxSide = 10000;
  static constexpr int kHeaderSize = 1078;
  static constexpr std::uint8_t kWhite = 15;
  static constexpr std::uint8_t kBlack = 0;

  CBitmapCanvas() = default;
  virtual ~CBitmapCanvas() = default;

  // Width is raised to a multiple of 4 (the stride, also the stored width); every pixel
  // white, pen at (0, 0). False, with LastError(), for a side below 1 or above kMaxSide.
  bool Create(int width, int height, std::string fileName);
  // Moves the pen when (x, y) lies on the canvas; otherwise false and the pen stays.
  bool MoveTo(int x, int y);
  // A Bresenham line from the pen to (x, y), both ends included; stops with false at the
  // first pixel whose index falls outside the pixel array. The pen does not move.
  bool LineTo(int x, int y, std::uint8_t colour);
  // Replaces the file: written beside it first, so a failed save leaves the old file whole.
  // A failure's code is the errno and its text the one the operator is shown.
  Outcome Save();

  // The refusal text for a picture of that size.
  static std::string SizeRefusal(long long width, long long height);

  int Height() const { return m_height; }
  int Stride() const { return m_stride; }
  std::uint8_t Pixel(int column, int row) const;
  const std::vector<std::uint8_t>& Header() const { return m_header; }
  const std::string& LastError() const { return m_lastError; }

 private:
  bool SetPixel(long long column, long long row, std::uint8_t colour);

  std::vector<std::uint8_t> m_header;
  std::vector<std::uint8_t> m_pixels;
  std::string m_fileName;
  int m_stride = 0;
  int m_height = 0;
  int m_penX = 0;
  int m_penY = 0;
  std::string m_lastError;
};
