/*
 * Tests SingleInstance::acquire in a per-test temporary directory, and the second-start message
 * codec. The first acquire creates the directory with mode 0700 and returns a primary whose listen
 * callback receives later starts. A later acquire while the primary lives sends its working
 * directory and arguments, then returns handed_over with no primary. A leftover instance.sock or
 * an ended primary does not block a new primary, while a group-accessible directory, a symlink or
 * a plain file is refused. decode_second_start refuses truncated, padded, overrunning or oversized
 * input.
 */
#include "src/shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

namespace quenvar {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so each test gets its own root; dir_ beneath it is
    // left uncreated for acquire to make.
    char tmpl[] = "/tmp/quenvar-si-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root_ = tmpl;
    dir_ = root_ / "app";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path dir_;
};

TEST_F(SingleInstanceTest, SecondStartHandsItsCommandLineToTheFirst) {
  std::promise<SecondStartMessage> received;  // outlives the listener, which joins first
  auto first = SingleInstance::acquire(dir_, {"/home/a", {"quenvar"}});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->primary);
  first->primary->listen([&](SecondStartMessage m) { received.set_value(std::move(m)); });

  // The arguments include an empty string and non-ASCII text, to check that both survive the
  // hand-over unchanged.
  SecondStartMessage sent{"/home/b", {"/usr/bin/quenvar", "quenvar://open", "", "名字"}};
  auto second = SingleInstance::acquire(dir_, sent);

  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->handed_over);
  EXPECT_FALSE(second->primary);
  auto future = received.get_future();
  // A bounded wait: if the message never arrives, the test fails after 30 seconds instead of
  // hanging.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  SecondStartMessage got = future.get();
  EXPECT_EQ(got.working_dir, sent.working_dir);
  EXPECT_EQ(got.args, sent.args);
}

TEST_F(SingleInstanceTest, DirectoryIsCreatedPrivate) {
  auto first = SingleInstance::acquire(dir_, {"/", {"quenvar"}});
  ASSERT_TRUE(first) << first.error();
  struct stat st {};
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  // Only permission bits are compared: the owner can read, write and enter, with nothing for group
  // or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SingleInstanceTest, SocketLeftByAnEndedLauncherIsReplaced) {
  fs::create_directory(dir_);
  fs::permissions(dir_, fs::perms::owner_all);
  // A plain file already named instance.sock, as an ended launcher might leave; acquire still
  // becomes primary.
  std::ofstream(dir_ / "instance.sock") << "stale";
  auto first = SingleInstance::acquire(dir_, {"/", {"quenvar"}});
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->primary);
}

TEST_F(SingleInstanceTest, NextStartAfterTheFirstEndedRunsItself) {
  {
    auto first = SingleInstance::acquire(dir_, {"/", {"quenvar"}});
    ASSERT_TRUE(first && first->primary);
    first->primary->listen([](SecondStartMessage) {});
  }
  auto again = SingleInstance::acquire(dir_, {"/", {"quenvar"}});
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->primary);
}

TEST_F(SingleInstanceTest, RefusesADirectoryOthersCanEnter) {
  struct Case {
    std::string_view name;
    std::function<void(const fs::path&)> prepare;
  };
  const Case cases[] = {
      {"open to the group", [](const fs::path& d) {
         fs::create_directory(d);
         ::chmod(d.c_str(), 0750);
       }},
      {"a symlink to a private directory", [this](const fs::path& d) {
         // The target directory itself is private, so the refusal comes from d being a symlink.
         fs::create_directory(root_ / "elsewhere");
         ::chmod((root_ / "elsewhere").c_str(), 0700);
         fs::create_directory_symlink(root_ / "elsewhere", d);
       }},
      {"a plain file", [](const fs::path& d) { std::ofstream(d) << "x"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own path under root_, named after the case.
    fs::path d = root_ / std::string(c.name);
    c.prepare(d);
    auto r = SingleInstance::acquire(d, {"/", {"quenvar"}});
    EXPECT_FALSE(r);
  }
}

TEST(SecondStartMessage, ReaderRefusesDamagedOrOversizedInput) {
  std::string good = encode_second_start({"/cwd", {"a", "b"}});
  ASSERT_TRUE(decode_second_start(good));
  std::string too_many;
  {
    std::string payload;
    // Appends v as four bytes, least significant first.
    auto put = [](std::string& s, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // too_many is a length of 4, then a payload holding only the count 100000, far more arguments
    // than any bytes that follow.
    put(payload, 100000);
    put(too_many, static_cast<std::uint32_t>(payload.size()));
    too_many += payload;
  }
  struct Case {
    std::string_view name;
    std::string bytes;
  };
  // The overrun case sets the first four bytes to 255 while far fewer bytes remain after them.
  const Case cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 1)},
      {"trailing byte", good + "x"},
      {"length larger than the text", std::string("\xff\x00\x00\x00", 4) + good.substr(4)},
      {"too many arguments", too_many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode_second_start(c.bytes));
  }
}

}  // namespace
}  // namespace quenvar
