#include "vornic-loaders/vanilla/asset_index.h"
#include "tests/fakes/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vornic::loaders::vanilla {
namespace {

TEST(AssetIndexDocument, ObjectsGetTheirAddressesAndTheLaterDuplicateWins) {
  auto index = read_asset_index(R"({"virtual": true, "objects": {
      "a/b.png": {"hash": "ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12", "size": 1},
      "dup": {"hash": "0000000000000000000000000000000000000000", "size": 2},
      "dup": {"hash": "ffffffffffffffffffffffffffffffffffffffff", "size": 3, "extra": [1]}}})");
  ASSERT_TRUE(index) << index.error().message;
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
    auto index =
        read_asset_index(R"({"objects": {"x": {"hash": ")" + std::string(c.hash) + R"(", "size": 1}}})");
    EXPECT_FALSE(index);
  }
  auto wrong_kind = read_asset_index(R"({"objects": {"x": {"hash": 5, "size": 1}}})");
  ASSERT_FALSE(wrong_kind);
  EXPECT_EQ(wrong_kind.error().message, "invalid type: integer `5`, expected a string at line 1 column 28");
}

TEST(AssetIndexDocument, EmptyObjectsAndTheRealIndex) {
  auto empty = read_asset_index(R"({"objects": {}})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(to_assets_file(*empty, "http://127.0.0.1").objects.empty());

  auto real = read_asset_index(fakes::read_fixture("real/assets/indexes/1.12.json"));
  ASSERT_TRUE(real) << real.error().message;
  EXPECT_EQ(real->objects.size(), 1305u);
}

}  // namespace
}  // namespace vornic::loaders::vanilla
