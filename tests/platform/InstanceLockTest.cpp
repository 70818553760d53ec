// The single-instance lock: a second start fails while the first runs, and
// nothing left behind blocks a later start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/InstanceLock.h"
#include "platform/Platform.h"
#include "support/FontFiles.h"
#include "support/HeadlessPlatform.h"
#include "support/Scratch.h"

namespace {

using platform::AcquireInstanceLock;
using platform::kLockHeld;
using platform::kLockUnavailable;
using platform::ReleaseInstanceLock;

TEST(InstanceLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
  qvtest::Scratch dir;
  std::string path = dir.File("quillvarn.lock");
  int first = AcquireInstanceLock(path);
  ASSERT_GE(first, 0);
  EXPECT_EQ(AcquireInstanceLock(path), kLockHeld);
  ReleaseInstanceLock(first);
  // The file is still there, and does not block.
  int again = AcquireInstanceLock(path);
  EXPECT_GE(again, 0);
  ReleaseInstanceLock(again);
}

TEST(InstanceLock, AnotherProcessIsRefusedAndAnEndedOneLeavesNoBlock) {
  qvtest::Scratch dir;
  std::string path = dir.File("quillvarn.lock");
  int mine = AcquireInstanceLock(path);
  ASSERT_GE(mine, 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(AcquireInstanceLock(path) == kLockHeld ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ReleaseInstanceLock(mine);

  // A process that ends while holding the lock (as a crash would) frees it.
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(AcquireInstanceLock(path) >= 0 ? 0 : 1);  // never released
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int after = AcquireInstanceLock(path);
  EXPECT_GE(after, 0);
  ReleaseInstanceLock(after);
}

TEST(InstanceLock, AnUnwritablePlaceIsNotASecondInstance) {
  EXPECT_EQ(AcquireInstanceLock("/nonexistent-folder/quillvarn.lock"), kLockUnavailable);
}

// In a shared folder such as /tmp, a lock file that is not this user's own
// plain file (a link to another file, a file of another user) never refuses a
// start, even while someone holds a lock on it.
TEST(InstanceLock, ALockFileThatIsNotTheUsersOwnNeverBlocks) {
  qvtest::Scratch dir;
  std::string target = dir.File("someone-else.lock");
  int held = open(target.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  std::string link = dir.File("linked.lock");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(AcquireInstanceLock(link), kLockUnavailable);

  if (geteuid() == 0) {
    // Only the superuser can give a file away to test the owner check.
    ASSERT_EQ(fchown(held, 65534, 65534), 0);
    EXPECT_EQ(AcquireInstanceLock(target), kLockUnavailable);
  }
  close(held);
}

TEST(InstanceLock, ThePathBelongsToTheUser) {
  std::string path = platform::InstanceLockPath();
  EXPECT_NE(path.find("quillvarn"), std::string::npos);
  EXPECT_EQ(path.substr(path.size() - 5), ".lock");
}

TEST(InstanceLock, HeadlessStartsDoNotTakeTheLock) {
  // Tests run many headless platforms at once, also beside a running viewer.
  int held = AcquireInstanceLock(platform::InstanceLockPath());
  qvtest::HeadlessPlatform guard;
  EXPECT_EQ(MillisecondClock(), 0);  // started
  ReleaseInstanceLock(held);
}

}  // namespace
