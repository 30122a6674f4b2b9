/*
 * Hands web addresses and folders to the user's default handlers through GIO. Both public
 * functions end in one helper that asks GIO to open a URI with a launch context stripped of the
 * launcher-only variables. open_web_page first requires a parseable http or https address, and
 * open_folder first turns the path into a file URI.
 */
#include "src/shell/web_page.h"

#include <gio/gio.h>

#include "vornic-core/child_environment.h"
#include "vornic-core/url.h"

namespace quenvar {
namespace {

tl::expected<void, std::string> launch_default_for_uri(const std::string& uri) {
  GAppLaunchContext* context = g_app_launch_context_new();
  // The opener gets the environment every child gets (vornic-core/child_environment.h).
  for (std::string_view key : vornic::core::kLauncherOnlyVariables) {
    // Unsetting a variable on the launch context changes only what the launched handler inherits,
    // not this process's own environment.
    g_app_launch_context_unsetenv(context, std::string(key).c_str());
  }
  GError* error = nullptr;
  bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  g_object_unref(context);
  if (!launched) {
    // A failure that comes without a GError still yields text, "unknown error".
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return tl::unexpected(text);
  }
  return {};
}

}  // namespace

tl::expected<void, std::string> open_web_page(std::string_view address) {
  auto url = vornic::core::parse_url(address);
  // The parsed URL is used only for this check and the scheme test; the address string itself is
  // what gets launched.
  if (!url) return tl::unexpected("验证网页地址无效: " + url.error().message);
  if (url->scheme() != "http" && url->scheme() != "https") {
    return tl::unexpected(std::string("只能打开 http/https 网页"));
  }
  if (auto opened = launch_default_for_uri(std::string(address)); !opened) {
    return tl::unexpected("打开网页失败: " + opened.error());
  }
  return {};
}

tl::expected<void, std::string> open_folder(const std::filesystem::path& folder) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return tl::unexpected(text);
  }
  std::string text(uri);
  g_free(uri);
  return launch_default_for_uri(text);
}

}  // namespace quenvar
