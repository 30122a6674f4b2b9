/*
 * Covers the CurseForge client side: finding the API key, checking that it can travel as a header,
 * parsing file-page links, building CDN addresses, and resolving a file to a download address.
 * Resolution goes from a file id to a project id, found by a lookup by file id or else a slug
 * search. It then fetches the file record and tries the record's own address, then the
 * download-url endpoint, and last an address built by the CDN path rule. The resolve tests run
 * against two fake servers, one for the API and one for the CDN. They read back the requests each
 * server saw and the lines logged, so they can check the order of calls and that the key reaches
 * only the API.
 */
#include "vornic-packs/curseforge_api.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pack_test_support.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;

// Its dollar signs become %24 when a server quotes the key percent-encoded, which one masking case
// relies on.
constexpr const char* kKey = "test-key-$2a$10";
constexpr const char* kMissingKey =
    "缺少 CurseForge API Key，请设置 CURSEFORGE_API_KEY 或在项目根目录 .env 中配置 CURSEFORGE_API_KEY";

// The sources are tried in order: the environment value, then the configured setting, then each
// .env file in the list. Each value is trimmed of spaces, and a blank one sends the search on to
// the next source.
TEST(CurseForgeKey, LookupOrder) {
  ScopedTempDir dir;
  fakes::write_file(dir / "empty/.env", "CURSEFORGE_API_KEY=   \nOTHER=1\n");
  // The commented line is skipped and spaces around '=' are allowed. The doubled quotes around the
  // value are stripped, which leaves from-env-file.
  fakes::write_file(dir / "quoted/.env", "# CURSEFORGE_API_KEY=commented\nCURSEFORGE_API_KEY = \"\"from-env-file\"\"\n");
  fakes::write_file(dir / "single/.env", "CURSEFORGE_API_KEY='single'\n");
  struct Case {
    const char* name;
    CurseForgeKeySources sources;
    std::string expected;  // empty: the missing-key error
  } cases[] = {
      {"environment first", {" env-key ", "configured", {dir / "quoted/.env"}}, "env-key"},
      {"blank environment falls to the setting", {"   ", " configured ", {dir / "quoted/.env"}}, "configured"},
      {"unset environment, no setting, a quoted .env value", {std::nullopt, "", {dir / "quoted/.env"}},
       "from-env-file"},
      {"an empty value sends the search on", {std::nullopt, "", {dir / "empty/.env", dir / "single/.env"}}, "single"},
      {"unreadable candidates are skipped", {std::nullopt, "", {dir / "none/.env", dir / "single/.env"}}, "single"},
      {"an environment value that is not UTF-8 falls to the setting", {"env-\xff-key", "configured", {}}, "configured"},
      {"an environment value that is not UTF-8 falls to a .env file", {"\xc3(", "", {dir / "single/.env"}}, "single"},
      {"nothing anywhere", {std::nullopt, " ", {dir / "empty/.env"}}, ""},
  };
  // An environment value that is not valid UTF-8 counts as missing rather than as an error. A
  // setting of only a space counts as none, which is how the last case reaches the missing-key
  // error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = resolve_curseforge_api_key(c.sources);
    if (c.expected.empty()) {
      ASSERT_FALSE(key);
      EXPECT_EQ(key.error().message, kMissingKey);
    } else {
      ASSERT_TRUE(key) << key.error().message;
      EXPECT_EQ(*key, c.expected);
    }
  }
}

// The candidates are the working directory, its parent, the executable's directory, its parent,
// and three levels above the executable's directory, in that order. The paths are joined as given,
// with '..' kept unresolved.
TEST(CurseForgeKey, DefaultEnvFilesInOrder) {
  auto files = default_env_files("/w/d", "/e/bin");
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[0], fs::path("/w/d/.env"));
  EXPECT_EQ(files[1], fs::path("/w/d/../.env"));
  EXPECT_EQ(files[2], fs::path("/e/bin/.env"));
  EXPECT_EQ(files[3], fs::path("/e/bin/../.env"));
  EXPECT_EQ(files[4], fs::path("/e/bin/../../../.env"));
}

// A newline, a non-ASCII letter and a DEL byte each make a key unusable as a header value, while a
// tab is accepted. The refusal text must never contain the key itself.
TEST(CurseForgeKey, RefusesKeysThatCannotBeAHeaderWithoutEchoingThem) {
  for (std::string key : {std::string("abc\ndef"), std::string("clé-secrète"), std::string("a\x7f")}) {
    auto r = check_curseforge_api_key(key);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("无效的 CurseForge API Key: "));
    EXPECT_EQ(r.error().message.find(key), std::string::npos);
  }
  EXPECT_TRUE(check_curseforge_api_key("visible ascii\twith tab"));

  FakeHttpServer api;
  core::HttpClient client(curseforge_api_client_settings(api.base_url()));
  // make_curseforge_api refuses such a key up front. A client built directly with it still fails
  // its calls without sending anything, as the empty request list shows.
  auto refused = make_curseforge_api(client, api.base_url(), "https://cdn.invalid", "bad\r\nx-injected: 1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message.find("injected"), std::string::npos);
  CurseForgeApi direct(client, api.base_url(), "https://cdn.invalid", "bad\r\nx-injected: 1");
  EXPECT_FALSE(direct.fetch_project_info(1));
  EXPECT_TRUE(api.requests().empty());
}

// A file id comes from a /files/ or /download/ segment, or from a fileId query on a files page,
// and the host compare ignores letter case. A fileId on a project page without a files segment
// gives none, as do a foreign host, an id of 2^32 or more, and text that is not a link.
TEST(CurseForgeLinks, Cases) {
  struct Case {
    const char* link;
    std::optional<std::uint32_t> file_id;
    std::optional<std::string> slug;
  } cases[] = {
      {"https://www.curseforge.com/minecraft/modpacks/example-pack/files/4567890", 4567890, "example-pack"},
      {"https://www.curseforge.com/minecraft/modpacks/example-pack/download/4567890", 4567890, "example-pack"},
      {"https://www.CurseForge.com/minecraft/modpacks/example-pack/files/all?page=2&fileId=123", 123, "example-pack"},
      {"https://curseforge.com/files/77", 77, "files"},
      {"https://www.curseforge.com/minecraft/modpacks/example-pack?fileId=123", std::nullopt, std::nullopt},
      {"https://example.invalid/minecraft/modpacks/p/files/1", std::nullopt, std::nullopt},
      {"https://www.curseforge.com/minecraft/modpacks/p/files/4294967296", std::nullopt, std::nullopt},
      {"not a link", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    auto link = parse_curseforge_link(c.link);
    ASSERT_EQ(link.has_value(), c.file_id.has_value());
    if (!link) continue;
    EXPECT_EQ(link->file_id, *c.file_id);
    EXPECT_EQ(link->slug, c.slug);
  }
}

// The id is split into id / 1000 and id % 1000, with the second part padded to three digits:
// 4567890 gives 4567/890, 1005 gives 1/005 and 1 gives 0/001. The name is trimmed of surrounding
// whitespace and percent-encoded in upper-case hex, keeping letters, digits, '.', '~', '_' and
// '-'. So a space becomes %20 and '+' becomes %2B.
TEST(CurseForgeCdn, PathRule) {
  struct Case {
    std::uint32_t id;
    const char* name;
    const char* expected;
  } cases[] = {
      {4567890, "My Pack 1.0.zip", "https://cdn.invalid/files/4567/890/My%20Pack%201.0.zip"},
      {1005, "a.jar", "https://cdn.invalid/files/1/005/a.jar"},
      {987, "a.jar", "https://cdn.invalid/files/0/987/a.jar"},
      {1, "Résumé.zip", "https://cdn.invalid/files/0/001/R%C3%A9sum%C3%A9.zip"},
      {2000, "a+b~c_d-e.jar", "https://cdn.invalid/files/2/000/a%2Bb~c_d-e.jar"},
      {3, " a*b!\x01\xFF.jar\t", "https://cdn.invalid/files/0/003/a%2Ab%21%01%FF.jar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(curseforge_cdn_url("https://cdn.invalid", c.id, c.name), c.expected);
  }
}

// The API on 127.0.0.1 and the CDN on 127.0.0.2, so a request's address shows which one saw it.
struct Services {
  FakeHttpServer api{"127.0.0.1"};
  FakeHttpServer cdn{"127.0.0.2"};
  core::HttpClient client{curseforge_api_client_settings(api.base_url())};
  fakes::RecordingLog log;
  // The API client writes to the recording log, so every line it logs can be checked for the key.
  CurseForgeApi cf{client, api.base_url(), cdn.base_url(), kKey, log.sink()};

  // Checks the rules each resolve test ends with. Every API request carried the key and asked for
  // JSON, no CDN request carried the key, and no log line contains it.
  void expect_key_only_on_the_api() const {
    for (const auto& r : api.requests()) {
      EXPECT_EQ(r.header("x-api-key"), kKey) << r.path;
      EXPECT_EQ(r.header("accept"), "application/json") << r.path;
    }
    for (const auto& r : cdn.requests()) EXPECT_EQ(r.header("x-api-key"), "") << r.path;
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
  }
};

// The lookup by file id fails with 500, so the request's slug example_pack is searched. Project 11
// is chosen although its text differs in case and surrounding slashes, and the second result,
// which lacks its name, does not break the parse.
TEST(CurseForgeResolve, LookupFailureFallsBackToTheSlugSearchAndTheCdn) {
  Services s;
  s.api.route("/v1/mods/files", fakes::status_only(500, "busy"));
  // The second Mod of the search lacks its name.
  nlohmann::json found = nlohmann::json::array(
      {fakes::curseforge_mod(11, "/Example_Pack/", "other", 4471, 4567890), {{"slug", "x"}, {"id", 12}}});
  s.api.route("/v1/mods/search", FakeResponse(200, fakes::curseforge_data(found)));
  // "downloadUrl": null, so the download-address request and then the CDN address follow.
  s.api.route("/v1/mods/11/files/4567890",
              FakeResponse(200, fakes::curseforge_data(
                                    fakes::curseforge_file({4567890, 11, "Example Pack.zip", "pack", std::nullopt}))));
  s.api.route("/v1/mods/11/files/4567890/download-url", fakes::status_only(404, " gone "));
  auto url = s.cf.resolve_download({"", std::nullopt, 4567890, "example_pack"});
  ASSERT_TRUE(url) << url.error().message;
  EXPECT_EQ(*url, s.cdn.base_url() + "/files/4567/890/Example%20Pack.zip");
  auto requests = s.api.requests();
  // Four API calls in order: the POST lookup by file id, the slug search, the file record, and the
  // download-url request. The returned address is built by the CDN path rule from 4567890 and the
  // file name.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, R"({"fileIds":[4567890]})");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_EQ(requests[1].query, "gameId=432&searchFilter=example_pack&pageSize=50");
  auto lines = s.log.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("[CURSEFORGE] fileId 4567890 反查 modId 失败，将尝试 slug 搜索："));
  // The refusal's body is trimmed before it is logged, so " gone " appears as gone.
  EXPECT_EQ(lines[1], "[CURSEFORGE] download-url 接口返回 HTTP 404 Not Found (modId=11, fileId=4567890)，将尝试文件信息/CDN fallback：gone");
  s.expect_key_only_on_the_api();
}

// The file answer as the API sends it: with its own address, nothing more is asked.
TEST(CurseForgeResolve, TheFileAnswersOwnAddressIsUsed) {
  Services s;
  s.api.route("/v1/mods/5/files/4567890", FakeResponse(200, R"({"data":{
    "id":4567890,"gameId":432,"modId":5,"isAvailable":true,"displayName":"Example Pack 1.0",
    "fileName":"Example Pack 1.0.zip","releaseType":1,"fileStatus":4,
    "hashes":[{"value":"2fd4e1c67a2d28fced849ee1bb76e7391b93eb12","algo":1},{"value":"9e107d9d372bb6826bd81d3542a419d6","algo":2}],
    "fileDate":"2024-01-02T03:04:05.123Z","fileLength":123456,"downloadCount":42,
    "downloadUrl":"  https://files.invalid/files/4567/890/Example%20Pack%201.0.zip  ",
    "gameVersions":["1.20.1","Forge"],
    "sortableGameVersions":[{"gameVersionName":"1.20.1","gameVersionPadded":"0000000001.0000000020.0000000001",
      "gameVersion":"1.20.1","gameVersionReleaseDate":"2023-06-12T00:00:00Z","gameVersionTypeId":75125}],
    "dependencies":[],"alternateFileId":0,"isServerPack":false,"fileFingerprint":1234567890,
    "modules":[{"name":"manifest.json","fingerprint":3356152937},{"name":"overrides","fingerprint":2450811580}]}})"));
  // With the project id given, no lookup is needed. The record's downloadUrl, trimmed of spaces,
  // is used as is, so only one API request is made and the CDN is not asked.
  auto url = s.cf.resolve_download({"", 5, 4567890, std::nullopt});
  ASSERT_TRUE(url) << url.error().message;
  EXPECT_EQ(*url, "https://files.invalid/files/4567/890/Example%20Pack%201.0.zip");
  ASSERT_EQ(s.api.requests().size(), 1u);
  EXPECT_TRUE(s.cdn.requests().empty());
  auto lines = s.log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[CURSEFORGE] 使用文件信息 downloadUrl (modId=5, fileId=4567890, fileName=Example Pack 1.0.zip)");
}

// The download-url body is accepted as a JSON string, as an object holding data or downloadUrl, or
// as a bare address with whitespace trimmed. A blank value, or a body that is not JSON, falls back
// to the CDN address, here files/1/005/a.zip for id 1005.
TEST(CurseForgeResolve, DownloadAddressBodies) {
  struct Case {
    const char* name;
    std::string body;
    std::string expected;  // "cdn": the CDN address
  } cases[] = {
      {"a JSON string", R"("https://files.invalid/a.zip")", "https://files.invalid/a.zip"},
      {"an object with data", R"({"data":"https://files.invalid/b.zip"})", "https://files.invalid/b.zip"},
      {"an object with downloadUrl", R"({"downloadUrl":"https://files.invalid/c.zip"})", "https://files.invalid/c.zip"},
      {"a bare address", "  https://files.invalid/d.zip\n", "https://files.invalid/d.zip"},
      {"blank data", R"({"data":"  "})", "cdn"},
      {"not JSON", "<html>", "cdn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Services s;
    // "downloadUrl": null, so the download-address request decides.
    s.api.route("/v1/mods/5/files/1005",
                FakeResponse(200, fakes::curseforge_data(fakes::curseforge_file({1005, 5, "a.zip", "a", std::nullopt}))));
    s.api.route("/v1/mods/5/files/1005/download-url", FakeResponse(200, c.body));
    auto url = s.cf.resolve_download({"", 5, 1005, std::nullopt});
    ASSERT_TRUE(url) << url.error().message;
    EXPECT_EQ(*url, c.expected == "cdn" ? s.cdn.base_url() + "/files/1/005/a.zip" : c.expected);
  }
}

// Every case gets the same routes and differs only in the ids it asks for. Each case therefore
// reaches only the answers that lead to its own error.
TEST(CurseForgeResolve, Failures) {
  struct Case {
    const char* name;
    CurseForgeDownloadRequest request;
    std::string error;
  } cases[] = {
      {"no file id anywhere", {"https://www.curseforge.com/minecraft/modpacks/p", std::nullopt, std::nullopt, std::nullopt},
       "无法从 CurseForge 信息中提取文件 ID，请提供 curseforge_file_id 或 CurseForge 文件页面链接"},
      {"file info not found", {"", 7, 8, std::nullopt}, "CurseForge 文件信息接口返回 HTTP 404 Not Found：no such file"},
      {"lookup answers without a project and no slug", {"", std::nullopt, 9, std::nullopt},
       "缺少 CurseForge 项目 slug，且无法通过 fileId 9 反查 modId"},
      {"empty slug", {"", std::nullopt, 9, " / "}, "CurseForge 项目 slug 不能为空"},
      {"no name matches", {"", std::nullopt, 9, "nothing"}, "未找到 CurseForge 项目 nothing 对应的 modId"},
      {"blank file name and no address", {"", 7, 10, std::nullopt},
       "CurseForge 文件 7:10 没有可用下载地址，且文件名为空，无法构造 CDN fallback"},
      {"a project id that is text", {"", 7, 11, std::nullopt},
       "解析 CurseForge 文件信息失败: invalid type: string \"5\", expected u32 at line 1 column 20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Services s;
    s.api.route("/v1/mods/7/files/8", fakes::status_only(404, " no such file\n"));
    // The lookup by file id answers a record without a modId, so file 9 cannot be tied to a
    // project and a slug becomes necessary.
    s.api.route("/v1/mods/files", FakeResponse(200, R"({"data":[{"fileName":"x"}]})"));
    // The only search result matches neither "nothing" nor an empty slug. An empty slug is refused
    // before any search, because " / " trims to nothing.
    s.api.route("/v1/mods/search", FakeResponse(200, R"({"data":[{"slug":"a","name":"b","id":1}]})"));
    // A blank file name, together with a failing download-url endpoint, leaves neither an address
    // nor a name from which to build the CDN path.
    s.api.route("/v1/mods/7/files/10", FakeResponse(200, R"({"data":{"fileName":"  "}})"));
    s.api.route("/v1/mods/7/files/10/download-url", fakes::status_only(500));
    // A modId given as a string is a type error, and the message carries the decoder's line and
    // column.
    s.api.route("/v1/mods/7/files/11", FakeResponse(200, R"({"data":{"modId":"5"}})"));
    auto url = s.cf.resolve_download(c.request);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().message, c.error);
  }
}

// A server that quotes the key back, in whatever form, never shows it in an error or a log line.
TEST(CurseForgeResolve, AnAnswerQuotingTheKeyIsShownWithTheKeyHidden) {
  struct Case {
    const char* name;
    FakeResponse file_answer;
    std::string error;
  } cases[] = {
      {"a refusal quoting the key", fakes::status_only(403, "invalid API key 'test-key-$2a$10'"),
       "CurseForge 文件信息接口返回 HTTP 403 Forbidden：invalid API key '********'"},
      {"a refusal quoting it percent-encoded in another case", fakes::status_only(401, "key=TEST-KEY-%242a%2410 refused"),
       "CurseForge 文件信息接口返回 HTTP 401 Unauthorized：key=******** refused"},
      {"a record quoting it where a number belongs", FakeResponse(200, R"({"data":{"modId":"test-key-$2a$10"}})"),
       "解析 CurseForge 文件信息失败: invalid type: string \"********\", expected u32 at line 1 column 34"},
  };
  // The key is masked as eight asterisks wherever it appears, including percent-encoded and in
  // upper case, and inside a decoder error that quotes the offending value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Services s;
    s.api.route("/v1/mods/7/files/8", c.file_answer);
    auto info = s.cf.fetch_file_info(7, 8);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().message, c.error);
  }
  // The download-address refusal is only logged before the CDN address is tried.
  Services s;
  s.api.route("/v1/mods/5/files/1005",
              FakeResponse(200, fakes::curseforge_data(fakes::curseforge_file({1005, 5, "a.zip", "a", std::nullopt}))));
  s.api.route("/v1/mods/5/files/1005/download-url", fakes::status_only(403, R"({"error":"key test-key-$2a$10"})"));
  ASSERT_TRUE(s.cf.resolve_download({"", 5, 1005, std::nullopt}));
  s.expect_key_only_on_the_api();
  const auto lines = s.log.lines();
  // The logged refusal ends with the masked key, so masking applies to logged text as well as to
  // returned errors.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.ends_with(R"({"error":"key ********"})"); }));
}

// The API answers with a redirect to the CDN. The client does not follow it, so the call fails and
// the CDN sees no request, which keeps the key from reaching it.
TEST(CurseForgeResolve, TheKeyNeverFollowsARedirectOffTheApi) {
  Services s;
  s.api.route("/v1/mods/5/files/6", fakes::redirect_to(s.cdn.url("/steal")));
  auto info = s.cf.fetch_file_info(5, 6);
  ASSERT_FALSE(info);
  EXPECT_TRUE(info.error().message.starts_with("请求 CurseForge 文件信息失败 5:6: ")) << info.error().message;
  EXPECT_TRUE(s.cdn.requests().empty());
}

// Records accept the classID and modID spellings and an array form. In the array form, the first
// element is checked as the file name, the fourth as the class id and the fifth as the mod id.
// sha1() returns the hash with algo 1. A classId of 2^32 does not fit the unsigned 32-bit field,
// so decoding fails.
TEST(CurseForgeRecords, AlternateSpellingsAndArrayForm) {
  auto a = core::json::decode_text<std::vector<CurseForgeFileData>>(
      R"([{"fileName":"a.jar","classID":6,"modID":3,"fileLength":10,"hashes":[{"value":"ABC","algo":1},{"value":"m","algo":2}]},
          ["b.zip", 20, "https://x.invalid/b.zip", 12, 4]])");
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ((*a)[0].class_id, std::optional<std::uint32_t>(6));
  EXPECT_EQ((*a)[0].mod_id, std::optional<std::uint32_t>(3));
  EXPECT_EQ((*a)[0].sha1(), std::optional<std::string>("ABC"));
  EXPECT_EQ((*a)[1].file_name, "b.zip");
  EXPECT_EQ((*a)[1].class_id, std::optional<std::uint32_t>(12));
  EXPECT_EQ((*a)[1].mod_id, std::optional<std::uint32_t>(4));
  auto big = core::json::decode_text<CurseForgeModData>(R"({"classId":4294967296})");
  EXPECT_FALSE(big);
}

}  // namespace
}  // namespace vornic::packs
