/*
 * Tests how archive entry names are read into pack paths. read_pack_path turns backslashes into
 * slashes, drops empty and "." parts, and applies an inner "..". It refuses names that are empty,
 * absolute, start with a drive, climb above the top or hold NUL. It also enforces at most 255
 * bytes per name and 4096 for the whole path. below, is_below and read_pack_path_below place a
 * name under a folder by whole parts. check_pack_place checks a path joined to an instance folder
 * against 4053 bytes.
 */
#include "vornic-core/pack_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vornic::core {
namespace {

TEST(PackPath, EveryKindOfName) {
  const std::string part_255(255, 'n');
  const std::string part_256(256, 'n');
  // Used to cut a shown name inside a character. "a/", the 250 bytes, "/" and 46 bytes make 299;
  // the three-byte 模 would reach 302, past the 300 shown, so the text stops at 299 before it.
  const std::string part_250(250, 'n');
  // 16 parts of 255 bytes and their 15 separators: 4,095 bytes; two more bytes go over.
  std::string path_4095;
  // Sixteen parts of 255 bytes joined by slashes: 16 × 255 + 15 = 4095.
  for (int i = 0; i < 16; ++i) path_4095 += (i == 0 ? "" : "/") + part_255;
  const std::string path_4097 = path_4095 + "/x";
  // read holds the normalised text when ok, or else the whole refusal message. Refusals quote the
  // name as given, with NUL shown as \x00 and long paths cut to 300 bytes plus "…". A drive is
  // refused only as the first part, also after climbing ("x/../C:y"), while "ab:c" and "mods/C:x"
  // are plain names.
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
      {"a drive alone", "c:/x", "Archive path is not safe: c:/x", false},
      {"a drive reached by climbing", "x/../C:y", "Archive path is not safe: x/../C:y", false},
      {"colon inside", "config/a:b.cfg", "config/a:b.cfg", true},
      {"colon in a folder's name", "config/server:25565/x.cfg", "config/server:25565/x.cfg", true},
      {"a colon after two letters", "ab:c/x", "ab:c/x", true},
      {"a leading colon", ":x", ":x", true},
      {"a drive's letters below the top", "mods/C:x", "mods/C:x", true},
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
    // Shows the text read or the refusal, whichever came back.
    ASSERT_EQ(read.has_value(), c.ok) << (read ? read->text() : read.error().message);
    if (c.ok) {
      EXPECT_EQ(read->text(), c.read);
      // The path form must agree with the text form, both using "/".
      EXPECT_EQ(read->path().generic_string(), c.read);
      EXPECT_EQ(read->is_folder, c.is_folder);
    } else {
      EXPECT_EQ(read.error().message, c.read);
      // Every refusal is InvalidInput, so callers can report it as bad input.
      EXPECT_EQ(read.error().kind, ErrorKind::InvalidInput);
    }
  }
}

// below drops the folder's parts from a name already normalised, so "x/../overrides/mods/a" gives
// "mods/a". Parts are matched whole: "overrides-2" is not below "overrides". The folder itself is
// not below itself, and "overrides/../mods/a" resolves to mods/a, outside it.
TEST(PackPath, BelowAFolder) {
  const PackPath overrides = read_pack_path("overrides/").value();
  EXPECT_EQ(read_pack_path("x/../overrides/mods/a").value().below(overrides).text(), "mods/a");
  EXPECT_FALSE(read_pack_path("overrides").value().is_below(overrides)) << "the folder itself";
  EXPECT_FALSE(read_pack_path("overrides-2/a").value().is_below(overrides));
  EXPECT_FALSE(read_pack_path("overrides/../mods/a").value().is_below(overrides));
}

// A name lies below a folder when its parts begin with all of the folder's; one aimed at the folder
// that climbs out of it, cannot be read or puts a drive first is refused; the rest is no entry of
// the folder, whatever its first part.
TEST(PackPath, BelowAFolderByAllItsParts) {
  struct Case {
    std::string_view folder;
    std::string_view name;
    std::optional<std::string> below;  // the path below the folder, or none
    // An empty refusal means the name is read, and then below says where it lands.
    std::string refusal = {};          // or the refusal's text
  } cases[] = {
      {"overrides/", "overrides/mods/a.jar", "mods/a.jar"},
      {"overrides/", "\\overrides\\x", std::nullopt, "Archive path is not safe: \\overrides\\x"},
      {"overrides/", "overrides/../../x", std::nullopt, "Archive path is not safe: overrides/../../x"},
      {"overrides/", "overrides/../mods/x", std::nullopt, "Archive path is not safe: overrides/../mods/x"},
      {"overrides/", "overrides/", std::nullopt},
      {"overrides/", "overrides-2/a", std::nullopt},
      {"overrides/", "../a", std::nullopt},
      {"overrides/", "overrides/config/g:h.cfg", "config/g:h.cfg"},
      {"overrides/", "overrides/C:x.cfg", std::nullopt, "Archive path is not safe: overrides/C:x.cfg"},
      {"pack/overrides/", "pack/overrides/config/a.cfg", "config/a.cfg"},
      {"pack/overrides/", "./pack//overrides/config/a.cfg", "config/a.cfg"},
      {"pack/overrides/", "pack/", std::nullopt},
      {"pack/overrides/", "pack/readme.txt", std::nullopt},
      {"pack/overrides/", "pack/../../x", std::nullopt},
      {"pack/overrides/", "pack/other/../overrides/a.cfg", "a.cfg"},
      {"pack/overrides/", "pack/overrides/", std::nullopt},
      {"pack/overrides/", "pack/overrides/../x", std::nullopt, "Archive path is not safe: pack/overrides/../x"},
      {"pack/overrides/", "pack/overrides/../../../x", std::nullopt,
       "Archive path is not safe: pack/overrides/../../../x"},
      {"pack/overrides/", "overrides/a.cfg", std::nullopt},
      {".minecraft/", ".minecraft/config/server:25565/", "config/server:25565"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + std::string(c.name));
    // The result has three outcomes: an error when refused, an empty optional when the name is no
    // entry of the folder, and the path below it otherwise. For example,
    // "pack/other/../overrides/a.cfg" gives "a.cfg", "overrides/C:x.cfg" is refused because a
    // drive would come first below the folder, and "pack/readme.txt" is no entry.
    auto read = read_pack_path_below(c.name, read_pack_path(c.folder).value());
    ASSERT_EQ(read.has_value(), c.refusal.empty()) << (read ? "read" : read.error().message);
    if (!read) {
      EXPECT_EQ(read.error().message, c.refusal);
      continue;
    }
    EXPECT_EQ(read->has_value(), c.below.has_value());
    // The text is compared only when both sides hold a path.
    if (*read && c.below) EXPECT_EQ((*read)->text(), *c.below);
  }
}

// A pack file's place is the instance folder, "/" and its path, and must leave room for the
// temporary name it is written through: 4,053 bytes in all.
TEST(PackPath, APlaceInTheInstance) {
  // The place is the instance, "/" and the path. For "/i" that is 2 + 1 + 4050 = 4053, which fits,
  // and one more byte gives 4054. The deep instance is 2900 bytes, so a path of 1200 gives 4101,
  // over, and one of 1152 gives 4053 exactly.
  const std::filesystem::path shallow = "/i";
  const std::filesystem::path deep = "/" + std::string(2899, 'd');
  struct Case {
    std::string_view name;
    const std::filesystem::path& instance;
    std::size_t path_bytes;
    std::string refusal;  // empty: it fits
  } cases[] = {
      {"filling the place", shallow, 4053 - 3, ""},
      {"a byte over", shallow, 4053 - 2, "4054 bytes > 4053"},
      {"a path that fits 4,096 bytes but not the instance", shallow, 4090, "4093 bytes > 4053"},
      {"a short path in a deep instance", deep, 1200, "4101 bytes > 4053"},
      {"a shorter one there", deep, 1152, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // path_bytes counts the whole path, including "mods/", so the path has exactly that length.
    const std::string path = "mods/" + std::string(c.path_bytes - 5, 'p');
    auto fits = check_pack_place(c.instance, path);
    ASSERT_EQ(fits.has_value(), c.refusal.empty());
    if (!fits) {
      // Only the start of the message is compared, since the path it quotes is long.
      const std::string text = "Archive path is too long in the instance folder: " + c.refusal + ": mods/ppp";
      EXPECT_TRUE(fits.error().message.starts_with(text)) << fits.error().message;
      EXPECT_EQ(fits.error().kind, ErrorKind::InvalidInput);
    }
  }
}

}  // namespace
}  // namespace vornic::core
