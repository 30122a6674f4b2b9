// The pack archive reader as its users see it through a DLC package's listing: the texts of each
// failure and the names entries are listed under.

#include <gtest/gtest.h>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-packs/dlc/internal/dlc_package.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::ZipMethod;

TEST(PackArchiveReading, ListingOutcomesKeepTheirTexts) {
  fakes::ScopedTempDir dir;
  const fs::path package = dir.path() / "dlc.zip";
  const std::string good =
      fakes::build_zip({{.name = ".minecraft/a.txt", .data = std::string(4000, 'a'), .method = ZipMethod::Deflate}});
  struct Case {
    std::string_view name;
    std::optional<std::string> bytes;  // none: no such file
    std::vector<std::string> entries;  // the files' entry names; empty: the listing fails with `error`
    std::string error{};
  };
  const Case cases[] = {
      {"missing file", std::nullopt, {}, "打开 DLC 压缩包失败: No such file or directory"},
      {"not a ZIP archive", "not an archive", {}, "读取 DLC 压缩包失败: Unrecognized archive format"},
      {"truncated archive", good.substr(0, good.size() / 2), {}, "读取 DLC 压缩包失败: Unrecognized archive format"},
      {"damaged local header",
       fakes::build_zip({{.name = ".minecraft/a", .data = "x", .damaged_local_header = true}}), {},
       "读取 DLC 条目失败: Damaged Zip archive"},
      {"wrong CRC-32",
       fakes::build_zip({{.name = ".minecraft/a", .data = "abc", .method = ZipMethod::Deflate, .crc = 1}}), {},
       "读取 DLC 文件失败: ZIP bad CRC: 0x352441c2 should be 0x1"},
      {"names decoded, backslashes as slashes",
       fakes::build_zip({{.name = ".minecraft\\mods\\\xd6\xd0.jar", .data = "gbk"},
                        {.name = ".minecraft/\xc3\xa9.txt", .data = "flagged", .utf8_flag = true},
                        {.name = ".minecraft/folder/", .data = ""},  // folders, by name or by attribute
                        {.name = ".minecraft/d", .data = "", .dos_attributes = 0x10}}),
       {".minecraft/mods/\xe4\xb8\xad.jar", ".minecraft/\xc3\xa9.txt"}},
      // Read up to the NUL, it would be listed as "mods/n". Named as the package holds it.
      {"a NUL in a name, refused naming it",
       fakes::build_zip({{.name = std::string(".minecraft/mods/n\0ul.jar", 24), .data = "nul"}}), {},
       "Archive path is not safe: .minecraft/mods/n\\x00ul.jar"},
      {"a composed name and its decomposed twin, two files",
       fakes::build_zip({{.name = ".minecraft/caf\xc3\xa9.txt", .data = "composed", .utf8_flag = true},
                        {.name = ".minecraft/cafe\xcc\x81.txt", .data = "decomposed", .utf8_flag = true}}),
       {".minecraft/caf\xc3\xa9.txt", ".minecraft/cafe\xcc\x81.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(package);
    if (c.bytes) fakes::write_bytes(package, *c.bytes);
    auto listed = list_dlc_package_files(package);
    if (c.entries.empty()) {
      ASSERT_FALSE(listed);
      EXPECT_EQ(listed.error().message, c.error);
    } else {
      ASSERT_TRUE(listed) << listed.error().message;
      std::vector<std::string> names;
      for (const DlcPackageEntry& e : *listed) names.push_back(e.entry_name);
      EXPECT_EQ(names, c.entries);
    }
  }
}

}  // namespace
}  // namespace vornic::packs
