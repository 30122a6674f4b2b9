#pragma once
// The "launcher-update-progress" event: the stage of a launcher update and how far its
// download got.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quenvar::updates {

inline constexpr std::string_view kUpdateProgressEvent = "launcher-update-progress";

// Delivers one event to the page; whether it arrived does not matter to the sender.
using EventEmitter = std::function<void(std::string_view name, const nlohmann::ordered_json& payload)>;

// {stage, downloaded_bytes, total_bytes (null when unknown), progress, message}; progress is
// downloaded / total × 100 rounded half away from zero and clamped to 0..100, 0 without a total.
nlohmann::ordered_json update_progress_payload(std::string_view stage, std::uint64_t downloaded,
                                               std::optional<std::uint64_t> total, std::string_view message);

void emit_launcher_update_progress(const EventEmitter& emit, std::string_view stage, std::uint64_t downloaded,
                                   std::optional<std::uint64_t> total, std::string_view message);

}  // namespace quenvar::updates
