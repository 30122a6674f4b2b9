// The launch's rules in isolation: the Java major, the slot, the recent
// output and how a game's end reads.
#include <gtest/gtest.h>

#include <future>

#include "src/launch/game_watch.h"
#include "src/launch/launch_slot.h"
#include "src/launch/parsed_version_document.h"
#include "src/launch/whole_launch.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-launch/launch/recent_output.h"

namespace quenvar::launch {
namespace {

namespace fs = std::filesystem;

TEST(LaunchJavaMajor, DocumentFirstThenTheGameVersion) {
  vornic::fakes::ScopedTempDir dir;
  struct Case {
    const char* document;  // nullptr: no document on disk
    const char* version;
    int major;
  };
  const Case cases[] = {
      {R"({"javaVersion": {"majorVersion": 21}})", "1.20.1", 21},  // the document decides
      {R"({"javaVersion": {"majorVersion": 16}})", "1.20.1", 16},
      {R"({"javaVersion": {"majorVersion": "x"}})", "1.20.1", 17},  // unusable: by version
      {R"({"javaVersion": {"majorVersion": 300}})", "1.20.1", 17},
      {R"({"id": "1.20.5"})", "1.20.5", 21},
      {nullptr, "1.20.5-pre1", 17},
      {nullptr, "1.20.4", 17},
      {nullptr, "1.18", 17},
      {nullptr, "1.17.1", 16},
      {nullptr, "1.17", 16},
      {nullptr, "1.16.5", 8},
      {nullptr, "23w14a", 8},
      {nullptr, "26.1", 21},
      {"not json", "1.12.2", 8},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path doc = dir / ("v" + std::to_string(n++) + ".json");
    if (c.document) vornic::fakes::write_file(doc, c.document);
    vornic::launch::JsonDocuments documents;
    EXPECT_EQ(launch_java_major(instance_version_document(doc, documents), c.version), c.major) << (c.document ? c.document : "") << " " << c.version;
  }
}

TEST(LaunchSlot, OneLaunchAtATimeAndOnlyItsOwnerFreesIt) {
  LaunchSlot slot;
  auto first = slot.take("alpha", 1);
  ASSERT_TRUE(first);
  auto second = slot.take("beta", 2);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "alpha") << "the refusal names the launch that holds the slot";

  EXPECT_EQ(slot.cancel(2).outcome, CancelOutcome::OtherInstance);
  EXPECT_FALSE((*first)->requested());

  auto kill = vornic::platform::KillSwitch::create();
  ASSERT_TRUE(kill);
  slot.attach_kill(**first, *kill);
  CancelAnswer answer = slot.cancel(1);
  EXPECT_EQ(answer.outcome, CancelOutcome::Cancelled);
  EXPECT_EQ(answer.instance_name, "alpha");
  EXPECT_EQ(answer.kill, *kill) << "the kill switch is handed to the canceller";
  EXPECT_TRUE((*first)->requested());
  EXPECT_EQ(slot.holder(), "alpha") << "a cancel does not free the slot";

  slot.clear(**first);
  EXPECT_EQ(slot.cancel(1).outcome, CancelOutcome::NoLaunch);

  // A finished launch never frees a newer launch of the same instance.
  auto newer = slot.take("alpha", 1);
  ASSERT_TRUE(newer);
  slot.clear(**first);
  slot.attach_kill(**first, *kill);
  EXPECT_EQ(slot.holder(), "alpha");
  EXPECT_EQ(slot.cancel(1).kill, nullptr);
}

// A cancel that lands after the game was created but before its kill switch is stored finds no
// switch to fire: storing it afterwards must tell the launch to end the game itself.
TEST(LaunchSlot, KillSwitchOfALaunchCancelledBeforeItWasStoredIsRefused) {
  LaunchSlot slot;
  auto launch = slot.take("alpha", 1);
  ASSERT_TRUE(launch);
  auto kill = vornic::platform::KillSwitch::create();
  ASSERT_TRUE(kill);
  CancelAnswer answer = slot.cancel(1);
  EXPECT_EQ(answer.kill, nullptr);
  // Until the canceller has told the page, the launch cannot report its end.
  EXPECT_FALSE(std::async(std::launch::async, [&] {
                 if (!(*launch)->announcing.try_lock()) return false;
                 (*launch)->announcing.unlock();
                 return true;
               }).get());
  answer.announcing.unlock();
  (*launch)->wait_for_announcement();
  EXPECT_FALSE(slot.attach_kill(**launch, *kill));
  EXPECT_EQ(slot.cancel(1).kill, nullptr) << "the refused switch is not kept in the slot";

  auto other = LaunchSlot().take("beta", 2);
  ASSERT_TRUE(other);
  EXPECT_TRUE(LaunchSlot().attach_kill(**other, *kill)) << "a launch not cancelled goes on";
}

TEST(RecentOutput, KeepsTheLastBytesAtACharacterBoundary) {
  vornic::launch::RecentOutput out;
  EXPECT_EQ(out.error_with_recent_output("E"), "E");
  EXPECT_EQ(out.record("stdout", "a\xE4\xB8"), "a\xEF\xBF\xBD") << "a split character becomes U+FFFD";
  out.record("stderr", "  \n");
  EXPECT_EQ(out.error_with_recent_output("E"), "E\n\n最近 Minecraft 日志：\n[stdout] a\xEF\xBF\xBD[stderr]");

  vornic::launch::RecentOutput big;
  std::string chunk;
  while (chunk.size() < 5000) chunk += "日志";
  for (int i = 0; i < 5; ++i) big.record("stderr", chunk);
  const std::string kept = big.contents();
  EXPECT_LE(kept.size(), vornic::launch::kRecentOutputLimit);
  EXPECT_GE(kept.size(), vornic::launch::kRecentOutputLimit - 3);
  EXPECT_NE(static_cast<unsigned char>(kept[0]) & 0xC0, 0x80);
  EXPECT_TRUE(kept.ends_with("日志"));
}

TEST(GameEnd, HowAnEndReads) {
  using vornic::platform::ExitStatus;
  using vornic::platform::GameEnd;
  struct Case {
    vornic::platform::Result<GameEnd> end;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {GameEnd{ExitStatus::exited(0), false}, std::nullopt},
      {GameEnd{ExitStatus::killed_by_signal(9), true}, std::nullopt},  // killed on request
      {GameEnd{ExitStatus::exited(1), false}, "Process exited with non-zero exit code: 1"},
      {GameEnd{ExitStatus::exited(255), false}, "Process exited with non-zero exit code: 255"},
      {GameEnd{ExitStatus::killed_by_signal(11), false}, "Process terminated by signal"},
      {tl::unexpected(vornic::platform::Error{10, "waitid: No child processes"}),
       "Process spawn error: waitid: No child processes"},
  };
  for (const Case& c : cases) EXPECT_EQ(game_end_failure(c.end), c.failure);
}

TEST(LaunchProgress, PayloadKeysAndStageValues) {
  auto payload = launch_progress_payload(7, "inst", LaunchStage::Failed, "启动失败", std::string("boom"));
  EXPECT_EQ(payload.dump(),
            R"({"instance_id":7,"instance_name":"inst","stage":"failed","progress":100,"message":"启动失败",)"
            R"("can_cancel":false,"is_finished":true,"error":"boom"})");
  struct Row {
    LaunchStage stage;
    const char* id;
    int progress;
    bool can_cancel, is_finished;
  };
  const Row rows[] = {
      {LaunchStage::Preparing, "preparing", 6, true, false},
      {LaunchStage::CheckingLibraries, "checking_libraries", 30, true, false},
      {LaunchStage::StartingProcess, "starting_process", 90, true, false},
      {LaunchStage::Launching, "launching", 96, false, false},
      {LaunchStage::Started, "started", 100, false, true},
      {LaunchStage::Cancelling, "cancelling", 100, false, false},
      {LaunchStage::Cancelled, "cancelled", 100, false, true},
  };
  for (const Row& r : rows) {
    const StageInfo& info = stage_info(r.stage);
    EXPECT_EQ(info.id, r.id);
    EXPECT_EQ(info.progress, r.progress) << r.id;
    EXPECT_EQ(info.can_cancel, r.can_cancel) << r.id;
    EXPECT_EQ(info.is_finished, r.is_finished) << r.id;
  }
}

}  // namespace
}  // namespace quenvar::launch
