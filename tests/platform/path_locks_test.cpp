#include "platform/path_locks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <optional>
#include <stop_token>
#include <vector>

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

// The hook runs only when a caller is about to wait, on that caller's thread, and whatever it
// does there (here: release the holder) is done before the wait begins.
TEST(PathLocks, TheWaitHookRunsOnlyBeforeARealWait) {
  const auto dir = std::filesystem::temp_directory_path() / "quenvar-lock-e";
  struct Case {
    const char* name;
    bool held;
    bool until;  // lock_until instead of lock
  } cases[] = {
      {"free lock", false, false},
      {"free lock, stoppable wait", false, true},
      {"held lock", true, false},
      {"held lock, stoppable wait", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<PathLocks::Guard> holder;
    std::vector<std::filesystem::path> seen;
    PathLocks locks([&](const std::filesystem::path& folder) {
      seen.push_back(folder);
      holder.reset();
    });
    if (c.held) holder = locks.lock(dir);
    std::stop_source never;
    bool taken = c.until ? locks.lock_until(dir, never.get_token()).has_value() : locks.lock(dir).owns_lock();
    EXPECT_TRUE(taken);
    EXPECT_EQ(seen, c.held ? std::vector<std::filesystem::path>{dir} : std::vector<std::filesystem::path>{});
  }
}

}  // namespace
}  // namespace vornic::platform
