/*
 * Tests that two library-list merges, one by artifact key and the NeoForge one, each keep their
 * own order on the same inputs. Each case gives the base and added lists and the names both merges
 * must produce. The names are rendered as name@path, so you can see which of two same-keyed
 * entries survived.
 */
#include "vornic-loaders/library_merge.h"

#include <gtest/gtest.h>

#include "vornic-loaders/maven.h"
#include "vornic-loaders/neoforge/neoforge_libraries.h"

namespace vornic::loaders {
namespace {

// Only name and path are set; the other three members stay nullopt, so entries differ only in what
// the expectations show.
Library lib(std::string name, std::string path = "") {
  return Library{std::move(name), std::nullopt, std::move(path), std::nullopt, std::nullopt};
}

std::vector<std::string> names(const std::vector<Library>& libs) {
  std::vector<std::string> out;
  // "@path" is appended only for a present, non-empty path, so lib(name) renders as the bare name.
  // A kept entry with a path, like "g:a:1@first", shows which copy the merge chose.
  for (const Library& l : libs) out.push_back(l.name + (l.path && !l.path->empty() ? "@" + *l.path : ""));
  return out;
}

// The lists the Fabric and Quilt merge and the NeoForge merge gave before they shared one merge:
// the artifact merge makes a base key repeated one entry, the NeoForge merge keeps both and
// replaces the later.
TEST(MergeLibrariesByKey, TheTwoMergesKeepTheirOrders) {
  // One row feeds both merges from the same inputs, so their differing results sit side by side.
  struct Case {
    std::string_view name;
    std::vector<Library> base;
    std::vector<Library> added;
    std::vector<std::string> by_artifact;
    std::vector<std::string> neoforge;
  } cases[] = {
      {"nothing", {}, {}, {}, {}},
      {"added replaces in place, new ones appended",
       {lib("org.ow2.asm:asm:9.5"), lib("x:y:1")},
       {lib("org.ow2.asm:asm:9.6", "n"), lib("new:one:1")},
       {"org.ow2.asm:asm:9.6@n", "x:y:1", "new:one:1"},
       {"org.ow2.asm:asm:9.6@n", "x:y:1", "new:one:1"}},
      {"a key repeated in the base",
       {lib("g:a:1", "first"), lib("x:y:1"), lib("g:a:2", "second")},
       {},
       {"g:a:2@second", "x:y:1"},
       {"g:a:1@first", "x:y:1", "g:a:2@second"}},
      {"a key repeated in the base, then added",
       {lib("g:a:1"), lib("g:a:2")},
       {lib("g:a:3")},
       {"g:a:3"},
       {"g:a:1", "g:a:3"}},
      {"a key repeated among the added: the last wins at the first's place",
       {lib("x:y:1")},
       {lib("new:one:1"), lib("z:z:1"), lib("new:one:2")},
       {"x:y:1", "new:one:2", "z:z:1"},
       {"x:y:1", "new:one:2", "z:z:1"}},
      {"classifiers: one artifact key, two NeoForge keys",
       {lib("g:a:1"), lib("g:a:1:natives-linux")},
       {lib("g:a:2")},
       {"g:a:2"},
       {"g:a:2", "g:a:1:natives-linux"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Example from "a key repeated in the base, then added": the artifact merge yields only g:a:3,
    // while the NeoForge merge yields g:a:1, g:a:3, keeping the first entry and putting the added
    // one at the later entry's place.
    EXPECT_EQ(names(merge_by_artifact_key(c.base, c.added)), c.by_artifact);
    EXPECT_EQ(names(neoforge::merge_neoforge_libraries(c.base, c.added)), c.neoforge);
  }
}

}  // namespace
}  // namespace vornic::loaders
