/*
 * Tests how AppHandle checks event names and delivers events. emit_json_event writes the payload
 * to JSON and hands it to the page through the window side, and also to each listener registered
 * under that exact name. request_exit forwards an exit code to the window side. RecordingWindow
 * plays the window side: it records every send and exit code, and it can refuse sends. The tests
 * fix the order of outcomes: a bad name reaches neither the page nor any listener, and a refused
 * send is reported while listeners still run.
 */
#include "src/bridge/app_handle.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace quenvar {
namespace {

// Records what reaches the page.
class RecordingWindow : public AppWindowSide {
 public:
  // The send is appended under the lock before fail is checked, so a refused send still shows up
  // in sent.
  tl::expected<void, std::string> send_to_page(std::string_view name,
                                               const std::string& payload_json) override {
    std::lock_guard lock(mutex);
    sent.push_back(std::string(name) + " " + payload_json);
    // EmitJsonEvent passes this exact text back unchanged, as the failed-delivery test checks.
    if (fail) return tl::unexpected(std::string("page gone"));
    return {};
  }
  void request_exit(int code) override { exit_codes.push_back(code); }

  std::mutex mutex;
  std::vector<std::string> sent;
  std::vector<int> exit_codes;
  // When true, every send is recorded and then refused with "page gone".
  bool fail = false;
};

// The valid names use hyphens, underscores, digits, a colon, slashes and letters of another
// script. The invalid ones contain a blank, a dot, a question mark or a malformed UTF-8 byte.
TEST(EventName, AcceptsLettersDigitsAndFourMarks) {
  struct Case {
    std::string_view name;
    std::string_view event;
    bool valid;
  };
  const Case cases[] = {
      {"launch progress", "launch-progress", true},
      {"modpack progress", "modpack-download-progress", true},
      {"update progress", "launcher-update-progress", true},
      {"device code", "microsoft-auth-device-code", true},
      {"deep link", "deep-link://new-url", true},
      {"underscore and digits", "a_1", true},
      {"letters of another script", "进度", true},
      {"blank", "launch progress", false},
      {"dot", "launch.progress", false},
      {"question mark", "a?", false},
      {"malformed UTF-8", "a\xff", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_event_name(c.event), c.valid);
  }
}

// The listener on "other" catches delivery to the wrong name. Both the page and the right listener
// get the name, a space and the compact dump.
TEST(EmitJsonEvent, ReachesThePageAndTheListenersOfThatName) {
  auto window = std::make_shared<RecordingWindow>();
  AppHandle app(window);
  std::vector<std::string> heard;
  app.listen("launch-progress", [&](std::string_view name, const nlohmann::ordered_json& p) {
    heard.push_back(std::string(name) + " " + p.dump());
  });
  app.listen("other", [&](std::string_view, const nlohmann::ordered_json&) { heard.push_back("wrong"); });

  nlohmann::ordered_json payload = {{"stage", "preparing"}, {"progress", 6}};
  ASSERT_TRUE(emit_json_event(app, "launch-progress", payload));

  // ordered_json keeps "stage" before "progress", so the expected strings can be compared exactly.
  EXPECT_EQ(heard, std::vector<std::string>{R"(launch-progress {"stage":"preparing","progress":6})"});
  EXPECT_EQ(window->sent, std::vector<std::string>{R"(launch-progress {"stage":"preparing","progress":6})"});
}

TEST(EmitJsonEvent, RefusesABadNameWithoutDeliveringIt) {
  auto window = std::make_shared<RecordingWindow>();
  AppHandle app(window);
  int heard = 0;
  app.listen("bad name", [&](std::string_view, const nlohmann::ordered_json&) { ++heard; });

  // nullptr is a valid JSON null payload, so this failure can come only from the name.
  auto r = emit_json_event(app, "bad name", nullptr);

  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("bad name"), std::string::npos);
  EXPECT_EQ(heard, 0);
  EXPECT_TRUE(window->sent.empty());
}

TEST(EmitJsonEvent, ReportsAPayloadThatCannotBeWritten) {
  AppHandle app;
  // A string holding a lone 0xff byte is not valid UTF-8, so dumping it fails, and the error must
  // name the event.
  auto r = emit_json_event(app, "launch-progress", nlohmann::ordered_json("\xff"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("launch-progress"), std::string::npos);
}

TEST(EmitJsonEvent, PassesOnAFailedDeliveryButStillServesListeners) {
  auto window = std::make_shared<RecordingWindow>();
  window->fail = true;
  AppHandle app(window);
  int heard = 0;
  app.listen("launch-progress", [&](std::string_view, const nlohmann::ordered_json&) { ++heard; });

  auto r = emit_json_event(app, "launch-progress", 1);

  // The page's error is returned as is, yet the listener below still heard the event once.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "page gone");
  EXPECT_EQ(heard, 1);
}

TEST(EmitJsonEvent, UnlistenedListenerHearsNothingAndMayUnlistenItself) {
  AppHandle app;
  int first = 0, second = 0;
  // id is declared before listen so the lambda can capture it by reference and read the value
  // assigned once listen returns.
  ListenerId id = 0;
  id = app.listen("e", [&](std::string_view, const nlohmann::ordered_json&) {
    ++first;
    app.unlisten(id);  // from inside its own call: must not deadlock
  });
  ListenerId other = app.listen("e", [&](std::string_view, const nlohmann::ordered_json&) { ++second; });
  app.unlisten(other);

  ASSERT_TRUE(emit_json_event(app, "e", 1));
  ASSERT_TRUE(emit_json_event(app, "e", 2));

  // The first listener removed itself during the first emit, so it misses the second. The other
  // listener was removed before any emit, so it hears nothing.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST(RequestExit, GoesToTheEventLoop) {
  auto window = std::make_shared<RecordingWindow>();
  AppHandle app(window);
  request_exit(app, 0);
  // The code reaches the window side exactly once, with no extra calls.
  EXPECT_EQ(window->exit_codes, std::vector<int>{0});
}

}  // namespace
}  // namespace quenvar
