#pragma once
// The desktop shell: window "main" with its web view, the application origin serving the
// embedded assets under the page policy, the command channel, built-in window operations and
// the handling of later starts. GTK and WebKit are touched on the main thread only; other
// threads reach it through run_on_main_thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "src/shell/app_context.h"
#include "src/bridge/app_handle.h"
#include "src/bridge/command_result.h"
#include "src/bridge/command_table.h"
#include "src/shell/deep_link.h"
#include "src/shell/single_instance.h"

namespace quenvar {

// The application origin the page is served from, and the command channel it calls.
inline constexpr std::string_view kAppScheme = "quenvar-app";
inline constexpr std::string_view kAppOrigin = "quenvar-app://localhost";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kIpcBase = "ipc://localhost/";
inline constexpr std::string_view kCallKeyHeader = "Quenvar-Call-Key";

// Queues `fn` on the main loop; runs it at once when called on the main thread inside the loop.
void run_on_main_thread(std::function<void()> fn);

class Shell : public std::enable_shared_from_this<Shell> {
 public:
  // `context` must outlive the shell.
  static std::shared_ptr<Shell> create(const ShellContext& context, std::string call_key,
                                       CommandTable table);
  ~Shell();

  // Registers the two schemes and creates window "main" hidden, loading its page. The window is
  // shown when the page reports its first render, or by a fallback timer.
  void open_main_window();

  // Runs the event loop until the window is closed or an exit is requested; returns the exit
  // code.
  int run();

  // The start-up lines of the setup hook.
  void write_setup_lines() const;

  // A later start handed its command line over (main thread).
  void on_second_instance(const SecondStartMessage& message);

  const AppHandle& app() const { return app_; }
  DeepLinks& deep_links() { return deep_links_; }
  const ShellContext& context() const { return context_; }
  WebKitWebView* web_view() const { return view_; }
  GtkWindow* main_window() const { return window_; }
  bool is_main_visible() const;
  // How many navigations and new windows the page was refused (the page stays where it is).
  int refused_navigations() const { return refused_navigations_; }

  // Main thread: the page reported its first render, or the fallback timer fired.
  void show_main_window();
  void send_event_to_page(const std::string& name, const std::string& payload_json);
  void request_exit(int code);

  // Answers one built-in operation of the page, on the main thread.
  CommandResult run_builtin(std::string_view operation);

  // Used by the scheme handlers.
  const CommandTable& commands() const { return table_; }
  const std::string& call_key() const { return call_key_; }

 private:
  Shell(const ShellContext& context, std::string call_key, CommandTable table);
  void create_web_view();
  void start_window_drag();

  const ShellContext& context_;
  std::string call_key_;
  CommandTable table_;
  AppHandle app_;
  DeepLinks deep_links_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool shown_ = false;
  bool maximized_ = false;
  int exit_code_ = 0;
  guint fallback_timer_ = 0;
  int refused_navigations_ = 0;
};

// The script every page of the application origin gets before its own: the bridge to the
// commands, carrying the call key.
std::string bridge_script(std::string_view call_key);

// Registers the application origin and the command channel with the web context.
void register_app_scheme(WebKitWebContext* context, Shell& shell);
void register_ipc_scheme(WebKitWebContext* context, Shell& shell);

}  // namespace quenvar
