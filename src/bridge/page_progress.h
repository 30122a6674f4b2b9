#pragma once
// PageProgress: the progress of a pack or DLC download, sent to the page as the
// "modpack-download-progress" event (the page shows both in the same download panel).

#include <string>

#include <tl/expected.hpp>

#include "src/bridge/app_handle.h"
#include "vornic-packs/records.h"

namespace quenvar {

class PageProgress final : public vornic::packs::ProgressSink {
 public:
  explicit PageProgress(AppHandle app) : app_(std::move(app)) {}
  // Fails with emit_json_event's text when the page cannot be reached.
  tl::expected<void, std::string> emit(const vornic::packs::DownloadProgressPayload& payload) override;

 private:
  AppHandle app_;
};

}  // namespace quenvar
