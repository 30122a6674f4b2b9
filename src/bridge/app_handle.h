#pragma once
// The handle of the running application that commands receive: through it a command reaches the
// page (events), listeners inside the process, and the window event loop (exit request). It is a
// cheap shared handle: copy it freely into the threads a command starts.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace quenvar {

// The window side of the application: the GTK shell, or a headless stand-in in the test tools.
// Both members may be called from any thread.
class AppWindowSide {
 public:
  virtual ~AppWindowSide() = default;
  // Hands one event to the page (every web view). Nothing is queued: an event the page does not
  // listen for is lost. Fails when the event cannot be handed over.
  virtual tl::expected<void, std::string> send_to_page(std::string_view name,
                                                       const std::string& payload_json) = 0;
  // Asks the event loop to end the process with `code` after its clean-up.
  virtual void request_exit(int code) = 0;
};

using EventListener = std::function<void(std::string_view name, const nlohmann::ordered_json& payload)>;
using ListenerId = std::uint64_t;

class AppHandle {
 public:
  // An application without a window: events reach only the listeners inside the process, and an
  // exit request ends the process at once.
  AppHandle();
  explicit AppHandle(std::shared_ptr<AppWindowSide> window);

  // Registers a listener inside the process for one event name. It runs on the sending thread.
  ListenerId listen(std::string event, EventListener listener) const;
  void unlisten(ListenerId id) const;

  struct State;
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// True when every character of `name` is a letter or digit of any script, or one of "-", "/",
// ":" and "_" (the name is read as UTF-8; malformed text fails).
bool is_valid_event_name(std::string_view name);

// Sends one event: checks the name, writes the payload as JSON, delivers it to the page and to
// the listeners for that name. Fails with a text naming the event when the name is refused, the
// payload cannot be written (invalid UTF-8) or the page cannot be reached; the listeners are
// still served in the last case. Safe from any thread.
tl::expected<void, std::string> emit_json_event(const AppHandle& app, std::string_view name,
                                                 const nlohmann::ordered_json& payload);

// Asks the event loop to end the process with `code` after its clean-up; without a window the
// process ends at once.
void request_exit(const AppHandle& app, int code);

}  // namespace quenvar
