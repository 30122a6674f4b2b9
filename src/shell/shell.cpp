/*
 * Runs the launcher's single GTK window and its WebKit view. Shell::create pairs the shell with an
 * application handle whose window side holds only a weak pointer back. Calls from other threads
 * are queued with run_on_main_thread and do nothing once the shell is gone. open_main_window
 * builds the view with both schemes and the bridge script, creates the window hidden, loads the
 * page and arms a fallback timer. show_main_window then shows the window once. The navigation
 * policy keeps the view on the application origin and counts refusals. Destroying the window
 * clears the pointers and ends gtk_main, so run returns.
 */
#include "src/shell/shell.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "src/shell/console_lines.h"
#include "src/shell/file_dialog.h"

namespace quenvar {
namespace {

// After 5 seconds the timer shows the window even if the page never reported its first render.
constexpr guint kShowFallbackSeconds = 5;

// Events and exit requests reach the shell through the application handle; the handle keeps
// only a weak reference, so that commands still running cannot keep a closed shell alive.
class ShellWindowSide : public AppWindowSide {
 public:
  explicit ShellWindowSide(std::weak_ptr<Shell> shell) : shell_(std::move(shell)) {}

  tl::expected<void, std::string> send_to_page(std::string_view name,
                                               const std::string& payload_json) override {
    // A shell already gone is an error at once. If it goes after this check, the queued call finds
    // nothing to lock and does nothing, though success was returned.
    if (shell_.expired()) return tl::unexpected(std::string("the window is closed"));
    // The name is copied into a std::string because the caller's string_view may not outlive the
    // wait for the main loop.
    run_on_main_thread([shell = shell_, name = std::string(name), payload_json] {
      if (auto s = shell.lock()) s->send_event_to_page(name, payload_json);
    });
    return {};
  }

  void request_exit(int code) override {
    run_on_main_thread([shell = shell_, code] {
      if (auto s = shell.lock()) s->request_exit(code);
    });
  }

 private:
  std::weak_ptr<Shell> shell_;
};

// `rest` under the application origin. Built by appending to one string: g++ 12 wrongly reports
// an out-of-bounds copy (-Warray-bounds) for `std::string(kAppOrigin) + "..."`.
std::string app_url(std::string_view rest) {
  std::string url(kAppOrigin);
  url += rest;
  return url;
}

// Whether `uri` is a page of the application origin ("<origin>/...").
bool is_app_page(std::string_view uri) {
  return uri.starts_with(kAppOrigin) && uri.substr(kAppOrigin.size()).starts_with('/');
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer refused) {
  // TRUE tells WebKit the decision was made here. Other decision types return FALSE and get
  // WebKit's default handling.
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // The page never leaves the application origin; outside pages open in the browser
      // through open_external_url instead.
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitURIRequest* request =
          webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(nav));
      if (is_app_page(webkit_uri_request_get_uri(request))) {
        webkit_policy_decision_use(decision);
      } else {
        // `refused` is the address of the shell's refused_navigations_ counter.
        ++*static_cast<int*>(refused);
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      ++*static_cast<int*>(refused);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// Returning null from "create" refuses the new web view; the refusal is counted with the
// navigations.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer refused) {
  ++*static_cast<int*>(refused);
  return nullptr;  // no page opens a window
}


// icon.rgba must hold width*height*4 bytes of non-premultiplied RGBA with packed rows. For
// example, a 32x32 icon needs 4,096 bytes with a stride of 128.
GdkPixbuf* icon_pixbuf(const WindowIcon& icon) {
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

void run_on_main_thread(std::function<void()> fn) {
  // The function is boxed on the heap because GLib passes one pointer. The destroy notify frees it
  // after it has run once (G_SOURCE_REMOVE), or if the source is dropped unrun.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

std::shared_ptr<Shell> Shell::create(const ShellContext& context, std::string call_key,
                                     CommandTable table) {
  // The constructor is private, so make_shared cannot be used. The window side can take its weak
  // pointer only after the shared_ptr exists, hence the second step.
  std::shared_ptr<Shell> shell(new Shell(context, std::move(call_key), std::move(table)));
  shell->app_ = AppHandle(std::make_shared<ShellWindowSide>(shell));
  return shell;
}

Shell::Shell(const ShellContext& context, std::string call_key, CommandTable table)
    : context_(context), call_key_(std::move(call_key)), table_(std::move(table)) {}

Shell::~Shell() {
  // The pending timer is removed first, since its callback uses this.
  if (fallback_timer_) g_source_remove(fallback_timer_);
  if (window_) {
    // Handlers carrying this as user data are disconnected before the window is destroyed.
    // Otherwise the destroy handler would call gtk_main_quit and write into a shell that is being
    // torn down.
    g_signal_handlers_disconnect_matched(window_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void Shell::create_web_view() {
  WebKitWebContext* web = webkit_web_context_new();
  register_app_scheme(web, *this);
  register_ipc_scheme(web, *this);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string allowed = app_url("/*");
  const gchar* allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      bridge_script(call_key_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                       "user-content-manager", content, nullptr));
  g_object_unref(web);
  g_object_unref(content);
  // Both handlers count refusals through the address of refused_navigations_, which lives as long
  // as the shell.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), &refused_navigations_);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), &refused_navigations_);
}

void Shell::open_main_window() {
  // front() needs at least one window spec; only the first is used.
  const WindowSpec& window_setup = context_.windows.front();
  create_web_view();
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, window_setup.title.c_str());
  gtk_window_set_default_size(window_, window_setup.width, window_setup.height);
  // Without decorations there is no border to drag, so the window stays resizable for the
  // toolkit: that keeps maximize working from the page's own title bar.
  gtk_window_set_decorated(window_, window_setup.decorations);
  // With decorations off and resizable false, the GTK window is still resizable. With decorations
  // on, the spec's flag applies.
  gtk_window_set_resizable(window_, window_setup.decorations ? window_setup.resizable : TRUE);
  gtk_window_set_skip_taskbar_hint(window_, window_setup.skip_taskbar);
  gtk_window_set_focus_on_map(window_, window_setup.focus);
  if (GdkPixbuf* icon = icon_pixbuf(context_.icon)) {
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }
  // The file choosers the page opens are modal to this window.
  shell::set_file_dialog_parent(window_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // maximized_ follows every window-state change. Returning FALSE lets other handlers see the
  // event too.
  g_signal_connect(window_, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
                     static_cast<Shell*>(self)->maximized_ =
                         (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                     return FALSE;
                   }),
                   this);
  // Closing window "main" ends the launcher.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* shell = static_cast<Shell*>(self);
                     // The pointers are cleared so that show_main_window, send_event_to_page and
                     // is_main_visible see no window rather than a destroyed one.
                     shell->window_ = nullptr;
                     shell->view_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
  std::string page = app_url("/");
  page += window_setup.page;
  webkit_web_view_load_uri(view_, page.c_str());
  // A page that never reports its first render must not leave the launcher invisible.
  fallback_timer_ = g_timeout_add_seconds(
      kShowFallbackSeconds,
      [](gpointer self) -> gboolean {
        auto* shell = static_cast<Shell*>(self);
        // Zeroed before show_main_window so that it does not remove the source now dispatching;
        // G_SOURCE_REMOVE ends it instead.
        shell->fallback_timer_ = 0;
        shell->show_main_window();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Shell::show_main_window() {
  // Both the ready signal and the timer can arrive, and only the first shows the window. After the
  // window is destroyed, nothing happens.
  if (shown_ || !window_) return;
  shown_ = true;
  if (fallback_timer_) {
    g_source_remove(fallback_timer_);
    fallback_timer_ = 0;
  }
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

bool Shell::is_main_visible() const { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }

int Shell::run() {
  gtk_main();
  return exit_code_;
}

void Shell::request_exit(int code) {
  exit_code_ = code;
  // run then returns this code. A plain window close leaves exit_code_ at its last value, 0 unless
  // an exit was requested.
  gtk_main_quit();
}

void Shell::write_setup_lines() const {
  debug_line("[DEBUG] 执行 setup...");
  debug_line("[DEBUG] Setup 完成");
  // Reports 1 while the window exists and 0 after it is destroyed.
  debug_line("[DEBUG] 窗口数量: " + std::to_string(window_ ? 1 : 0));
  if (view_) {
    const gchar* uri = webkit_web_view_get_uri(view_);
    debug_line(std::string("[DEBUG] 主窗口 URL: ") +
               (uri ? "Ok(\"" + std::string(uri) + "\")" : std::string("Err(\"no address\")")));
  }
}

void Shell::send_event_to_page(const std::string& name, const std::string& payload_json) {
  // Events sent after the window is destroyed are dropped.
  if (!view_) return;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "name", "s", name.c_str());
  g_variant_dict_insert(&args, "payload", "s", payload_json.c_str());
  // Passed as arguments, never spliced into script text.
  webkit_web_view_call_async_javascript_function(
      view_, "if (window.__QUENVAR__) window.__QUENVAR__.__emit(name, payload);", -1,
      g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Shell::on_second_instance(const SecondStartMessage& message) {
  // A deep link is accepted whether or not the window is visible.
  if (auto link = accepted_deep_link(message.args, context_.deep_link_schemes)) {
    deep_links_.accept(app_, *link);
  }
  // A hidden window stays hidden; a visible one comes forward.
  if (!is_main_visible()) return;
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

}  // namespace quenvar
