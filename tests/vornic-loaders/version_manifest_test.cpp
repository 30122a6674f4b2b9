/*
 * Checks read_version_manifest and find_version on manifests assembled from entry strings and on a
 * recorded real manifest. find_version returns a pointer to an entry of the read manifest, or null
 * when no id matches byte for byte. When ids repeat, the first entry wins. A malformed
 * complianceLevel in any entry fails the whole read, whichever version is later looked up.
 */
#include "vornic-loaders/vanilla/version_manifest.h"
#include "tests/fakes/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vornic::loaders::vanilla {
namespace {

// compliance is raw JSON text, not a number, so cases can write negative, fractional or
// out-of-range literals.
std::string entry(std::string_view id, std::string_view url, std::string_view compliance = "0") {
  return R"({"id": ")" + std::string(id) + R"(", "type": "release", "url": ")" + std::string(url) +
         R"(", "time": "t", "releaseTime": "r", "sha1": "0123456789abcdef0123456789abcdef01234567", "complianceLevel": )" +
         std::string(compliance) + "}";
}

std::string manifest_of(const std::vector<std::string>& entries) {
  std::string text = R"({"latest": {"release": "1.0", "snapshot": "1.1"}, "versions": [)";
  // A separator goes only between entries, so an empty list gives "versions": [] and a single
  // entry gets no comma.
  for (std::size_t i = 0; i < entries.size(); ++i) text += (i ? ", " : "") + entries[i];
  return text + "]}";
}

TEST(VersionManifest, FindsTheFirstExactMatch) {
  auto m = read_version_manifest(manifest_of({entry("1.20.1", "http://127.0.0.1/first.json"),
                                              entry("1.20.1", "http://127.0.0.1/second.json"),
                                              entry("1.20.1-pre1", "http://127.0.0.1/pre.json")}));
  ASSERT_TRUE(m) << m.error().message;
  struct Case {
    std::string_view name;
    std::string_view id;
    const char* url;  // nullptr: not found
  };
  // Matching is exact. No prefix match, letter-case folding or trimming of blanks finds an entry.
  const Case cases[] = {
      {"two entries with one id: the first", "1.20.1", "http://127.0.0.1/first.json"},
      {"prefix of another id", "1.20", nullptr},
      {"other letter case", "1.20.1-PRE1", nullptr},
      {"surrounding blank", " 1.20.1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VersionInfo* found = find_version(*m, c.id);
    if (c.url == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->url, c.url);
    }
  }
  auto empty = read_version_manifest(manifest_of({}));
  ASSERT_TRUE(empty);
  // An empty versions list still reads, and every lookup in it gives null.
  EXPECT_EQ(find_version(*empty, "1.20.1"), nullptr);
}

// A bad entry anywhere makes the whole manifest unreadable, requested or not.
TEST(VersionManifest, ABadComplianceLevelFailsTheWholeManifest) {
  struct Case {
    std::string_view name;
    std::string bad_entry;
  };
  std::string missing = entry("old", "http://127.0.0.1/o.json");
  missing.erase(missing.find(", \"complianceLevel\": 0"), 21);
  const Case cases[] = {
      {"missing", missing},
      {"negative", entry("old", "http://127.0.0.1/o.json", "-1")},
      {"fractional", entry("old", "http://127.0.0.1/o.json", "0.5")},
      {"above 32 bits", entry("old", "http://127.0.0.1/o.json", "4294967296")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad entry follows a valid one and is never looked up, yet the read itself must fail.
    EXPECT_FALSE(read_version_manifest(manifest_of({entry("1.20.1", "http://127.0.0.1/a.json"), c.bad_entry})));
  }
}

TEST(VersionManifest, ReadsTheRealManifest) {
  auto m = read_version_manifest(fakes::read_fixture("real/mojang/version_manifest_v2.json"));
  ASSERT_TRUE(m) << m.error().message;
  // 907 is the entry count of the recorded fixture and changes if that file is replaced.
  EXPECT_EQ(m->versions.size(), 907u);
  const VersionInfo* v = find_version(*m, "1.20.1");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, "release");
}

}  // namespace
}  // namespace vornic::loaders::vanilla
