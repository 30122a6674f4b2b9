#pragma once
// An in-memory map whose entries live one hour, shared by every launch. Values are immutable and
// reference-counted: a caller keeps a value it got after the entry expired or was replaced.
// The lock is held for one map operation only, never across I/O. A cleanup thread of the
// cache's own purges expired entries that nobody asks for; it stops when the cache is destroyed.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vornic-loaders/cache/fair_shared_mutex.h"
#include "platform/clock.h"

namespace vornic::loaders {

using platform::Clock;

inline constexpr std::chrono::seconds kCacheTimeToLive{3600};
// The cleanup's fixed wait before each purge, and the bounds of its wait after one.
inline constexpr std::chrono::seconds kCleanupInterval{60};
inline constexpr std::chrono::seconds kCleanupMinWait{1};
inline constexpr std::chrono::seconds kCleanupMaxWait{300};

// How long the cleanup waits after a purge: until the earliest remaining expiry, kept within
// 1 to 300 seconds; 300 seconds when the cache is empty.
Clock::duration cleanup_wait(std::optional<Clock::time_point> earliest,
                                      Clock::time_point now);

template <class K, class V, class Hash = std::hash<K>>
class MetadataCache {
 public:
  using Value = std::shared_ptr<const V>;
  using time_point = Clock::time_point;

  // Starts the cleanup thread.
  explicit MetadataCache(const Clock& clock)
      : clock_(clock), cleanup_([this](std::stop_token stop) { run_cleanup(stop); }) {}
  ~MetadataCache() = default;  // the cleanup thread is stopped and joined first (declared last)
  MetadataCache(const MetadataCache&) = delete;
  MetadataCache& operator=(const MetadataCache&) = delete;

  // The value while it is valid (now strictly before its expiry); an expired entry is removed
  // and gives nothing.
  Value get(const K& key) {
    {
      std::shared_lock lock(mutex_);
      auto it = entries_.find(key);
      if (it == entries_.end()) return nullptr;
      if (clock_.now() < it->second.expires_at) return it->second.value;
    }
    // No upgrade from the read lock: another thread may have removed or renewed it meanwhile.
    std::unique_lock lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    if (clock_.now() < it->second.expires_at) return it->second.value;
    entries_.erase(it);
    return nullptr;
  }

  // Stores the value for one hour from now, replacing the value and expiry of an existing entry.
  void insert(K key, Value value) {
    std::unique_lock lock(mutex_);
    const time_point expires_at = clock_.now() + kCacheTimeToLive;
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      entries_.emplace(std::move(key), Entry{std::move(value), expires_at});
    } else {
      it->second = Entry{std::move(value), expires_at};
    }
  }

  // One purge: removes the entries expired now (each checked again under the write lock, so one
  // inserted again in between stays) and gives the earliest expiry left, if any.
  std::optional<time_point> purge_expired() {
    std::vector<K> expired;
    {
      std::shared_lock lock(mutex_);
      const time_point now = clock_.now();
      for (const auto& [key, entry] : entries_) {
        if (!(now < entry.expires_at)) expired.push_back(key);
      }
      if (expired.empty()) return earliest_locked();
    }
    std::unique_lock lock(mutex_);
    const time_point now = clock_.now();
    for (const K& key : expired) {
      auto it = entries_.find(key);
      if (it != entries_.end() && !(now < it->second.expires_at)) entries_.erase(it);
    }
    return earliest_locked();
  }

  std::size_t size() {
    std::shared_lock lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    Value value;
    time_point expires_at;
  };

  std::optional<time_point> earliest_locked() const {
    std::optional<time_point> earliest;
    for (const auto& [key, entry] : entries_) {
      if (!earliest || entry.expires_at < *earliest) earliest = entry.expires_at;
    }
    return earliest;
  }

  void run_cleanup(std::stop_token stop) {
    while (clock_.sleep_for(kCleanupInterval, stop)) {
      const auto earliest = purge_expired();
      if (!clock_.sleep_for(cleanup_wait(earliest, clock_.now()), stop)) return;
    }
  }

  const Clock& clock_;
  FairSharedMutex mutex_;
  std::unordered_map<K, Entry, Hash> entries_;
  std::jthread cleanup_;  // last: stops before the map it purges goes away
};

}  // namespace vornic::loaders
