/*
 * Checks that run_blocking runs its work on another thread and hands the value back wrapped. The
 * outer error is kept for a thrown exception and carries its message, an inner expected's error
 * stays part of the value, and void work succeeds.
 */
#include "src/bridge/run_blocking.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace quenvar {
namespace {

TEST(RunBlocking, YieldsTheResultFromAnotherThread) {
  std::thread::id caller = std::this_thread::get_id();
  auto r = run_blocking([caller] { return std::this_thread::get_id() != caller; });
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
}

TEST(RunBlocking, KeepsAnInnerErrorAsTheValue) {
  auto r = run_blocking([]() -> tl::expected<int, std::string> { return tl::unexpected(std::string("解压失败")); });
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error(), "解压失败");
}

TEST(RunBlocking, TurnsAThrowIntoATaskFailure) {
  auto r = run_blocking([]() -> int { throw std::runtime_error("boom"); });
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("boom"), std::string::npos);
}

TEST(RunBlocking, RunsVoidWork) {
  int done = 0;
  auto r = run_blocking([&] { done = 1; });
  EXPECT_TRUE(r);
  EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace quenvar
