/*
 * Tests the path from a signature track to a saved picture. DecodeSignature turns the
 * colon-separated track inside a Signature tag into points and pen-up markers, and CBitmapCanvas
 * draws lines into a pixel array. CConsole::ShowSignature, run in the ResponseConsole fixture,
 * decodes a reply, draws it and saves dummy.bmp in the working directory. The ScriptedOperator
 * records each window opened and each message shown, so tests check both lists and the saved
 * bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CommandOutput.h"
#include "ResponseConsole.h"
#include "response/BitmapCanvas.h"
#include "response/Signature.h"
#include "support/ChildProcess.h"

namespace {

// Reads a little-endian 32-bit value at byte offset at, folding the four bytes from the highest
// address down: bytes 36 04 00 00 give 0x436, that is 1078. The caller keeps at + 3 inside the
// string.
std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

std::string Identify(const std::filesystem::path& file) { return CommandOutput("identify " + Quoted(file.string())); }

TEST(DecodeSignature, TokensMarkersAndTheUnterminatedTail) {
  // A leading plus sign is accepted, a token starting with # becomes kPenUp whatever follows it,
  // and a lone number becomes y with x 0. The tail 8,9 has no closing colon and is dropped. maxX
  // and maxY are the largest coordinates seen, 10 and 20.
  const DecodedSignature d = DecodeSignature("<Signature> 10,+20:#,#anything:-3,4:7:8,9</Signature>");
  const std::vector<SignaturePoint> expected = {{10, 20}, kPenUp, {-3, 4}, {0, 7}};
  EXPECT_EQ(d.points, expected);
  EXPECT_EQ(d.maxX, 10);
  EXPECT_EQ(d.maxY, 20);
  EXPECT_TRUE(d.error.empty());
  // Letters do not make a token fail: a,b reads as (0, 0) and 12x,3y as (12, 3).
  EXPECT_EQ(DecodeSignature("a,b:12x,3y:").points, (std::vector<SignaturePoint>{{0, 0}, {12, 3}}));
  EXPECT_FALSE(DecodeSignature("1,99999999999:").error.empty());
}

// A track padded with a million tags costs one pass over its bytes: dropping them one erase
// at a time moved the rest of the text each time and ran for minutes. The child is given far
// more than the normal cost (milliseconds) and stopped when it runs over.
TEST(DecodeSignature, AMillionTagsAreDroppedInOnePass) {
  std::string text;
  for (int i = 0; i < 500000; ++i) text += "<Signature>1,2:</Signature>";
  // The decode runs in a separate process under the limit passed second. It exits 0 only when the
  // point count equals the 500000 tag pairs and the last point is (1, 2), and 3 otherwise.
  const ChildExit child = RunInChild(
      [&] {
        const DecodedSignature d = DecodeSignature(text);
        return d.points.size() == 500000 && d.points.back() == SignaturePoint{1, 2} ? 0 : 3;
      },
      60000);
  EXPECT_TRUE(child.Succeeded()) << "exit " << child.code << ", signal " << child.signal;
}

TEST(BitmapCanvas, LinesInEveryOctantSetBothEndsAndOnePixelPerStep) {
  struct Line {
    int x0, y0, x1, y1;
  };
  const Line lines[] = {{10, 10, 17, 12}, {10, 10, 12, 17}, {10, 10, 3, 12},  {10, 10, 8, 17},
                        {10, 10, 3, 8},   {10, 10, 8, 3},   {10, 10, 17, 8},  {10, 10, 12, 3},
                        {10, 10, 10, 10}, {10, 10, 10, 2},  {10, 10, 18, 10}, {10, 10, 18, 18}};
  for (const Line& l : lines) {
    CBitmapCanvas canvas;
    ASSERT_TRUE(canvas.Create(21, 21, "unused.bmp"));
    ASSERT_TRUE(canvas.MoveTo(l.x0, l.y0));
    ASSERT_TRUE(canvas.LineTo(l.x1, l.y1, CBitmapCanvas::kBlack));
    int black = 0;
    for (int row = 0; row < canvas.Height(); ++row)
      for (int column = 0; column < canvas.Stride(); ++column) black += canvas.Pixel(column, row) == 0;
    // A line sets one pixel per step along its longer axis, plus the start: (10, 10) to (17, 12)
    // takes 7 steps and 8 pixels, and the single point takes 0 steps and 1 pixel.
    const int steps = std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0));
    EXPECT_EQ(black, steps + 1) << l.x1 << "," << l.y1;
    EXPECT_EQ(canvas.Pixel(l.x0, l.y0), 0);
    EXPECT_EQ(canvas.Pixel(l.x1, l.y1), 0);
  }
}

TEST(BitmapCanvas, MoveOutsideKeepsThePenAndLinesStopAtTheArrayEnd) {
  CBitmapCanvas canvas;
  ASSERT_TRUE(canvas.Create(8, 4, "unused.bmp"));
  EXPECT_EQ(canvas.Stride(), 8);
  ASSERT_TRUE(canvas.MoveTo(2, 1));
  // x 8 is one past the last column of an 8-wide canvas, so the move fails and the pen stays at
  // (2, 1).
  EXPECT_FALSE(canvas.MoveTo(8, 1));
  EXPECT_FALSE(canvas.MoveTo(2, -1));
  EXPECT_FALSE(canvas.LineTo(2, 9, 0));  // rows 1, 2, 3 drawn, row 4 is past the array
  EXPECT_EQ(canvas.Pixel(2, 1), 0);
  EXPECT_EQ(canvas.Pixel(2, 3), 0);
  ASSERT_TRUE(canvas.LineTo(4, 1, 0));  // still from (2, 1)
  EXPECT_EQ(canvas.Pixel(3, 1), 0);
}

TEST(BitmapCanvas, RefusesOversizedCanvasBeforeAllocating) {
  CBitmapCanvas canvas;
  EXPECT_FALSE(canvas.Create(10001, 10, "x.bmp"));
  EXPECT_EQ(canvas.LastError(), "The signature picture would be 10001 x 10 pixels; each side must lie between 1 and 10000.");
  EXPECT_FALSE(canvas.Create(10, 0, "x.bmp"));
  EXPECT_TRUE(canvas.Create(10000, 1, "x.bmp"));
}

class Signature : public ResponseConsole {};

TEST_F(Signature, TwoStrokesSavedAsAnIndexedBitmap) {
  // Two strokes: a diagonal from (10, 10) to (20, 20), a pen-up, then a vertical from (5, 30) to
  // (5, 40).
  Console().ShowSignature("<RStream><Signature>10,10:20,20:#,#:5,30:5,40:</Signature></RStream>");
  const std::filesystem::path file = Dir() / "dummy.bmp";
  ASSERT_EQ(m_operator.signatures, std::vector<std::string>{file.string()});
  EXPECT_TRUE(m_operator.messages.empty());

  const std::string bmp = ReadBytes(file);
  constexpr std::uint32_t kStride = 32, kHeight = 50;
  // The 1078 header bytes are 14 for the file header, 40 for the info header and 256 four-byte
  // palette entries. One byte per pixel follows, 32 x 50 = 1600, for 2678 in all.
  ASSERT_EQ(bmp.size(), 1078 + kStride * kHeight);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // In BMP order: file size, reserved, pixel offset, info header size, width, height, planes 1 and
  // 8 bits per pixel packed into one value, no compression, image size, then zero resolutions and
  // colour counts.
  const std::uint32_t fields[][2] = {{2, 1078 + kStride * kHeight}, {6, 0},  {10, 1078}, {14, 40},
                                     {18, kStride},                 {22, kHeight}, {26, 1 | 8 << 16},
                                     {30, 0}, {34, kStride * kHeight}, {38, 0}, {42, 0}, {46, 0}, {50, 0}};
  for (const auto& [offset, value] : fields) EXPECT_EQ(Le32(bmp, offset), value) << "offset " << offset;
  // Palette: blue, green, red, 0 per entry; the 16 standard colours then zeros.
  EXPECT_EQ(Le32(bmp, 54 + 4 * 0), 0x000000u);
  EXPECT_EQ(Le32(bmp, 54 + 4 * 1), 0x800000u);   // (128, 0, 0)
  EXPECT_EQ(Le32(bmp, 54 + 4 * 4), 0x000080u);   // (0, 0, 128)
  EXPECT_EQ(Le32(bmp, 54 + 4 * 8), 0xC0C0C0u);
  EXPECT_EQ(Le32(bmp, 54 + 4 * 9), 0xFF0000u);   // red
  EXPECT_EQ(Le32(bmp, 54 + 4 * 12), 0x0000FFu);  // blue
  EXPECT_EQ(Le32(bmp, 54 + 4 * 15), 0xFFFFFFu);
  for (int i = 16; i < 256; ++i) EXPECT_EQ(Le32(bmp, 54 + 4 * static_cast<std::size_t>(i)), 0u);

  // Pad point (x, y) lands on stored row H - y (rows bottom-up).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> black;
  // The diagonal has eleven pixels, x 10..20, so column 10 sits on row 40 and column 20 on row 30.
  for (std::uint32_t i = 0; i <= 10; ++i) black.emplace_back(10 + i, kHeight - 10 - i);
  for (std::uint32_t y = 30; y <= 40; ++y) black.emplace_back(5, kHeight - y);
  for (std::uint32_t row = 0; row < kHeight; ++row) {
    for (std::uint32_t column = 0; column < kStride; ++column) {
      const bool isBlack = std::find(black.begin(), black.end(), std::make_pair(column, row)) != black.end();
      // Drawn pixels hold palette index 0 (black) and every other byte holds index 15 (white).
      EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(bmp[1078 + row * kStride + column])), isBlack ? 0 : 15)
          << "column " << column << " row " << row;
    }
  }
  const std::string identified = Identify(file);
  EXPECT_NE(identified.find(" BMP"), std::string::npos) << identified;
  EXPECT_NE(identified.find(" 32x50 "), std::string::npos) << identified;
}

TEST_F(Signature, PointOnTheTopEdgeStopsTheLineAndLeavesThePen) {
  // A 19 x 15 canvas (stride 20): (6, 0) maps to row 15, just past the array; the next line
  // starts again at (5, 10).
  Console().ShowSignature("<Signature>5,5:6,0:9,5:</Signature>");
  const std::string bmp = ReadBytes(Dir() / "dummy.bmp");
  ASSERT_EQ(bmp.size(), 1078u + 20 * 15);
  auto pixel = [&](int column, int row) { return static_cast<int>(bmp[1078 + static_cast<std::size_t>(row * 20 + column)]); };
  EXPECT_EQ(pixel(6, 14), 0) << "the line reaches the top row";
  // The failed line left the pen at (5, 5), so the stroke to (9, 5) covers columns 5 to 9 of row
  // 10.
  for (int column = 5; column <= 9; ++column) EXPECT_EQ(pixel(column, 10), 0) << column;
}

TEST_F(Signature, HostileTracksAreRefusedWithAMessage) {
  // Each track has one coordinate out of bounds: an x past the 10000 limit, a y beyond 32 bits,
  // and the most negative 32-bit y.
  for (const std::string track : std::initializer_list<const char*>{"10,10:20000,20:", "10,10:20,4294967296:", "1,1:2,-2147483648:"}) {
    SCOPED_TRACE(track);
    m_operator.messages.clear();
    Console().ShowSignature("<Signature>" + track + "</Signature>");
    ASSERT_EQ(m_operator.messages.size(), 1u);
    EXPECT_FALSE(m_operator.messages[0].empty());
  }
  EXPECT_TRUE(m_operator.signatures.empty());
  EXPECT_FALSE(std::filesystem::exists(Dir() / "dummy.bmp"));
}

TEST_F(Signature, NothingWithoutASignatureAndASaveFailureIsReported) {
  Console().ShowSignature("<RStream><Signature/></RStream>");
  EXPECT_TRUE(m_operator.signatures.empty());
  EXPECT_TRUE(m_operator.messages.empty());

  std::filesystem::create_directory(Dir() / "dummy.bmp.part");  // the temporary cannot be created
  Console().ShowSignature("<Signature>1,1:2,2:</Signature>");
  ASSERT_EQ(m_operator.messages.size(), 1u);
  // rfind from position 0 matches only at the start, so this checks the message prefix.
  EXPECT_EQ(m_operator.messages[0].rfind("Couldn't open dest file: ", 0), 0u) << m_operator.messages[0];
  EXPECT_EQ(m_operator.signatures.size(), 1u) << "the window still opens";
}

}  // namespace
