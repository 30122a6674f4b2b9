#include "src/updates/update_progress.h"

#include <algorithm>
#include <cmath>

namespace quenvar::updates {

nlohmann::ordered_json update_progress_payload(std::string_view stage, std::uint64_t downloaded,
                                               std::optional<std::uint64_t> total, std::string_view message) {
  std::uint64_t progress = 0;
  if (total && *total > 0) {
    double percent = std::round(static_cast<double>(downloaded) / static_cast<double>(*total) * 100.0);
    progress = static_cast<std::uint64_t>(std::clamp(percent, 0.0, 100.0));
  }
  return nlohmann::ordered_json{{"stage", stage},
                                {"downloaded_bytes", downloaded},
                                {"total_bytes", total ? nlohmann::ordered_json(*total) : nlohmann::ordered_json(nullptr)},
                                {"progress", progress},
                                {"message", message}};
}

void emit_launcher_update_progress(const EventEmitter& emit, std::string_view stage, std::uint64_t downloaded,
                                   std::optional<std::uint64_t> total, std::string_view message) {
  if (emit) emit(kUpdateProgressEvent, update_progress_payload(stage, downloaded, total, message));
}

}  // namespace quenvar::updates
