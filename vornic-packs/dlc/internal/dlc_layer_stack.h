#pragma once
// The rules of one path's layers (DlcLayers::paths) that every change of them keeps, whether a
// DLC changes them (dlc_layer_change.h) or a pack file is placed beneath the DLCs
// (dlc_beneath.h): whose each layer is, which layer lies beneath the DLCs, the name of a new kept
// copy, and what becomes of a kept copy of the player's side when the layer above it leaves.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-packs/dlc/internal/dlc_layers.h"

namespace vornic::packs {

// A DLC wrote it; otherwise it is what the player's side had there: the player's content, or the
// pack's where the pack placed it (DlcLayer::pack).
inline bool is_dlcs(const DlcLayer& layer) { return layer.dlc.has_value(); }
inline bool is_players(const DlcLayer& layer) { return !layer.dlc.has_value(); }

// Whether a DLC holds a layer of the path.
bool holds_dlc_layer(const std::vector<DlcLayer>& stack);

// The layer beneath every DLC's, when there is one: the bottom layer, the player's side.
DlcLayer* layer_beneath(std::vector<DlcLayer>& stack);
const DlcLayer* layer_beneath(const std::vector<DlcLayer>& stack);

// A name in "kept/" that no layer has had.
std::string new_kept_name(DlcLayers& layers);

// What the file holds now (`now`), when it is not what the top layer says: something the player
// left there, which becomes the player's layer on top (none: the player deleted their own file).
void take_in_players_change(std::vector<DlcLayer>& stack, const std::optional<std::string>& now);

// What happens to the kept copy of `lower` once the layer between it and `upper` (both of the
// player's side) leaves and the two meet: "drop" where nothing would be lost (the same bytes, or
// a pack file under the player's edit of it, which the pack's listing still names), else "aside"
// (set beside the file, named for the leaving DLC).
std::string_view meeting_step(const DlcLayer& lower, const DlcLayer& upper);

}  // namespace vornic::packs
