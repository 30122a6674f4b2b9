#include "vornic-loaders/cache/metadata_cache.h"

namespace vornic::loaders {

Clock::duration cleanup_wait(std::optional<Clock::time_point> earliest,
                                      Clock::time_point now) {
  if (!earliest) return kCleanupMaxWait;
  const Clock::duration left =
      *earliest > now ? *earliest - now : Clock::duration::zero();
  return std::clamp<Clock::duration>(left, kCleanupMinWait, kCleanupMaxWait);
}

}  // namespace vornic::loaders
