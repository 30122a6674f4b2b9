#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "vornic-java/distribution/graalvm.h"
#include "vornic-java/distribution/liberica.h"
#include "vornic-java/distribution/temurin.h"
#include "vornic-java/distribution/zulu.h"
#include "tests/fakes/fixtures.h"

namespace vornic::java {
namespace {

const JavaPlatform kX64{"linux", "x64", "tar.gz"};
const JavaPlatform kArm64{"linux", "aarch64", "tar.gz"};

std::string fixture(const std::string& name) { return fakes::read_fixture("real/java/" + name); }

TEST(Distribution, BuildsEachServicesRequest) {
  struct Case {
    std::string_view name;
    std::string url;
    std::string_view expected;
  };
  const Case cases[] = {
      {"temurin", temurin_assets_url("https://api.adoptium.net", kX64, 8),
       "https://api.adoptium.net/v3/assets/feature_releases/8/ga?architecture=x64&heap_size=normal"
       "&image_type=jre&jvm_impl=hotspot&os=linux&page=0&page_size=10&project=jdk&sort_order=DESC"
       "&vendor=eclipse"},
      {"zulu", zulu_packages_url("https://api.azul.com", kArm64, 21),
       "https://api.azul.com/metadata/v1/zulu/packages?os=linux&arch=aarch64&archive_type=tar.gz"
       "&java_package_type=jre&release_status=ga&java_version=21&latest=true"},
      {"zulu details", zulu_package_details_url("https://api.azul.com", "0b8c4a9a-1f3e-4c1e-9d9b"),
       "https://api.azul.com/metadata/v1/zulu/packages/0b8c4a9a-1f3e-4c1e-9d9b"},
      {"liberica", liberica_packages_url("https://api.foojay.io", kX64, 17),
       "https://api.foojay.io/disco/v3.0/packages?distro=liberica&version=17&operating_system=linux"
       "&architecture=x64&archive_type=tar.gz&package_type=jre&release_status=ga&latest=available"},
      {"foojay info", foojay_package_info_url("https://api.foojay.io", "2fd1b59e76244fb2"),
       "https://api.foojay.io/disco/v3.0/ids/2fd1b59e76244fb2"},
      {"graalvm 17 is the fixed release",
       graalvm_archive_url("https://download.oracle.com/graalvm", kX64, 17).value(),
       "https://download.oracle.com/graalvm/17/archive/graalvm-jdk-17.0.12_linux-x64_bin.tar.gz"},
      {"graalvm 21 is the latest",
       graalvm_archive_url("https://download.oracle.com/graalvm", kArm64, 21).value(),
       "https://download.oracle.com/graalvm/21/latest/graalvm-jdk-21_linux-aarch64_bin.tar.gz"},
      {"graalvm checksum beside", graalvm_checksum_url("https://x.invalid/a.tar.gz"),
       "https://x.invalid/a.tar.gz.sha256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.url, c.expected);
  }
  auto old = graalvm_archive_url("https://download.oracle.com/graalvm", kX64, 16);
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().message, "Unsupported Java version 16 for distribution GraalVM");
}

TEST(Distribution, ReadsTheRealAdoptiumAnswer) {
  std::string body = fixture("adoptium-java17.json");
  ASSERT_FALSE(body.empty());
  auto x64 = read_temurin_assets(body, kX64);
  ASSERT_TRUE(x64) << x64.error().message;
  EXPECT_EQ(x64->url,
            "https://github.com/adoptium/temurin17-binaries/releases/download/jdk-17.0.20.1%2B1/"
            "OpenJDK17U-jre_x64_linux_hotspot_17.0.20.1_1.tar.gz");
  EXPECT_EQ(x64->checksum.kind, core::DigestKind::Sha256);
  EXPECT_EQ(x64->checksum.hex, "0b2b640e3046b64c8ec504de0ab9d91bb5610182bda21fad454681ce54d45a62");
  EXPECT_EQ(x64->size, 46640574u);
  // The newest release (17.0.20.1) was built for x64 only: aarch64 comes from the one before.
  auto arm = read_temurin_assets(body, kArm64);
  ASSERT_TRUE(arm) << arm.error().message;
  EXPECT_TRUE(arm->url.ends_with("OpenJDK17U-jre_aarch64_linux_hotspot_17.0.20_8.tar.gz"))
      << arm->url;
  EXPECT_EQ(arm->checksum.hex, "9d14a95e07c44bc48666625162baf40db9da4dcb192bfc3e43047790693061a2");
  auto none = read_temurin_assets(body, JavaPlatform{"linux", "mips64", "tar.gz"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "No packages found for Temurin");
}

TEST(Distribution, JudgesServiceAnswers) {
  constexpr std::string_view kSha256 =
      "ab5a2364baa51de1ef91bb9911f5a61d24b045fe1d6647cb8050272a3a8ee75a";
  constexpr std::string_view kSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
  using Reader = std::function<DistributionResult<std::string>(std::string_view)>;
  auto checksum_of = [](auto read) -> Reader {
    return [read](std::string_view body) -> DistributionResult<std::string> {
      auto c = read(body);
      if (!c) return tl::unexpected(c.error());
      return c->hex;
    };
  };
  Reader temurin = [](std::string_view body) -> DistributionResult<std::string> {
    auto p = read_temurin_assets(body, kX64);
    if (!p) return tl::unexpected(p.error());
    return p->url + " " + p->checksum.hex;
  };
  Reader zulu = [](std::string_view body) -> DistributionResult<std::string> {
    auto p = read_zulu_packages(body);
    if (!p) return tl::unexpected(p.error());
    return p->download_url + " " + p->package_uuid;
  };
  Reader liberica = [](std::string_view body) -> DistributionResult<std::string> {
    auto p = read_liberica_packages(body);
    if (!p) return tl::unexpected(p.error());
    return p->links.pkg_download_redirect + " " + p->id;
  };
  struct Case {
    std::string_view name;
    Reader read;
    std::string body;
    std::string expected;  // the answer, or the error text after "ERR "
  };
  std::string sha = std::string(kSha256);
  const Case cases[] = {
      {"temurin without checksum", temurin,
       R"([{"binaries":[{"os":"linux","architecture":"x64","image_type":"jre","package":{"link":"https://x.invalid/a.tar.gz","name":"a.tar.gz"}}]}])",
       "ERR No checksum published for Temurin"},
      {"temurin jdk and zip are passed over", temurin,
       R"([{"binaries":[{"os":"linux","architecture":"x64","image_type":"jdk","package":{"link":"j","name":"j.tar.gz","checksum":")" +
           sha +
           R"("}},)"
           R"({"os":"linux","architecture":"x64","image_type":"jre","package":{"link":"z","name":"z.zip","checksum":")" +
           sha +
           R"("}},)"
           R"({"os":"linux","architecture":"x64","image_type":"jre","package":{"link":"t","name":"t.tar.gz","checksum":")" +
           sha + R"("}}]}])",
       "t " + sha},
      {"temurin error page", temurin, "<html>502 Bad Gateway</html>",
       "ERR JSON parse error for Temurin: "},
      {"zulu first package", zulu,
       R"([{"download_url":"https://x.invalid/z1.tar.gz","package_uuid":"4f1c-77","extra":1},{"download_url":"z2","package_uuid":"9"}])",
       "https://x.invalid/z1.tar.gz 4f1c-77"},
      {"zulu empty array", zulu, "[]", "ERR No packages found for Zulu"},
      {"zulu object instead of array", zulu, R"({"download_url":"z"})",
       "ERR JSON parse error for Zulu: "},
      {"zulu HTML error page", zulu, "<html>500</html>", "ERR JSON parse error for Zulu: "},
      {"zulu without package id", zulu, R"([{"download_url":"z"}])",
       "ERR No checksum published for Zulu"},
      {"zulu id that would change the path", zulu,
       R"([{"download_url":"z","package_uuid":"../../x"}])", "ERR No checksum published for Zulu"},
      {"zulu details", checksum_of(read_zulu_package_details),
       R"({"sha256_hash":")" + sha + R"(","size":1})", sha},
      {"zulu details without hash", checksum_of(read_zulu_package_details), R"({"size":1})",
       "ERR No checksum published for Zulu"},
      {"liberica first package", liberica,
       R"({"result":[{"id":"2fd1b59e","archive_type":"tar.gz","links":{"pkg_info_uri":"i","pkg_download_redirect":"https://x.invalid/r"}}],"message":""})",
       "https://x.invalid/r 2fd1b59e"},
      {"liberica empty result", liberica, R"({"result":[],"message":"0 package(s) found"})",
       "ERR No packages found for Liberica"},
      {"foojay sha1 info", checksum_of(read_foojay_package_info),
       R"({"result":[{"filename":"f","checksum":")" + std::string(kSha1) +
           R"(","checksum_type":"sha1"}]})",
       std::string(kSha1)},
      {"foojay upper-case sha256", checksum_of(read_foojay_package_info),
       R"({"result":[{"checksum":"AB5A2364BAA51DE1EF91BB9911F5A61D24B045FE1D6647CB8050272A3A8EE75A","checksum_type":"sha256"}]})",
       sha},
      {"foojay empty checksum", checksum_of(read_foojay_package_info),
       R"({"result":[{"checksum":"","checksum_type":"","checksum_uri":""}]})",
       "ERR No checksum published for Liberica"},
      {"foojay md5 is not enough", checksum_of(read_foojay_package_info),
       R"({"result":[{"checksum":"900150983cd24fb0d6963f7d28e17f72","checksum_type":"md5"}]})",
       "ERR No checksum published for Liberica"},
      {"graalvm digest and name", checksum_of(read_graalvm_checksum),
       sha + "  graalvm-jdk-21_linux-x64_bin.tar.gz\n", sha},
      {"graalvm bare digest", checksum_of(read_graalvm_checksum), sha, sha},
      {"graalvm error page", checksum_of(read_graalvm_checksum), "<html>Not Found</html>",
       "ERR No checksum published for GraalVM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.read(c.body);
    if (c.expected.starts_with("ERR ")) {
      ASSERT_FALSE(got) << *got;
      EXPECT_TRUE(got.error().message.starts_with(c.expected.substr(4))) << got.error().message;
    } else {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, c.expected);
    }
  }
}

}  // namespace
}  // namespace vornic::java
