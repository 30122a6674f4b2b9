/*
 * Tests dispatch_command and run_command. A name the table lacks is neither handled nor answered,
 * while a known one runs off the caller's thread and answers through the call's callback. Two
 * calls can run at once, and the dispatching thread drops its copy of the handler before
 * answering. A handler's value comes back as JSON text and its error unchanged. Pending ties each
 * callback to a future the test waits on with kGuard as the limit.
 */
#include "src/bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

namespace quenvar {
namespace {

using Answer = tl::expected<std::string, std::string>;
constexpr auto kGuard = std::chrono::seconds(30);  // a hang fails the test instead of blocking it

// The promise is shared with the command's thread, which may still be leaving set_value when
// the test has its answer.
struct Pending {
  std::shared_ptr<std::promise<Answer>> promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = promise->get_future();
};

// The callback holds its own copy of the shared promise, so the promise lives as long as the
// command's thread keeps the callback. A second answer to the same call would make set_value
// throw.
CommandCall call_of(std::string name, const Pending& pending) {
  return CommandCall{std::move(name), {}, [p = pending.promise](Answer a) { p->set_value(std::move(a)); }};
}

TEST(Dispatcher, UnknownNameIsNotHandledAndNotAnswered) {
  CommandTable table;
  AppHandle app;
  bool answered = false;
  // dispatch_command returns false for a name the table lacks and never calls the callback;
  // Launch_game differs from launch_game only in case.
  EXPECT_FALSE(dispatch_command(table, app, CommandCall{"Launch_game", {}, [&](Answer) { answered = true; }}));
  EXPECT_FALSE(answered);
  EXPECT_EQ(not_found_error("Launch_game"), "Command Launch_game not found");
}

TEST(Dispatcher, AnswersFromAThreadOfItsOwn) {
  CommandTable table;
  EXPECT_TRUE(table.set("get_java_versions", without_args([](const AppHandle&) -> CommandResult {
              std::ostringstream id;
              id << std::this_thread::get_id();
              return id.str();
            })));
  AppHandle app;
  Pending answer;
  ASSERT_TRUE(dispatch_command(table, app, call_of("get_java_versions", answer)));
  ASSERT_EQ(answer.future.wait_for(kGuard), std::future_status::ready);
  Answer a = answer.future.get();
  ASSERT_TRUE(a);
  std::ostringstream mine;
  mine << std::this_thread::get_id();
  // The handler's string comes back as JSON text, so the test's own id is dumped the same way
  // before comparing; unequal texts show the handler ran on another thread.
  EXPECT_NE(*a, nlohmann::json(mine.str()).dump());
}

TEST(Dispatcher, TheCallsThreadLetsGoOfTheHandlerBeforeItAnswers) {
  CommandTable table;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  EXPECT_TRUE(table.set("get_java_versions", without_args([held](const AppHandle&) -> CommandResult { return *held; })));
  // From here on, the table's copy of the handler is the only owner of held. The callback sees
  // use_count 1 only if the dispatching thread has already destroyed its own copy.
  held.reset();
  AppHandle app;
  auto owners_at_answer = std::make_shared<std::promise<long>>();
  auto owners = owners_at_answer->get_future();
  ASSERT_TRUE(dispatch_command(table, app, CommandCall{"get_java_versions", {}, [owners_at_answer, watch](Answer) {
                                                          owners_at_answer->set_value(watch.use_count());
                                                        }}));
  ASSERT_EQ(owners.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(owners.get(), 1) << "only the table may still hold what the handler captured";
}

TEST(Dispatcher, CallsRunAtTheSameTime) {
  // Each call waits until both have started: dispatching them one after another only finishes
  // when they run together.
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  CommandTable table;
  EXPECT_TRUE(table.set("launch_game", without_args([&](const AppHandle&) -> CommandResult {
              std::unique_lock lock(m);
              ++started;
              cv.notify_all();
              // The predicate form returns true only when both calls reach this point within
              // kGuard; a call left alone times out and answers false.
              bool both = cv.wait_for(lock, kGuard, [&] { return started == 2; });
              return both;
            })));
  AppHandle app;
  Pending a1, a2;
  // If dispatch_command ran a call on this thread, the first call would block here until kGuard
  // passed and answer false, and only then would the second start. Both answers read "true" only
  // when the calls overlap.
  ASSERT_TRUE(dispatch_command(table, app, call_of("launch_game", a1)));
  ASSERT_TRUE(dispatch_command(table, app, call_of("launch_game", a2)));
  ASSERT_EQ(a1.future.wait_for(kGuard), std::future_status::ready);
  ASSERT_EQ(a2.future.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(a1.future.get(), Answer("true"));
  EXPECT_EQ(a2.future.get(), Answer("true"));
}

TEST(Dispatcher, AnswersAreTheHandlersOwn) {
  struct Case {
    std::string_view name;
    CommandResult result;
    Answer answer;
  };
  // The error text passes through untouched, an empty ordered_json becomes null and a string is
  // quoted. The record keeps insertion order, success before cancelled, though sorted keys would
  // put cancelled first.
  const Case cases[] = {
      {"error text unchanged", tl::unexpected(std::string("实例不存在")), tl::unexpected(std::string("实例不存在"))},
      {"nothing is null", nlohmann::ordered_json(), Answer("null")},
      {"text is a JSON string", nlohmann::ordered_json("路径"), Answer("\"路径\"")},
      {"record keeps its key order", nlohmann::ordered_json{{"success", true}, {"cancelled", false}},
       Answer(R"({"success":true,"cancelled":false})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandTable table;
    EXPECT_TRUE(table.set("launch_game", without_args([r = c.result](const AppHandle&) { return r; })));
    AppHandle app;
    EXPECT_EQ(run_command(*table.find("launch_game"), app, CommandCall{"launch_game", {}, nullptr}), c.answer);
  }
}

TEST(Dispatcher, ResultThatCannotBeWrittenIsRejectedWithTheWritersText) {
  CommandTable table;
  // A lone 0xff byte is not valid UTF-8, so writing the result as JSON fails and run_command
  // returns the writer's message, which names UTF-8.
  EXPECT_TRUE(table.set("launch_game", without_args([](const AppHandle&) -> CommandResult { return "\xff"; })));
  AppHandle app;
  auto r = run_command(*table.find("launch_game"), app, CommandCall{"launch_game", {}, nullptr});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("UTF-8"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace quenvar
