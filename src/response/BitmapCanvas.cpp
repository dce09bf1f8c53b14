/*
 * Keeps an 8-bit palette bitmap in memory and writes it out as a BMP file. Create checks the size,
 * fills the 1078-byte header (a 14-byte file header, a 40-byte info header, then 256 four-byte
 * palette entries) and whitens the pixel array. MoveTo and LineTo then draw into that array
 * through SetPixel, and Save writes header and pixels to a temporary file that is renamed over the
 * target. Create must come first: until it succeeds both arrays are empty, so SetPixel refuses
 * every pixel.
 */
#include "response/BitmapCanvas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kOpenFailed = "Couldn't open dest file: ";
constexpr const char* kWriteFailed = "File Exception on write: ";
constexpr const char* kBadSize = "The signature picture would be ";
constexpr const char* kBadSizeTail = " pixels; each side must lie between 1 and ";
constexpr const char* kTemporarySuffix = ".part";
constexpr mode_t kFileMode = 0600;

// The standard 16 colours as (red, green, blue); the other 240 entries stay zero.
constexpr std::uint8_t kPalette16[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// BMP fields are little-endian: 1078 (0x0436) is stored as 0x36 then 0x04.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Low half first, which keeps the whole 32-bit field little-endian.
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  Put16(out, at, value & 0xFFFFu);
  Put16(out, at + 2, value >> 16);
}

// Lets the unique_ptr in Save close the stream on its early return; the normal path releases it
// and checks fclose itself.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// Takes long long so a size outside the canvas's int range still prints as given.
std::string CBitmapCanvas::SizeRefusal(long long width, long long height) {
  return kBadSize + std::to_string(width) + " x " + std::to_string(height) + kBadSizeTail + std::to_string(kMaxSide) +
         ".";
}

bool CBitmapCanvas::Create(int width, int height, std::string fileName) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    m_lastError = SizeRefusal(width, height);
    return false;
  }
  m_lastError.clear();
  m_fileName = std::move(fileName);
  // Rounds up to 4-byte rows: width 13 gives 16, and width 16 stays 16. With one byte per pixel
  // the stride is the row's byte count, so rows carry no padding bytes.
  m_stride = (width + 3) / 4 * 4;
  m_height = height;
  m_penX = 0;
  m_penY = 0;
  // At most 10000 x 10000 = 100,000,000 bytes, which with the header still fits the 32-bit size
  // fields.
  const auto imageSize = static_cast<std::uint32_t>(m_stride) * static_cast<std::uint32_t>(m_height);

  m_header.assign(kHeaderSize, 0);
  m_header[0] = 'B';
  m_header[1] = 'M';
  // File size goes at 2, pixel data offset at 10 and info header size at 14; width, height,
  // planes, bit depth and image size follow. A positive height means rows are stored bottom-up,
  // and the compression field at 30 stays zero (uncompressed).
  Put32(m_header, 2, kHeaderSize + imageSize);
  Put32(m_header, 10, kHeaderSize);
  Put32(m_header, 14, 40);
  Put32(m_header, 18, static_cast<std::uint32_t>(m_stride));
  Put32(m_header, 22, static_cast<std::uint32_t>(m_height));
  Put16(m_header, 26, 1);
  Put16(m_header, 28, 8);
  Put32(m_header, 34, imageSize);
  // Palette entries start at byte 54 and are stored blue, green, red, with the fourth byte zero.
  for (std::size_t i = 0; i < 16; ++i) {
    m_header[54 + 4 * i] = kPalette16[i][2];
    m_header[54 + 4 * i + 1] = kPalette16[i][1];
    m_header[54 + 4 * i + 2] = kPalette16[i][0];
  }
  m_pixels.assign(imageSize, kWhite);
  return true;
}

bool CBitmapCanvas::MoveTo(int x, int y) {
  // Bounds use the stride, so the pen can also sit in the padded columns on the right.
  if (x < 0 || x >= m_stride || y < 0 || y >= m_height) return false;
  m_penX = x;
  m_penY = y;
  return true;
}

bool CBitmapCanvas::SetPixel(long long column, long long row, std::uint8_t colour) {
  // Only the flat index is checked: on stride 16, column 17 of row 0 gives index 17, the second
  // pixel of row 1.
  const long long index = row * m_stride + column;
  if (index < 0 || index >= static_cast<long long>(m_pixels.size())) return false;
  m_pixels[static_cast<std::size_t>(index)] = colour;
  return true;
}

bool CBitmapCanvas::LineTo(int x, int y, std::uint8_t colour) {
  // 64-bit arithmetic: the far end may be any 32-bit point, the pen always lies on the canvas.
  long long cx = m_penX;
  long long cy = m_penY;
  const long long dx = std::llabs(x - cx);
  const long long dy = std::llabs(y - cy);
  const long long sx = cx < x ? 1 : -1;
  const long long sy = cy < y ? 1 : -1;
  // The error term is doubled so it stays an integer. From (0,0) to (3,1): dx is 3, dy is 1 and e
  // is 4, and the loop sets (0,0), (1,1), (2,1) and (3,1).
  long long e = 2 * (dx - dy);
  for (;;) {
    if (!SetPixel(cx, cy, colour)) return false;
    if (cx == x && cy == y) return true;
    const long long old = e;
    if (old > -2 * dy) {
      e -= 2 * dy;
      cx += sx;
    }
    if (old < 2 * dx) {
      e += 2 * dx;
      cy += sy;
    }
  }
}

std::uint8_t CBitmapCanvas::Pixel(int column, int row) const {
  // at() throws std::out_of_range for an index past the array, for example before Create.
  return m_pixels.at(static_cast<std::size_t>(row) * static_cast<std::size_t>(m_stride) + static_cast<std::size_t>(column));
}

Outcome CBitmapCanvas::Save() {
  const std::string temporary = m_fileName + kTemporarySuffix;
  // The picture is the cardholder's signature: the file is the user's alone, created afresh
  // (a leftover temporary file might be a link to another file).
  ::unlink(temporary.c_str());
  // O_EXCL with O_NOFOLLOW makes the open fail rather than open anything already at the name, link
  // or not. O_CLOEXEC keeps the descriptor out of spawned processes such as the print tool.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  std::unique_ptr<std::FILE, FileCloser> file(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
  if (!file) {
    // errno is read before close can change it; when fdopen failed, the descriptor is still open
    // and is closed here.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return Failure{error, kOpenFailed + std::string(std::strerror(error)), error};
  }
  // The pixel write runs only if the header write was complete.
  bool written = std::fwrite(m_header.data(), 1, m_header.size(), file.get()) == m_header.size() &&
                 std::fwrite(m_pixels.data(), 1, m_pixels.size(), file.get()) == m_pixels.size();
  int error = errno;
  // Flushing first reports errors from buffered writes before the stream is closed.
  if (written && std::fflush(file.get()) != 0) {
    written = false;
    error = errno;
  }
  // Released so the deleter does not close the stream a second time; only the first error is kept.
  if (std::fclose(file.release()) != 0 && written) {
    written = false;
    error = errno;
  }
  // The temporary file sits in the target's directory, so rename replaces the target in one step.
  if (written && std::rename(temporary.c_str(), m_fileName.c_str()) != 0) {
    written = false;
    error = errno;
  }
  // On any failure the partial temporary file is removed and the target stays as it was.
  if (!written) {
    ::unlink(temporary.c_str());
    return Failure{error, kWriteFailed + std::string(std::strerror(error)), error};
  }
  return {};
}
