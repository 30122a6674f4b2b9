#include "src/bridge/page_progress.h"

namespace quenvar {

tl::expected<void, std::string> PageProgress::emit(const vornic::packs::DownloadProgressPayload& payload) {
  return emit_json_event(app_, "modpack-download-progress", vornic::packs::to_json(payload));
}

}  // namespace quenvar
