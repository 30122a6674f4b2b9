#pragma once
// One change of the instance's DLC layers by one DLC, and the one rule for what a leaving layer
// (a disable, a removal, an update that drops the path) does: if the file holds that layer's
// bytes, the layer below shows (the lower DLC's content, from its package, or the player's kept
// copy); if the player changed the file since, the player's content stays in place, and the
// player's content among the lower layers that would otherwise be lost is set aside beside it
// with the "已被修改" line (a pack file beneath the edit is not: the pack's listing names it); a layer that is not on top just leaves the stack. Once no DLC holds
// a layer of a path, the player's latest content is in place and the path leaves the record.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/internal/dlc_layers.h"
#include "vornic-packs/dlc/internal/dlc_package.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

class DlcJournal;

class DlcLayerChange {
 public:
  // The layer record of the instance, for a change of the DLC `dlc_id` (checked; empty when no
  // DLC changes, only the steps a killed change announced are done). Every step of the files is
  // noted in `journal` first when one is given; without one, or with a journal of a disable or a
  // removal, the steps are announced in the record and done at commit. The steps the record
  // announces already (a killed disable or removal's) are done first, once the temporary files a
  // killed write of theirs left beside their places and destinations are gone.
  static Result<DlcLayerChange> open(const std::filesystem::path& instance_dir, std::string dlc_id, DlcJournal* journal,
                                     const platform::LogSink& log, const DlcChangeFaults& faults);

  // Before the DLC writes `sha256` at `path`: what the file holds, when it is no layer's (the
  // player's), becomes the player's layer; the DLC's own older layer leaves; the layer on top is
  // kept as a copy, and the DLC's layer goes on top. "备份实例文件失败 {path}: {e}".
  Result<void> will_write(const std::string& path, const std::string& sha256);

  // The DLC's layer of `path` leaves, as the rule above says; true when its content was taken
  // out of the file. A place the DLC may not write (a symbolic link on the way) is not written:
  // the layer leaves, and the player's kept copies go to the set-aside folder once no DLC holds
  // the path.
  Result<bool> leave(const std::string& path);

  // Writes the record; with announced steps, writes it with them, does them, and writes it again.
  Result<void> commit();

  // The instance-relative paths the DLC `id` holds a layer of.
  std::vector<std::string> paths_of(const std::string& id) const;

  // The steps the DLC `dlc_id`'s layers would take leaving every path it holds, as the record and
  // the files stand now, with nothing done: what a disable or a removal looks at before it begins.
  static Result<std::vector<DlcLayerStep>> plan_leaving(const std::filesystem::path& instance_dir,
                                                         const std::string& dlc_id, const platform::LogSink& log);

 private:
  DlcLayerChange(std::filesystem::path instance_dir, std::string dlc_id, DlcJournal* journal, const platform::LogSink& log,
                 DlcChangeFaults faults, DlcLayers layers);
  bool announces() const;
  Result<void> add(DlcLayerStep step);
  Result<void> remove_layer(std::vector<DlcLayer>& stack, std::size_t at, const std::string& path);
  Result<void> show_top(std::vector<DlcLayer>& stack, const std::string& path, const std::optional<std::string>& now,
                        const std::optional<std::string>& leaving);
  Result<void> settle_players(const std::string& path, const std::optional<std::string>& now);
  Result<void> give_up_place(const std::string& path, std::size_t at);
  Result<void> do_announced();
  Result<void> write_record();

  Result<void> apply(const DlcLayerStep& step);
  Result<void> keep(const DlcLayerStep& step);
  Result<void> put(const DlcLayerStep& step);
  Result<void> put_from_package(const DlcLayerStep& step, const std::filesystem::path& target);
  Result<void> erase(const DlcLayerStep& step);
  Result<void> move_kept(const DlcLayerStep& step, bool stow, const std::string& why);
  Result<void> stow_refused(const DlcLayerStep& step, int code);
  Result<void> drop_source(const std::filesystem::path& kept);
  Result<void> tell(const std::filesystem::path& to, const std::optional<std::string>& sha256, const std::string& line);
  Result<void> drop(const DlcLayerStep& step);
  Result<void> note(const std::filesystem::path& place, std::optional<std::string> after, const std::string& line = {});
  int blocked(const std::filesystem::path& place) const;
  // The entry of the DLC `dlc`'s package at `path` (none: the package holds no such file), or why
  // the package cannot be read.
  tl::expected<const DlcPackageEntry*, std::string> package_entry(const std::string& dlc, const std::string& path);
  // The digest the install manifest lists `path` at, read once.
  std::optional<std::string> listed_digest(const std::string& path);

  std::filesystem::path instance_dir_;
  std::string dlc_id_;
  DlcJournal* journal_;
  const platform::LogSink& log_;
  DlcChangeFaults faults_;
  DlcLayers layers_;
  std::map<std::string, tl::expected<std::vector<DlcPackageEntry>, std::string>> listings_;
  std::optional<std::map<std::string, std::string>> listed_;  // the install manifest's files
  DlcLayerStep* doing_ = nullptr;  // the announced step being done, which a move may add to
};

}  // namespace vornic::packs
