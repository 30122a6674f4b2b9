#include "vornic-packs/progress.h"

#include <gtest/gtest.h>

namespace vornic::packs {
namespace {

using std::chrono::milliseconds;

TEST(ProgressThrottle, SkipsOnlyRepeatsWithinTheInterval) {
  const SteadyTime t0{std::chrono::seconds(100)};
  struct Case {
    const char* name;
    milliseconds after;
    std::uint8_t percent;
    bool forced;
    bool expected;
  } cases[] = {
      {"same percent at once", milliseconds(0), 30, false, false},
      {"same percent just before the interval", milliseconds(119), 30, false, false},
      {"same percent at the interval", milliseconds(120), 30, false, true},
      {"another percent at once", milliseconds(0), 31, false, true},
      {"a hundred percent at once", milliseconds(0), 100, false, true},
      {"forced at once", milliseconds(0), 30, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressThrottle state{t0, 30};
    EXPECT_EQ(should_emit_progress(state, c.percent, c.forced, t0 + c.after), c.expected);
    if (c.expected) {
      EXPECT_EQ(state.last_percent, c.percent);
      EXPECT_EQ(state.last_emit, t0 + c.after);
    } else {
      EXPECT_EQ(state.last_emit, t0);
    }
  }
}

TEST(ProgressThrottle, FirstEventOfANewStateAlwaysGoesOut) {
  const SteadyTime t0{std::chrono::seconds(5)};
  auto state = ProgressThrottle::starting_at(t0);
  EXPECT_TRUE(should_emit_progress(state, 0, false, t0));
  EXPECT_FALSE(should_emit_progress(state, 0, false, t0));
}

TEST(ProgressBand, Cases) {
  struct Case {
    const char* name;
    std::uint64_t done;
    std::optional<std::uint64_t> total;
    std::uint8_t start, end, expected;
  } cases[] = {
      {"half of a 20..45 band", 50, 100, 20, 45, 32},
      {"no total stays at the start", 50, std::nullopt, 20, 45, 20},
      {"zero total stays at the start", 50, 0, 20, 45, 20},
      {"more than the total is capped", 500, 100, 0, 40, 40},
      {"an empty band keeps its value", 50, 100, 45, 45, 45},
      {"a reversed band keeps its start", 50, 100, 60, 40, 60},
      {"huge counts saturate instead of wrapping", UINT64_MAX, UINT64_MAX, 0, 100, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(band_progress(c.start, c.end, percent_of(c.done, c.total)), c.expected);
  }
}

}  // namespace
}  // namespace vornic::packs
