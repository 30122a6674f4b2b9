/*
 * Pins the texts of QueryError and Loader and the debug_text rendering of version records. Error
 * texts place the detail verbatim into a per-kind template. Loader values keep fixed integer codes
 * next to their names. debug_text prints records field by field in declaration order, showing
 * optional fields as None or Some(...) so absent and empty differ.
 */
#include "vornic-loaders/version.h"

#include <gtest/gtest.h>

#include "vornic-loaders/loader.h"
#include "vornic-loaders/query_error.h"

namespace vornic::loaders {
namespace {

TEST(QueryError, TextsPlaceThePayloadUnchanged) {
  struct Case {
    QueryErrorKind kind;
    std::string detail;
    std::string_view text;
  };
  // Details with surrounding spaces or quotes appear unchanged inside the template's own quotes.
  // With an empty detail, the InvalidMetadata text is the bare phrase.
  const Case cases[] = {
      {QueryErrorKind::Network, "timed out", "Network error: timed out"},
      {QueryErrorKind::JsonParse, "expected value", "JSON parsing error: expected value"},
      {QueryErrorKind::Io, "denied", "IO error: denied"},
      {QueryErrorKind::VersionNotFound, " 1.20.1 ", "Version ' 1.20.1 ' not found in manifest"},
      {QueryErrorKind::MissingField, "client", "Missing field 'client' in manifest data"},
      {QueryErrorKind::AssetsFetch, "http://a/'b'",
       "Assets fetch error: failed to fetch assets from URL 'http://a/'b''"},
      {QueryErrorKind::Conversion, "x", "Conversion error: x"},
      {QueryErrorKind::UnsupportedLoader, "Optifine", "Unsupported loader: Optifine"},
      {QueryErrorKind::InvalidMetadata, "", "Invalid metadata format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ((QueryError{c.kind, c.detail}.text()), c.text);
  }
}

TEST(Loader, TextFormsAndCodes) {
  struct Case {
    Loader loader;
    int code;
    std::string_view text;
  };
  // The checked codes run from 0 to 6 in this order, so reordering the enumerators changes the
  // stored integers.
  const Case cases[] = {
      {Loader::Fabric, 0, "Fabric"},
      {Loader::NeoForge, 1, "NeoForge"},
      {Loader::Optifine, 2, "Optifine"},
      {Loader::Quilt, 3, "Quilt"},
      {Loader::Vanilla, 4, "Vanilla"},
      {Loader::Forge, 5, "Forge"},
      {Loader::VornicUpdater, 6, "VornicUpdater"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loader_name(c.loader), c.text);
    EXPECT_EQ(static_cast<int>(c.loader), c.code);
  }
}

TEST(VersionDebugText, AbsentAndEmptyShowDifferently) {
  // The second member is jvm. An absent list and an empty list must compare unequal and print as
  // None and Some([]).
  Arguments legacy{{"--a"}, std::nullopt};
  Arguments modern{{"--a"}, std::vector<std::string>{}};
  EXPECT_NE(legacy, modern);
  EXPECT_EQ(debug_text(VersionPart{legacy}), R"(Arguments(Arguments { game: ["--a"], jvm: None }))");
  EXPECT_EQ(debug_text(VersionPart{modern}), R"(Arguments(Arguments { game: ["--a"], jvm: Some([]) }))");

  // The same rule applied to mods: unset and set to an empty vector are different values.
  Version no_mods;
  Version empty_mods;
  empty_mods.mods = std::vector<Mods>{};
  EXPECT_NE(no_mods, empty_mods);
}

TEST(VersionDebugText, ShowsRecordsFieldByFieldInOrder) {
  // The fields are positional: name, url, path, sha1 and size. The debug text shows that all but
  // name are optional, printed as Some or None.
  Client c{"client", "http://h/c.jar", "v.jar", std::nullopt, 5};
  EXPECT_EQ(
      debug_text(VersionPart{c}),
      R"(Client(Client { name: "client", url: Some("http://h/c.jar"), path: Some("v.jar"), sha1: None, size: Some(5) }))");

  AssetsFile f;
  // Quotes inside a map key appear escaped in the output.
  f.objects["a \"q\""] = Asset{"ab", 1, std::nullopt};
  EXPECT_EQ(debug_text(VersionPart{f}),
            R"(Assets(AssetsFile { objects: {"a \"q\"": Asset { hash: "ab", size: 1, url: None }} }))");

  // A default Version prints major_version 8, empty game and library lists, and None for every
  // other optional part.
  Version v;
  v.main_class.main_class = "a.Main";
  EXPECT_EQ(debug_text(v),
            "Version { main_class: MainClass { main_class: \"a.Main\" }, java_version: JavaVersion { "
            "major_version: 8 }, arguments: Arguments { game: [], jvm: None }, libraries: [], mods: None, "
            "natives: None, client: None, assets_index: None, assets: None }");
}

}  // namespace
}  // namespace vornic::loaders
