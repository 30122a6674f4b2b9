/*
 * Table test for read_java_version_output, which picks the version line out of a runtime's
 * -version text. It returns that line as the summary, the quoted text as the version and the
 * leading number as the major. The cases cover real vendor outputs, option notices printed ahead
 * of the version, CRLF line ends, broken binaries and lines longer than the reader accepts.
 */
#include "vornic-java/java_version_output.h"

#include <gtest/gtest.h>

namespace vornic::java {
namespace {

TEST(JavaVersionOutput, ReadsTheVersionLineOfRealOutputs) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view summary;
    std::string_view version;
    std::optional<std::uint32_t> major;
  };
  // One line far past what a runtime prints, with a readable major in front.
  const std::string long_version = "openjdk version \"17." + std::string(2000, '9') + "\"\n";
  const std::string long_notice = std::string(2000, 'x') + "\n";
  // A long notice line is passed over rather than ending the read, so the version after it still
  // counts.
  const std::string long_then_real = long_notice + "openjdk version \"21.0.2\"\n";
  // For a 1.x version the major is the second number, so 1.8.0_402 gives 8, and "26-ea" gives 26.
  // A lone "1", an unquoted version and a major that overflows 32 bits all give no major. Without
  // a version line a broken binary's first line becomes the summary, while a lone notice yields an
  // empty summary.
  const Case cases[] = {
      {"openjdk 8",
       "openjdk version \"1.8.0_402\"\nOpenJDK Runtime Environment (Temurin)(build "
       "1.8.0_402-b06)\n",
       "openjdk version \"1.8.0_402\"", "1.8.0_402", 8},
      {"oracle java 8", "java version \"1.8.0_391\"\nJava(TM) SE Runtime Environment\n",
       "java version \"1.8.0_391\"", "1.8.0_391", 8},
      {"openjdk 17 debian",
       "openjdk version \"17.0.15\" 2025-04-15\nOpenJDK Runtime Environment (build "
       "17.0.15+6-Debian-1deb12u1)\nOpenJDK 64-Bit Server VM (build 17.0.15+6-Debian-1deb12u1, "
       "mixed mode, sharing)\n",
       "openjdk version \"17.0.15\" 2025-04-15", "17.0.15", 17},
      {"openjdk 21 with release date", "openjdk version \"21.0.2\" 2024-01-16 LTS\n",
       "openjdk version \"21.0.2\" 2024-01-16 LTS", "21.0.2", 21},
      {"temurin 25 lts",
       "openjdk version \"25.0.3\" 2026-04-21 LTS\nOpenJDK Runtime Environment Temurin-25.0.3+9\n",
       "openjdk version \"25.0.3\" 2026-04-21 LTS", "25.0.3", 25},
      {"early access build", "openjdk version \"26-ea\" 2026-03-17\n",
       "openjdk version \"26-ea\" 2026-03-17", "26-ea", 26},
      {"bare feature number", "openjdk version \"21\" 2023-09-19\n",
       "openjdk version \"21\" 2023-09-19", "21", 21},
      // Before the fix the "2" of -Xmx2g was read as the major.
      {"JAVA_TOOL_OPTIONS notice before 17",
       "Picked up JAVA_TOOL_OPTIONS: -Xmx2g -Dfile.encoding=UTF-8\nopenjdk version \"17.0.9\" "
       "2023-10-17\n",
       "openjdk version \"17.0.9\" 2023-10-17", "17.0.9", 17},
      // A quoted value in the options must not be taken for the version either.
      {"quoted option and _JAVA_OPTIONS before 8",
       "Picked up _JAVA_OPTIONS: -Dname=\"1.2\"\nPicked up JAVA_TOOL_OPTIONS: -Xss4m\n"
       "openjdk version \"1.8.0_402\"\n",
       "openjdk version \"1.8.0_402\"", "1.8.0_402", 8},
      {"JDK_JAVA_OPTIONS note before 21",
       "NOTE: Picked up JDK_JAVA_OPTIONS: -Xmx4g\r\nopenjdk version \"21.0.2\"\r\n",
       "openjdk version \"21.0.2\"", "21.0.2", 21},
      {"broken binary",
       "Error: could not find libjava.so\nError: Could not find Java SE Runtime Environment.\n",
       "Error: could not find libjava.so", "", std::nullopt},
      {"only a notice", "Picked up JAVA_TOOL_OPTIONS: -Xmx2g\n", "", "", std::nullopt},
      {"nothing printed", "", "", "", std::nullopt},
      {"lone 1 has no major", "java version \"1\"\n", "java version \"1\"", "1", std::nullopt},
      {"version without quotes", "java version 17\n", "java version 17", "", std::nullopt},
      {"major past 32 bits", "openjdk version \"99999999999.0\"\n",
       "openjdk version \"99999999999.0\"", "99999999999.0", std::nullopt},
      {"version line past a line's worth", long_version, "", "", std::nullopt},
      {"no version and a line past a line's worth", long_notice, "", "", std::nullopt},
      {"a line past a line's worth before the version", long_then_real, "openjdk version \"21.0.2\"",
       "21.0.2", 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JavaVersionOutput out = read_java_version_output(c.text);
    EXPECT_EQ(out.summary, c.summary);
    EXPECT_EQ(out.version, c.version);
    EXPECT_EQ(out.major, c.major);
  }
}

}  // namespace
}  // namespace vornic::java
