#pragma once
// The constant description the desktop shell is built from: identity, window "main", the page
// security policy, the deep-link schemes, the embedded assets, the default window icon and the
// grant of built-in operations. Built once per process and read-only afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include "src/shell/content_policy.h"
#include "src/shell/embedded_assets.h"
#include "src/shell/permission_grant.h"

namespace quenvar {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;  // keys the single-instance lock
  std::string description;
  std::string authors;
  std::string package_name;
};

// The window keys the shell applies; other window behaviour is the toolkit's default.
struct WindowSpec {
  std::string label;
  std::string page;  // asset name of the page it loads
  std::string title;
  int width = 0;   // inner size
  int height = 0;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool skip_taskbar = false;
  bool zoom_hotkeys = true;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // 8-bit RGBA, rows top to bottom
};

struct ShellContext {
  AppIdentity identity;
  std::vector<WindowSpec> windows;
  ContentPolicy policy;  // the production page policy, without script-src
  std::vector<std::string> deep_link_schemes;
  const EmbeddedAssetTable* assets = nullptr;
  WindowIcon icon;
  PermissionGrant grant;
};

inline constexpr const char* kLauncherVersion = "0.0.8";

// Builds the context around the embedded asset table, which must outlive it.
ShellContext generate_app_context(const EmbeddedAssetTable& assets);

}  // namespace quenvar
