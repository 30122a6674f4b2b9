/*
 * RepairServices resolves id 7 to "Inst", id 8 to "Twin" and refuses any other id, while summaries
 * collects each summary the repairs report; record writes a failure marker into Inst alone.
 */
#pragma once
// An instance "Inst" (id 7) of group "pack", and its twin "Twin" (id 8) that goes through the same
// steps but one, with the repair commands' services around them; a failure record entry as an
// install writes one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "modpack_test_support.h"
#include "src/modpacks/repair.h"
#include "tests/fakes/service_answers.h"
#include "vornic-packs/failure_record.h"

namespace quenvar::modpacks {

namespace fs = std::filesystem;
using vornic::fakes::ModpackEnv;

struct RepairEnv : ModpackEnv {
  fs::path dir = instance("pack", "Inst");
  fs::path twin = instance("pack", "Twin");
  std::vector<std::pair<std::uint64_t, std::optional<std::string>>> summaries;
  RepairServices repairs{InstanceRecords{[this](std::uint32_t id) -> tl::expected<fs::path, std::string> {
                                           if (id == 8) return twin;
                                           if (id != 7) return tl::unexpected(fmt::format("实例 ID {} 不存在", id));
                                           return dir;
                                         },
                                         [](std::uint32_t id) -> tl::expected<std::string, std::string> {
                                           // Any id but 8 is named "Inst", including ids the path
                                           // lookup above refuses.
                                           return id == 8 ? "Twin" : "Inst";
                                         },
                                         [this](const std::string&, std::uint64_t n, std::optional<std::string> path)
                                             -> tl::expected<void, std::string> {
                                           // The instance name is ignored; each (count, path) pair
                                           // is kept in call order and the call always succeeds.
                                           summaries.emplace_back(n, std::move(path));
                                           return {};
                                         }},
                         files, locks, {}};

  void record(std::vector<vornic::packs::DownloadFailureRecord> failures) {
    // ASSERT inside a void helper returns only from record, not from the calling test.
    ASSERT_TRUE(vornic::packs::write_failure_record(dir, vornic::packs::DownloadFailureMarker{1, "pack", "Inst", "v", 1, failures}));
  }
};

inline vornic::packs::DownloadFailureRecord failed_file(std::string path, const std::string& body, std::vector<std::string> urls = {}) {
  // Hash and size describe body, so a repair whose bytes equal body matches this entry.
  return {path, "f", std::move(urls), vornic::fakes::sha512_hex(body), std::nullopt, body.size(), "boom"};
}

}  // namespace quenvar::modpacks
