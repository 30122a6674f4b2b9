/*
 * Answers questions about one path's layer stack: whether a DLC still holds a layer, which
 * player's layer lies at the bottom, a fresh kept-copy name, how a file's current digest joins the
 * stack, and whether a meeting kept copy is dropped or set aside.
 */
#include "vornic-packs/dlc/internal/dlc_layer_stack.h"

#include <algorithm>

namespace vornic::packs {

bool holds_dlc_layer(const std::vector<DlcLayer>& stack) { return std::any_of(stack.begin(), stack.end(), is_dlcs); }

DlcLayer* layer_beneath(std::vector<DlcLayer>& stack) {
  if (stack.empty() || is_dlcs(stack.front())) return nullptr;
  return &stack.front();
}

const DlcLayer* layer_beneath(const std::vector<DlcLayer>& stack) {
  if (stack.empty() || is_dlcs(stack.front())) return nullptr;
  return &stack.front();
}

// Post-increment: with next_kept at 4 this returns "4" and leaves 5, so each call gives a new
// name.
std::string new_kept_name(DlcLayers& layers) { return std::to_string(layers.next_kept++); }

void take_in_players_change(std::vector<DlcLayer>& stack, const std::optional<std::string>& now) {
  if (!now) {
    // A deleted file adds an empty player's layer only over player's content; a DLC top stays.
    if (!stack.empty() && is_players(stack.back()) && stack.back().sha256) stack.push_back({});
    return;
  }
  // A matching top digest means nothing changed, so nothing is pushed.
  if (stack.empty() || stack.back().sha256 != now) stack.push_back({std::nullopt, now, std::nullopt});
}

std::string_view meeting_step(const DlcLayer& lower, const DlcLayer& upper) {
  // The pack's file under the player's edit: the edit stays, as it stays over any pack file.
  if (lower.sha256 == upper.sha256 || (lower.pack.value_or(false) && !upper.pack.value_or(false))) return "drop";
  return "aside";
}

}  // namespace vornic::packs
