#include "vornic-core/pack_path.h"

#include <gtest/gtest.h>

#include <string>

namespace vornic::core {
namespace {

TEST(PackPath, EveryKindOfName) {
  const std::string part_255(255, 'n');
  const std::string part_256(256, 'n');
  const std::string part_250(250, 'n');
  // 16 parts of 255 bytes and their 15 separators: 4,095 bytes; two more bytes go over.
  std::string path_4095;
  for (int i = 0; i < 16; ++i) path_4095 += (i == 0 ? "" : "/") + part_255;
  const std::string path_4097 = path_4095 + "/x";
  struct Case {
    std::string_view name;
    std::string input;
    std::string read;  // the path as read (text), or the refusal's text
    bool ok;
    bool is_folder = false;
  } cases[] = {
      {"plain", "mods/a.jar", "mods/a.jar", true},
      {"backslash separates", "config\\x\\y.cfg", "config/x/y.cfg", true},
      {"empty and dot parts dropped", "./mods//a.jar", "mods/a.jar", true},
      {"an inner .. goes back one part", "x/../mods/d3.jar", "mods/d3.jar", true},
      {"a folder entry", "mods/a/", "mods/a", true, true},
      {"a folder entry by backslash", "mods\\a\\", "mods/a", true, true},
      {"dots inside a name are a name", "a/..b/c..", "a/..b/c..", true},
      {"NFD bytes are kept as they are", "config/e\xCC\x81.cfg", "config/e\xCC\x81.cfg", true},
      {"a name of 255 bytes", "mods/" + part_255, "mods/" + part_255, true},
      {"a path of 4,095 bytes", path_4095, path_4095, true},
      {"a .. above the top", "x/../../a", "Archive path is not safe: x/../../a", false},
      {"a leading ..", "../a", "Archive path is not safe: ../a", false},
      {"absolute", "/etc/passwd", "Archive path is not safe: /etc/passwd", false},
      {"doubled leading separator", "//abs", "Archive path is not safe: //abs", false},
      {"leading backslash", "\\x", "Archive path is not safe: \\x", false},
      {"drive", "C:x", "Archive path is not safe: C:x", false},
      {"colon inside", "config/a:b.cfg", "Archive path is not safe: config/a:b.cfg", false},
      {"NUL, shown", std::string("mods/n\0ul.jar", 13), "Archive path is not safe: mods/n\\x00ul.jar", false},
      {"empty", "", "Archive path is empty: ", false},
      {"a dot", ".", "Archive path is empty: .", false},
      {"climbs back to nothing", "x/..", "Archive path is empty: x/..", false},
      {"a name of 256 bytes", "mods/" + part_256,
       "Archive path has a name too long: 256 bytes > 255: mods/" + part_256, false},
      {"a path of 4,097 bytes, shown cut", path_4097,
       "Archive path is too long: 4097 bytes > 4096: " + path_4097.substr(0, 300) + "…", false},
      {"a long name cut at a character's start",
       "a/" + part_250 + "/" + std::string(46, 'n') + "模" + std::string(210, 'n'),
       "Archive path has a name too long: 259 bytes > 255: a/" + part_250 + "/" + std::string(46, 'n') + "…", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_pack_path(c.input);
    ASSERT_EQ(read.has_value(), c.ok) << (read ? read->text() : read.error().message);
    if (c.ok) {
      EXPECT_EQ(read->text(), c.read);
      EXPECT_EQ(read->path().generic_string(), c.read);
      EXPECT_EQ(read->is_folder, c.is_folder);
    } else {
      EXPECT_EQ(read.error().message, c.read);
      EXPECT_EQ(read.error().kind, ErrorKind::InvalidInput);
    }
  }
}

TEST(PackPath, BelowAFolder) {
  const PackPath overrides = read_pack_path("overrides/").value();
  EXPECT_EQ(read_pack_path("x/../overrides/mods/a").value().below(overrides).text(), "mods/a");
  EXPECT_FALSE(read_pack_path("overrides").value().is_below(overrides)) << "the folder itself";
  EXPECT_FALSE(read_pack_path("overrides-2/a").value().is_below(overrides));
  EXPECT_FALSE(read_pack_path("overrides/../mods/a").value().is_below(overrides));
}

}  // namespace
}  // namespace vornic::core
