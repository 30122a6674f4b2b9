/*
 * Exercises read_neoforge_installer, which opens an installer JAR and decodes its
 * install_profile.json and version.json into a profile and version pair. Each test writes a ZIP
 * into a scoped temp directory with fakes::write_zip, reads it back, and checks either the decoded
 * fields or the error's kind and the start of its detail. The documents come from real fixture
 * files or from the fakes' JSON builders, where ProfileParts and VersionParts change one piece at
 * a time. Together the cases pin down a strict read: exact entry names at the archive root,
 * whole-document JSON with nothing after it, integer ranges, required fields, duplicate keys and
 * UTF-8.
 */
#include "vornic-loaders/neoforge/installer_reader.h"

#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/fixtures.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/vornic-loaders/neoforge_documents.h"

namespace vornic::loaders::neoforge {
namespace {

using fakes::install_profile_json;
using fakes::ProfileParts;
using fakes::version_json;
using fakes::VersionParts;

// Reads a fixture under real/loaders/, so the first test decodes real installer documents rather
// than built ones.
std::string fixture(std::string_view name) { return fakes::read_fixture("real/loaders/" + std::string(name)); }

TEST(ReadNeoForgeInstaller, ReadsTheRealDocuments) {
  fakes::ScopedTempDir dir;
  const auto jar = dir / "installer.jar";
  // The archive also holds a directory entry and an entry built with a third argument, and the two
  // documents sit in reverse order, so the reader must find each document by its name and pass
  // over the rest.
  fakes::write_zip(jar, {{"META-INF/", ""},
                         {"version.json", fixture("neoforge-21.1.248-version.json")},
                         {"data/client.lzma", "x", true},
                         {"install_profile.json", fixture("neoforge-21.1.248-install_profile.json")}});
  auto read = read_neoforge_installer(jar);
  // ASSERT stops the test here, so *read below is never taken on an error result.
  ASSERT_TRUE(read) << read.error().text();
  // The result unpacks as a pair: the install profile first, then the version document, the same
  // order read->first relies on later.
  const auto& [profile, version] = *read;
  EXPECT_EQ(profile.version, "neoforge-21.1.248");
  EXPECT_EQ(profile.minecraft, "1.21.1");
  EXPECT_EQ(profile.data.at("MC_EXTRA").client, "[net.minecraft:client:1.21.1-20240808.144430:extra]");
  // 10 processors and 70 libraries are what the fixture's profile holds; these numbers move if the
  // fixture file is swapped.
  EXPECT_EQ(profile.processors.size(), 10u);
  // Only the first processor's sides list is checked, and it names the server alone.
  EXPECT_EQ(profile.processors[0].sides, std::vector<std::string>{"server"});
  EXPECT_EQ(profile.libraries.size(), 70u);
  EXPECT_EQ(version.main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
  EXPECT_EQ(version.arguments.game.front(), "--fml.neoForgeVersion");
  // The version document's own library list, 47 entries, is kept apart from the profile's 70.
  EXPECT_EQ(version.libraries.size(), 47u);
}

// Keeps case data as plain name and content pairs; the loop below copies each into a
// fakes::ZipEntry before the archive is written.
struct Entry {
  std::string name;
  std::string content;
};

// Starts from default ProfileParts and lets a lambda change one field; a plain function pointer is
// enough because no case captures anything.
ProfileParts with_profile(void (*f)(ProfileParts&)) {
  ProfileParts p;
  f(p);
  return p;
}
// The same helper for the version document's parts.
VersionParts with_version(void (*f)(VersionParts&)) {
  VersionParts v;
  f(v);
  return v;
}

TEST(ReadNeoForgeInstaller, DocumentsAreReadStrictly) {
  struct Case {
    std::string_view name;
    std::vector<Entry> entries;
    std::optional<QueryErrorKind> error;  // none: the read succeeds
    std::string_view detail;              // start of the error's payload
  };
  // Default documents built once; each case uses them unchanged or swaps one part through
  // with_profile or with_version.
  const std::string profile = install_profile_json();
  const std::string version = version_json();
  // Accepted: a negative spec, a processor without sides and an empty jvm list. Refused: a
  // fractional or out-of-i32 spec, a processor without jar, a string hideExtract, a negative or
  // fractional library size, trailing text, invalid UTF-8, an object in the game list and a second
  // mainClass. Entry names must match exactly, so a copy in a subfolder or in another letter case
  // counts as missing.
  const Case cases[] = {
      {"both documents", {{"install_profile.json", profile}, {"version.json", version}}, std::nullopt, ""},
      {"no version document",
       {{"install_profile.json", profile}},
       QueryErrorKind::MissingField,
       "version.json in installer JAR"},
      {"profile only in a subfolder",
       {{"x/install_profile.json", profile}, {"version.json", version}},
       QueryErrorKind::MissingField,
       "install_profile.json in installer JAR"},
      {"profile name in other letter case",
       {{"Install_Profile.json", profile}, {"version.json", version}},
       QueryErrorKind::MissingField,
       "install_profile.json in installer JAR"},
      {"negative spec reads",
       {{"install_profile.json", install_profile_json(with_profile([](ProfileParts& p) { p.spec = "-1"; }))},
        {"version.json", version}},
       std::nullopt,
       ""},
      {"fractional spec",
       {{"install_profile.json", install_profile_json(with_profile([](ProfileParts& p) { p.spec = "1.0"; }))},
        {"version.json", version}},
       QueryErrorKind::JsonParse,
       ""},
      {"spec past i32",
       {{"install_profile.json", install_profile_json(with_profile([](ProfileParts& p) { p.spec = "2147483648"; }))},
        {"version.json", version}},
       QueryErrorKind::JsonParse,
       ""},
      {"processor without sides reads",
       {{"install_profile.json",
         install_profile_json(with_profile([](ProfileParts& p) {
           // This processor has outputs but no sides key, which shows sides is optional.
           p.processors = R"([{"jar": "g:p:1", "classpath": [], "args": [], "outputs": {"a": "b"}}])";
         }))},
        {"version.json", version}},
       std::nullopt,
       ""},
      {"processor without jar",
       {{"install_profile.json",
         install_profile_json(with_profile([](ProfileParts& p) { p.processors = R"([{"classpath": [], "args": []}])"; }))},
        {"version.json", version}},
       QueryErrorKind::JsonParse,
       "missing field `jar`"},
      {"hideExtract as a string",
       {{"install_profile.json", install_profile_json(with_profile([](ProfileParts& p) { p.hide_extract = "\"yes\""; }))},
        {"version.json", version}},
       QueryErrorKind::JsonParse,
       ""},
      {"library size -1",
       {{"install_profile.json",
         install_profile_json(with_profile([](ProfileParts& p) {
           // The last argument of neoforge_library_json is the size text; -1 fails here even
           // though a negative spec reads.
           p.libraries = "[" + fakes::neoforge_library_json("g:a:1", "g/a/1/a-1.jar", "", "", "-1") + "]";
         }))},
        {"version.json", version}},
       QueryErrorKind::JsonParse,
       ""},
      {"library size 12.5",
       {{"install_profile.json",
         install_profile_json(with_profile([](ProfileParts& p) {
           // A fractional size fails as well, so the size must be a whole number.
           p.libraries = "[" + fakes::neoforge_library_json("g:a:1", "g/a/1/a-1.jar", "", "", "12.5") + "]";
         }))},
        {"version.json", version}},
       QueryErrorKind::JsonParse,
       ""},
      {"text after the profile",
       {{"install_profile.json", profile + " x"}, {"version.json", version}},
       QueryErrorKind::JsonParse,
       ""},
      {"profile not UTF-8",
       {{"install_profile.json", profile.substr(0, profile.size() - 1) + ", \"k\": \"\xff\"}"}, {"version.json", version}},
       QueryErrorKind::Conversion,
       "Failed to read install_profile.json: "},
      {"empty jvm list reads",
       {{"install_profile.json", profile},
        {"version.json", version_json(with_version([](VersionParts& v) { v.jvm = "[]"; }))}},
       std::nullopt,
       ""},
      {"game argument object",
       {{"install_profile.json", profile},
        {"version.json", version_json(with_version([](VersionParts& v) { v.game = R"([{"rules": [], "value": "x"}])"; }))}},
       QueryErrorKind::JsonParse,
       ""},
      {"mainClass twice",
       {{"install_profile.json", profile},
        {"version.json", version_json(with_version([](VersionParts& v) { v.extra = R"(, "mainClass": "b.B")"; }))}},
       QueryErrorKind::JsonParse,
       "duplicate field `mainClass`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own temp directory, so no archive is reused across iterations.
    fakes::ScopedTempDir dir;
    std::vector<fakes::ZipEntry> entries;
    // Copies the case entries into the ZipEntry shape write_zip takes.
    for (const Entry& e : c.entries) entries.push_back({e.name, e.content});
    fakes::write_zip(dir / "installer.jar", entries);
    auto read = read_neoforge_installer(dir / "installer.jar");
    // Success cases check only that the read works.
    if (!c.error) {
      // gtest evaluates the streamed message only when the expectation fails, so error() is not
      // reached on a success.
      EXPECT_TRUE(read) << read.error().text();
      continue;
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, *c.error) << read.error().text();
    // An empty detail is a prefix of any payload, so those cases pin only the error kind.
    EXPECT_TRUE(read.error().detail.starts_with(c.detail)) << read.error().detail;
  }
}

// Deletes the jvm member from the default version document: a missing list is a parse error,
// unlike the empty list that reads.
TEST(ReadNeoForgeInstaller, MissingJvmListFailsTheVersionDocument) {
  fakes::ScopedTempDir dir;
  std::string version = version_json();
  // The replaced length is that of the exact default jvm text, so this works only while
  // version_json() emits that member in this form at the found position.
  version.replace(version.find(R"(, "jvm": )"), std::string(R"(, "jvm": ["-DignoreList=client-extra,${version_name}.jar"])").size(), "");
  fakes::write_zip(dir / "i.jar", {{"install_profile.json", install_profile_json()}, {"version.json", version}});
  auto read = read_neoforge_installer(dir / "i.jar");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, QueryErrorKind::JsonParse);
  EXPECT_NE(read.error().detail.find("missing field `jvm`"), std::string::npos) << read.error().detail;
}

TEST(ReadNeoForgeInstaller, TheLaterOfTwoDataKeysWinsAndJsonDoesNotRedirect) {
  fakes::ScopedTempDir dir;
  ProfileParts p;
  // Two MC_EXTRA keys in one data object: the decoder keeps the later value instead of failing,
  // unlike the duplicate mainClass case.
  p.data = R"({"MC_EXTRA": {"client": "first", "server": ""}, "MC_EXTRA": {"client": "second", "server": ""}})";
  std::string profile = install_profile_json(p);
  // other.json holds no JSON; the read still succeeds, so the reader does not follow the profile's
  // json field to another entry.
  fakes::write_zip(dir / "i.jar", {{"install_profile.json", profile},
                                   {"version.json", version_json()},
                                   {"other.json", "not json"}});
  auto read = read_neoforge_installer(dir / "i.jar");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->first.data.at("MC_EXTRA").client, "second");
  // The json field keeps the raw path text as written in the profile.
  EXPECT_EQ(read->first.json, "/version.json");
}

// When the whole archive is encrypted, the profile cannot be read and the error is the same
// MissingField text an absent entry gives.
TEST(ReadNeoForgeInstaller, AnEncryptedProfileCountsAsMissing) {
  fakes::ScopedTempDir dir;
  fakes::write_zip(dir / "i.jar", {{"install_profile.json", install_profile_json()}, {"version.json", version_json()}},
                   /*encrypted=*/true);
  auto read = read_neoforge_installer(dir / "i.jar");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "Missing field 'install_profile.json in installer JAR' in manifest data");
}

// Tells a path that cannot be opened apart from a file that opens but is no ZIP; both are
// Conversion errors, told apart only by the detail prefix.
TEST(ReadNeoForgeInstaller, FilesThatAreNoArchive) {
  fakes::ScopedTempDir dir;
  // A text file with a .jar name, so only the ZIP step can reject it.
  fakes::write_file(dir / "text.jar", "this is not a zip file at all");
  struct Case {
    std::string_view name;
    std::filesystem::path path;
    std::string_view prefix;
  };
  const Case cases[] = {
      {"missing file", dir / "absent.jar", "Failed to open installer JAR: "},
      {"not a ZIP archive", dir / "text.jar", "Failed to open ZIP archive: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_neoforge_installer(c.path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, QueryErrorKind::Conversion);
    EXPECT_TRUE(read.error().detail.starts_with(c.prefix)) << read.error().detail;
  }
}

}  // namespace
}  // namespace vornic::loaders::neoforge
