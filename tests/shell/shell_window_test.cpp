// The real window under a virtual display: the embedded page loads under its policy, talks to
// the commands through the key-checked channel, stays on the application origin and becomes
// visible; and the real executable starts and hands a second start over.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "src/app/composition.h"
#include "src/config/config_store.h"
#include "platform/paths.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/src/launch/fake_version_instance.h"
#include "tests/src/launch/fake_version_service.h"
#include "tests/tools/invoke_runner.h"
#include "src/shell/app_context.h"
#include "src/bridge/call_key.h"
#include "src/shell/launcher_assets.h"
#include "src/shell/shell.h"

extern char** environ;

namespace quenvar {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Only a hang fails the test: a loaded machine may take minutes to start the web view, so the
// waits below are on events and this bound is far above any honest wait.
constexpr auto kGuard = std::chrono::minutes(5);

std::atomic<int> java_calls{0};

class ShellWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The web view keeps its data under the user's folders: give it throw-away ones.
    char tmpl[] = "/tmp/quenvar-window-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    home_ = tmpl;
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    // The toolkit's own file chooser, not the desktop portal's, so the test can see it.
    ::unsetenv("GTK_USE_PORTAL");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under xvfb-run)";
    context_ = new ShellContext(generate_app_context(launcher_assets()));
    // The launcher's root (a portable copy's folder, so the root is that folder) and the version
    // services of the play button's test.
    fs::create_directories(home_ / "root");
    vornic::platform::set_executable_path_for_testing(home_ / "root" / "quenvar");
    vornic::core::ServiceEndpoints endpoints;
#ifdef QUENVAR_FAKE_GAME_JAR
    versions_ = new vornic::fakes::FakeHttpServer();
    document_ = vornic::fakes::serve_fake_version(*versions_, vornic::fakes::read_file(QUENVAR_FAKE_GAME_JAR));
    endpoints.version_manifest = versions_->url("/mc/game/version_manifest_v2.json");
    endpoints.asset_objects = versions_->url("/objects");
    endpoints.libraries = versions_->url("/libraries");
    for (std::string* api : {&endpoints.adoptium_api, &endpoints.azul_api, &endpoints.foojay_api,
                             &endpoints.graalvm_download}) {
      *api = versions_->url("/no-java");
    }
#endif
    services_ = new LauncherServices(endpoints);
    auto table = launcher_command_table(services_->services());
    ASSERT_TRUE(table) << table.error();
    ASSERT_TRUE(table->set("get_java_versions", without_args([](const AppHandle&) -> CommandResult {
                ++java_calls;
                return nlohmann::ordered_json{{"versions", nlohmann::ordered_json::array()}};
              })));
    shell_ = Shell::create(*context_, make_call_key(), std::move(*table));
    shell_->open_main_window();
    // Records every policy violation from the first line of the page on.
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(shell_->web_view());
    WebKitUserScript* probe = webkit_user_script_new(
        "window.__violations = []; document.addEventListener('securitypolicyviolation',"
        " (e) => window.__violations.push(e.violatedDirective));",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(content, probe);
    webkit_user_script_unref(probe);
    pump_until([] { return shell_->is_main_visible(); });
    // The first document is the empty one the view starts with: wait for the page itself.
    pump_until([] {
      return js("return location.href + ' ' + document.readyState") ==
             "\"quenvar-app://localhost/index.html complete\"";
    });
  }

  // Runs the main loop until `done` holds; fails after the guard time.
  static void pump_until(const std::function<bool()>& done) {
    Ticker ticker;
    auto give_up = Clock::now() + kGuard;
    while (!done()) {
      ASSERT_LT(Clock::now(), give_up) << "condition never became true";
      g_main_context_iteration(nullptr, TRUE);
    }
  }

  // Wakes the main loop now and then, so that a wait can notice its guard time.
  struct Ticker {
    guint id = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    ~Ticker() { g_source_remove(id); }
  };

  // Runs an async function body in the page and returns its result as JSON, or "ERROR: ...".
  static std::string js(const std::string& body) {
    struct Result {
      bool done = false;
      std::string text;
    } result;
    webkit_web_view_call_async_javascript_function(
        shell_->web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* res, gpointer data) {
          auto* r = static_cast<Result*>(data);
          GError* error = nullptr;
          JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &error);
          if (!v) {
            r->text = std::string("ERROR: ") + (error ? error->message : "?");
            g_clear_error(&error);
          } else {
            gchar* json = jsc_value_is_undefined(v) ? nullptr : jsc_value_to_json(v, 0);
            r->text = json ? json : "undefined";
            g_free(json);
            g_object_unref(v);
          }
          r->done = true;
        },
        &result);
    Ticker ticker;
    auto give_up = Clock::now() + kGuard;
    while (!result.done && Clock::now() < give_up) g_main_context_iteration(nullptr, TRUE);
    return result.done ? result.text : "ERROR: timed out";
  }

  static std::string invoke(const std::string& command, const std::string& args_json = "{}") {
    return js("try { return await window.__QUENVAR__.invoke(" + nlohmann::json(command).dump() +
              ", " + args_json + "); } catch (e) { return {rejected: e}; }");
  }

  static void TearDownTestSuite() {
    shell_.reset();
    // The web view's helper processes may still be writing their shader cache while they end:
    // a file that vanished under the walk is not a failure, so walk again.
    for (int pass = 0; pass < 20; ++pass) {
      std::error_code ec;
      fs::remove_all(home_, ec);
      if (!ec) break;
    }
  }

  static fs::path home_;
  static vornic::fakes::FakeHttpServer* versions_;
  static std::string document_;
  static ShellContext* context_;
  static LauncherServices* services_;
  static std::shared_ptr<Shell> shell_;
};

fs::path ShellWindow::home_;
vornic::fakes::FakeHttpServer* ShellWindow::versions_ = nullptr;
std::string ShellWindow::document_;
ShellContext* ShellWindow::context_ = nullptr;
LauncherServices* ShellWindow::services_ = nullptr;
std::shared_ptr<Shell> ShellWindow::shell_;

TEST_F(ShellWindow, PageLoadsUnderThePolicyAndTheWindowIsShown) {
  EXPECT_TRUE(shell_->is_main_visible());
  EXPECT_STREQ(webkit_web_view_get_uri(shell_->web_view()), "quenvar-app://localhost/index.html");
  EXPECT_EQ(js("return window.__violations"), "[]") << "the page itself breaks its policy";
  EXPECT_EQ(js("return typeof window.__QUENVAR__.invoke"), "\"function\"");
}

TEST_F(ShellWindow, PolicyBlocksInjectedScriptAndEval) {
  EXPECT_EQ(js("const s = document.createElement('script'); s.textContent = 'window.__injected = 1';"
               " document.head.append(s); return window.__injected === undefined"),
            "true");
  EXPECT_EQ(js("try { eval('1'); return 'ran'; } catch (e) { return 'blocked'; }"), "\"blocked\"");
  pump_until([] { return js("return window.__violations.length") != "0"; });
}

TEST_F(ShellWindow, CommandsRoundTripWithTheBridgesTexts) {
  int before = java_calls;
  EXPECT_EQ(invoke("get_java_versions"), R"({"versions":[]})");
  EXPECT_EQ(java_calls, before + 1);
  EXPECT_EQ(invoke("open_external_url"),
            R"({"rejected":"invalid args `url` for command `open_external_url`: command open_external_url missing required key url"})");
  EXPECT_EQ(invoke("launch_gamee"), R"({"rejected":"Command launch_gamee not found"})");
  EXPECT_EQ(invoke("open_external_url", R"({url: "file:///etc/passwd"})"),
            R"({"rejected":"只能打开 http/https 网页"})");
}

TEST_F(ShellWindow, CallsWithoutTheKeyAreRefused) {
  int before = java_calls;
  struct Case {
    std::string_view name;
    std::string headers;
  };
  const Case cases[] = {
      {"no key", "{'Content-Type': 'application/json'}"},
      {"wrong key", "{'Content-Type': 'application/json', 'Quenvar-Call-Key': 'aaaaaaaaaaaaaaaaaaaa'}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(js("const r = await fetch('ipc://localhost/get_java_versions', {method: 'POST', headers: " +
                 c.headers + ", body: '{}'}); return [r.status, await r.json()]"),
              R"([403,"IPC call refused: missing or wrong call key"])");
  }
  EXPECT_EQ(java_calls, before) << "a refused call reached its command";
}

TEST_F(ShellWindow, BuiltinOperationsFollowTheGrant) {
  EXPECT_EQ(invoke("plugin:app|version"), "\"0.0.8\"");
  EXPECT_EQ(invoke("plugin:window|ready"), "null");
  EXPECT_EQ(invoke("plugin:window|show"), R"({"rejected":"Command plugin:window|show not allowed by ACL"})");
  EXPECT_EQ(invoke("plugin:webview|create_webview"),
            R"({"rejected":"Command plugin:webview|create_webview not allowed by ACL"})");
}

TEST_F(ShellWindow, PageNeverLeavesTheApplicationOrigin) {
  int before = shell_->refused_navigations();
  js("location.href = 'https://example.invalid/'; return 1");
  pump_until([&] { return shell_->refused_navigations() > before; });
  EXPECT_EQ(js("return window.open('https://example.invalid/')"), "null");
  pump_until([&] { return shell_->refused_navigations() > before + 1; });
  EXPECT_STREQ(webkit_web_view_get_uri(shell_->web_view()), "quenvar-app://localhost/index.html");
  EXPECT_EQ(js("return typeof window.__QUENVAR__"), "\"object\"") << "the page was replaced";
}

TEST_F(ShellWindow, EventsReachThePageListeners) {
  js("window.__events = []; window.__QUENVAR__.listen('launch-progress', (e) => window.__events.push(e)); return 1");
  ASSERT_TRUE(emit_json_event(shell_->app(), "launch-progress", {{"stage", "preparing"}, {"progress", 6}}));
  pump_until([] { return js("return window.__events.length") == "1"; });
  // Key order is not part of the contract: compare the values.
  EXPECT_EQ(nlohmann::json::parse(js("return window.__events[0]")),
            nlohmann::json::parse(R"({"event":"launch-progress","payload":{"stage":"preparing","progress":6}})"));
}

TEST_F(ShellWindow, SecondStartPassesItsDeepLinkToThePage) {
  js("window.__links = []; window.__QUENVAR__.listen('deep-link://new-url', (e) => window.__links.push(e.payload)); return 1");
  shell_->on_second_instance({"/", {"quenvar", "QUENVAR://open"}});
  pump_until([] { return js("return window.__links.length") == "1"; });
  EXPECT_EQ(js("return window.__links[0]"), R"(["quenvar://open"])");
  EXPECT_EQ(invoke("plugin:deep-link|get_current"), R"(["quenvar://open"])");
}

// The file choosers on screen: the toolkit's own chooser windows.
std::vector<GtkWindow*> open_choosers() {
  std::vector<GtkWindow*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      found.push_back(GTK_WINDOW(l->data));
    }
  }
  g_list_free(all);
  return found;
}

// A chooser is titled for what it chooses and modal to the launcher's window; while one is open,
// another call answers null at once (as a cancel does) and opens none.
TEST_F(ShellWindow, FileChooserIsTitledModalAndOneAtATime) {
  const std::string answer = ".then((v) => ({value: v}), (e) => ({rejected: e}))";
  auto cancel_all = [] {
    for (GtkWindow* chooser : open_choosers()) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  };
  struct Case {
    const char* command;
    const char* title;
  } cases[] = {
      {"choose_zip_file", "选择要导入的 ZIP 整合包"},
      {"choose_repair_file", "选择用于修复的本地文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    js("window.__first = window.__QUENVAR__.invoke('" + std::string(c.command) + "')" + answer + "; return 1");
    pump_until([] { return !open_choosers().empty(); });
    js("window.__second = null; window.__QUENVAR__.invoke('choose_zip_file')" + answer +
       ".then((r) => { window.__second = r; }); return 1");
    pump_until([] { return js("return window.__second") != "null" || open_choosers().size() > 1; });
    EXPECT_EQ(open_choosers().size(), 1u);
    EXPECT_EQ(js("return window.__second"), R"({"value":null})");
    GtkWindow* chooser = open_choosers().front();
    EXPECT_STREQ(gtk_window_get_title(chooser), c.title);
    EXPECT_EQ(gtk_window_get_transient_for(chooser), shell_->main_window());
    EXPECT_TRUE(gtk_window_get_modal(chooser));
    cancel_all();
    EXPECT_EQ(js("return await window.__first"), R"({"value":null})");
    // Whatever the old code opened besides is closed before the next row.
    cancel_all();
    pump_until([] { return js("return window.__second") != "null"; });
  }
}

// The play button's command starts the game: the fake game, from loopback version services.
TEST_F(ShellWindow, PlayStartsTheGame) {
#ifndef QUENVAR_FAKE_GAME_JAR
  GTEST_SKIP() << "no JDK to build the fake game";
#else
  if (!fs::exists("/usr/bin/java")) GTEST_SKIP() << "no Java on this machine";
  ConfigStore& store = services_->services().config;
  auto config = store.load();
  ASSERT_TRUE(config) << config.error();
  config->instances = {vornic::fakes::fake_version_instance("测试整合包")};
  config->java.max_memory_mb = 1024;
  ASSERT_TRUE(store.save(*config));
  vornic::fakes::write_file(home_ / "root" / ".modpacks" / "inst" / "1.20.1.json", document_);
  const fs::path report = home_ / "report.txt";
  services_->services().environment.java_home =
      fs::canonical("/usr/bin/java").parent_path().parent_path().string();
  ::setenv("FAKE_GAME_REPORT", report.c_str(), 1);
  ::setenv("FAKE_GAME_MODE", "exit", 1);

  js("window.__launch = []; window.__QUENVAR__.listen('launch-progress', (e) => window.__launch.push(e.payload.stage)); return 1");
  const std::string answer = invoke("launch_game", R"({instanceId: 1})");
  EXPECT_NE(answer.find(R"("success":true)"), std::string::npos) << answer;
  pump_until([&] { return fs::exists(report); });
  pump_until([] { return js("return window.__launch.includes('launching')") == "true"; });
  EXPECT_EQ(js("return window.__launch[0]"), "\"preparing\"");
#endif
}

// The web view's script engine calls its own shared-pointer counting functions, not the program's:
// the sanitized program's copies check the dynamic type of the engine's objects, which carry no
// type information, and the engine's release of an idle script context stopped the program.
void a_function_of_the_program() {}

TEST(WindowProgram, LeavesTheWebViewsLibrariesTheirOwnFunctions) {
  Dl_info program{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&a_function_of_the_program), &program), 0);
  for (const char* symbol : {
           // std::_Sp_counted_base<_S_atomic>::_M_release_last_use_cold() and its destructor.
           "_ZNSt16_Sp_counted_baseILN9__gnu_cxx12_Lock_policyE2EE24_M_release_last_use_coldEv",
           "_ZNSt16_Sp_counted_baseILN9__gnu_cxx12_Lock_policyE2EED2Ev",
       }) {
    SCOPED_TRACE(symbol);
    void* bound = dlsym(RTLD_DEFAULT, symbol);
    if (bound == nullptr) continue;  // no library has its own, and the program offers none
    Dl_info found{};
    ASSERT_NE(dladdr(bound, &found), 0);
    EXPECT_NE(found.dli_fbase, program.dli_fbase) << "bound to the program, not to " << found.dli_fname;
  }
}

// The real executable: start-up lines, then a second start that hands over and ends with 0.
class RealBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "run");
    ::chmod((dir_ / "run").c_str(), 0700);
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      if (kv.rfind("XDG_", 0) == 0 || kv.rfind("HOME=", 0) == 0) continue;
      env_.push_back(kv);
    }
    env_.push_back("HOME=" + dir_.path().string());
    env_.push_back("XDG_RUNTIME_DIR=" + (dir_ / "run").string());
    // A copy, so that the launcher's root (its own directory) is the test's.
    fs::copy_file(QUENVAR_BINARY, dir_ / "quenvar");
  }
  void TearDown() override {
    if (first_ > 0) {
      ::kill(first_, SIGTERM);
      ::waitpid(first_, nullptr, 0);
    }
  }

  pid_t spawn(const std::vector<std::string>& args, int out_fd) {
    std::vector<std::string> argv = {(dir_ / "quenvar").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return vornic::fakes::start_with_output_on(argv, out_fd, env_);
  }

  // Reads the child's standard output until `line_start` begins a line; returns all read.
  static std::string read_until(int fd, std::string_view line_start) {
    std::string text;
    auto give_up = Clock::now() + kGuard;
    while (text.find("\n" + std::string(line_start)) == std::string::npos) {
      if (Clock::now() > give_up) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
  }

  vornic::fakes::ScopedTempDir dir_;
  std::vector<std::string> env_;
  pid_t first_ = -1;
};

TEST_F(RealBinary, StartsAndHandsASecondStartOver) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  first_ = spawn({}, pipe_fds[1]);
  ASSERT_GT(first_, 0);
  std::string lines = read_until(pipe_fds[0], "[DEBUG] 主窗口 URL: ");
  EXPECT_NE(lines.find("[DEBUG] 正在初始化 Builder...\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[DEBUG] 执行 setup...\n[DEBUG] Setup 完成\n[DEBUG] 窗口数量: 1\n"
                       "[DEBUG] 主窗口 URL: Ok(\"quenvar-app://localhost/index.html\")"),
            std::string::npos)
      << lines;

  int second_out[2];
  ASSERT_EQ(pipe2(second_out, O_CLOEXEC), 0);
  pid_t second = spawn({"quenvar://open"}, second_out[1]);
  ::close(second_out[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string second_lines = read_until(second_out[0], "never");
  EXPECT_EQ(second_lines.find("setup"), std::string::npos) << "a second start built a window";
  ::close(second_out[0]);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST_F(RealBinary, CompleteUpdateSwitchSwapsInTheStagedLauncherAndStartsIt) {
  // The staged "launcher" is a script that leaves a mark when started.
  fs::path staged = dir_ / "staged";
  fs::path target = dir_ / "target";
  fs::path mark = dir_ / "started";
  vornic::fakes::write_file(staged, "#!/bin/sh\necho yes > '" + mark.string() + "'\n");
  ::chmod(staged.c_str(), 0755);
  vornic::fakes::write_file(target, "old launcher");
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  pid_t pid = spawn({"--quenvar-apply-update", "--source", staged.string(), "--target", target.string(),
                     "--backup", (dir_ / "backup").string(), "--log", (dir_ / "update.log").string()},
                    out[1]);
  ::close(out[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_until(out[0], "never"), "") << "start-up lines were written";
  ::close(out[0]);
  EXPECT_NE(vornic::fakes::read_file(target).find("#!/bin/sh"), std::string::npos);
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_FALSE(fs::exists(dir_ / "backup"));
  // The new launcher runs detached: wait for its mark.
  auto deadline = Clock::now() + kGuard;
  while (!fs::exists(mark) && Clock::now() < deadline) ::poll(nullptr, 0, 20);
  EXPECT_TRUE(fs::exists(mark)) << "the new launcher was not started";
}

}  // namespace
}  // namespace quenvar
