#pragma once
// The instance's record of who wrote each file a DLC touches: ".quenvar/dlc-layers/layers.json",
// beside the DLC folders (never among them, so no DLC id can name it). For each path, the layers
// it holds from the bottom up: the player's content (or none, or the pack's file), then, in the
// order written, each DLC's content and each content of the player's that a DLC found on top when
// it wrote over it. A layer of the player's side (the player's content or the pack's file) that
// lies under another keeps its copy in "kept/". Steps a disable or a removal still has to do to
// the files are written in the record before they are done (`pending`), so a kill leaves them for
// the next change to finish.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vornic-core/json.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

struct DlcLayer {
  std::optional<std::string> dlc;     // the DLC that wrote it; none: the player's content
  std::optional<std::string> sha256;  // none: the player had no file there
  std::optional<std::string> kept;    // the player's side, under another layer: its copy in "kept/"
  // True: the bottom layer is the pack's file, not the player's: an update or a repair placed it
  // beneath the DLCs, or the install manifest listed it at those bytes when the first DLC went
  // over it. False, or absent (as in records of earlier releases): the player's.
  std::optional<bool> pack = std::nullopt;
};

// A step of the files that the record announces: "keep" copies the file at `path` as `kept`;
// "put" places `kept` (set aside for the DLC `dlc` when the player wrote the place since), or
// else the content `sha256` of the DLC `dlc`'s package, at `path`, while the place holds `over`
// (or nothing); "delete" takes the file at `path` away while it holds `sha256`;
// "aside" moves `kept` beside the file at `path` (named for the DLC `dlc`, with the "已被修改"
// line); "stow" moves `kept` into the set-aside folder of the DLC `dlc`; "drop" deletes `kept`.
// A move of `kept` across file systems records first where it goes (`to`, relative to the
// instance) with its log line, so a kill before the source went finds the move made.
struct DlcLayerStep {
  std::string op;
  std::string path;
  std::optional<std::string> kept;
  std::optional<std::string> dlc;
  std::optional<std::string> sha256;
  std::optional<std::string> over;
  std::optional<std::string> to = std::nullopt;
  std::optional<std::string> line = std::nullopt;
};

struct DlcLayers {
  std::uint32_t format_version = 1;
  std::uint64_t next_kept = 0;
  std::map<std::string, std::vector<DlcLayer>> paths;
  std::vector<DlcLayerStep> pending;
};

void read_record(core::json::RecordReader& r, DlcLayer& out);
void read_record(core::json::RecordReader& r, DlcLayerStep& out);
void read_record(core::json::RecordReader& r, DlcLayers& out);

std::filesystem::path dlc_layers_dir(const std::filesystem::path& instance_dir);
std::filesystem::path dlc_layers_file(const std::filesystem::path& instance_dir);
std::filesystem::path dlc_kept_path(const std::filesystem::path& instance_dir, const std::string& kept);

// The record's text as it is written.
std::string dlc_layers_text(const DlcLayers& layers);

// An empty record when there is none. "读取 DLC 层记录失败 {path}: {e}".
Result<DlcLayers> read_dlc_layers(const std::filesystem::path& instance_dir);

// Replaces the record durably; an empty one (no path, no step) is deleted with its folder once
// nothing is left in it. The temporary files a killed process left in the folder go first.
// "写入 DLC 层记录失败 {path}: {e}".
Result<void> write_dlc_layers(const std::filesystem::path& instance_dir, const DlcLayers& layers);

bool dlc_layers_empty(const DlcLayers& layers);

}  // namespace vornic::packs
