#pragma once
// What lies beneath the enabled DLCs at a path of the instance, for whatever places a pack file
// (pack_file_places.h): the content the pack or the player had there before the first DLC wrote
// it (or nothing), read from and written to the DLCs' layer record
// (".quenvar/dlc-layers/layers.json") and its kept copies. An update or a repair judges and writes
// that layer instead of the file in place, so a DLC's files stay while it is enabled and what the
// pack placed shows once the DLC leaves. The layer-stack rules it keeps are the DLC changes' own
// (internal/dlc_layer_stack.h). The caller holds the instance's lock, and no DLC change is left
// unfinished (recover_unfinished_dlc_changes).

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "vornic-packs/error.h"

namespace vornic::packs {

struct DlcLayer;
struct DlcLayers;

class DlcBeneath {
 public:
  // Nothing beneath anything: an instance without a layer record.
  DlcBeneath();
  DlcBeneath(DlcBeneath&&) noexcept;
  DlcBeneath& operator=(DlcBeneath&&) noexcept;
  ~DlcBeneath();
  // Reads the layer record ("读取 DLC 层记录失败 {path}: {e}"). A kept copy whose bytes are not those
  // the record names (an update or a repair killed after it wrote the copy) counts as it stands,
  // and is the pack's; a copy that neither a layer nor a pending step of a DLC change names (one a
  // killed update or repair wrote for a path with nothing beneath yet) is removed.
  static Result<DlcBeneath> open(const std::filesystem::path& instance_dir);

  // Whether an enabled DLC holds the instance-relative `rel`.
  bool covers(const std::string& rel) const;
  // The digest of what lies beneath the DLCs at a covered `rel`; none where nothing does.
  std::optional<std::string> digest(const std::string& rel) const;
  // Where new bytes for a covered `rel` go, relative to the instance: the kept copy beneath, or a
  // name no layer has had where nothing lies beneath yet, the same for `rel` at every call. The
  // record learns of nothing until placed() tells it the bytes are there.
  std::string place(const std::string& rel);
  // The pack's bytes for `rel` are complete at `place` (what place(rel) handed out): they are the
  // layer beneath, the pack's, and the record is written at once, after the bytes, so a kill
  // between leaves a copy the next open takes as it stands. "写入 DLC 层记录失败 {path}: {e}".
  Result<void> placed(const std::string& rel, const std::string& place);
  // Nothing lies beneath a covered `rel` any more: the record is written first, then the kept copy
  // goes (a kill between leaves an unused copy, never a layer without its copy).
  Result<void> remove(const std::string& rel);
  // Writes the copies open() took as they stand, if it took any.
  Result<void> save();

 private:
  // Removes the kept copies that neither a layer nor a pending step names.
  void remove_unrecorded_copies() const;
  // Takes the bytes at the kept copy `kept` into the record in memory as the pack's layer beneath
  // `rel`; nothing when the copy cannot be read.
  void take_in(const std::string& rel, const std::string& kept);
  const DlcLayer* beneath(const std::string& rel) const;

  std::filesystem::path root_;
  std::unique_ptr<DlcLayers> layers_;
  std::map<std::string, std::string> named_;  // path -> the new kept name place() gave it
  bool changed_ = false;  // the record in memory differs from the one on disk
};

}  // namespace vornic::packs
