/*
 * Checks reading asset index JSON and turning it into per-object download entries.
 * read_asset_index is the general decoder: it yields an index, or an error carrying a message.
 * to_assets_file then maps each object name to a hash, a size and a URL under a given base.
 * read_assets_file does both steps in one pass. The last test holds it to the same answers and the
 * same error messages as the two-step path, across valid documents, unusual layouts and every
 * malformed form listed.
 */
#include "vornic-loaders/vanilla/asset_index.h"
#include "tests/fakes/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vornic::loaders::vanilla {
namespace {

// Two records share the key "dup". The later one, with size 3 and the all-f hash, must be the one
// kept, and its unknown "extra" member must not cause a refusal. The map therefore holds two
// entries, not three.
TEST(AssetIndexDocument, ObjectsGetTheirAddressesAndTheLaterDuplicateWins) {
  auto index = read_asset_index(R"({"virtual": true, "objects": {
      "a/b.png": {"hash": "ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12", "size": 1},
      "dup": {"hash": "0000000000000000000000000000000000000000", "size": 2},
      "dup": {"hash": "ffffffffffffffffffffffffffffffffffffffff", "size": 3, "extra": [1]}}})");
  ASSERT_TRUE(index) << index.error().message;
  // The URL is the base, then the hash's first two characters as a folder, then the full hash. For
  // the ab12… hash that gives base + "/ab/" + hash.
  AssetsFile file = to_assets_file(*index, "http://127.0.0.1:8/objects");
  ASSERT_EQ(file.objects.size(), 2u);
  EXPECT_EQ(file.objects.at("a/b.png").url,
            "http://127.0.0.1:8/objects/ab/ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12");
  EXPECT_EQ(file.objects.at("dup").size, 3u);
  EXPECT_EQ(file.objects.at("dup").hash, "ffffffffffffffffffffffffffffffffffffffff");
}

// An object hash names a folder and a file on disk: anything but 40 hex digits is refused.
TEST(AssetIndexDocument, RefusesHashesThatAreNotFortyHexDigits) {
  struct Case {
    std::string_view name;
    std::string_view hash;
  };
  // Every case fails on length or on a non-hex character. The traversal case is listed because the
  // hash ends up as a folder and file name on disk.
  const Case cases[] = {
      {"too short", "ab"},
      {"path traversal", "../../../../../../../../../../etc/passwd1"},
      {"one character", "a"},
      {"empty", ""},
      {"non-hex letters", "zz12ab12ab12ab12ab12ab12ab12ab12ab12ab12"},
      {"41 digits", "ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hash is spliced between raw-string pieces, so a case text must hold no quote or
    // backslash for the JSON itself to stay well formed.
    auto index =
        read_asset_index(R"({"objects": {"x": {"hash": ")" + std::string(c.hash) + R"(", "size": 1}}})");
    EXPECT_FALSE(index);
  }
  // A hash of the wrong JSON type fails before any hex check. The message carries the decoder's
  // own wording and position, which the one-pass reader must also reproduce below.
  auto wrong_kind = read_asset_index(R"({"objects": {"x": {"hash": 5, "size": 1}}})");
  ASSERT_FALSE(wrong_kind);
  EXPECT_EQ(wrong_kind.error().message, "invalid type: integer `5`, expected a string at line 1 column 28");
}

TEST(AssetIndexDocument, EmptyObjectsAndTheRealIndex) {
  // An empty objects map is valid and yields an empty file rather than an error.
  auto empty = read_asset_index(R"({"objects": {}})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(to_assets_file(*empty, "http://127.0.0.1").objects.empty());

  // The real index fixture must decode whole, and the count of 1305 objects guards against records
  // being dropped.
  auto real = read_asset_index(fakes::read_fixture("real/assets/indexes/1.12.json"));
  ASSERT_TRUE(real) << real.error().message;
  EXPECT_EQ(real->objects.size(), 1305u);
}

// The one-pass read of an index must answer exactly as the general decoder does, for documents
// of the plain form and for every way of leaving it, valid or not.
TEST(AssetIndexDocument, TheOnePassReadAnswersAsTheGeneralDecoder) {
  const std::string h1 = "ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12";
  const std::string h2 = "0000000000000000000000000000000000000000";
  // Builds one object record with the size spliced in as raw text, so cases can give sizes that
  // are not valid integers.
  auto obj = [](std::string_view hash, std::string_view size) {
    return R"({"hash": ")" + std::string(hash) + R"(", "size": )" + std::string(size) + "}";
  };
  struct Case {
    std::string name;
    std::string text;
  };
  // For each case, either both readers succeed with equal files, or both fail with the same
  // message. Cases such as an escaped spelling of "objects" or a malformed UTF-8 name only require
  // agreement, whatever the general decoder answers. The size 18446744073709551615 sits at the top
  // of u64, and the next value up sits just past it.
  const Case cases[] = {
      {"plain", R"({"objects": {"a": )" + obj(h1, "1") + R"(, "b/c.ogg": )" + obj(h2, "0") + "}}"},
      {"names out of order, repeated", R"({"objects": {"z": )" + obj(h1, "1") + R"(, "a": )" + obj(h2, "2") +
                                           R"(, "z": )" + obj(h2, "3") + "}}"},
      {"size first, no spaces", R"({"objects":{"a":{"size":7,"hash":")" + h1 + R"("}}})"},
      {"white space everywhere", " \r\n\t{ \"objects\" :\n{ \"a\" : " + obj(h1, "1") + " \n}\t} \n"},
      {"other members", R"({"virtual": true, "objects": {"a": )" + obj(h1, "1") +
                            R"(}, "map_to_resources": false, "x": null, "virtual": false})"},
      {"other member of another kind", R"({"objects": {"a": )" + obj(h1, "1") + R"(}, "extra": {"k": [1]}})"},
      {"upper-case hash", R"({"objects": {"a": )" + obj("AB12AB12AB12AB12AB12AB12AB12AB12AB12AB12", "1") + "}}"},
      {"largest size", R"({"objects": {"a": )" + obj(h1, "18446744073709551615") + "}}"},
      {"empty objects", R"({"objects": {}})"},
      {"escaped names", R"({"objects": {"a\"b": )" + obj(h1, "1") + R"(, "\u00e9": )" + obj(h2, "2") + "}}"},
      {"UTF-8 name", "{\"objects\": {\"\xc3\xa9t\xc3\xa9.ogg\": " + obj(h1, "1") + "}}"},
      {"malformed UTF-8 name", "{\"objects\": {\"\xc3(\": " + obj(h1, "1") + "}}"},
      {"control character in a name", "{\"objects\": {\"a\tb\": " + obj(h1, "1") + "}}"},
      {"escaped key", R"({"obj\u0065cts": {"a": )" + obj(h1, "1") + "}}"},
      {"extra field in an object", R"({"objects": {"a": {"hash": ")" + h1 + R"(", "size": 1, "x": 2}}})"},
      {"object as an array", R"({"objects": {"a": [")" + h1 + R"(", 1]}})"},
      {"hash given twice", R"({"objects": {"a": {"hash": ")" + h1 + R"(", "hash": ")" + h2 + R"(", "size": 1}}})"},
      {"size missing", R"({"objects": {"a": {"hash": ")" + h1 + R"("}}})"},
      {"hash too short", R"({"objects": {"a": )" + obj("ab12", "1") + "}}"},
      {"hash not a string", R"({"objects": {"a": {"hash": 5, "size": 1}}})"},
      {"fractional size", R"({"objects": {"a": )" + obj(h1, "1.0") + "}}"},
      {"size with exponent", R"({"objects": {"a": )" + obj(h1, "1e3") + "}}"},
      {"negative size", R"({"objects": {"a": )" + obj(h1, "-1") + "}}"},
      {"leading zero", R"({"objects": {"a": )" + obj(h1, "01") + "}}"},
      {"size beyond u64", R"({"objects": {"a": )" + obj(h1, "18446744073709551616") + "}}"},
      {"size as a string", R"({"objects": {"a": )" + obj(h1, "\"1\"") + "}}"},
      {"objects missing", R"({"virtual": true})"},
      {"objects null", R"({"objects": null})"},
      {"objects twice", R"({"objects": {}, "objects": {}})"},
      {"not an object", R"([{"a": 1}])"},
      {"trailing characters", R"({"objects": {}} x)"},
      {"trailing comma", R"({"objects": {"a": )" + obj(h1, "1") + ",}}"},
      {"cut short", R"({"objects": {"a": )" + obj(h1, "1")},
      {"misspelt literal", R"({"objects": {}, "virtual": tru})"},
      {"empty text", ""},
  };
  const std::string base = "http://127.0.0.1:8/objects";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto general = read_asset_index(c.text);
    auto one_pass = read_assets_file(c.text, base);
    // When only one side succeeds, the message printed is the one from whichever side failed.
    ASSERT_EQ(bool(one_pass), bool(general)) << (general ? one_pass.error().message : general.error().message);
    if (general) {
      EXPECT_EQ(*one_pass, to_assets_file(*general, base));
    } else {
      EXPECT_EQ(one_pass.error().message, general.error().message);
    }
  }

  // cases[1] repeats "z", so the one-pass reader must also let the later record win: "z" has size
  // 3 and "a" keeps its single record.
  auto plain = read_assets_file(cases[1].text, base);
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->objects.size(), 2u);
  EXPECT_EQ(plain->objects.at("z").size, 3u);  // the later record
  EXPECT_EQ(plain->objects.at("a").url, base + "/00/" + h2);

  // The full fixture runs the one-pass reader over a large real document and compares it with the
  // two-step result.
  const std::string real_text = fakes::read_fixture("real/assets/indexes/1.12.json");
  auto real = read_assets_file(real_text, base);
  ASSERT_TRUE(real) << real.error().message;
  EXPECT_EQ(*real, to_assets_file(*read_asset_index(real_text), base));
}

}  // namespace
}  // namespace vornic::loaders::vanilla
