/*
 * Assembles the constant shell description: the app identity, the single main window, the page
 * policy, the deep-link scheme, the asset table, a drawn icon and the built-in grant.
 * generate_app_context is its only entry point and stores a pointer to the caller's asset table.
 */
#include "src/shell/app_context.h"

namespace quenvar {
namespace {

// Where the page may fetch web fonts and remote pictures; plain https pictures are admitted
// anyway by img-src.
constexpr const char* kWebFontFilesOrigin = "https://fonts.gstatic.com";
constexpr const char* kWebFontStylesOrigin = "https://fonts.googleapis.com";
constexpr const char* kImageResourceOrigin = "https://resources.quenvar.invalid";
constexpr const char* kImagePictureOrigin = "https://pictures.quenvar.invalid";

// Has no script-src; compose_page_policy adds one per page with nonces and hashes. The
// localhost:4000 entries are allowed for both fetches and images.
ContentPolicy production_policy() {
  return {
      {"default-src", {"'self'", "customprotocol:", "asset:"}},
      {"connect-src",
       {"ipc:", "http://ipc.localhost", "https:", "http://127.0.0.1:4000", "http://localhost:4000"}},
      {"font-src", {"'self'", kWebFontFilesOrigin, "data:"}},
      {"img-src",
       {"'self'", "asset:", "http://asset.localhost", "blob:", "data:", "https:",
        "http://127.0.0.1:4000", "http://localhost:4000", kImageResourceOrigin,
        kImagePictureOrigin}},
      {"style-src", {"'unsafe-inline'", "'self'", kWebFontStylesOrigin}},
  };
}

WindowSpec main_window() {
  WindowSpec w;
  w.label = "main";
  w.page = "index.html";
  w.title = "启动器";
  w.width = 1280;
  w.height = 707;
  w.resizable = false;
  w.decorations = false;
  w.visible = false;  // shown once the page has rendered
  w.zoom_hotkeys = false;
  return w;
}

// A black ring on a transparent ground, 32 by 32.
WindowIcon default_icon() {
  // All bytes zero makes every pixel transparent black; the loop below only raises alpha, so the
  // ring stays black.
  WindowIcon icon{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0)};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Doubled offsets from the centre (15.5, 15.5) keep the maths in integers. The test below
      // keeps pixels whose centres lie 8 to 14 pixels from the centre. For example, x=15, y=3
      // gives 1+625=626, which is inside and opaque, while y=1 gives 842, which is outside.
      int dx = 2 * x - 31;
      int dy = 2 * y - 31;
      int d2 = dx * dx + dy * dy;
      if (d2 <= 28 * 28 && d2 >= 16 * 16) {
        icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4 + 3)] = 255;
      }
    }
  }
  return icon;
}

}  // namespace

ShellContext generate_app_context(const EmbeddedAssetTable& assets) {
  ShellContext c;
  // Fields in AppIdentity order: product name, version, identifier, description, authors, package
  // name.
  c.identity = {"Quenvar", kLauncherVersion, "com.quenvar.app", "Quenvar", "Zelvane", "app"};
  c.windows.push_back(main_window());
  c.policy = production_policy();
  c.deep_link_schemes = {"quenvar"};
  c.assets = &assets;
  c.icon = default_icon();
  c.grant = launcher_permission_grant();
  return c;
}

}  // namespace quenvar
