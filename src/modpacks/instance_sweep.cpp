#include "src/modpacks/instance_sweep.h"

#include <set>
#include <string>

#include "vornic-core/sink.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/update_journal.h"

namespace quenvar::modpacks {

void remove_dead_temp_files_in_instance(const std::filesystem::path& dir) {
  std::set<std::string> owned = vornic::packs::UpdateJournal(dir).paths();
  if (auto listed = vornic::packs::read_install_manifest(dir)) {
    for (const auto& [rel, digest] : *listed) owned.insert(rel);
  }
  vornic::core::remove_stale_temp_files_below(dir, owned);
}

}  // namespace quenvar::modpacks
