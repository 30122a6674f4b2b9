#include "platform/path_locks.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vornic::platform {
namespace {

TEST(PathLocks, OneFolderUnderTwoSpellingsSharesItsLock) {
  const auto base = std::filesystem::temp_directory_path();
  struct Case {
    std::filesystem::path held, asked;
    bool free;
  } cases[] = {
      {base / "quenvar-lock-a", base / "quenvar-lock-a", false},
      {base / "quenvar-lock-a", base / "." / "quenvar-lock-a/", false},
      {base / "quenvar-lock-a", base / "quenvar-lock-b" / ".." / "quenvar-lock-a", false},
      {base / "quenvar-lock-a", base / "quenvar-lock-b", true},
  };
  for (const auto& c : cases) {
    PathLocks locks;
    auto held = locks.lock(c.held);
    auto second = locks.try_lock(c.asked);
    EXPECT_EQ(second.has_value(), c.free) << c.held << " vs " << c.asked;
  }
}

TEST(PathLocks, ReleasedLockCanBeTakenAgain) {
  PathLocks locks;
  const auto dir = std::filesystem::temp_directory_path() / "quenvar-lock-c";
  { auto g = locks.lock(dir); }
  EXPECT_TRUE(locks.try_lock(dir).has_value());
}

}  // namespace
}  // namespace vornic::platform
