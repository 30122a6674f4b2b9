#include "platform/path_locks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <stop_token>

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

TEST(PathLocks, AWaitEndsOnTheLockOrOnAStop) {
  PathLocks locks;
  const auto dir = std::filesystem::temp_directory_path() / "quenvar-lock-d";
  auto held = locks.lock(dir);

  std::stop_source stopped;
  auto given_up = std::async(std::launch::async, [&] { return locks.lock_until(dir, stopped.get_token()); });
  stopped.request_stop();
  EXPECT_FALSE(given_up.get().has_value()) << "a stop ends the wait without the lock";

  std::stop_source never;
  auto waiting = std::async(std::launch::async, [&] { return locks.lock_until(dir, never.get_token()); });
  held.unlock();
  auto taken = waiting.get();
  EXPECT_TRUE(taken.has_value()) << "a release hands the lock over";
  EXPECT_FALSE(locks.try_lock(dir).has_value()) << "the waiter holds it now";
}

}  // namespace
}  // namespace vornic::platform
