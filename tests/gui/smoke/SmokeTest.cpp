// Starts the real console program on a virtual X display (xvfb-run) and checks the screen
// shot it leaves: the window opened and painted.
#include <gtest/gtest.h>

#include "state/BuildInfo.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>

#include <filesystem>

#include <unistd.h>

namespace {

// The limit given to each child process in both tests.
constexpr int kTimeoutMs = 60000;

TEST(Smoke, TheProgramOpensItsWindowOnAVirtualDisplay) {
  // Each tool is looked up with "command -v" through sh; a missing one ends the test at once with
  // a setup hint.
  for (const char* tool : {"xvfb-run", "xwininfo", "import"})
    if (QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"),
                           QStringLiteral("command -v %1 >/dev/null").arg(QString::fromLatin1(tool))}) != 0)
      FAIL() << tool << " is not installed (scripts/setup installs it)";

  // The source root is two levels above the fixtures directory: fixtures at /src/tests/fixtures
  // give /src.
  const std::filesystem::path root = std::filesystem::path(OSTRAVELPIN_FIXTURES).parent_path().parent_path();
  // The process id in the file name keeps parallel runs from sharing one screenshot.
  const std::filesystem::path png =
      std::filesystem::temp_directory_path() / ("ostravelpin-smoke-" + std::to_string(::getpid()) + ".png");
  QProcess shot;
  shot.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  shot.start(QString::fromStdString((root / "scripts" / "screenshot").string()),
             {QStringLiteral(OSTRAVELPIN_BIN_DIR), QString::fromStdString(png.string())});
  ASSERT_TRUE(shot.waitForFinished(kTimeoutMs)) << "scripts/screenshot did not finish";
  ASSERT_EQ(shot.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(shot.exitCode(), 0);

  QImage image(QString::fromStdString(png.string()));
  // The file is removed before any assertion, so a failing check leaves nothing behind in the temp
  // directory.
  std::filesystem::remove(png);
  ASSERT_FALSE(image.isNull());
  // The script's virtual display is expected to be 1366x768, so the shot must be that size.
  EXPECT_EQ(image.size(), QSize(1366, 768));
  // A painted window has many colours; an empty root window has one.
  QSet<QRgb> colours;
  // Samples every seventh pixel each way: 196 columns by 110 rows, 21560 pixels for 1366x768.
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 20);
}

TEST(Smoke, VersionAndHelpAnswerWithoutADisplay) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With every display variable removed, --version and --help must answer without starting a GUI
  // platform.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  struct Case {
    const char* arg;
    QByteArray out;
  };
  // --version must match the whole first line, version and line end included; --help only the
  // start of its usage text.
  const Case cases[] = {{"--version", QByteArray("ostravelpin ") + kProjectVersion + "\n"},
                        {"--help", QByteArray("usage: ostravelpin")}};
  for (const Case& c : cases) {
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(OSTRAVELPIN_BIN_DIR "/ostravelpin"), {QString::fromLatin1(c.arg)});
    ASSERT_TRUE(program.waitForFinished(kTimeoutMs)) << c.arg;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.arg;
    EXPECT_EQ(program.exitCode(), 0) << c.arg;
    EXPECT_TRUE(program.readAllStandardOutput().startsWith(c.out)) << c.arg;
  }
}

}  // namespace
