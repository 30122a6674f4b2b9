/*
 * Tests plan_install, which turns a descriptor and a parsed Version into a plan of files to fetch.
 * Each planned file carries an expected destination under the game root and an expected SHA-1. One
 * test checks where each kind of record lands and which records are dropped. The other checks that
 * paths leaving the game root, and hashes that are not 40 hex digits, fail with InvalidFileRecord
 * and a message naming the record.
 */
#include "vornic-launch/installer/install_plan.h"

#include <gtest/gtest.h>

namespace vornic::launch {
namespace {

using loaders::Asset;
using loaders::Client;
using loaders::Library;
using loaders::Native;
using loaders::Version;

// Forty hex digits, the shape a SHA-1 must have to pass the checks.
constexpr const char* kSha = "0123456789abcdef0123456789abcdef01234567";

loaders::VersionDescriptor descriptor() {
  loaders::VersionDescriptor d;
  d.name = "pack";
  d.game_version = "1.0";
  d.game_root = "/games/root";
  return d;
}

TEST(InstallPlan, PlacesEachKindUnderTheGameRoot) {
  Version v;
  // Only the first library has both a URL and a path. The other two are dropped from the plan
  // rather than failing it.
  v.libraries = {Library{"a:b:1", "http://h/b.jar", "a/b/1/b-1.jar", kSha, 3},
                 Library{"no:url:1", std::nullopt, "n/u.jar", kSha, 1},
                 Library{"no:path:1", "http://h/p.jar", std::nullopt, kSha, 1}};
  v.client = Client{"client", "http://h/c.jar", "ignored/name.jar", kSha, 7};
  v.natives =
      std::vector<Native>{Native{"a:n:1:natives-linux", "http://h/n.jar", "a/n.jar", std::nullopt, 2}};
  v.mods = std::vector<loaders::Mods>{};
  v.assets = loaders::AssetsFile{};
  // Assets go under assets/objects, in a folder named by the hash's first two digits, then the
  // full hash. The entry without a URL is dropped.
  v.assets->objects["icons/a.png"] = Asset{"0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b", 4, "http://h/0a/0a1b"};
  v.assets->objects["icons/copy.png"] =
      Asset{"0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b", 4, "http://h/0a/0a1b"};
  v.assets->objects["no-url"] = Asset{kSha, 1, std::nullopt};

  auto plan = plan_install(descriptor(), v);
  ASSERT_TRUE(plan) << plan.error().text();
  ASSERT_EQ(plan->libraries.size(), 1u);  // records without url or path are left alone
  EXPECT_EQ(plan->libraries[0].expected.destination, "/games/root/libraries/a/b/1/b-1.jar");
  ASSERT_TRUE(plan->client);
  EXPECT_EQ(plan->client->expected.destination, "/games/root/pack.jar");  // the record's path is not used
  ASSERT_EQ(plan->natives.size(), 1u);
  EXPECT_EQ(plan->natives[0].expected.destination, "/games/root/libraries/a/n.jar");
  EXPECT_TRUE(plan->mods.empty());
  ASSERT_EQ(plan->assets.size(), 1u);  // two names with one hash are one file
  EXPECT_EQ(plan->assets[0].expected.destination,
            "/games/root/assets/objects/0a/0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b");
  EXPECT_EQ(plan->assets[0].expected.sha1, "0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b");
}

// Nothing taken from a document may write outside the game root or name a file by a bad hash.
TEST(InstallPlan, RefusesUnsafePathsAndMalformedHashes) {
  struct Case {
    std::string_view name;
    Version version;
    std::string_view detail;
  };
  // The SHA-1 defaults to kSha, so the path cases fail only on their path.
  auto with_library = [](std::string path, std::optional<std::string> sha1 = kSha) {
    Version v;
    v.libraries = {Library{"evil:lib:1", "http://h/x.jar", std::move(path), std::move(sha1), 1}};
    return v;
  };
  auto with_native = [](std::string path) {
    Version v;
    v.natives = std::vector<Native>{Native{"evil:native:1", "http://h/x.jar", std::move(path), kSha, 1}};
    return v;
  };
  auto with_mod = [](std::string path) {
    Version v;
    v.mods =
        std::vector<loaders::Mods>{loaders::Mods{"evil-mod", "http://h/x.jar", std::move(path), kSha, 1}};
    return v;
  };
  auto with_asset = [](std::string hash) {
    Version v;
    v.assets = loaders::AssetsFile{};
    v.assets->objects["x"] = Asset{std::move(hash), 1, "http://h/x"};
    return v;
  };
  const Case cases[] = {
      {"library path climbing out", with_library("../../etc/cron.d/x"),
       "path '../../etc/cron.d/x' of evil:lib:1 is not a safe relative path"},
      {"absolute library path", with_library("/etc/passwd"),
       "path '/etc/passwd' of evil:lib:1 is not a safe relative path"},
      {"library path with a drive", with_library("C:/x.jar"),
       "path 'C:/x.jar' of evil:lib:1 is not a safe relative path"},
      {"native path climbing out", with_native("a/../../x.jar"),
       "path 'a/../../x.jar' of evil:native:1 is not a safe relative path"},
      {"mod path climbing out", with_mod("..\\x.jar"),
       "path '..\\x.jar' of evil-mod is not a safe relative path"},
      {"short library SHA-1", with_library("a.jar", "abc"), "SHA-1 'abc' of evil:lib:1 is not 40 hex digits"},
      {"asset hash climbing out", with_asset("../../../../../../../../../../../../../x"),
       "hash '../../../../../../../../../../../../../x' of asset x is not 40 hex digits"},
      {"one-character asset hash", with_asset("a"), "hash 'a' of asset x is not 40 hex digits"},
  };
  // Each message names the bad value and its record: the library, native or mod name, or for an
  // asset its object key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = plan_install(descriptor(), c.version);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().kind, InstallerErrorKind::InvalidFileRecord);
    EXPECT_EQ(plan.error().text(), "Invalid file record: " + std::string(c.detail));
  }

  Version client;
  client.client = Client{"client", "http://h/c.jar", "c.jar", kSha, 1};
  auto d = descriptor();
  // A descriptor name that climbs out is refused as well, since that name becomes the client's
  // file name at the game root.
  d.name = "../outside";
  EXPECT_FALSE(plan_install(d, client));
}

}  // namespace
}  // namespace vornic::launch
