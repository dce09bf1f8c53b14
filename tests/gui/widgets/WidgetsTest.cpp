/*
 * Checks three widgets on their own, without a console window. A picture box stretches a loaded
 * bitmap over its whole area and stays blank on a bad path. The script-case dialog's PlaceOver
 * centres a size on the bottom edge of a rectangle. The tone player synthesizes faded sine samples
 * within set limits, and playing does not block.
 */
#include "QtTestApp.h"
#include "ui/PictureBox.h"
#include "ui/ScriptCaseDlg.h"
#include "ui/TonePlayer.h"

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

// The 2x1 source is black on the left and white on the right. Stretched to 200x40, each source
// pixel covers a 100-pixel half at every height, so x=20 reads black and x=180 reads white.
TEST(PictureBox, StretchesTheBitmapOverTheControl) {
  TestApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(0, 0, 0));
  image.setPixel(1, 0, qRgb(255, 255, 255));
  const QString path = dir.filePath(QStringLiteral("dummy.bmp"));
  ASSERT_TRUE(image.save(path, "BMP"));

  CPictureBox box;
  ASSERT_TRUE(box.SetBitmap(path));
  box.resize(200, 40);
  const QImage shown = box.grab().toImage();
  EXPECT_EQ(qRed(shown.pixel(20, 30)), 0);
  EXPECT_EQ(qRed(shown.pixel(180, 5)), 255);
}

// A failed load returns false and leaves a null bitmap, yet the box still paints.
TEST(PictureBox, AnUnreadableFileLeavesTheBoxBlank) {
  TestApp();
  CPictureBox box;
  EXPECT_FALSE(box.SetBitmap(QStringLiteral("/nonexistent/dummy.bmp")));
  EXPECT_TRUE(box.Bitmap().isNull());
  box.resize(50, 20);
  EXPECT_FALSE(box.grab().isNull());
}

TEST(ScriptCaseDlg, SitsCentredOnTheConsolesBottomEdge) {
  const QRect console(100, 50, 1000, 700);  // bottom edge at y = 750
  // Worked: x = 100 + (1000 - 300) / 2 = 450 and y = 750 - 120 = 630, so the dialog's bottom lands
  // on the console's bottom edge.
  EXPECT_EQ(CScriptCaseDlg::PlaceOver(console, QSize(300, 120)), QPoint(450, 630));
  // A dialog wider than the console is still centred, at x = 100 + (1000 - 1002) / 2 = 99, and y =
  // 750 - 10 = 740.
  EXPECT_EQ(CScriptCaseDlg::PlaceOver(console, QSize(1002, 10)), QPoint(99, 740));
}

TEST(TonePlayer, SynthesizesAFadedSineOfTheRequestedLength) {
  // 1000 Hz for 100 ms at 8000 samples per second gives 8000 * 100 / 1000 = 800 samples. The first
  // sample is at phase zero, and the fade pulls the last one near zero.
  const auto samples = CTonePlayer::Synthesize(1000, 100, 8000);
  ASSERT_EQ(samples.size(), 800u);
  EXPECT_EQ(samples.front(), 0);
  EXPECT_LE(std::abs(samples.back()), 10);
  const short peak = *std::max_element(samples.begin(), samples.end());
  EXPECT_GT(peak, 10000);
  // 1000 Hz at 8000 samples/s: every eighth sample repeats the phase.
  EXPECT_NEAR(samples[400], samples[408], 2);
}

TEST(TonePlayer, RefusesNonsenseAndCapsLongTones) {
  EXPECT_TRUE(CTonePlayer::Synthesize(0, 100, 8000).empty());
  EXPECT_TRUE(CTonePlayer::Synthesize(440, -5, 8000).empty());
  // 3600000 ms at 1000 samples per second would need 3.6 million samples. The result is capped at
  // 10000, which is ten seconds at this rate.
  EXPECT_EQ(CTonePlayer::Synthesize(440, 3600000, 1000).size(), 10000u);
}

TEST(TonePlayer, PlayingWithoutASoundDeviceDoesNotBlock) {
  CTonePlayer player;
  // The second Play is called while the first tone may still be running, and both calls must
  // return.
  player.Play(880, 20);
  player.Play(440, 20);
}  // the destructor waits for the two short tones (or their silent failure)

}  // namespace
