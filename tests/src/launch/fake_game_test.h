#pragma once
// Tests that run the fake game: the JAR the build packs with the machine's JDK, started by the
// machine's Java. Without either, the test skips.

#include <filesystem>

#include <gtest/gtest.h>

#ifndef QUENVAR_FAKE_GAME_JAR
#define QUENVAR_FAKE_GAME_JAR ""
#define NO_FAKE_GAME 1
#endif

namespace vornic::fakes {

class FakeGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef NO_FAKE_GAME
    GTEST_SKIP() << "no JDK to build the fake game";
#endif
    if (!std::filesystem::exists("/usr/bin/java")) GTEST_SKIP() << "no Java on this machine";
  }
};

}  // namespace vornic::fakes
