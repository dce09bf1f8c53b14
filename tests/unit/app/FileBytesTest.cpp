// Replacing a file whole: what a failed replacement reports, and that the old file stands.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "TempDir.h"
#include "state/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/Succeeded.h"

namespace {

// Both cases give the same errno in code and systemError, with strerror's words as the text. A
// non-empty directory at "settings.dat.tmp" cannot be replaced, giving EEXIST. A missing parent
// folder gives ENOENT. In every case the old settings.dat still reads "old".
TEST(ReplaceFileContents, AFailureCarriesTheErrnoAndTheSystemsWordsAndLeavesTheOldFile) {
  struct Case {
    const char* name;
    const char* file;                             // relative to the temp dir
    std::function<void(const TempDir&)> arrange;  // what makes the write fail
    int error;
  };
  const Case cases[] = {
      {"the temporary name is held by a folder", "settings.dat",
       [](const TempDir& dir) {
         std::filesystem::create_directory(dir.Path() / "settings.dat.tmp");
         dir.Write("settings.dat.tmp/keep", "x");
       },
       EEXIST},
      {"the folder is missing", "gone/settings.dat", [](const TempDir&) {}, ENOENT},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("settings.dat", "old");
    c.arrange(dir);
    const Outcome replaced = ReplaceFileContents(dir.Path() / c.file, "new", std::nullopt);
    ASSERT_FALSE(replaced) << c.name;
    EXPECT_EQ(replaced.failure().code, c.error) << c.name;
    EXPECT_EQ(replaced.failure().systemError, c.error) << c.name;
    EXPECT_EQ(replaced.failure().text, std::strerror(c.error)) << c.name;
    EXPECT_EQ(dir.Read("settings.dat"), "old") << c.name;
  }
}

// The size limit of 4 bytes stops the ten-digit write partway, and the write fails with EFBIG. The
// limit is scoped, so it is lifted before the file is read back. The temporary file is removed,
// and the old number stays.
TEST(ReplaceFileContents, AFullDiskIsReportedAndLeavesNoTemporary) {
  TempDir dir;
  dir.Write("testseqNo.dat", "0010010990");
  Outcome replaced;
  {
    const ScopedFileSizeLimit limit(4);
    ASSERT_TRUE(limit.Applied());
    replaced = ReplaceFileContents(dir.Path() / "testseqNo.dat", "0010011000", std::nullopt);
  }
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.failure().code, EFBIG);
  EXPECT_EQ(replaced.failure().text, std::strerror(EFBIG));
  EXPECT_EQ(dir.Read("testseqNo.dat"), "0010010990");
  EXPECT_FALSE(dir.Exists("testseqNo.dat.tmp"));
}

TEST(ReplaceFileContents, SuccessReplacesTheFile) {
  TempDir dir;
  dir.Write("settings.dat", "old");
  // This call passes 0600 where the failure cases pass std::nullopt; success replaces the contents
  // whole.
  EXPECT_TRUE(Succeeded(ReplaceFileContents(dir.Path() / "settings.dat", "new", 0600)));
  EXPECT_EQ(dir.Read("settings.dat"), "new");
}

}  // namespace
