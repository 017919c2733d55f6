// The folders a run works in (its quillon.ini, a report's events while the run goes) are its
// owner's alone, whatever the umask lets through.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "sim/core/temp_dir.h"

TEST(TempDir, IsReadableByItsOwnerOnly) {
  const mode_t previous = umask(0);
  for (TempDir::Entry entry : {TempDir::Enter, TempDir::StayOutside}) {
    TempDir folder(entry, "quillon-mode-test");
    ASSERT_EQ(folder.error(), "");
    struct stat status {};
    ASSERT_EQ(stat(folder.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
  }
  umask(previous);
}
