#include "src/bridge/app_handle.h"

#include <glib.h>

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace quenvar {

struct AppHandle::State {
  std::shared_ptr<AppWindowSide> window;
  std::mutex mutex;
  ListenerId next_id = 1;
  struct Entry {
    ListenerId id;
    std::string event;
    std::shared_ptr<EventListener> listener;
  };
  std::vector<Entry> listeners;
};

AppHandle::AppHandle() : state_(std::make_shared<State>()) {}

AppHandle::AppHandle(std::shared_ptr<AppWindowSide> window) : AppHandle() {
  state_->window = std::move(window);
}

ListenerId AppHandle::listen(std::string event, EventListener listener) const {
  std::lock_guard lock(state_->mutex);
  ListenerId id = state_->next_id++;
  state_->listeners.push_back(
      {id, std::move(event), std::make_shared<EventListener>(std::move(listener))});
  return id;
}

void AppHandle::unlisten(ListenerId id) const {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->listeners, [id](const State::Entry& e) { return e.id == id; });
}

bool is_valid_event_name(std::string_view name) {
  const char* end = nullptr;
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), &end)) return false;
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (!g_unichar_isalnum(c)) return false;
  }
  return true;
}

tl::expected<void, std::string> emit_json_event(const AppHandle& app, std::string_view name,
                                                 const nlohmann::ordered_json& payload) {
  if (!is_valid_event_name(name)) {
    return tl::unexpected("invalid event name `" + std::string(name) +
                          "`: only letters, digits, '-', '/', ':' and '_' are allowed");
  }
  std::string text;
  try {
    text = payload.dump();
  } catch (const nlohmann::json::exception& e) {
    return tl::unexpected("event `" + std::string(name) + "` payload cannot be written: " + e.what());
  }
  AppHandle::State& state = *app.state();
  std::vector<std::shared_ptr<EventListener>> targets;
  {
    std::lock_guard lock(state.mutex);
    for (const auto& entry : state.listeners) {
      if (entry.event == name) targets.push_back(entry.listener);
    }
  }
  // Listeners run outside the lock so that one may register or remove listeners itself.
  for (const auto& listener : targets) (*listener)(name, payload);
  if (state.window) return state.window->send_to_page(name, text);
  return {};
}

void request_exit(const AppHandle& app, int code) {
  if (app.state()->window) {
    app.state()->window->request_exit(code);
    return;
  }
  std::exit(code);
}

}  // namespace quenvar
