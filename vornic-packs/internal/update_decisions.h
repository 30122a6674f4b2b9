#pragma once
// An update's decision on each path of the new version, under its strategy, against the listing
// of the last manifest and what stands in the instance now: whether the pack's file replaces what
// is there, decided once for the whole update; what stands in the way of a file it places (a file
// where a folder is needed, a folder where the file goes), which goes first or refuses the file;
// and a file of the new version below another of its files, which no install can place. It
// removes nothing itself: UpdateMerge records and makes the removals it plans. Only this library
// includes it.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/log_sink.h"
#include "vornic-packs/override_writer.h"
#include "vornic-packs/pack_file_places.h"
#include "vornic-packs/update_strategy.h"

namespace vornic::packs::internal {

// What stands in the way of files the update places: removed before the first placement.
struct WayToClear {
  std::set<std::string> files;
  std::set<std::string> folders;  // removed once emptied
};

class UpdateDecisions {
 public:
  // `listed` (path -> the digest the last manifest lists, with what an unfinished update recorded)
  // and `places` belong to the update, which outlives this.
  UpdateDecisions(std::filesystem::path instance_dir, ModpackUpdateStrategy strategy, const PackFilePlaces& places,
                  const std::map<std::string, std::string>& listed, platform::LogSink log);

  // Decides each of `relatives` not decided before, telling `placing` of each the update places,
  // in the order given; then plans what stands in the way of those. A file below another file of
  // the new version (told now or before), or something in the way the strategy keeps, refuses.
  tl::expected<void, PrepareFailure> decide(const std::vector<std::filesystem::path>& relatives,
                                            const std::function<void(const std::string& rel)>& placing);
  // The decision on `rel`; none before decide() was told of it.
  std::optional<bool> decided(const std::string& rel) const;
  // Whether the update places a file below the folder `rel`.
  bool places_below(const std::string& rel) const;

  // The removals decide() planned and the update has not made yet.
  const WayToClear& way_to_clear() const { return clearing_; }
  void way_cleared() { clearing_ = {}; }

  // Files a route wrote itself (downloads, the launch document): part of the new version, unless
  // the player's or the launcher's own.
  void add_pack_files(const std::set<std::string>& relative_paths);
  // Every file of the new version told so far.
  const std::set<std::string>& pack_files() const { return pack_files_; }
  // Listed files "conservative" kept where a new file of the pack could not go.
  const std::set<std::string>& kept_in_the_way() const { return kept_in_the_way_; }

 private:
  // Whether the new version's file at `rel` replaces what is there; notes it as the pack's either
  // way, unless it is the player's or the launcher's own.
  bool takes(const std::string& rel);
  // takes() under "conservative": only where nothing stands, on the way or at the place. A listed
  // file that keeps the new one out (on its way, or inside a folder at its place) is noted in
  // kept_in_the_way_.
  bool conservative_takes(const std::string& rel);
  // Whether the folder at `rel` holds nothing but folders, and an installed DLC (enabled or not)
  // lists a file below it: the folders its files left, no player's.
  bool left_by_a_dlc(const std::string& rel);
  // Why the strategy does not remove the plain file at `rel`, if it does not.
  std::optional<std::string> why_it_stays(const std::string& rel) const;
  // What stands in the way of placing `rel`, added to clearing_ when the strategy removes it;
  // otherwise the refusal: plan_above, then plan_the_place.
  std::optional<PrepareFailure> plan_the_way(const std::string& rel);
  // The folders above `rel`: a file there the strategy removes is planned for removal, anything
  // else that is no folder refuses. Yields whether something may stand at the place itself (false
  // where a folder on the way is missing or goes).
  tl::expected<bool, PrepareFailure> plan_above(const std::string& rel);
  // The place of `rel`: a link or special file refuses (it is never replaced); a folder is planned
  // for removal with everything in it, when the strategy removes all of that, else it refuses.
  std::optional<PrepareFailure> plan_the_place(const std::string& rel);
  // The refusal of a file of the new version below another of its files, among `relatives` and
  // those decided before.
  std::optional<PrepareFailure> file_below_a_file(const std::vector<std::filesystem::path>& relatives) const;

  std::filesystem::path root_;
  ModpackUpdateStrategy strategy_;
  const PackFilePlaces& places_;
  const std::map<std::string, std::string>& listed_;
  platform::LogSink log_;
  std::map<std::string, bool> decided_;  // one decision per path for the whole update
  std::set<std::string> pack_files_;
  std::set<std::string> kept_in_the_way_;
  WayToClear clearing_;
  std::optional<std::set<std::string>> dlc_files_;  // every installed DLC's files, read once when needed
};

}  // namespace vornic::packs::internal
