/*
 * Tests the loader metadata cache layer. It covers an expiring key-value cache driven by a held
 * clock and the cleanup schedule it runs on that clock. It also covers the two-level repository
 * lookup, which caches a raw document and then each query answer derived from it. Finally it
 * covers a shared mutex that stops admitting readers once a writer waits. The held clock lets
 * tests step time and observe each sleep the cleanup loop asks for, so expiry and purge order are
 * checked without real waiting.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <string>

#include <gtest/gtest.h>

#include "tests/fakes/held_clock.h"
#include "vornic-loaders/cache/loader_repository.h"
#include "vornic-loaders/cache/fair_shared_mutex.h"
#include "vornic-loaders/cache/metadata_cache.h"

namespace vornic::loaders {
namespace {

using namespace std::chrono_literals;
using fakes::HeldClock;
using StringCache = MetadataCache<std::string, std::string>;

// Values are held as shared pointers to const, so a holder keeps its value after the cache
// replaces or drops the entry.
std::shared_ptr<const std::string> text(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

TEST(MetadataCache, EntryIsExpiredAtItsExpiryInstant) {
  HeldClock clock;
  StringCache cache(clock);
  cache.insert("k", text("v"));
  // Expiry is inclusive: one nanosecond before the time to live the entry is found, and at exactly
  // the time to live it is gone.
  clock.advance(kCacheTimeToLive - 1ns);
  ASSERT_NE(cache.get("k"), nullptr);
  clock.advance(1ns);
  EXPECT_EQ(cache.get("k"), nullptr);
  EXPECT_EQ(cache.size(), 0u) << "an expired entry found by a lookup is removed";
}

TEST(MetadataCache, InsertRenewsTheHourAndOldHoldersKeepTheirValue) {
  HeldClock clock;
  StringCache cache(clock);
  cache.insert("k", text("old"));
  auto held = cache.get("k");
  clock.advance(30min);
  // Reinserting at 30 minutes starts a fresh hour. At 75 minutes the second entry still has 15
  // minutes left, while the first would already have expired.
  cache.insert("k", text("new"));
  clock.advance(45min);  // past the first entry's hour, within the second's
  auto now = cache.get("k");
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(*now, "new");
  EXPECT_EQ(*held, "old");
}

TEST(CleanupWait, FollowsTheEarliestExpiryWithinBounds) {
  const auto now = Clock::time_point{} + 10h;
  struct Case {
    std::string_view name;
    std::optional<Clock::time_point> earliest;
    Clock::duration wait;
  };
  // cleanup_wait clamps the time to the earliest expiry into the range 1 s to 300 s, and waits the
  // 300 s maximum when nothing is cached. An expiry already past gives the 1 s floor, not a zero
  // or negative wait.
  const Case cases[] = {
      {"empty cache", std::nullopt, 300s},
      {"expiry 0.4 s away is raised to 1 s", now + 400ms, 1s},
      {"expiry already past", now - 5s, 1s},
      {"expiry 50 minutes away is cut to 300 s", now + 50min, 300s},
      {"expiry in between is kept to the nanosecond", now + 120s + 500ns, 120s + 500ns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cleanup_wait(c.earliest, now), c.wait);
  }
}

// With no entries, successive cleanup sleeps alternate between 60 s and 300 s.
TEST(MetadataCache, CleanupOfAnEmptyCacheAlternates60And300Seconds) {
  HeldClock clock;
  StringCache cache(clock);
  EXPECT_EQ(clock.wait_for_sleep(1), 60s);
  clock.release_sleep();
  EXPECT_EQ(clock.wait_for_sleep(2), 300s);
  clock.release_sleep();
  EXPECT_EQ(clock.wait_for_sleep(3), 60s);
}

TEST(MetadataCache, CleanupRemovesAnEntryNobodyAsksFor) {
  HeldClock clock;
  StringCache cache(clock);
  cache.insert("k", text("v"));
  ASSERT_EQ(clock.wait_for_sleep(1), 60s);
  // The purge runs 0.4 s before the entry expires.
  clock.advance(kCacheTimeToLive - 60s - 400ms);
  clock.release_sleep();
  EXPECT_EQ(clock.wait_for_sleep(2), 1s);
  // Before that 1 s sleep is released the entry is still held. Afterwards the sleeps fall back to
  // the 60/300 alternation of an empty cache.
  EXPECT_EQ(cache.size(), 1u);
  clock.release_sleep();
  EXPECT_EQ(clock.wait_for_sleep(3), 60s);
  clock.release_sleep();
  EXPECT_EQ(clock.wait_for_sleep(4), 300s) << "nothing is left after the purge";
  EXPECT_EQ(cache.size(), 0u);
}

TEST(MetadataCache, CleanupKeepsAnEntryThatExpiresLater) {
  HeldClock clock;
  StringCache cache(clock);
  cache.insert("k", text("v"));
  ASSERT_EQ(clock.wait_for_sleep(1), 60s);
  clock.release_sleep();
  // After the first 60 s, the remaining 59 minutes exceed the 300 s cap, so the wait is cut to 300
  // s and the entry stays.
  EXPECT_EQ(clock.wait_for_sleep(2), 300s) << "the entry has 59 minutes left";
  EXPECT_EQ(cache.size(), 1u);
}

// The lookup road through one repository, with counted fetch and query functions.
struct Road {
  // The fetch returns the descriptor's loader_version as the raw document, and the query wraps
  // that text as a MainClass. A result's main class therefore shows which descriptor produced it.
  HeldClock clock;
  LoaderRepository<std::string> repo = LoaderRepository<std::string>::create(clock);
  int fetches = 0;
  int queries = 0;
  bool fetch_fails = false;
  bool query_fails = false;

  // Counters rise on each call to the fetch and query functions, so tests read a cache hit as an
  // unchanged count. The two flags make either step fail.
  QueryResult<SharedVersionPart> lookup(const VersionDescriptor& d, std::uint8_t kind = 3,
                                        std::stop_token stop = {}) {
    return repository_lookup(
        repo, d, kind,
        [&](const VersionDescriptor& desc, std::stop_token) -> QueryResult<std::string> {
          ++fetches;
          if (fetch_fails) return query_fail(QueryErrorKind::Network, "down");
          return desc.loader_version;
        },
        [&](const std::string& raw, const VersionDescriptor&, std::stop_token) -> QueryResult<VersionPart> {
          ++queries;
          if (query_fails) return query_fail(QueryErrorKind::Conversion, "bad");
          return VersionPart{MainClass{raw}};
        },
        stop);
  }
};

VersionDescriptor descriptor() {
  VersionDescriptor d;
  d.name = "pack";
  d.game_version = "1.20.1";
  d.loader = Loader::Fabric;
  d.loader_version = "0.14.21";
  return d;
}

std::string main_class_of(const QueryResult<SharedVersionPart>& r) {
  return r ? std::get<MainClass>(**r).main_class : "error: " + r.error().text();
}

TEST(RepositoryLookup, KeysEntriesByTheWholeDescriptor) {
  struct Case {
    std::string_view name;
    void (*change)(VersionDescriptor&);
    bool shares_entry;
  };
  // Changing the name, game version, loader or loader version forces a second fetch, while a
  // different game root reuses the first entry.
  const Case cases[] = {
      {"same descriptor", [](VersionDescriptor&) {}, true},
      {"loader updated in place under the same name", [](VersionDescriptor& d) { d.loader_version = "0.15.0"; }, false},
      {"game version changed", [](VersionDescriptor& d) { d.game_version = "1.20.2"; }, false},
      {"loader kind changed", [](VersionDescriptor& d) { d.loader = Loader::Quilt; }, false},
      {"other version name", [](VersionDescriptor& d) { d.name = "other"; }, false},
      {"other game root", [](VersionDescriptor& d) { d.game_root = "/elsewhere"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road road;
    VersionDescriptor first = descriptor();
    ASSERT_EQ(main_class_of(road.lookup(first)), "0.14.21");
    VersionDescriptor second = first;
    c.change(second);
    EXPECT_EQ(main_class_of(road.lookup(second)), second.loader_version);
    EXPECT_EQ(road.fetches, c.shares_entry ? 1 : 2);
  }
}

// Two query kinds for one descriptor share the raw fetch, but each runs its own query.
TEST(RepositoryLookup, QueryKindsAreSeparateEntries) {
  Road road;
  road.lookup(descriptor(), 0);
  road.lookup(descriptor(), 3);
  EXPECT_EQ(road.fetches, 1) << "the raw document is shared";
  EXPECT_EQ(road.queries, 2);
}

TEST(RepositoryLookup, HitWithinTheHourTouchesNothingElse) {
  Road road;
  road.lookup(descriptor());
  // At 59 minutes both caches still answer. At 60 minutes both have expired, matching the
  // inclusive expiry above, so the raw document is fetched again.
  road.clock.advance(59min);
  ASSERT_TRUE(road.lookup(descriptor()));
  EXPECT_EQ(road.fetches, 1);
  EXPECT_EQ(road.queries, 1);
  road.clock.advance(1min);
  ASSERT_TRUE(road.lookup(descriptor()));
  EXPECT_EQ(road.fetches, 2) << "both entries expired after the hour";
}

TEST(RepositoryLookup, FailuresAreNotCached) {
  Road road;
  road.fetch_fails = true;
  // The failed fetch stores nothing, so the second lookup fetches again; there the query fails.
  // The raw document from that fetch stays cached, so the third lookup only re-runs the query.
  EXPECT_FALSE(road.lookup(descriptor()));
  road.fetch_fails = false;
  road.query_fails = true;
  EXPECT_FALSE(road.lookup(descriptor()));
  EXPECT_EQ(road.fetches, 2) << "a failed fetch left nothing behind";
  road.query_fails = false;
  EXPECT_TRUE(road.lookup(descriptor()));
  EXPECT_EQ(road.fetches, 2) << "the raw document of the failed query stayed cached";
  EXPECT_EQ(road.queries, 2);
}

TEST(RepositoryLookup, AStoppedLookupInsertsNothing) {
  Road road;
  std::stop_source stop;
  stop.request_stop();
  // A stop requested before the lookup yields a Cancelled error and leaves both the raw and the
  // query cache empty.
  auto r = road.lookup(descriptor(), 3, stop.get_token());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, QueryErrorKind::Cancelled);
  EXPECT_EQ(road.repo.raw_cache->size(), 0u);
  EXPECT_EQ(road.repo.query_cache->size(), 0u);
}

}  // namespace
}  // namespace vornic::loaders

namespace vornic::loaders {
namespace {

TEST(FairSharedMutex, AReaderArrivingAfterAWaitingWriterWaitsForIt) {
  FairSharedMutex m;
  m.lock_shared();  // an earlier reader holds the lock
  std::atomic<bool> written{false};
  // The writer thread blocks in lock() because the main thread still holds a shared lock.
  std::jthread writer([&] {
    m.lock();
    written = true;
    m.unlock();
  });
  // Until the writer queues, new readers still get in; once it waits, they are refused.
  while (m.try_lock_shared()) {
    m.unlock_shared();
    std::this_thread::yield();
  }
  // written is still false because the earlier reader has not let go.
  EXPECT_FALSE(written);
  // Releasing the last shared lock lets the writer in, and join waits for it to finish before the
  // check.
  m.unlock_shared();
  writer.join();
  EXPECT_TRUE(written);
  ASSERT_TRUE(m.try_lock_shared()) << "free again after the writer";
  m.unlock_shared();
}

}  // namespace
}  // namespace vornic::loaders
