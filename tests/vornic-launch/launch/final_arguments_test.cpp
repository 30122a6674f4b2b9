// The final fixes of the argument list: flag values, the user's JVM text, memory settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vornic-launch/launch/final_arguments.h"

namespace vornic::launch {
namespace {

using Args = std::vector<std::string>;

// The sink captures this, so a Collected must outlive every call that uses its sink.
struct Collected {
  std::vector<std::string> lines;
  platform::LogSink sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

// The first exact occurrence of the flag keeps its place and gets the new value. A missing value
// is inserted, and a missing flag is appended with its value. Later repeats are removed together
// with their values. A repeat followed by another flag loses only itself:
// {"--gameDir","a","--gameDir","--demo"} becomes {"--gameDir","/run","--demo"}.
TEST(FinalArguments, SetLaunchArgValue) {
  struct Case {
    const char* why;
    Args in;
    const char* flag;
    Args out;
  };
  const Case cases[] = {
      {"old value replaced", {"--gameDir", "D:\\x"}, "--gameDir", {"--gameDir", "/run"}},
      {"repeats removed with their values", {"--gameDir", "D:\\x", "--gameDir", "E:\\y"}, "--gameDir",
       {"--gameDir", "/run"}},
      {"flag at the end gets the value", {"a", "--gameDir"}, "--gameDir", {"a", "--gameDir", "/run"}},
      {"flag followed by a flag gets the value inserted", {"--gameDir", "--demo"}, "--gameDir",
       {"--gameDir", "/run", "--demo"}},
      {"missing flag appended", {"--demo"}, "--gameDir", {"--demo", "--gameDir", "/run"}},
      {"a later repeat followed by a flag loses only itself", {"--gameDir", "a", "--gameDir", "--demo"},
       "--gameDir", {"--gameDir", "/run", "--demo"}},
      {"only exact matches", {"--gameDirX", "v"}, "--gameDir", {"--gameDirX", "v", "--gameDir", "/run"}},
  };
  for (const Case& c : cases) {
    Args args = c.in;
    set_launch_arg_value(args, c.flag, "/run");
    EXPECT_EQ(args, c.out) << c.why;
  }
}

// Whitespace, including tabs and newlines, separates arguments. Single or double quotes group
// text, and the other quote mark is literal inside them. A backslash escapes only inside quotes:
// 'x\'y' gives x'y. Quoted empties add nothing, an unclosed quote runs to the end, and a trailing
// backslash inside it stays.
TEST(FinalArguments, SplitJavaArgs) {
  struct Case {
    const char* text;
    Args out;
  };
  const Case cases[] = {
      {R"(-XX:+UseG1GC "-Dfoo=a b" -Xmx8G 'x\'y')", {"-XX:+UseG1GC", "-Dfoo=a b", "-Xmx8G", "x'y"}},
      {"  a \t b\n", {"a", "b"}},
      {R"(C:\Java\bin -Da)", {R"(C:\Java\bin)", "-Da"}},  // backslash outside quotes is plain
      {R"("it's" 'say "hi"')", {"it's", R"(say "hi")"}},  // the other quote is plain inside
      {R"(a "" '' b)", {"a", "b"}},                       // quoted empty adds nothing
      {R"("open quote runs)", {"open quote runs"}},
      {R"("ends in \)", {"ends in \\"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_java_args(c.text), c.out) << c.text;
}

// In the first case, a max of 0 is raised to the 512 MB floor and the user's -Xms1024M is lowered
// to match. With auto memory, MaxRAMPercentage=75 and InitialRAMPercentage=25 replace any earlier
// percentage, and -Xms is capped at 75 % of the machine: 2 GiB gives 1536M, while 2G under 16 GiB
// stays. With no machine size, nothing is capped. The user's own heap flags are dropped.
// injected_args counts everything placed in front, for example -Xmx4096M plus -Da twice makes 3.
TEST(FinalArguments, MemoryArguments) {
  constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
  struct Case {
    const char* why;
    JvmMemorySettings settings;
    std::optional<std::uint64_t> machine;
    Args in;
    Args out;
    const char* line;
  };
  const Case cases[] = {
      {"heap raised to the floor; -Xms above it lowered",
       {0, false, ""}, 16 * kGiB, {"-Xms1024M", "-Xmx2048M", "Main"},
       {"-Xmx512M", "-Xms512M", "Main"},
       "[LAUNCH] applied JVM config: auto_memory=false max_memory_mb=512 injected_args=1"},
      {"513 stays", {513, false, ""}, 16 * kGiB, {"Main"}, {"-Xmx513M", "Main"},
       "[LAUNCH] applied JVM config: auto_memory=false max_memory_mb=513 injected_args=1"},
      {"auto memory, user -Xms kept below 75 %",
       {4096, true, "-Xms2G"}, 16 * kGiB, {"-XX:MaxRAMPercentage=50", "Main"},
       {"-XX:MaxRAMPercentage=75", "-XX:InitialRAMPercentage=25", "-Xms2G", "Main"},
       "[LAUNCH] applied JVM config: auto_memory=true max_memory_mb=4096 injected_args=3"},
      {"auto memory, -Xms above 75 % of 2 GiB lowered",
       {4096, true, "-Xms4g"}, 2 * kGiB, {"Main"},
       {"-XX:MaxRAMPercentage=75", "-XX:InitialRAMPercentage=25", "-Xms1536M", "Main"},
       "[LAUNCH] applied JVM config: auto_memory=true max_memory_mb=4096 injected_args=3"},
      {"user memory flags dropped, repeats kept, order kept",
       {4096, false, "-Xmx8G -Da -Da -XX:InitialRAMPercentage=1"}, std::nullopt, {"-Xms1024M", "Main"},
       {"-Xmx4096M", "-Da", "-Da", "-Xms1024M", "Main"},
       "[LAUNCH] applied JVM config: auto_memory=false max_memory_mb=4096 injected_args=3"},
  };
  for (const Case& c : cases) {
    Args args = c.in;
    Collected log;
    apply_jvm_memory(args, c.settings, c.machine, log.sink());
    EXPECT_EQ(args, c.out) << c.why;
    EXPECT_EQ(log.lines, Args{c.line}) << c.why;
  }
}

// apply_launch_dirs replaces the library path and the --gameDir value, appends a missing
// --assetsDir pair, and logs a warning for any argument still holding a ".launch-root" path.
// remove_duplicate_game_flags then drops the second --username with "Alex", and the bare second
// --uuid alone because a flag follows it.
TEST(FinalArguments, DirectoriesAndDuplicateFlags) {
  Args args = {"-Djava.library.path=/old", "-cp", "x", "Main", "--username", "Steve", "--gameDir", "D:\\x",
               "--username", "Alex", "--uuid", "u", "--uuid", "--demo", "/a/.launch-root/x"};
  Collected log;
  apply_launch_dirs(args, "/g/runtime", "/g/assets", "/g/natives", log.sink());
  remove_duplicate_game_flags(args, log.sink());
  EXPECT_EQ(args, (Args{"-Djava.library.path=/g/natives", "-cp", "x", "Main", "--username", "Steve", "--gameDir",
                        "/g/runtime", "--uuid", "u", "--demo", "/a/.launch-root/x", "--assetsDir", "/g/assets"}));
  EXPECT_EQ(log.lines, (Args{
                           R"([LAUNCH] 警告：启动参数中仍包含旧 .launch-root 路径: ["/a/.launch-root/x"])",
                           "[LAUNCH] final dirs: --gameDir=/g/runtime --assetsDir=/g/assets natives=/g/natives",
                           "[LAUNCH] removed 1 duplicate occurrences of --username",
                           "[LAUNCH] removed 1 duplicate occurrences of --uuid",
                       }));

  // A trailing --assetsDir receives its value. The missing --gameDir and library path are both
  // appended at the very end, after the main class.
  Args bare = {"Main", "--assetsDir"};
  apply_launch_dirs(bare, "/r", "/a", "/n", [](std::string_view) {});
  EXPECT_EQ(bare, (Args{"Main", "--assetsDir", "/a", "--gameDir", "/r", "-Djava.library.path=/n"}));
}

}  // namespace
}  // namespace vornic::launch
