/*
 * Tests the Quilt profile code: strict reading of profile JSON, resolution of one library against
 * a loopback Maven, the merge of a loader profile into a vanilla Version, and
 * query_loader_profile's answer for each query code. Library resolution goes through
 * fakes::resolve_one_library, which wraps one library in a profile and runs the shared resolve
 * step.
 */
#include "vornic-loaders/quilt/quilt_profile.h"

#include <gtest/gtest.h>

#include "tests/fakes/test_http_client.h"
#include "tests/fakes/http_fake.h"
#include "tests/vornic-loaders/profile_library.h"
#include "vornic-loaders/profile_loader.h"

namespace vornic::loaders::quilt {
namespace {

// Digest text for the vanilla library and the body of the 404 .sha1 reply.
const std::string kSha1 = "89abcdef0123456789abcdef0123456789abcdef";

TEST(QuiltProfile, IsReadStrictly) {
  const std::string head = R"({"id": "q", "inheritsFrom": "1.20.1", "type": "release", "releaseTime": "r", "time": "t", "mainClass": "Q", )";
  struct Case {
    std::string_view name;
    std::string tail;
    bool reads;
  };
  // The jvm list may hold anything since it is skipped, but the game list is required and each
  // library needs a url that is present and not null.
  const Case cases[] = {
      {"game and jvm lists: jvm skipped", R"("arguments": {"game": ["--q"], "jvm": [{"x": 1}]}, "libraries": [{"name": "g:a:1", "url": "u"}]})", true},
      {"no game list", R"("arguments": {"jvm": []}, "libraries": []})", false},
      {"library without url", R"("arguments": {"game": []}, "libraries": [{"name": "g:a:1"}]})", false},
      {"library with null url", R"("arguments": {"game": []}, "libraries": [{"name": "g:a:1", "url": null}]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only whether the read succeeds is checked.
    EXPECT_EQ(read_quilt_profile(head + c.tail).has_value(), c.reads);
  }
}

TEST(ResolveQuiltLibrary, AlwaysAsksBothQuestions) {
  fakes::FakeHttpServer maven;
  LoaderEnvironment env;
  env.client = &fakes::test_http_client();
  maven.route("/org/quiltmc/loader/0.19/loader-0.19.jar", fakes::status_only(200, std::string(321, 'q')));
  // The .sha1 route answers 404 with a digest body; because of the status that body gives no
  // digest.
  maven.route("/org/quiltmc/loader/0.19/loader-0.19.jar.sha1", fakes::status_only(404, kSha1));
  auto lib = fakes::resolve_one_library(
      kQuiltLoader, {"org.quiltmc:loader:0.19", maven.base_url() + "/", std::nullopt, std::nullopt}, env);
  ASSERT_TRUE(lib) << lib.error().text();
  EXPECT_EQ(lib->url, maven.url("/org/quiltmc/loader/0.19/loader-0.19.jar"));
  EXPECT_FALSE(lib->sha1) << "a 404 answer gives no digest";
  EXPECT_EQ(lib->size, 321u) << "the HEAD answer still gives the size";

  // An empty base gives a path-only address starting with a slash, and no size or digest is found
  // for it.
  auto empty_base = fakes::resolve_one_library(kQuiltLoader, {"g:a:1", "", std::nullopt, std::nullopt}, env);
  ASSERT_TRUE(empty_base);
  EXPECT_EQ(empty_base->url, "/g/a/1/a-1.jar");
  EXPECT_FALSE(empty_base->sha1);
  EXPECT_FALSE(empty_base->size);
}

// A Quilt profile carries no JVM list.
LoaderProfile profile() {
  LoaderProfile p;
  p.main_class = "org.quiltmc.loader.impl.launch.knot.KnotClient";
  p.game = {"--quilt"};
  return p;
}

// The optional jvm list lets a test tell a vanilla version with JVM arguments from one without.
Version vanilla(std::optional<std::vector<std::string>> jvm) {
  Version v;
  v.main_class.main_class = "net.minecraft.client.main.Main";
  v.arguments = {{"--demo"}, std::move(jvm)};
  v.libraries = {Library{"org.ow2.asm:asm:9.3", "u", "p93", kSha1, 1}};
  return v;
}

TEST(MergeQuiltProfile, KeepsTheVanillaJvmArguments) {
  const std::vector<Library> quilt{Library{"org.ow2.asm:asm:9.6", "u", "p96", std::nullopt, std::nullopt}};
  // Quilt's asm 9.6 replaces vanilla's asm 9.3 by key, so one library remains, with path p96.
  Version with_jvm = merge_loader_profile(vanilla(std::vector<std::string>{"-Xss1M"}), profile(), quilt);
  EXPECT_EQ(with_jvm.main_class.main_class, "org.quiltmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(with_jvm.arguments.game, (std::vector<std::string>{"--demo", "--quilt"}));
  EXPECT_EQ(with_jvm.arguments.jvm, std::vector<std::string>{"-Xss1M"});
  ASSERT_EQ(with_jvm.libraries.size(), 1u);
  EXPECT_EQ(with_jvm.libraries[0].path, "p96");

  Version without = merge_loader_profile(vanilla(std::nullopt), profile(), {});
  EXPECT_FALSE(without.arguments.jvm) << "no JVM list stays no JVM list";
}

// The codes 0, 1 and 2 are cast from integers, pinning their numbers to main class, libraries and
// arguments.
TEST(QueryQuilt, KindsKeepTheirCacheCodes) {
  LoaderEnvironment env;
  env.client = &fakes::test_http_client();
  VersionDescriptor d;
  auto main_class = query_loader_profile(kQuiltLoader, static_cast<ProfileQuery>(0), profile(), d, env, {});
  ASSERT_TRUE(main_class);
  EXPECT_TRUE(std::holds_alternative<MainClass>(*main_class));
  auto libs = query_loader_profile(kQuiltLoader, static_cast<ProfileQuery>(1), profile(), d, env, {});
  ASSERT_TRUE(libs);
  EXPECT_TRUE(std::holds_alternative<std::vector<Library>>(*libs));
  auto args = query_loader_profile(kQuiltLoader, static_cast<ProfileQuery>(2), profile(), d, env, {});
  ASSERT_TRUE(args);
  // The arguments answer is the profile's game list alone, with no JVM list.
  EXPECT_EQ(std::get<Arguments>(*args), (Arguments{{"--quilt"}, std::nullopt}));
}

}  // namespace
}  // namespace vornic::loaders::quilt
