/*
 * Checks read_zip_entry_texts, which opens a ZIP file and reports, for each requested entry name,
 * whether the entry was found and either its text or a read error. Each case writes its bytes, or
 * nothing, to one temporary path and runs the reader with the same two names. It then either
 * expects the whole call to fail with a staged error, or compares the per-name outcomes flattened
 * to strings by outcomes(). Results follow the order of the requested names, not the archive's
 * order.
 */
#include "vornic-loaders/zip_entry_text.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::loaders {
namespace {

namespace fs = std::filesystem;
using fakes::ZipMethod;

// What each requested name yields, one line per name: "absent", "text:{text}" or "error:{text}".
std::vector<std::string> outcomes(const std::vector<ZipEntryText>& entries) {
  std::vector<std::string> out;
  for (const ZipEntryText& e : entries) {
    if (!e.found) out.push_back("absent");
    else if (e.read_error) out.push_back("error:" + *e.read_error);
    else out.push_back("text:" + e.text);
  }
  return out;
}

TEST(ReadZipEntryTexts, OutcomesAndTextsAsWritten) {
  fakes::ScopedTempDir dir;
  const fs::path jar = dir.path() / "installer.jar";
  const std::array<std::string_view, 2> names = {"install_profile.json", "version.json"};
  const std::string good =
      fakes::build_zip({{.name = "install_profile.json", .data = "{\"a\":1}", .method = ZipMethod::Deflate},
                       {.name = "version.json", .data = "{}"}});
  struct Case {
    std::string_view name;
    std::optional<std::string> bytes;  // none: no such file
    std::vector<std::string> found;    // empty: the archive fails with `error`
    std::string error{};               // "OpenFile: ..." or "ReadArchive: ..."
  };
  // The cases show the matching rules. A name must match the whole entry path with the same letter
  // case, and the first of two entries with one name wins. An entry flagged as encrypted is
  // reported absent. A damaged local header fails the whole call only when no requested entry has
  // been found yet; after one has been found, the result keeps it and names later in the archive
  // stay absent.
  const Case cases[] = {
      {"both found", good, {"text:{\"a\":1}", "text:{}"}},
      {"missing file", std::nullopt, {}, "OpenFile: No such file or directory"},
      {"not a ZIP archive", "not an archive", {}, "ReadArchive: Unrecognized archive format"},
      {"only in a subfolder, or another case",
       fakes::build_zip({{.name = "data/version.json", .data = "{}"}, {.name = "Install_Profile.json", .data = "{}"}}),
       {"absent", "absent"}},
      {"first of two with one name, encrypted counts as absent",
       fakes::build_zip({{.name = "version.json", .data = "1"},
                        {.name = "version.json", .data = "2"},
                        {.name = "install_profile.json", .data = "x", .encrypted_flag = true}}),
       {"absent", "text:1"}},
      {"wrong CRC-32 and text not UTF-8",
       fakes::build_zip({{.name = "install_profile.json", .data = "{}", .method = ZipMethod::Deflate, .crc = 1},
                        {.name = "version.json", .data = "\xff"}}),
       {"error:ZIP bad CRC: 0xa3a6bf43 should be 0x1", "error:stream did not contain valid UTF-8"}},
      {"damaged header before anything found",
       fakes::build_zip({{.name = "a", .data = "x", .damaged_local_header = true}, {.name = "version.json", .data = "{}"}}),
       {},
       "ReadArchive: Damaged Zip archive"},
      {"damaged header after one found",
       fakes::build_zip({{.name = "version.json", .data = "{}"}, {.name = "a", .data = "x", .damaged_local_header = true},
                        {.name = "install_profile.json", .data = "{}"}}),
       {"absent", "text:{}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one path, so it is removed first; otherwise the missing-file case would open
    // the previous case's archive.
    fs::remove(jar);
    if (c.bytes) fakes::write_bytes(jar, *c.bytes);
    auto r = read_zip_entry_texts(jar, names);
    if (c.found.empty()) {
      ASSERT_FALSE(r);
      // The stage enum becomes the prefix used in the table, so one string compare checks both
      // where and why the open failed.
      const std::string stage = r.error().stage == ZipOpenError::Stage::OpenFile ? "OpenFile: " : "ReadArchive: ";
      EXPECT_EQ(stage + r.error().message, c.error);
    } else {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(outcomes(*r), c.found);
    }
  }
}

}  // namespace
}  // namespace vornic::loaders
