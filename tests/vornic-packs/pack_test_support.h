#pragma once
// Shared pieces of the pack tests: an event sink that records, the pack clients with a short stall
// time so a stalled fake ends a test promptly, the place a download test works in, and an update
// merged as the plain ZIP route runs it.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/http_client.h"
#include "vornic-packs/records.h"
#include "vornic-packs/update_merge.h"

namespace vornic::fakes {

class RecordingEvents final : public packs::ProgressSink {
 public:
  tl::expected<void, std::string> emit(const packs::DownloadProgressPayload& p) override {
    std::lock_guard lock(mutex_);
    if (refuse_) return tl::unexpected(std::string("window closed"));
    events_.push_back(p);
    return {};
  }
  std::vector<packs::DownloadProgressPayload> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.message);
    return out;
  }
  void refuse() {
    std::lock_guard lock(mutex_);
    refuse_ = true;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<packs::DownloadProgressPayload> events_;
  bool refuse_ = false;
};

class RecordingLog {
 public:
  platform::LogSink sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The given settings with a stall time short enough for a test that waits on a stalled server,
// and long enough that a slow machine still sees the headers and first bytes before it.
inline core::HttpClientSettings quick_stall(core::HttpClientSettings s) {
  s.stall_timeout = std::chrono::seconds(2);
  return s;
}

// A loopback server, a scratch folder and a record of the events a download sends: what a pack
// download test works in.
struct DownloadPlace {
  FakeHttpServer server;
  ScopedTempDir dir;
  RecordingEvents events;
};

// One archive merged as an update of a plain ZIP pack runs it: the merge, then its finish, or
// after a failure the record of what it replaced.
// One archive alone into an update, as the plain pack's route merges it: staged, its own manifest
// read, prepared and placed. Yields the copies made.
inline packs::Result<std::uint64_t> merge_archive(packs::UpdateMerge& merge, const std::filesystem::path& archive) {
  auto staged = merge.stage_archive(archive);
  if (!staged) return tl::unexpected(staged.error());
  auto manifest = packs::pack_manifest(*staged);
  if (!manifest) return tl::unexpected(manifest.error());
  if (auto prepared = merge.prepare_staged(*manifest); !prepared) return tl::unexpected(prepared.error());
  return merge.place_staged();
}

inline packs::Result<std::uint64_t> merge_update(const std::filesystem::path& archive, const std::filesystem::path& dir,
                                                 const std::string& version, packs::ModpackUpdateStrategy strategy,
                                                 std::uint64_t now_secs) {
  packs::UpdateMerge merge(dir, strategy);
  auto merged = merge_archive(merge, archive);
  if (!merged) {
    merge.record_partial(version, now_secs);
    return tl::unexpected(merged.error());
  }
  return merge.finish(version, now_secs);
}

}  // namespace vornic::fakes
