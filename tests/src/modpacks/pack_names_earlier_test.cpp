// Instances and DLCs an earlier release installed with the names and layouts it accepted
// (tests/fixtures/pack_names_earlier, made by that release's own commands; its SOURCES.md says
// how), taken up by today's updates, repairs and DLC commands. Each cell ends as that release
// itself ended the same operation on the same instance (its expected.json), or is refused with a
// text naming the path and why before anything is written; no file is ever lost.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "modpack_test_support.h"
#include "src/modpacks/repair.h"
#include "src/modpacks/zip_import.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/pack_clients.h"

namespace quenvar::modpacks {
namespace {

namespace packs = vornic::packs;
using namespace vornic::fakes;

const fs::path kFixtures = QUENVAR_SOURCE_DIR "/tests/fixtures/pack_names_earlier";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The files of an instance outside the launcher's own, with their bytes; as the fixture's
// script gathers them.
std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& [path, what] : tree_of(dir)) {
    if (what == "folder" || path.starts_with(".quenvar")) continue;
    out[path] = read_file(dir / path);
  }
  return out;
}

// The paths the install manifest lists, as written; none without one.
std::optional<std::vector<std::string>> listed_of(const fs::path& dir) {
  const fs::path manifest = dir / vornic::core::kInstallManifestName;
  if (!fs::exists(manifest)) return std::nullopt;
  std::vector<std::string> out;
  const auto record = nlohmann::json::parse(read_file(manifest));
  for (const auto& f : record["files"]) out.push_back(f["path"].get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}

struct Earlier : PackRoutesEnv {
  vornic::core::HttpClient dlc_client{packs::pack_archive_client_settings()};
  // The loopback address the fixture's release wrote into its records, and ours in its place.
  const std::string recorded_base = replaced(read_file(kFixtures / "base.txt"), "\n", "");

  fs::path dir(const std::string& name) const { return tmp / ".modpacks/pack" / name; }

  // The row's instance as the release left it, as instance `name`, its times as they were an
  // hour ago and the address in its records ours.
  fs::path load(const std::string& row, const std::string& name) {
    const fs::path to = dir(name);
    fs::create_directories(to);
    fs::copy(kFixtures / row / "inst", to, fs::copy_options::recursive);
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const auto times = nlohmann::json::parse(read_file(kFixtures / row / "times.json"));
    for (const auto& [file, offset] : times.items()) {
      if (!fs::is_regular_file(to / file)) continue;
      const std::string text = read_file(to / file);
      const std::string ours = replaced(text, recorded_base, cdn.base_url());
      if (ours != text) write_file(to / file, ours);
      fs::last_write_time(to / file, offset.is_null() ? std::chrono::file_clock::from_sys(std::chrono::sys_seconds{})
                                                      : base + std::chrono::nanoseconds(offset.get<std::int64_t>()));
    }
    return to;
  }

  std::string serve(const std::string& row, const std::string& archive) {
    const std::string at = "/" + row + "/" + archive;
    cdn.route(at, FakeResponse(200, read_file(kFixtures / row / archive)));
    return cdn.url(at);
  }
};

// Where a cell must end otherwise than the earlier release ended it, which lost a file: by column,
// each path's content (none: no file).
using Fixes = std::map<std::string, std::map<std::string, std::optional<std::string>>>;

nlohmann::json fixed(nlohmann::json earlier, const Fixes& fixes, const std::string& column) {
  if (auto it = fixes.find(column); it != fixes.end()) {
    for (const auto& [path, content] : it->second) {
      if (content) {
        earlier["files"][path] = *content;
      } else {
        earlier["files"].erase(path);
      }
    }
  }
  return earlier;
}

// A cell: today's answer to the operation, and what the instance holds after it, against what
// the earlier release answered and left (`expected`). A refusal must name one of `names` and
// change nothing.
void expect_cell(const fs::path& dir, const nlohmann::json& expected, const std::map<std::string, std::string>& before,
                 const tl::expected<void, std::string>& answer, const std::vector<std::string>& names,
                 bool may_refuse) {
  if (!answer) {
    EXPECT_TRUE(may_refuse) << "refused where the earlier release "
                            << (expected["ok"].get<bool>() ? "went on" : "failed") << ": " << answer.error();
    bool named = false;
    for (const std::string& n : names) named = named || answer.error().find(n) != std::string::npos;
    EXPECT_TRUE(named) << "the refusal names no path: " << answer.error();
    EXPECT_EQ(tree_of(dir, {std::string(vornic::core::kUpdateStagingName)}), before) << "refused after writing";
    return;
  }
  EXPECT_TRUE(expected["ok"].get<bool>()) << "the earlier release refused: " << expected["answer"];
  const auto files = expected["files"].get<std::map<std::string, std::string>>();
  EXPECT_EQ(files_of(dir), files);
  if (expected["listed"].is_null()) {
    EXPECT_EQ(listed_of(dir), std::nullopt);
  } else {
    EXPECT_EQ(listed_of(dir), expected["listed"].get<std::vector<std::string>>());
  }
}

// A pack the earlier release imported with odd names, updated by each strategy to its next
// version (the first odd name with other bytes, the second dropped) and, where a download of
// ".mrpack" failed, repaired either way.
TEST(PackNamesEarlier, APacksOddNamesUpdateAndRepairAsTheEarlierReleaseDid) {
  struct Row {
    std::string fixture;
    std::string v2;
    std::vector<std::string> names;  // what a refusal may name
    Fixes fixes{};
  };
  const std::vector<Row> rows = {
      // The earlier release's update left the file it dropped in place, unlisted, though its
      // install had listed it: its manifest reader passed over a name with a colon.
      {"colon", "v2.zip", {"g:h.cfg", "a:b.txt"},
       {{"balanced", {{"extra/a:b.txt", std::nullopt}}}, {"overwrite", {{"extra/a:b.txt", std::nullopt}}}}},
      {"backslash", "v2.zip", {"b.cfg", "c.txt"}},
      {"dot", "v2.zip", {"config/d.", "extra/e."}},
      {"space", "v2.zip", {"config/s ", "extra/t "}},
      {"twins", "v2.zip", {"T.cfg", "U.txt"}},
      {"dotdot", "v2.zip", {"i.cfg", "j.txt"}},
      {"cf-two-part", "v2.zip", {"pack/"}},
      {"mrpack-backslash", "v2.mrpack", {"b.cfg", "c.txt"}},
      {"mrpack-twins", "v2.mrpack", {"T.cfg"}},
      {"mrpack-dot", "v2.mrpack", {"config/d.", "extra/e."}},
  };
  Earlier env;
  env.cdn.route("/missing/m.jar", FakeResponse(200, "m 1"));
  write_file(env.tmp / "picked-m.jar", "m 1");
  std::map<std::uint32_t, std::string> names;
  RepairServices repairs{InstanceRecords{[&](std::uint32_t id) -> tl::expected<fs::path, std::string> {
                                           return env.dir(names.at(id));
                                         },
                                         [&](std::uint32_t id) -> tl::expected<std::string, std::string> {
                                           return names.at(id);
                                         },
                                         [](const std::string&, std::uint64_t, std::optional<std::string>)
                                             -> tl::expected<void, std::string> { return {}; }},
                         env.modrinth_files, env.locks, {}};
  using Operation = std::function<tl::expected<void, std::string>(std::uint32_t id, const std::string& name)>;
  auto update = [&](const Row& row, const char* strategy) -> Operation {
    return [&env, &row, strategy](std::uint32_t, const std::string& name) -> tl::expected<void, std::string> {
      ImportZipArgs args = import_zip_args((kFixtures / row.fixture / row.v2).string(), name, "pack");
      args.update_existing = true;
      args.update_strategy = strategy;
      auto r = run_import_zip(args, env.services, env.events);
      if (!r) return tl::unexpected(r.error());
      return {};
    };
  };
  std::uint32_t next_id = 0;
  for (const Row& row : rows) {
    const auto expected = nlohmann::json::parse(read_file(kFixtures / row.fixture / "expected.json"));
    std::map<std::string, Operation> columns = {
        {"balanced", update(row, "balanced")},
        {"conservative", update(row, "conservative")},
        {"overwrite", update(row, "overwrite")}};
    if (expected.contains("redownload")) {
      columns["redownload"] = [&](std::uint32_t id, const std::string&) -> tl::expected<void, std::string> {
        auto r = redownload_instance_failure(id, "mods/m.jar", repairs, env.events);
        if (!r) return tl::unexpected(r.error());
        return {};
      };
      columns["repair-file"] = [&](std::uint32_t id, const std::string&) -> tl::expected<void, std::string> {
        auto r = repair_instance_failure_with_file(id, "mods/m.jar", (env.tmp / "picked-m.jar").string(), repairs);
        if (!r) return tl::unexpected(r.error());
        return {};
      };
    }
    for (const auto& [column, operation] : columns) {
      SCOPED_TRACE(row.fixture + ", " + column);
      const std::uint32_t id = ++next_id;
      names[id] = fmt::format("i{}", id);
      const fs::path dir = env.load(row.fixture, names[id]);
      const auto before = tree_of(dir, {std::string(vornic::core::kUpdateStagingName)});
      expect_cell(dir, fixed(expected[column], row.fixes, column), before, operation(id, names[id]), row.names, false);
    }
  }
}

// A DLC "aa" the earlier release installed from a package with odd entries over the player's
// "config/x.cfg": disabled, disabled and enabled, updated, removed, and shown again when a DLC
// above it over "config/x.cfg" (installed by this release) leaves.
TEST(PackNamesEarlier, ADlcsOddEntriesLeaveAndShowAgainAsTheEarlierReleaseDid) {
  struct Row {
    std::string fixture;
    std::vector<std::string> names;  // what a refusal may name
    bool may_refuse;                 // a name no release can place: a fresh listing of the package refuses it
    Fixes fixes{};
  };
  const std::vector<Row> rows = {
      {"colon-folder", {"server:25565"}, false},
      {"climbing-folder", {"up/"}, false},
      {"folder-beside-file", {"a.jar"}, false},
      {"folder-beside-name", {"mods/k"}, false},
      {"long-folder", {"lll"}, false},
      {"leading-backslash", {"q.jar"}, true},
      // The earlier release's put-back read the first entry of the name, found other bytes in
      // place and erased aa's file.
      {"twice", {"a.jar"}, false, {{"put-back", {{"mods/a.jar", "aa:a.jar second"}}}}},
  };
  Earlier env;
  using Step = std::function<packs::Result<packs::DownloadModpackResult>(const packs::DlcInstance&, const Row&)>;
  const Step disable = [](const packs::DlcInstance& i, const Row&) { return packs::set_dlc_enabled(i, "aa", false); };
  const Step nothing = [](const packs::DlcInstance&, const Row&) { return packs::DownloadModpackResult{}; };
  // Each column: what comes first (this release's), then the operation the cell judges.
  const std::map<std::string, std::pair<Step, Step>> columns = {
      {"disable", {nothing, disable}},
      {"enable",
       {disable, [](const packs::DlcInstance& i, const Row&) { return packs::set_dlc_enabled(i, "aa", true); }}},
      {"update",
       {nothing,
        [&env](const packs::DlcInstance& i, const Row& row) {
          const std::string url = env.serve(row.fixture, "aa2.zip");
          return packs::install_dlc_package(env.dlc_client, env.events, i, {"aa", url, {}, true, 1});
        }}},
      {"remove", {nothing, [](const packs::DlcInstance& i, const Row&) { return packs::remove_dlc(i, "aa"); }}},
      {"put-back",
       {[&env](const packs::DlcInstance& i, const Row& row) {
          const std::string url = env.serve(row.fixture, "bb.zip");
          return packs::install_dlc_package(env.dlc_client, env.events, i, {"bb", url, {}, false, 1});
        },
        [](const packs::DlcInstance& i, const Row&) { return packs::remove_dlc(i, "bb"); }}},
  };
  int n = 0;
  for (const Row& row : rows) {
    const auto expected = nlohmann::json::parse(read_file(kFixtures / row.fixture / "expected.json"));
    for (const auto& [column, steps] : columns) {
      SCOPED_TRACE(row.fixture + ", " + column);
      const std::string name = fmt::format("d{}", ++n);
      const fs::path dir = env.load(row.fixture, name);
      const packs::DlcInstance instance{dir, name, "g", "1.20.1"};
      auto first = steps.first(instance, row);
      ASSERT_TRUE(first) << first.error().message;
      const auto before = tree_of(dir, {std::string(vornic::core::kUpdateStagingName)});
      auto r = steps.second(instance, row);
      tl::expected<void, std::string> answer;
      if (!r) answer = tl::unexpected(r.error().message);
      expect_cell(dir, fixed(expected[column], row.fixes, column), before, answer, row.names, row.may_refuse);
    }
  }
}

}  // namespace
}  // namespace quenvar::modpacks
