#pragma once
// The other launchers' library folders a launch may take files from. They depend on settings,
// so they are computed on first use from the configuration the asking launch loaded (not at
// start-up, before the configuration can be read) and then kept for the life of the process.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quenvar {

struct AppConfig;

class LibraryRoots {
 public:
  using Compute = std::function<std::vector<std::filesystem::path>(const AppConfig& config)>;

  // No folders.
  LibraryRoots() = default;
  explicit LibraryRoots(Compute compute) : state_(std::make_shared<State>()) { state_->compute = std::move(compute); }

  // The computed list; the first call computes it from `config`, later calls (from any thread)
  // share it.
  const std::vector<std::filesystem::path>& get(const AppConfig& config) const {
    static const std::vector<std::filesystem::path> kNone;
    if (!state_) return kNone;
    std::call_once(state_->once, [s = state_.get(), &config] {
      if (s->compute) s->roots = s->compute(config);
    });
    return state_->roots;
  }

 private:
  struct State {
    std::once_flag once;
    Compute compute;
    std::vector<std::filesystem::path> roots;
  };
  // Shared, so copies of the services see one list.
  std::shared_ptr<State> state_;
};

}  // namespace quenvar
