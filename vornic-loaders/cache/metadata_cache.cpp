#include "vornic-loaders/cache/metadata_cache.h"

namespace vornic::loaders {

MonotonicClock::duration cleanup_wait(std::optional<MonotonicClock::time_point> earliest,
                                      MonotonicClock::time_point now) {
  if (!earliest) return kCleanupMaxWait;
  const MonotonicClock::duration left =
      *earliest > now ? *earliest - now : MonotonicClock::duration::zero();
  return std::clamp<MonotonicClock::duration>(left, kCleanupMinWait, kCleanupMaxWait);
}

}  // namespace vornic::loaders
